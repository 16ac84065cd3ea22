#include "areas/labels/label_engine.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

json storedSettings(Ctx& ctx) {
  const json stored = settings::readSettings(ctx.db(), ctx.orgId()).value("desktopLabels", json(""));
  return readLabelSettings(stored.is_string() ? stored.get<std::string>() : "");
}

}  // namespace

json labelState(Ctx& ctx, const LabelStateArgs&) {
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  return {{"settings", storedSettings(ctx)},
          {"shop", {{"name", org.value("name", "")}, {"currency", org.value("currency", "")}}},
          {"presets", presetList()}};
}

// Any user may keep this PC's label settings: they go through the device write, read as
// the page will read them, so what is stored is what comes back.
json labelSaveSettings(Ctx& ctx, const LabelSaveSettingsArgs& args) {
  settings::deviceWrite(ctx, {{"desktopLabels", storeLabelSettings(args.settings)}});
  return storedSettings(ctx);
}

}  // namespace vorn::areas::labels
