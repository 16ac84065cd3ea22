// The settings writes other areas make (services.hpp): the same operations, called inside
// the caller's transaction.
#include "areas/settings/operations.generated.hpp"
#include "areas/settings/custom_fields.hpp"
#include "areas/settings/services.hpp"
#include "areas/settings/terms.hpp"
#include "data/shape.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

// A text member of the caller's input; anything else is empty, which the write refuses or
// reads as new.
std::string inputText(const json& input, const char* key) {
  return input.is_object() && input.value(key, json()).is_string() ? input[key].get<std::string>() : "";
}

}  // namespace

json saveTerm(data::OperationContext& ctx, const json& input) {
  const bool isDefault = input.is_object() && input.value("isDefault", json()) == true;
  return writeTerm(ctx, inputText(input, "id"), inputText(input, "text"), isDefault);
}

void deleteTerm(data::OperationContext& ctx, const std::string& id) {
  ctx.db().run("DELETE FROM term_template WHERE id = ?1 AND org_id = ?2", id, ctx.orgId());
}

void saveCustomField(data::OperationContext& ctx, const json& input) {
  writeCustomField(ctx, inputText(input, "id"), inputText(input, "label"), inputText(input, "scope"));
}

json saveOrganization(data::OperationContext& ctx, const json& patch) {
  // Checked as the profile save's own arguments ("worker.bad_args" naming a field of the
  // wrong type).
  static const json saveShape = [] {
    for (const data::Operation& operation : area().operations) {
      if (operation.name == "organizationSave") return operation.argsShape.value();
    }
    return json();
  }();
  data::requireArgs(saveShape, patch);
  return organizationSave(ctx, data::shapeRead<OrganizationSaveArgs>(patch));
}

}  // namespace vorn::areas::settings
