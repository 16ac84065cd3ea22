// partnerForm: the partner as its form edits it, and its live opening balance.
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"

namespace vorn::areas::partners {

using nlohmann::json;

json partnerForm(Ctx& ctx, const PartnerFormArgs& args) {
  if (!args.id) return {{"partner", nullptr}, {"opening", nullptr}};
  const std::string& id = *args.id;
  json partner = partnerRow(ctx, id);
  if (partner.is_null()) return {{"partner", nullptr}, {"opening", nullptr}};
  return {{"partner", partner}, {"opening", liveOpening(ctx, id)}};
}

}  // namespace vorn::areas::partners
