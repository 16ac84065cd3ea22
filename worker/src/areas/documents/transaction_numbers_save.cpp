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

namespace {

bool isWholeStart(const json& start) {
  return start.is_number_integer() && start.get<std::int64_t>() >= 1 && start.get<std::int64_t>() <= data::SAFE_MAX;
}

}  // namespace

void saveTransactionNumbers(data::Database& db, const std::string& orgId, const json& before, const json& after) {
  if (!after.is_object()) throw DomainError("document.invalid_input", "after is an object of kinds");
  for (const auto& [kind, entry] : after.items()) {
    const json shown = before.is_object() ? before.value(kind, json()) : json();
    if (!shown.is_null() && shown.value("prefix", json()) == entry.value("prefix", json()) &&
        shown.value("start", json()) == entry.value("start", json())) {
      continue;  // unchanged on the page: nothing is written for it
    }
    const auto known = numberedKinds();
    if (std::find(known.begin(), known.end(), kind) == known.end()) {
      throw DomainError("numbering.sequence_missing", "No " + kind + " sequence for organisation " + orgId);
    }
    const json prefixValue = entry.value("prefix", json(""));
    const std::string prefix(prefixValue.is_string() ? data::trimSpace(prefixValue.get<std::string>()) : "?");
    if (!prefixValue.is_string() || !isValidPrefix(prefix)) {
      throw DomainError("numbering.invalid_prefix",
                        "A prefix is up to 12 letters, digits, dash, underscore or slash");
    }
    const json start = entry.value("start", json());
    if (!isWholeStart(start)) {
      throw DomainError("numbering.invalid_start", "The starting number is a whole number of 1 or more");
    }
    if (!isVoucherKind(kind) && !isServiceWorkKind(kind) &&
        !db.get("SELECT 1 FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2", orgId, kind)) {
      throw DomainError("numbering.sequence_missing", "No " + kind + " sequence for organisation " + orgId);
    }
    db.run(
        "INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (org_id, doc_type) DO UPDATE SET prefix = excluded.prefix, next_seq = excluded.next_seq",
        orgId, kind, prefix, start.get<std::int64_t>());
  }
}

nlohmann::json transactionNumbersSave(Ctx& ctx, const Args& args) {
  ctx.db().transaction([&] {
    saveTransactionNumbers(ctx.db(), ctx.orgId(), args.value("before", json::object()), args.value("after", json()));
  });
  return nullptr;
}

}  // namespace vorn::areas::documents
