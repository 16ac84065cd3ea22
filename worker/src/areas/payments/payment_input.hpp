// Reading a voucher's input from a command's arguments (paymentRecord and paymentEdit).
// Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>

#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

inline VoucherInput voucherInputOf(const nlohmann::json& value) {
  if (!value.is_object())
    throw data::DomainError("payment.invalid_amount", "A payment needs its amount");
  VoucherInput input;
  input.amount = amountArg(value.value("amount", nlohmann::json()));
  input.paidOn = value.value("paidOn", "");
  input.methodId = textArg(value, "methodId");
  input.note = textArg(value, "note");
  input.slipUri = textArg(value, "slipUri");
  auto allocations = value.find("allocations");
  if (allocations != value.end() && allocations->is_array()) {
    input.allocations.emplace();
    for (const nlohmann::json& allocation : *allocations) {
      if (!allocation.is_object())
        throw data::DomainError("document.not_found", "An allocation names no document");
      input.allocations->push_back({allocation.value("documentId", ""),
                                    amountArg(allocation.value("amount", nlohmann::json()))});
    }
  }
  return input;
}

}  // namespace vorn::areas::payments
