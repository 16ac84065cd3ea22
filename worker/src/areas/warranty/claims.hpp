// What the claim commands share: the history entry, today's date and the small checks.
#pragma once

#include <optional>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::warranty {

// Appends one entry to a customer claim's history (never updated, read in creation order).
void claimEvent(data::OperationContext& ctx, const std::string& claimId, const std::string& kind,
                const std::string& occurredOn, const std::optional<std::string>& serialId,
                const std::optional<std::string>& documentId, const std::optional<std::string>& note);

// The text trimmed of white space at both ends.
std::string trimmed(const std::string& text);

// A contains pattern for LIKE … ESCAPE '!': lower-cased, with '%', '_' and '!' escaped.
std::string containsPattern(const std::string& search);

}  // namespace vorn::areas::warranty
