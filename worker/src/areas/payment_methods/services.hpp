// What other areas use of the payment methods: the method a payment gets. "The first method"
// always means the first active method in creation order. Runs on the data worker thread
// inside the caller's transaction.
#pragma once

#include <optional>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::payment_methods {

// The method a payment gets when its caller names none: the default when set and active,
// else the first cash method, else none.
std::optional<std::string> automaticPaymentMethod(data::OperationContext& ctx);
// The method forms pre-select: the default, else the first cash method, else the first one.
std::optional<std::string> preselectedPaymentMethod(data::OperationContext& ctx);

}  // namespace vorn::areas::payment_methods
