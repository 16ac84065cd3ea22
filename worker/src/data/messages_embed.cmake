# Writes a C++ file holding the message catalogue (web/src/strings/catalogue.json) as bytes,
# so the worker reads the very file the page reads. Run at build time with -DIN and -DOUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
file(WRITE ${OUT}.tmp "// Generated at build time from web/src/strings/catalogue.json.\n#include <string_view>\nnamespace vorn::data {\nnamespace {\nconst unsigned char catalogue_bytes[] = {${hex} 0};\n}  // namespace\nstd::string_view catalogueJson() {\n  return std::string_view(reinterpret_cast<const char*>(catalogue_bytes), ${size});\n}\n}  // namespace vorn::data\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
