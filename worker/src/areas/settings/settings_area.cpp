/*
 * Gathers the settings operations into one area and keeps the worker's display formats in step
 * with the stored settings. The formats are applied once when the data opens, and again after a
 * command whose topics include "organization".
 */
#include <algorithm>

#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/settings_operations.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::settings {

namespace {

// The worker's display formats follow the shop's settings: read when the data opens and
// after every command that announced `organization`.
void applyFormats(data::OperationContext& ctx) {
  // Reading through readSettings gives every catalogue key a valid value, so the three lookups
  // below find strings even when the stored text is damaged.
  nlohmann::json current = readSettings(ctx.db(), ctx.orgId());
  data::applyDisplayFormat(current["currencyFormat"].get<std::string>(),
                           current["numberFormat"].get<std::string>(),
                           current["dateFormat"].get<std::string>());
}

}  // namespace

data::Area settingsArea() {
  return data::Area{"settings",
                    {
                        settingsSaveOperation(),
                        organizationSaveOperation(),
                        termListOperation(),
                        termSaveOperation(),
                        termDeleteOperation(),
                        customFieldListOperation(),
                        customFieldSaveOperation(),
                        customFieldDeleteOperation(),
                        fieldLabelsOperation(),
                        fieldLabelsSaveOperation(),
                        buildWarrantyOperation(),
                        buildWarrantySaveOperation(),
                        partnerCountOperation(),
                        productFieldSetupOperation(),
                        productFieldsSaveOperation(),
                        productShopTypeSaveOperation(),
                    },
                    applyFormats,
                    [](data::OperationContext& ctx, std::string_view,
                       const std::vector<std::string>& topics) {
                      // Skips the database read after unrelated commands. A command that changes a
                      // format must therefore announce this topic, or the worker goes on using the
                      // earlier formats.
                      if (std::find(topics.begin(), topics.end(), "organization") != topics.end()) {
                        applyFormats(ctx);
                      }
                    }};
}

}  // namespace vorn::areas::settings
