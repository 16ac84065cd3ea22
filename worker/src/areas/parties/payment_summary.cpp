#include "areas/parties/operations.generated.hpp"
#include "areas/parties/share_texts.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// {phone, text} of a voucher by its key; "payment.gone" once none of its receipts is left.
json paymentSummary(Ctx& ctx, const Args& args) {
  const json key = args.value("key", json());
  std::optional<payments::StandingVoucher> voucher =
      key.is_string() ? payments::readVoucher(ctx, key.get<std::string>()) : std::nullopt;
  if (!voucher) throw data::DomainError("payment.gone", "no receipt of this voucher is left", key);
  return voucherShare(ctx, *voucher);
}

}  // namespace vorn::areas::parties
