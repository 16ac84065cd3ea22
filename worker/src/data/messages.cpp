/*
 * Looks up message texts in the embedded catalogue, parsed once on first use and shared by the
 * functions here. An error record or DomainError is reduced to its code, the code to its catalogue
 * entry, and a detail is then joined on. Whatever fails on the way ends in the general text.
 */
#include "data/messages.hpp"

#include <cctype>

namespace vorn::data {
namespace {

const nlohmann::json& catalogue() {
  // A catalogue that does not parse is a fault of the build, found by the first test.
  static const nlohmann::json parsed = nlohmann::json::parse(catalogueJson());
  return parsed;
}

// The pointer leads into the static catalogue, so it stays valid for callers; null stands for a
// missing key or a non-text entry.
const std::string* errorEntry(std::string_view key) {
  const auto& errors = catalogue().at("errors");
  auto it = errors.find(key);
  if (it == errors.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::string withDetail(const std::string& text, const nlohmann::json& detail) {
  if (!detail.is_string() || detail.get_ref<const std::string&>().empty()) return text;
  // Only a closing full stop gives way to the detail; any other last character stays.
  std::string_view head = text;
  if (!head.empty() && head.back() == '.') head.remove_suffix(1);
  return std::string(head) + ": " + detail.get<std::string>() + ".";
}

}  // namespace

std::string messageText(std::string_view key) {
  const std::string* text = errorEntry(key);
  return text ? *text : unexpectedText();
}

std::string unexpectedText() { return catalogue().at("unexpected").get<std::string>(); }

std::string errorText(const nlohmann::json& record) {
  if (!record.is_object()) return unexpectedText();
  auto code = record.find("code");
  // The type is checked first because get_ref throws on a value that is not a string.
  if (code == record.end() || !code->is_string()) return unexpectedText();
  const std::string* text = errorEntry(code->get_ref<const std::string&>());
  if (!text) return unexpectedText();
  auto details = record.find("details");
  return details == record.end() ? *text : withDetail(*text, *details);
}

std::string errorText(const DomainError& error) {
  const std::string* text = errorEntry(error.code());
  return text ? withDetail(*text, error.details()) : unexpectedText();
}

std::string fillText(std::string_view text, const nlohmann::json& values) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t close = std::string_view::npos;
    if (text[i] == '{') {
      size_t j = i + 1;
      while (j < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
        ++j;
      // At least one name character and a closing brace are needed. In "{{a}" the first brace is
      // copied as it is and "{a}" is then replaced.
      if (j > i + 1 && j < text.size() && text[j] == '}') close = j;
    }
    if (close == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    std::string name(text.substr(i + 1, close - i - 1));
    auto it = values.is_object() ? values.find(name) : values.end();
    // Text goes in without the quotes dump would add; 5 becomes "5". Inserted text is not scanned
    // again.
    if (it != values.end()) out += it->is_string() ? it->get<std::string>() : it->dump();
    i = close + 1;
  }
  return out;
}

std::string defaultOrganizationName() {
  return catalogue().at("ui").at("onboarding").at("defaultOrganizationName").get<std::string>();
}

}  // namespace vorn::data
