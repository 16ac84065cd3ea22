// partnerSettle and partnerVoidEntry: money between the shop and a partner, as entries of
// the partner's account. Entries are never changed; a void only marks one once.
//
// A void may name the opening entry too: it then leaves the account like any entry, and the
// form shows no opening until one is saved again (with the date the form then sends).
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"
#include "areas/partners/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::partners {

using data::DomainError;
using nlohmann::json;

namespace {

std::optional<std::string> trimmedText(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string text = data::trimText(*given);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string recordPartnerEntry(data::OperationContext& ctx, const PartnerEntryInput& entry) {
  ctx.requirePermission("partners.manage");
  auto& db = ctx.db();
  data::parseIsoDate(entry.on);
  const data::Money amount = amountArg(entry.amount, false);
  if (entry.way != "paid_to_partner" && entry.way != "received_from_partner") {
    throw DomainError("payment.invalid_amount", "Enter an amount above 0.");
  }
  auto partner = db.get("SELECT archived_at FROM partner WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), entry.partnerId);
  if (!partner || !partner->isNull(0))
    throw DomainError("partner.not_found", "This partner no longer exists.");
  const std::optional<std::string> methodId = trimmedText(entry.methodId);
  if (methodId && !db.get("SELECT 1 FROM payment_method WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                          *methodId)) {
    throw DomainError("payment.method_not_found", "This payment mode no longer exists.");
  }
  const std::string id = data::newId();
  db.run(
      "INSERT INTO partner_entry (id, org_id, partner_id, kind, amount, entry_on, method_id, note, "
      "slip_uri, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      id, ctx.orgId(), entry.partnerId, entry.way, amount, entry.on, methodId,
      trimmedText(entry.note), trimmedText(entry.slipUri), ctx.now());
  return id;
}

json partnerSettle(Ctx& ctx, const PartnerSettleArgs& args) {
  return recordPartnerEntry(ctx, {args.partnerId, args.way.value_or(""),
                                  args.amount ? json(*args.amount) : json(), args.on.value_or(""),
                                  args.methodId, args.note, args.slipUri});
}

json partnerVoidEntry(Ctx& ctx, const PartnerVoidEntryArgs& args) {
  const std::string& id = args.id;
  auto entry = ctx.db().get("SELECT voided_at FROM partner_entry WHERE org_id = ?1 AND id = ?2",
                            ctx.orgId(), id);
  if (!entry) throw DomainError("partner.entry_not_found", "This entry no longer exists.");
  if (entry->isNull(0))
    ctx.db().run("UPDATE partner_entry SET voided_at = ?2 WHERE id = ?1", id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::partners
