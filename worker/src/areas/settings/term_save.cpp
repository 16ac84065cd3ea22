/*
 * Adds, changes and deletes saved terms. termSave passes its arguments to writeTerm, treating a
 * missing id as a new term, and writeTerm runs every check before its single write, so a refused
 * term changes nothing.
 */
#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "areas/settings/terms.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

constexpr std::size_t kTermMax = 500;

}  // namespace

json writeTerm(data::OperationContext& ctx, const std::string& id, const std::string& givenText, bool isDefault) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::string text = data::trimText(givenText);
  if (text.empty()) throw data::DomainError("terms.text_required", "Enter the terms text");
  if (pageLength(text) > kTermMax) throw data::DomainError("terms.too_long", "The terms text is too long");
  if (!id.empty() &&
      !db.get("SELECT 1 FROM term_template WHERE id = ?1 AND org_id = ?2", id, orgId)) {
    throw data::DomainError("terms.not_found", "These terms no longer exist");
  }
  // Folded here and compared in code, row by row; the term being changed is skipped, so it can be
  // saved again with its own text.
  const std::string folded = data::foldName(text);
  for (const auto& row : db.all("SELECT id, text FROM term_template WHERE org_id = ?1", orgId)) {
    if (row.get<std::string>(0) == id) continue;
    if (data::foldName(row.get<std::string>(1)) == folded) {
      throw data::DomainError("terms.duplicate", "These terms are already in the list");
    }
  }
  std::string savedId = id;
  if (id.empty()) {
    savedId = data::newId();
    db.run(
        "INSERT INTO term_template (id, org_id, text, is_default, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        savedId, orgId, text, isDefault, ctx.now());
  } else {
    // created_at is left as it was, so an edited term keeps its place among those with the same
    // flag. The id was checked against the organization above.
    db.run("UPDATE term_template SET text = ?2, is_default = ?3 WHERE id = ?1", id, text, isDefault);
  }
  return json{{"id", savedId}, {"text", text}, {"isDefault", isDefault}};
}

json termSave(Ctx& ctx, const TermSaveArgs& args) {
  return writeTerm(ctx, args.id.value_or(""), args.text, args.isDefault);
}

nlohmann::json termDelete(Ctx& ctx, const TermDeleteArgs& args) {
  // An id that matches no row deletes nothing and is still answered with null.
  deleteTerm(ctx, args.id);
  return json();
}

}  // namespace vorn::areas::settings
