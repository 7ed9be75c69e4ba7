# Turns files into a C++ source holding their bytes, one after the other, so
# page scripts and the start page are compiled in and nothing is read from
# disk at start-up.
# Inputs: INPUTS (paths separated by "|"), OUTPUT, SYMBOL (a C++ identifier
# inside namespace quorvane::embedded).
string(REPLACE "|" ";" inputs "${INPUTS}")
set(hex "")
foreach(input IN LISTS inputs)
  file(READ "${input}" part HEX)
  string(APPEND hex "${part}")
endforeach()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPLACE "|" ", " sources "${INPUTS}")
file(WRITE "${OUTPUT}"
  "// Generated from ${sources}; do not edit.\n"
  "#include <string_view>\n"
  "namespace quorvane::embedded {\n"
  "static constexpr char ${SYMBOL}_data[] = {${bytes} '\\0'};\n"
  "extern const std::string_view ${SYMBOL}{${SYMBOL}_data, ${size}};\n"
  "}\n")
