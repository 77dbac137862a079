# The web reader's fonts (web/fonts/*.psf, made by tools/web-font.py) as a C++
# source: the glyphs of each PSF font after its 4-byte header.
set(QUIRE_WEB_FONT_SOURCE ${CMAKE_BINARY_DIR}/web_font_data.cpp)
set(font_text "// Made by cmake/web_font.cmake from web/fonts; do not edit.\n")
string(APPEND font_text "#include \"web/font.h\"\n\nnamespace quire::web {\n\nnamespace {\n")
foreach(lines 8 14 16)
  set(psf ${CMAKE_SOURCE_DIR}/web/fonts/cp437-8x${lines}.psf)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${psf})
  file(READ ${psf} hex OFFSET 4 HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND font_text "const uint8_t kFont${lines}[] = {${bytes}};\n")
endforeach()
string(APPEND font_text "\n}  // namespace\n\nconst uint8_t* FontGlyphs(int lines) {\n"
  "  return lines == 8 ? kFont8 : lines == 14 ? kFont14 : kFont16;\n}\n\n}  // namespace quire::web\n")
file(CONFIGURE OUTPUT ${QUIRE_WEB_FONT_SOURCE} CONTENT "${font_text}" @ONLY)
