/*
 * Adds, renames, lists and deletes the shop's own field labels, held as custom_field rows per
 * organisation and scope. Saving goes through writeCustomField, which runs its checks before a
 * single insert or update, so a refused label leaves the table as it was. Listing reads one scope
 * at a time, and both writing and listing take a scope other than "item" as "invoice". The save
 * and delete commands answer with null JSON, so a caller that wants the new state has to list
 * again.
 */
#include "areas/settings/custom_fields.hpp"
#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

constexpr std::size_t kLabelMax = 40;
constexpr int kFieldsPerScope = 5;

}  // namespace

void writeCustomField(data::OperationContext& ctx, const std::string& id, const std::string& givenLabel,
                      const std::string& givenScope) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  // Trimming comes before both checks, so a label of blanks counts as empty and outer blanks don't
  // use up the 40 characters.
  const std::string label = data::trimText(givenLabel);
  if (label.empty()) throw data::DomainError("custom_field.label_required", "Enter a field name");
  if (pageLength(label) > kLabelMax) {
    throw data::DomainError("custom_field.label_too_long", "The field name is too long");
  }
  std::string scope = givenScope == "item" ? "item" : "invoice";
  if (!id.empty()) {
    // An existing field keeps its scope.
    auto row = db.get("SELECT scope FROM custom_field WHERE id = ?1 AND org_id = ?2", id, orgId);
    // The row is also missing when the id belongs to another organisation. The update below relies
    // on this check, as it filters by id alone.
    if (!row) throw data::DomainError("custom_field.not_found", "This field no longer exists");
    scope = row->get<std::string>(0);
  }
  // Folded forms serve the comparison only; the label is stored trimmed but otherwise as typed.
  const std::string folded = data::foldName(label);
  int inScope = 0;
  for (const auto& row : db.all(
           "SELECT id, label FROM custom_field WHERE org_id = ?1 AND scope = ?2", orgId, scope)) {
    // A field is not compared with itself, so it can be saved under its own name or changed only
    // in letter case, such as "colour" to "Colour".
    if (row.get<std::string>(0) == id) continue;
    ++inScope;
    if (data::foldName(row.get<std::string>(1)) == folded) {
      throw data::DomainError("custom_field.duplicate", "There is already a field with this name");
    }
  }
  if (id.empty()) {
    // Only a new field meets the limit: with four in the scope a fifth goes in, with five it is
    // refused. A rename in a full scope still passes.
    if (inScope >= kFieldsPerScope) {
      throw data::DomainError("custom_field.too_many", "You can add up to five custom fields");
    }
    db.run(
        "INSERT INTO custom_field (id, org_id, label, scope, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        data::newId(), orgId, label, scope, ctx.now());
  } else {
    db.run("UPDATE custom_field SET label = ?2 WHERE id = ?1", id, label);
  }
}

json customFieldSave(Ctx& ctx, const CustomFieldSaveArgs& args) {
  writeCustomField(ctx, args.id.value_or(""), args.label, args.scope);
  return json();
}

json listCustomFields(data::OperationContext& ctx, const std::string& givenScope) {
  const std::string scope = givenScope == "item" ? "item" : "invoice";
  json out = json::array();
  // The id breaks ties between fields created at the same moment, which keeps the order the same
  // from call to call.
  for (const auto& row : ctx.db().all(
           "SELECT id, label, scope FROM custom_field WHERE org_id = ?1 AND scope = ?2 "
           "ORDER BY created_at, id",
           ctx.orgId(), scope)) {
    out.push_back({{"id", row.get<std::string>(0)},
                   {"label", row.get<std::string>(1)},
                   {"scope", row.get<std::string>(2)}});
  }
  return out;
}

json customFieldList(Ctx& ctx, const CustomFieldListArgs& args) { return listCustomFields(ctx, args.scope); }

nlohmann::json customFieldDelete(Ctx& ctx, const CustomFieldDeleteArgs& args) {
  deleteCustomField(ctx, args.id);
  return json();
}

// An id that matches no row of this organisation deletes nothing and raises no error.
void deleteCustomField(data::OperationContext& ctx, const std::string& id) {
  ctx.db().run("DELETE FROM custom_field WHERE id = ?1 AND org_id = ?2", id, ctx.orgId());
}

}  // namespace vorn::areas::settings
