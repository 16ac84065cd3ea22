/*
 * Adds and changes payment methods. A create and a save without an id take the same path, while a
 * save with an id updates the stored row. Both check name and kind before they write, and answer
 * the method as read back from the table.
 */
#include "areas/payment_methods/payment_method_rules.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::payment_methods {

using nlohmann::json;

namespace {

// An absent kind takes the fallback unchecked: "other" for a new method, the stored kind for a
// change, so a save that leaves it out keeps it.
std::string checkedKind(const std::optional<std::string>& kind, std::string fallback) {
  if (!kind) return fallback;
  if (*kind != "cash" && *kind != "bank" && *kind != "other") {
    throw data::DomainError("payment_method.invalid_kind", "kind must be cash, bank or other",
                            *kind);
  }
  return *kind;
}

json createMethod(Ctx& ctx, const std::optional<std::string>& nameArg, const std::optional<std::string>& kindArg) {
  data::Database& db = ctx.db();
  const std::string name = checkedName(db, ctx.orgId(), nameArg, std::nullopt);
  const std::string kind = checkedKind(kindArg, "other");
  const std::string id = data::newId();
  db.run(
      "INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
      id, ctx.orgId(), name, kind, ctx.now());
  return methodJson(db, ctx.orgId(), id);
}

}  // namespace

json paymentMethodCreate(Ctx& ctx, const PaymentMethodCreateArgs& args) { return createMethod(ctx, args.name, args.kind); }

json paymentMethodSave(Ctx& ctx, const PaymentMethodSaveArgs& args) {
  if (!args.id) return createMethod(ctx, args.name, args.kind);
  data::Database& db = ctx.db();
  const std::string& id = *args.id;
  // Throws for an id the shop does not have, which is why the update below can match on the id
  // alone.
  const json stored = methodJson(db, ctx.orgId(), id);
  // Passing the method's own id lets it keep its name without counting as its own duplicate.
  const std::string name = checkedName(db, ctx.orgId(), args.name, id);
  const std::string kind = checkedKind(args.kind, stored["kind"]);
  db.run(
      "UPDATE payment_method SET name = ?2, kind = ?3, updated_at = ?4, version = version + 1 "
      "WHERE id = ?1",
      id, name, kind, ctx.now());
  return methodJson(db, ctx.orgId(), id);
}

}  // namespace vorn::areas::payment_methods
