// partnerPage: a partner with its account, the stock it holds, the payment modes of the
// settle dialog and the statement as a chat message; null when the shop has no such partner.
#include "areas/parties/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "areas/partners/operations.generated.hpp"
#include "areas/partners/statement.hpp"
#include "areas/payment_methods/services.hpp"

namespace vorn::areas::partners {

using nlohmann::json;

// Gathers in one call what the partner page shows. The account is read once and feeds both the
// figures and the message text, so the two cannot disagree. A missing id and an unknown one both
// end in null before the heavier reads start.
json partnerPage(Ctx& ctx, const PartnerPageArgs& args) {
  if (!args.id) return nullptr;
  const json partner = partnerRow(ctx, *args.id);
  if (partner.is_null()) return nullptr;
  const std::string id = partner["id"];
  const Account account = partnerAccount(ctx, id);
  json stock = json::array();
  // Here the stock stays one entry per held product, where partnerList adds it up to one figure.
  for (const partner_stock::HeldProduct& held : partner_stock::productsHeldBy(ctx, id)) {
    stock.push_back({{"productId", held.productId},
                     {"name", held.name},
                     {"qty", held.qty},
                     {"value", held.value}});
  }
  json methods = json::array();
  // Archived payment modes are left out, so a new settlement is offered active ones.
  for (const data::Row& row :
       ctx.db().all("SELECT id, name FROM payment_method WHERE org_id = ?1 AND archived_at IS "
                    "NULL ORDER BY name COLLATE vorn_name, id",
                    ctx.orgId())) {
    methods.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  // With no preselected mode, defaultMethodId is sent as null, not left out.
  const std::optional<std::string> preselected = payment_methods::preselectedPaymentMethod(ctx);
  const std::string text = parties::framedShareText(ctx, partner["name"].get<std::string>(),
                                                    statementMessage(ctx, account));
  return {{"partner", partner},
          {"account", accountJson(account)},
          {"stock", stock},
          {"methods", methods},
          {"defaultMethodId", preselected ? json(*preselected) : json()},
          {"whatsapp", {{"phone", partner["phone"]}, {"text", text}}}};
}

}  // namespace vorn::areas::partners
