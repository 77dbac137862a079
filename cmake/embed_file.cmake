# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DFUNCTION=NAME -P embed_file.cmake
# Writes a C++ source whose quire::host::NAME() returns the bytes of FILE, so
# that the program carries the file inside itself.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Made from ${INPUT} by cmake/embed_file.cmake when the file changes.\n"
  "#include <string_view>\n\n"
  "namespace quire::host {\n\n"
  "namespace {\n"
  "// One 0 more, so that an empty file still makes an array.\n"
  "constexpr unsigned char kBytes[] = {${bytes}0};\n"
  "}  // namespace\n\n"
  "std::string_view ${FUNCTION}() {\n"
  "  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1};\n"
  "}\n\n"
  "}  // namespace quire::host\n")
