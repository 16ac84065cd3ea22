// transactionNumbers: the numbering page's rows (the 15 numbered kinds in page order) and
// each kind's prefix and next number.
#include "areas/documents/numbering_kinds.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

// A kind's own row wins. Without one, voucher and service work kinds fall back to defaults, and
// any other kind makes the whole read fail.
json transactionNumbers(data::Database& db, const std::string& orgId) {
  json state = json::object();
  for (std::string_view kind : numberedKinds()) {
    auto row = db.get("SELECT prefix, next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2",
                      orgId, kind);
    if (row) {
      state[std::string(kind)] = {{"prefix", row->get<std::string>(0)}, {"start", row->get<std::int64_t>(1)}};
    } else if (isVoucherKind(kind)) {
      // Voucher kinds without a row share one counter: if it stands at 7, each of them shows 7
      // with no prefix, and 1 if that row is missing too.
      auto voucher = db.get("SELECT next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = 'voucher'", orgId);
      state[std::string(kind)] = {{"prefix", ""}, {"start", voucher ? voucher->get<std::int64_t>(0) : 1}};
    } else if (isServiceWorkKind(kind)) {
      state[std::string(kind)] = {{"prefix", serviceWorkPrefix(kind)}, {"start", 1}};
    } else {
      throw data::DomainError("numbering.sequence_missing",
                              "No " + std::string(kind) + " sequence for organisation " + orgId);
    }
  }
  // A json object sorts its keys by name, so `state` cannot carry the page order; this array does.
  json rows = json::array();
  for (std::string_view kind : numberedKinds()) rows.push_back(kind);
  return {{"rows", rows}, {"state", state}};
}

nlohmann::json transactionNumbers(Ctx& ctx, const TransactionNumbersArgs&) {
  return transactionNumbers(ctx.db(), ctx.orgId());
}

}  // namespace vorn::areas::documents
