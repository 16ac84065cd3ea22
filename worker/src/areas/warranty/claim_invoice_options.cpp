// claimInvoiceOptions: invoices that still have covers, by number or customer, newest first.
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

// A null product, customer or pattern switches off its own condition, so one statement serves each
// mix of filters. EXISTS gives an invoice one row however many covers it has, and a void cover
// does not count. At most 50 rows come back, with no cursor to go on from.
nlohmann::json claimInvoiceOptions(Ctx& ctx, const ClaimInvoiceOptionsArgs& args) {
  std::optional<std::string> pattern;
  // A blank search leaves the pattern null, which lets through invoices of any number or customer
  // name.
  if (!trimmed(args.search).empty()) pattern = containsPattern(args.search);
  nlohmann::json out = nlohmann::json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT d.id, d.number, d.issue_date, pa.name FROM document d JOIN party pa ON pa.id = d.party_id "
           "WHERE d.org_id = ?1 AND EXISTS (SELECT 1 FROM warranty_cover c WHERE c.document_id = d.id "
           "AND c.status <> 'void' AND (?2 IS NULL OR c.product_id = ?2)) AND (?3 IS NULL OR d.party_id = ?3) "
           "AND (?4 IS NULL OR lower(d.number) LIKE ?4 ESCAPE '!' OR lower(pa.name) LIKE ?4 ESCAPE '!') "
           "ORDER BY d.issue_date DESC, d.id DESC LIMIT 50",
           ctx.orgId(), args.productId, args.partyId, pattern)) {
    // The number may be null in the table and then goes out as an empty string.
    out.push_back({{"id", row.get<std::string>(0)},
                   {"number", row.get<std::optional<std::string>>(1).value_or("")},
                   {"issueDate", row.get<std::string>(2)},
                   {"partyName", row.get<std::string>(3)}});
  }
  return out;
}

}  // namespace vorn::areas::warranty
