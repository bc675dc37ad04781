# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DSYMBOL=NAME -P embed_bytes.cmake
# Writes FILE's bytes as a C++ array NAME (16-byte aligned) and its size
# NAME_size, for data the program carries in itself.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " body "${body}")
file(WRITE ${OUTPUT}
  "// Made at build time from ${INPUT}.\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "alignas(16) extern const uint8_t ${SYMBOL}[] = {\n  ${body}\n};\n"
  "extern const size_t ${SYMBOL}_size = ${bytes};\n")
