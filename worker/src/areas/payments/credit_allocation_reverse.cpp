// creditAllocationReverse: takes back one adjustment of a credit note against an invoice. The
// allocation stays in the ledger with its reversal instant; the invoice owes that much again
// and the credit note has it back.
#include "areas/payments/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

nlohmann::json creditAllocationReverse(Ctx& ctx, const CreditAllocationReverseArgs& args) {
  auto row = ctx.db().get("SELECT reversed_at FROM credit_allocation WHERE org_id = ?1 AND id = ?2",
                          ctx.orgId(), args.id);
  if (!row) throw DomainError("credit.allocation_not_found", "Credit allocation " + args.id + " not found");
  if (!row->isNull(0)) throw DomainError("ledger.append_only", "This credit allocation is already reversed");
  ctx.db().run("UPDATE credit_allocation SET reversed_at = ?2 WHERE id = ?1", args.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::payments
