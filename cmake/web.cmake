# The web reader: the reader's own code and the web machine compiled to
# WebAssembly with Emscripten (make web). The result is the web reader's
# folder, from which quire-bind --web makes a book's page: index.html,
# quire.js (the page script with Emscripten's loader), quire-wasm.js (the
# module, as a script so that the page also opens from a file:// address)
# and HELP.DOC.
set(QUIRE_WEB_OUTPUT ${CMAKE_BINARY_DIR}/reader CACHE PATH "Where make web puts the web reader")

# The reader ends its program by an exception (ProgramEnd); the waits for a
# key unwind and rewind the stack through Asyncify, which takes the place of
# a blocking read.
target_compile_options(quire_reader PUBLIC -fexceptions)
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")

include(${CMAKE_SOURCE_DIR}/cmake/web_font.cmake)
file(GLOB QUIRE_WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(quire-web ${QUIRE_WEB_SOURCES} ${QUIRE_WEB_FONT_SOURCE})
target_link_libraries(quire-web PRIVATE quire_reader)
target_link_options(quire-web PRIVATE
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMODULARIZE -sEXPORT_NAME=QuireModule
  -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=8MB --no-entry
  "-sEXPORTED_FUNCTIONS=_quire_run,_quire_add_file,_quire_screen,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall")

set(QUIRE_WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/quire-page.js
    ${CMAKE_SOURCE_DIR}/web/fonts/LICENSE ${CMAKE_SOURCE_DIR}/books/HELP.DOC)
add_custom_command(
  OUTPUT ${QUIRE_WEB_OUTPUT}/quire.js ${QUIRE_WEB_OUTPUT}/quire-wasm.js
         ${QUIRE_WEB_OUTPUT}/index.html
  COMMAND node ${CMAKE_SOURCE_DIR}/web/assemble.mjs ${CMAKE_SOURCE_DIR}
          $<TARGET_FILE_DIR:quire-web>/quire-web.js ${QUIRE_WEB_OUTPUT}
  DEPENDS quire-web ${CMAKE_SOURCE_DIR}/web/assemble.mjs ${QUIRE_WEB_PAGE_FILES}
  COMMENT "Assembling the web reader in ${QUIRE_WEB_OUTPUT}")
add_custom_target(web-reader ALL DEPENDS ${QUIRE_WEB_OUTPUT}/quire.js)
