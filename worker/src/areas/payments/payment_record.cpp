// paymentRecord: one voucher of money received from or paid to a party.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_input.hpp"

namespace vorn::areas::payments {

nlohmann::json paymentRecord(Ctx& ctx, const PaymentRecordArgs& args) {
  return recordVoucher(ctx, args.partyId, args.direction, voucherInputOf(args.input)).key;
}

}  // namespace vorn::areas::payments
