// partyCreate and the party services other areas call: the one way a party is written.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// The pick rests on order alone: the earliest created_at wins, and the smaller id breaks a tie, so
// the answer stays the same between calls. Neither kind nor archived_at is looked at. An
// organization with no party gives nullopt.
std::optional<std::string> walkInClient(data::Database& db, const std::string& orgId) {
  auto row = db.get("SELECT id FROM party WHERE org_id = ?1 ORDER BY created_at, id LIMIT 1", orgId);
  if (!row) return std::nullopt;
  return row->get<std::string>(0);
}

// Turns the missing case into an empty string, so a caller has to test for empty before using the
// result as a party id.
std::string walkInClient(data::OperationContext& ctx) {
  return walkInClient(ctx.db(), ctx.orgId()).value_or(std::string());
}

// The same pick as walkInClient, as a scalar subquery to embed in a larger statement. It binds
// nothing: the organization is the oldest one in the schema, and the value is NULL when there is
// no organization or no party. The schema name goes into the text as it stands. Keep both
// orderings in step with walkInClient, or the two may name different parties.
std::string walkInClientSql(std::string_view schema) {
  const std::string s(schema);
  return "(SELECT wp.id FROM " + s + ".party wp WHERE wp.org_id = (SELECT wo.id FROM " + s +
         ".organization wo ORDER BY wo.created_at, wo.id LIMIT 1) ORDER BY wp.created_at, wp.id LIMIT 1)";
}

json createParty(data::OperationContext& ctx, const json& fields) {
  const std::string kind = checkedKind(fields.is_object() ? fields.value("kind", json()) : json());
  json checked = checkedFields(ctx, kind, fields);
  // checkedFields also serves patches, where a name may be left out, so a new party's name is
  // demanded here.
  if (!checked.contains("name"))
    throw data::DomainError("party.name_required", "a party needs a name");
  // updateParty passes the party's own id as the last argument; a new party has none yet.
  requireFreeName(ctx, kind, checked["name"], "");
  const std::string id = data::newId();
  // Absent text fields are bound from a JSON null and absent amounts as 0. ?15 is bound once and
  // fills both created_at and updated_at, so a new row starts with equal times and version 1.
  ctx.db().run(
      "INSERT INTO party (id, org_id, kind, name, tax_id, email, phone, address, contact_name, "
      "shipping_address, business_detail, category_id, opening_balance, credit_limit, version, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
      "?14, 1, ?15, ?15)",
      id, ctx.orgId(), kind, checked["name"].get<std::string>(),
      data::toParam(checked.value("tax_id", json())), data::toParam(checked.value("email", json())),
      data::toParam(checked.value("phone", json())),
      data::toParam(checked.value("address", json())),
      data::toParam(checked.value("contact_name", json())),
      data::toParam(checked.value("shipping_address", json())),
      data::toParam(checked.value("business_detail", json())),
      data::toParam(checked.value("category_id", json())),
      checked.value("opening_balance", std::int64_t{0}),
      checked.value("credit_limit", std::int64_t{0}), ctx.now());
  return partyRow(ctx, id);
}

json updateParty(data::OperationContext& ctx, const std::string& id, const json& patch) {
  const json stored = partyRow(ctx, id);
  if (stored.is_null()) throw data::DomainError("party.not_found", "no such party", id);
  const std::string kind = stored["kind"];
  const json checked = checkedFields(ctx, kind, patch);
  // The name of an archived party is not checked against the others when it is patched.
  if (checked.contains("name") && stored["archivedAt"].is_null())
    requireFreeName(ctx, kind, checked["name"], id);
  // The time and version move even when the patch yields no column.
  std::string sql = "UPDATE party SET updated_at = ?1, version = version + 1";
  std::vector<data::Param> params = {ctx.now()};
  // The keys of `checked` are column names and are joined into the SQL, so they must come from
  // checkedFields and not from the raw patch. Each placeholder takes its number from the list's
  // size after the push: with the credit limit alone, ?1 is the time, ?2 the limit and ?3 the id.
  for (const auto& [column, value] : checked.items()) {
    params.push_back(data::toParam(value));
    sql += ", " + column + " = ?" + std::to_string(params.size());
  }
  params.push_back(id);
  sql += " WHERE id = ?" + std::to_string(params.size());
  ctx.db().runWith(sql, data::Bindings{params, nullptr});
  return partyRow(ctx, id);
}

json partyCreate(Ctx& ctx, const PartyCreateArgs& args) {
  // The kind is set after the given fields, so args.kind is the one that createParty sees.
  json fields = givenFields(args);
  fields["kind"] = args.kind;
  return createParty(ctx, fields);
}

}  // namespace vorn::areas::parties
