/*
 * Holds the lookups, name check and lists that the payment method commands and queries build on,
 * and picks a method when none is named. Reads that answer a whole method share one column list
 * and one row-to-JSON mapping. Every query is limited to one shop, so a method of another shop is
 * treated as missing.
 */
#include "areas/payment_methods/payment_method_rules.hpp"

#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payment_methods {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

// rowJson reads these columns by position, 0 to 7, so a change in their order or number must be
// made there as well.
constexpr const char* kColumns =
    "SELECT id, name, kind, is_default, archived_at, created_at, updated_at, version "
    "FROM payment_method";

}  // namespace

// The default wins whatever its kind, then the oldest active cash method. With neither, the answer
// is none, even if other methods are active.
std::optional<std::string> automaticPaymentMethod(data::OperationContext& ctx) {
  auto row = ctx.db().get(
      "SELECT id FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL AND "
      "(is_default = 1 OR kind = 'cash') ORDER BY is_default DESC, created_at, id LIMIT 1",
      ctx.orgId());
  if (!row) return std::nullopt;
  return row->get<std::string>(0);
}

// Unlike the automatic choice, this falls back to any active method, cash first and then the
// oldest, so it is none only when the shop has no active method.
std::optional<std::string> preselectedPaymentMethod(data::OperationContext& ctx) {
  auto row = ctx.db().get(
      "SELECT id FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL ORDER BY "
      "is_default DESC, kind = 'cash' DESC, created_at, id LIMIT 1",
      ctx.orgId());
  if (!row) return std::nullopt;
  return row->get<std::string>(0);
}

// The name is trimmed before the blank check, so spaces alone are refused. Both sides of the
// comparison are folded, so "cash" clashes with "Cash", but the answer keeps the letters as typed.
// A new method has no selfId: IS NOT then still holds for each stored id, where <> against null
// would match nothing and let duplicates through.
std::string checkedName(Database& db, const std::string& orgId, const std::optional<std::string>& nameArg,
                        const std::optional<std::string>& selfId) {
  const std::string name = data::trimText(nameArg.value_or(""));
  if (name.empty()) throw DomainError("payment_method.name_required", "no payment method name");
  if (db.get("SELECT 1 FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL AND "
             "fold_name(name) = ?2 AND id IS NOT ?3",
             orgId, data::foldName(name), selfId)) {
    throw DomainError("payment_method.duplicate_name", "a method named " + name + " exists", name);
  }
  return name;
}

json rowJson(const data::Row& row) {
  return {{"id", row.get<std::string>(0)},
          {"name", row.get<std::string>(1)},
          {"kind", row.get<std::string>(2)},
          {"isDefault", row.get<bool>(3)},
          {"archivedAt", row.isNull(4) ? json() : json(row.get<std::int64_t>(4))},
          {"createdAt", row.get<std::int64_t>(5)},
          {"updatedAt", row.get<std::int64_t>(6)},
          {"version", row.get<std::int64_t>(7)}};
}

json methodJson(Database& db, const std::string& orgId, const std::string& id) {
  auto row = db.get(std::string(kColumns) + " WHERE id = ?1 AND org_id = ?2", id, orgId);
  if (!row) throw DomainError("payment_method.not_found", "payment method " + id + " not found");
  return rowJson(*row);
}

// The method is a snapshot from before the command writes, so archived() does not follow a later
// update.
NamedMethod namedMethod(Ctx& ctx, const std::string& id) {
  NamedMethod named;
  named.id = id;
  named.method = methodJson(ctx.db(), ctx.orgId(), named.id);
  return named;
}

// With the flag set the list holds active and archived methods together, not just the archived
// ones. Creation time and id settle the order of equal names.
json paymentMethodList(Ctx& ctx, const PaymentMethodListArgs& args) {
  const bool archived = args.archived;
  json out = json::array();
  for (const data::Row& row :
       ctx.db().all(std::string(kColumns) +
                        " WHERE org_id = ?1 AND (?2 OR archived_at IS NULL) "
                        "ORDER BY name COLLATE vorn_name, created_at, id",
                    ctx.orgId(), std::int64_t{archived})) {
    out.push_back(rowJson(row));
  }
  return out;
}

// Always leaves archived methods out, and orders by age where the list above orders by name.
json paymentMethodOptions(Ctx& ctx, const PaymentMethodOptionsArgs&) {
  json out = json::array();
  for (const data::Row& row :
       ctx.db().all(std::string(kColumns) +
                        " WHERE org_id = ?1 AND archived_at IS NULL ORDER BY created_at, id",
                    ctx.orgId())) {
    out.push_back(rowJson(row));
  }
  return out;
}

}  // namespace vorn::areas::payment_methods
