# Writes a C++ file that maps each migration key ("m0000" ...) to its SQL text.
# A migration file is named after its journal tag, e.g. "0007_organization_pos_mode.sql";
# its key is "m" followed by the tag's four-digit index.
file(GLOB files ${DIR}/*.sql)
list(SORT files)
set(arrays "")
set(entries "")
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  string(SUBSTRING ${name} 0 4 idx)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "static const unsigned char m${idx}_text[] = {${hex} 0};\n")
  string(APPEND entries "      {\"m${idx}\", std::string_view(reinterpret_cast<const char*>(m${idx}_text), ${size})},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from worker/migrations/*.sql.\n#include <map>\n#include <string>\n#include <string_view>\nnamespace vorn::data {\nnamespace {\n${arrays}}  // namespace\nconst std::map<std::string, std::string_view>& migrationTexts() {\n  static const std::map<std::string, std::string_view> texts = {\n${entries}  };\n  return texts;\n}\n}  // namespace vorn::data\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
