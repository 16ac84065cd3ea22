// The message catalogue in the worker: the English text of every message key, the general
// unexpected-error text, and the texts of papers and new records. The catalogue is the
// page's web/src/strings/catalogue.json, embedded at build time, so both sides give the same
// text for every key. Read-only after its first use; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/domain_error.hpp"

namespace vorn::data {

// The catalogue file's bytes as embedded at build time.
std::string_view catalogueJson();

// The text of a message key, or the general unexpected-error text for a key the catalogue
// does not hold.
std::string messageText(std::string_view key);

// The general text shown for a failure whose key the catalogue lacks.
std::string unexpectedText();

// The text the user sees for a failure given as its error record ({code, message, details}):
// the key's text, and when the record carries a non-empty text detail, that text without
// its closing full stop, then ": ", the detail and ".". Anything else shows the general
// unexpected-error text.
std::string errorText(const nlohmann::json& record);
std::string errorText(const DomainError& error);

// Every "{name}" in a text replaced by the value under that name (a text, or a number
// written as it is); a name without a value becomes the empty text.
std::string fillText(std::string_view text, const nlohmann::json& values);

// The name given to the organization the worker creates in a database that has none.
std::string defaultOrganizationName();

}  // namespace vorn::data
