/*
 * Supplies the history insert and text helpers that the claim commands call. Search text passes
 * through trimmed before containsPattern escapes it, and claimEvent stores the values it is given
 * unchecked, so callers validate first.
 */
#include "areas/warranty/claims.hpp"

#include <cctype>

#include "data/ids.hpp"

namespace vorn::areas::warranty {

void claimEvent(data::OperationContext& ctx, const std::string& claimId, const std::string& kind,
                const std::string& occurredOn, const std::optional<std::string>& serialId,
                const std::optional<std::string>& documentId, const std::optional<std::string>& note) {
  ctx.db().run("INSERT INTO warranty_claim_event (id, org_id, claim_id, kind, occurred_on, serial_id, document_id, "
               "note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
               data::newId(), ctx.orgId(), claimId, kind, occurredOn, serialId, documentId, note, ctx.now());
}

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A search of 50%_A becomes %50!%!_a%. A blank one becomes %%, which matches any text, so callers
// test for blank beforehand.
std::string containsPattern(const std::string& search) {
  std::string out = "%";
  for (char c : trimmed(search)) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    // The cast matters because tolower is undefined for negative char values.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out + "%";
}

}  // namespace vorn::areas::warranty
