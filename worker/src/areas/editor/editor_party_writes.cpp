// editorCreateParty and editorUpdateParty: a client or supplier made or changed from the
// editor, by the rules of the party form.
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/parties/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorCreateParty(Ctx& ctx, const EditorCreatePartyArgs& args) {
  json fields = {{"kind", args.kind}, {"name", args.name}};
  auto put = [&](const char* key, const auto& value) {
    if (value) fields[key] = *value;
  };
  put("taxId", args.taxId);
  put("email", args.email);
  put("phone", args.phone);
  put("address", args.address);
  put("contactName", args.contactName);
  put("businessDetail", args.businessDetail);
  put("shippingAddress", args.shippingAddress);
  put("openingBalance", args.openingBalance);
  const json row = parties::createParty(ctx, fields);
  return {{"id", row["id"]}};
}

nlohmann::json editorUpdateParty(Ctx& ctx, const EditorUpdatePartyArgs& args) {
  // Only the fields given change; a null one is cleared.
  json patch = json::object();
  if (args.patch.name) patch["name"] = *args.patch.name;
  auto put = [&](const char* key, const std::optional<std::optional<std::string>>& value) {
    if (value) patch[key] = *value ? json(**value) : json();
  };
  put("taxId", args.patch.taxId);
  put("email", args.patch.email);
  put("address", args.patch.address);
  put("phone", args.patch.phone);
  put("contactName", args.patch.contactName);
  put("shippingAddress", args.patch.shippingAddress);
  parties::updateParty(ctx, args.id, patch);
  return nullptr;
}

}  // namespace vorn::areas::editor
