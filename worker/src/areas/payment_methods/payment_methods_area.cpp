/*
 * Registers the payment method operations, tying each name to the function that runs it. The two
 * queries only read, while the five commands change the table and are the entries that carry
 * "settings.manage".
 */
#include "areas/payment_methods/payment_method_rules.hpp"

namespace vorn::payment_methods {

using data::OperationKind;

// Callers reach an operation by the text of its name, as the tests do through shop.call, so
// renaming an entry breaks them without a compile error.
data::Area paymentMethodsArea() {
  const auto query = OperationKind::kQuery;
  const auto command = OperationKind::kCommand;
  // The empty text in the query entries stands where the commands have "settings.manage"; a new
  // command that writes needs that name in the same place.
  return {
      "payment_methods",
      {
          {"paymentMethodList", query, {"paymentMethods"}, false, "",
           "The shop's payment methods by name", paymentMethodList},
          {"paymentMethodOptions", query, {"paymentMethods"}, false, "",
           "The active payment methods in creation order", paymentMethodOptions},
          {"paymentMethodSave", command, {"paymentMethods"}, false, "settings.manage",
           "Create or change a payment method", paymentMethodSave},
          {"paymentMethodCreate", command, {"paymentMethods"}, false, "settings.manage",
           "Create a payment method", paymentMethodCreate},
          {"paymentMethodDefault", command, {"paymentMethods"}, false, "settings.manage",
           "Make a payment method the default", paymentMethodDefault},
          {"paymentMethodArchive", command, {"paymentMethods"}, false, "settings.manage",
           "Hide a payment method from pickers", paymentMethodArchive},
          {"paymentMethodRestore", command, {"paymentMethods"}, false, "settings.manage",
           "Bring an archived payment method back", paymentMethodRestore},
      },
      nullptr,
      nullptr,
  };
}

}  // namespace vorn::payment_methods
