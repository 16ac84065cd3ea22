// paymentEdit: a voucher recorded again under its own number, its old rows reversed at one
// instant. An old receipt without a number takes the next one.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_input.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentEdit(Ctx& ctx, const PaymentEditArgs& args) {
  auto& db = ctx.db();
  const VoucherRows voucher = voucherRows(ctx, args.key);
  if (voucher.rows.empty())
    throw data::DomainError("payment.voucher_not_found", "This payment no longer exists.");
  VoucherInput input = voucherInputOf(args.input);
  const data::Row& first = voucher.rows.front();
  const std::string partyId = first.get<std::string>(2);
  if (!input.methodId) input.methodId = first.get<std::optional<std::string>>(3);
  if (!input.slipUri) {
    for (const data::Row& row : voucher.rows) {
      if (!row.isNull(4)) {
        input.slipUri = row.get<std::string>(4);
        break;
      }
    }
  }
  // The links of the voucher's advance: what the money was taken for stays known.
  VoucherLinks links;
  for (const data::Row& row : voucher.rows) {
    if (!row.isNull(1)) continue;
    links.repairJobId = row.get<std::optional<std::string>>(5);
    links.cctvProjectId = row.get<std::optional<std::string>>(6);
    links.advanceOf = row.get<std::optional<std::string>>(7);
    if (links.repairJobId || links.cctvProjectId || links.advanceOf) break;
  }
  std::vector<std::string> ids;
  for (const data::Row& row : voucher.rows) ids.push_back(row.get<std::string>(0));
  reversePayments(ctx, ids, ctx.now());
  const std::string number = voucher.voucherNo
                                 ? *voucher.voucherNo
                                 : documents::nextVoucherNumber(db, ctx.orgId(), voucher.direction);
  return recordVoucher(ctx, partyId, voucher.direction, input, number, links).key;
}

}  // namespace vorn::areas::payments
