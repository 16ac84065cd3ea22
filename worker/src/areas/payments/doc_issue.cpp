// docIssue: issues a draft from the documents list or detail; its lines are priced again
// from what is stored.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"

namespace vorn::areas::payments {

nlohmann::json docIssue(Ctx& ctx, const Args& args) {
  // The permission depends on the kind; issuing checks it.
  return issueAndRecordPayments(ctx, args.value("id", ""), std::nullopt, std::nullopt, {});
}

}  // namespace vorn::areas::payments
