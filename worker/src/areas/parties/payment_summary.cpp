#include "areas/parties/operations.generated.hpp"
#include "areas/parties/share_texts.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// {phone, text} of a voucher by its key; "payment.gone" once none of its receipts is left.
json paymentSummary(Ctx& ctx, const PaymentSummaryArgs& args) {
  const std::optional<payments::StandingVoucher> voucher = payments::readVoucher(ctx, args.key);
  if (!voucher) {
    throw data::DomainError("payment.gone", "no receipt of this voucher is left", args.key);
  }
  return voucherShare(ctx, *voucher);
}

}  // namespace vorn::areas::parties
