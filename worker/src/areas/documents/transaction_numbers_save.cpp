// transactionNumbersSave: writes the prefixes and starting numbers the numbering page
// changed, all of them or none.
#include "areas/documents/numbering.hpp"
#include "areas/documents/numbering_kinds.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

// Call it inside a transaction: kinds are checked and written one by one, so a refusal on a later
// kind comes after earlier ones were stored.
void saveTransactionNumbers(data::Database& db, const std::string& orgId,
                            const std::map<std::string, NumberEntry>& before,
                            const std::map<std::string, NumberEntry>& after) {
  for (const auto& [kind, entry] : after) {
    auto shown = before.find(kind);
    // The comparison is with what the page showed, not with the stored row. A kind missing from
    // `before` counts as changed.
    if (shown != before.end() && shown->second.prefix == entry.prefix && shown->second.start == entry.start) {
      continue;  // unchanged on the page: nothing is written for it
    }
    const auto known = numberedKinds();
    if (std::find(known.begin(), known.end(), kind) == known.end()) {
      throw DomainError("numbering.sequence_missing", "No " + kind + " sequence for organisation " + orgId);
    }
    // Trimmed only after the comparison above, so "INV " against a shown "INV" counts as a change
    // and is stored as "INV".
    const std::string prefix(data::trimSpace(entry.prefix));
    if (!isValidPrefix(prefix)) {
      throw DomainError("numbering.invalid_prefix",
                        "A prefix is up to 12 letters, digits, dash, underscore or slash");
    }
    if (entry.start < 1 || entry.start > data::SAFE_MAX) {
      throw DomainError("numbering.invalid_start", "The starting number is a whole number of 1 or more");
    }
    // Voucher and service work kinds may have no row yet, as transactionNumbers shows defaults for
    // them; any other kind must already have one.
    if (!isVoucherKind(kind) && !isServiceWorkKind(kind) &&
        !db.get("SELECT 1 FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2", orgId, kind)) {
      throw DomainError("numbering.sequence_missing", "No " + kind + " sequence for organisation " + orgId);
    }
    // Creates the first row of a voucher or service work kind, or overwrites both values of an
    // existing one. From then on transactionNumbers reads that row instead of the defaults.
    db.run(
        "INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (org_id, doc_type) DO UPDATE SET prefix = excluded.prefix, next_seq = excluded.next_seq",
        orgId, kind, prefix, entry.start);
  }
}

nlohmann::json transactionNumbersSave(Ctx& ctx, const TransactionNumbersSaveArgs& args) {
  // Without `before`, every kind in `after` is checked and written.
  ctx.db().transaction([&] {
    saveTransactionNumbers(ctx.db(), ctx.orgId(), args.before.value_or(std::map<std::string, NumberEntry>{}),
                           args.after);
  });
  return nullptr;
}

}  // namespace vorn::areas::documents
