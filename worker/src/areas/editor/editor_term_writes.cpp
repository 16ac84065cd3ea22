// editorAddTerm, editorUpdateTerm and editorDeleteTerm: the shop's saved terms changed from
// the editor's terms box, by the rules of the settings page.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorAddTerm(Ctx& ctx, const EditorAddTermArgs& args) {
  return settings::saveTerm(ctx, {{"text", args.text}, {"isDefault", args.isDefault}});
}

// saveTerm is given a whole term, so the stored one is read first and the patch laid over it. A
// patch with just isDefault therefore keeps the stored text.
nlohmann::json editorUpdateTerm(Ctx& ctx, const EditorUpdateTermArgs& args) {
  const std::string& id = args.id;
  // Stays null when no listed term has the id, which is how a missing term is told from a found
  // one.
  json stored;
  for (const json& term : settings::listTerms(ctx.db(), ctx.orgId())) {
    if (term["id"] == id) stored = term;
  }
  if (stored.is_null()) throw data::DomainError("terms.not_found", "These terms no longer exist");
  json input = {{"id", id}, {"text", stored["text"]}, {"isDefault", stored["isDefault"]}};
  // The test is for presence, not content: an empty text or a false isDefault that was sent still
  // replaces the stored value.
  if (args.patch.text) input["text"] = *args.patch.text;
  if (args.patch.isDefault) input["isDefault"] = *args.patch.isDefault;
  return settings::saveTerm(ctx, input);
}

nlohmann::json editorDeleteTerm(Ctx& ctx, const EditorDeleteTermArgs& args) {
  settings::deleteTerm(ctx, args.id);
  return nullptr;
}

}  // namespace vorn::areas::editor
