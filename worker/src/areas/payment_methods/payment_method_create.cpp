#include "areas/payment_methods/payment_method_rules.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::payment_methods {

using nlohmann::json;

namespace {

std::string checkedKind(const json& kind, std::string fallback) {
  if (kind.is_null()) return fallback;
  if (kind != "cash" && kind != "bank" && kind != "other") {
    throw data::DomainError("payment_method.invalid_kind", "kind must be cash, bank or other",
                            kind);
  }
  return kind.get<std::string>();
}

}  // namespace

json paymentMethodCreate(Ctx& ctx, const Args& args) {
  data::Database& db = ctx.db();
  const std::string name = checkedName(db, ctx.orgId(), args.value("name", json()), std::nullopt);
  const std::string kind = checkedKind(args.value("kind", json()), "other");
  const std::string id = data::newId();
  db.run(
      "INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
      id, ctx.orgId(), name, kind, ctx.now());
  return methodJson(db, ctx.orgId(), id);
}

json paymentMethodSave(Ctx& ctx, const Args& args) {
  const json id = args.value("id", json());
  if (id.is_null()) return paymentMethodCreate(ctx, args);
  data::Database& db = ctx.db();
  const json stored = methodJson(db, ctx.orgId(), id.get<std::string>());
  const std::string name =
      checkedName(db, ctx.orgId(), args.value("name", json()), id.get<std::string>());
  const std::string kind = checkedKind(args.value("kind", json()), stored["kind"]);
  db.run(
      "UPDATE payment_method SET name = ?2, kind = ?3, updated_at = ?4, version = version + 1 "
      "WHERE id = ?1",
      id.get<std::string>(), name, kind, ctx.now());
  return methodJson(db, ctx.orgId(), id.get<std::string>());
}

}  // namespace vorn::areas::payment_methods
