// partnerForm: the partner as its form edits it, and its live opening balance.
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"

namespace vorn::areas::partners {

using nlohmann::json;

json partnerForm(Ctx& ctx, const Args& args) {
  if (!args.contains("id") || !args["id"].is_string())
    return {{"partner", nullptr}, {"opening", nullptr}};
  const std::string id = args["id"].get<std::string>();
  json partner = partnerRow(ctx, id);
  if (partner.is_null()) return {{"partner", nullptr}, {"opening", nullptr}};
  return {{"partner", partner}, {"opening", liveOpening(ctx, id)}};
}

}  // namespace vorn::areas::partners
