// editorAddTerm, editorUpdateTerm and editorDeleteTerm: the shop's saved terms changed from
// the editor's terms box, by the rules of the settings page.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorAddTerm(Ctx& ctx, const Args& args) {
  return settings::saveTerm(ctx, {{"text", args.value("text", json())}, {"isDefault", args.value("isDefault", false)}});
}

nlohmann::json editorUpdateTerm(Ctx& ctx, const Args& args) {
  const std::string id = textArg(args, "id");
  json stored;
  for (const json& term : settings::listTerms(ctx.db(), ctx.orgId())) {
    if (term["id"] == id) stored = term;
  }
  if (stored.is_null()) throw data::DomainError("terms.not_found", "These terms no longer exist");
  const json patch = args.value("patch", json::object());
  json input = {{"id", id}, {"text", stored["text"]}, {"isDefault", stored["isDefault"]}};
  if (patch.is_object()) {
    if (patch.contains("text")) input["text"] = patch["text"];
    if (patch.contains("isDefault")) input["isDefault"] = patch["isDefault"];
  }
  return settings::saveTerm(ctx, input);
}

nlohmann::json editorDeleteTerm(Ctx& ctx, const Args& args) {
  settings::deleteTerm(ctx, textArg(args, "id"));
  return nullptr;
}

}  // namespace vorn::areas::editor
