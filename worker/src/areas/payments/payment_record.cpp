// paymentRecord: one voucher of money received from or paid to a party.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_input.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentRecord(Ctx& ctx, const Args& args) {
  return recordVoucher(ctx, args.value("partyId", ""), args.value("direction", ""),
                       voucherInputOf(args.value("input", nlohmann::json())))
      .key;
}

}  // namespace vorn::areas::payments
