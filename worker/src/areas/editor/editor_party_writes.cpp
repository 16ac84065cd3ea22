// editorCreateParty and editorUpdateParty: a client or supplier made or changed from the
// editor, by the rules of the party form.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorCreateParty(Ctx& ctx, const Args& args) {
  const json row = parties::createParty(ctx, args.is_object() ? args : json::object());
  return {{"id", row["id"]}};
}

nlohmann::json editorUpdateParty(Ctx& ctx, const Args& args) {
  const json patch = args.is_object() ? args.value("patch", json::object()) : json::object();
  parties::updateParty(ctx, textArg(args, "id"), patch.is_object() ? patch : json::object());
  return nullptr;
}

}  // namespace vorn::areas::editor
