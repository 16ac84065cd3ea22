// lastBill: the invoice the till's "print last bill" reprints.
#include "areas/printing/operations.generated.hpp"

namespace vorn::areas::printing {

nlohmann::json lastBill(Ctx& ctx, const LastBillArgs&) {
  auto row = ctx.db().get(
      "SELECT id FROM document WHERE org_id = ?1 AND type = 'invoice' AND status = 'issued' AND deleted_at IS NULL "
      "ORDER BY created_at DESC, rowid DESC LIMIT 1",
      ctx.orgId());
  return row ? nlohmann::json(row->get<std::string>(0)) : nlohmann::json();
}

}  // namespace vorn::areas::printing
