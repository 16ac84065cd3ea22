// A voucher's input as paymentRecord and paymentEdit take it. Runs on the data worker thread.
#pragma once

#include "areas/payments/payment_rules.hpp"
#include "areas/payments/shapes.generated.hpp"

namespace vorn::areas::payments {

inline VoucherInput voucherInputOf(const PaymentInput& given) {
  VoucherInput input;
  input.amount = paymentAmount(given.amount);
  input.paidOn = given.paidOn;
  input.methodId = trimmedText(given.methodId);
  input.note = trimmedText(given.note);
  input.slipUri = trimmedText(given.slipUri);
  if (given.allocations) {
    input.allocations.emplace();
    for (const PaymentInputAllocationsItem& allocation : *given.allocations) {
      input.allocations->push_back({allocation.documentId, paymentAmount(allocation.amount)});
    }
  }
  return input;
}

}  // namespace vorn::areas::payments
