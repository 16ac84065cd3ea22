// The settings writes other areas make (services.hpp): the same operations, called inside
// the caller's transaction.
#include "areas/settings/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

json saveTerm(data::OperationContext& ctx, const json& input) { return termSave(ctx, input); }

void deleteTerm(data::OperationContext& ctx, const std::string& id) { termDelete(ctx, json{{"id", id}}); }

void saveCustomField(data::OperationContext& ctx, const json& input) { customFieldSave(ctx, input); }

void deleteCustomField(data::OperationContext& ctx, const std::string& id) {
  customFieldDelete(ctx, json{{"id", id}});
}

json listCustomFields(data::OperationContext& ctx, const std::string& scope) {
  return customFieldList(ctx, json{{"scope", scope}});
}

json saveOrganization(data::OperationContext& ctx, const json& patch) { return organizationSave(ctx, patch); }

}  // namespace vorn::areas::settings
