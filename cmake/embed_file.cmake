# Turns one file into a C++ source holding its bytes, so page scripts and the
# start page are compiled in and nothing is read from disk at start-up.
# Inputs: INPUT, OUTPUT, SYMBOL (a C++ identifier inside namespace quorvane::embedded).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace quorvane::embedded {\n"
  "static constexpr char ${SYMBOL}_data[] = {${bytes} '\\0'};\n"
  "extern const std::string_view ${SYMBOL}{${SYMBOL}_data, ${size}};\n"
  "}\n")
