# Writes a C++ file holding a text file as bytes, behind one function
# `std::string_view NAME()` in namespace NAMESPACE (default vorn::data), so that C++ reads
# the very file the page reads (the message catalogue, the staff permissions). Run at build
# time with -DIN, -DOUT, -DNAME and -DNAMESPACE.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
get_filename_component(source ${IN} NAME)
file(WRITE ${OUT}.tmp "// Generated at build time from ${source}: do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\nnamespace {\nconst unsigned char ${NAME}_bytes[] = {${hex} 0};\n}  // namespace\nstd::string_view ${NAME}() {\n  return std::string_view(reinterpret_cast<const char*>(${NAME}_bytes), ${size});\n}\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
