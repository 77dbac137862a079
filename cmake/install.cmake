# Installing quire: both programs, the bundled manual as the bound book
# quire-manual (with HELP.DOC beside the data), the manual pages, the
# source-format documents, the licence and the changes. `cpack -G DEB` (make
# deb) packs the same tree under /usr, stripped, with the licence as the
# Debian copyright file and the changes as a Debian changelog.
# cmake/installed-files lists every file an install makes; make uninstall
# removes those.
include(GNUInstallDirs)

# The manual pages: the version and date filled in, compressed as Debian ships them.
string(TIMESTAMP QUIRE_MAN_DATE "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, when set, wins
set(QUIRE_MAN_PAGES "")
foreach(page quire quire-bind)
  set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1.in ${roff} @ONLY)
  add_custom_command(OUTPUT ${roff}.gz
    COMMAND gzip -9nkf ${roff}
    DEPENDS ${roff}
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND QUIRE_MAN_PAGES ${roff}.gz)
endforeach()
# quire-manual's page is quire(1), which describes the book's keys.
set(QUIRE_MANUAL_PAGE ${CMAKE_BINARY_DIR}/man/quire-manual.1.gz)
add_custom_command(OUTPUT ${QUIRE_MANUAL_PAGE}
  COMMAND ${CMAKE_COMMAND} -E create_symlink quire.1.gz ${QUIRE_MANUAL_PAGE}
  COMMENT "Linking quire-manual(1) to quire(1)")
add_custom_target(man-pages ALL DEPENDS ${QUIRE_MAN_PAGES} ${QUIRE_MANUAL_PAGE})

install(TARGETS quire quire-bind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET manual)
  # The manual is bound anew onto the reader just installed, so that it
  # carries that reader as installed (stripped, for the package).
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Binding: \${bin}/quire-manual\")
    execute_process(
      COMMAND \"${CMAKE_BINARY_DIR}/quire-bind\" \"${CMAKE_SOURCE_DIR}/books/manual.qsrc\"
              -o \"\${bin}/quire-manual\" --reader \"\${bin}/quire\"
      OUTPUT_QUIET RESULT_VARIABLE bound)
    if(NOT bound EQUAL 0)
      message(FATAL_ERROR \"cannot bind \${bin}/quire-manual\")
    endif()
    file(CHMOD \"\${bin}/quire-manual\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bin}/quire-manual\")")
  install(FILES books/HELP.DOC DESTINATION ${CMAKE_INSTALL_DATADIR}/quire)
  install(FILES ${QUIRE_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${QUIRE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The web reader that quire-bind --web publishes, where make web built it.
install(FILES ${QUIRE_WEB_READER}/index.html ${QUIRE_WEB_READER}/quire.js
        ${QUIRE_WEB_READER}/quire-wasm.js DESTINATION ${CMAKE_INSTALL_DATADIR}/quire/web OPTIONAL)
install(FILES docs/source-format.md docs/markdown.md LICENSE CHANGELOG
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quire)
set(CPACK_PACKAGE_VENDOR "quire developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal reader for self-contained electronic publications")
set(CPACK_PACKAGE_DESCRIPTION "quire shows a publication (its text, sections, colours and drawings)
full-screen in an 80-column terminal; quire-bind makes publications from a
text source and binds them into standalone books.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The maintainer is whoever makes the package, from QUIRE_MAINTAINER (or
# DEBFULLNAME and DEBEMAIL), read when the package is made (cmake/package.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime dependencies are read off the installed executables. What the
# reader loads only for one feature is recommended: libcups2 for printing
# through CUPS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(QUIRE_DEB_RECOMMENDS libcups2)
list(JOIN QUIRE_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Programs without their symbol tables (the manual is bound onto the stripped
# reader as it is installed, so its image stays whole).
set(CPACK_STRIP_FILES ON)
# The Debian forms of the licence and the changes, and lintian's overrides.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_files.cmake)
set(CPACK_QUIRE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)

if(QUIRE_TESTS)
  # The pages render cleanly; installing, uninstalling and the package are
  # tried in scratch directories.
  file(GLOB install_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/install/*_test.sh)
  foreach(t ${install_tests})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME install.${name} COMMAND bash ${t})
    set_tests_properties(install.${name} PROPERTIES ENVIRONMENT
      "QUIRE_BUILD_DIR=${CMAKE_BINARY_DIR};QUIRE_SOURCE_DIR=${CMAKE_SOURCE_DIR};LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=0"
      RESOURCE_LOCK quire_install_manifest TIMEOUT 300)
  endforeach()
endif()
