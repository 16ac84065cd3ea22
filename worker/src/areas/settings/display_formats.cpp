// The worker's display formats follow the shop's settings: read when the data opens and
// after every command that announced `organization`.
#include <algorithm>

#include "areas/settings/operations.generated.hpp"
#include "areas/settings/settings_catalogue.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::settings {

namespace {

void applyFormats(Ctx& ctx) {
  nlohmann::json current = readSettings(ctx.db(), ctx.orgId());
  data::applyDisplayFormat(current["currencyFormat"].get<std::string>(),
                           current["numberFormat"].get<std::string>(),
                           current["dateFormat"].get<std::string>());
}

}  // namespace

void onOpen(Ctx& ctx) { applyFormats(ctx); }

void afterCommand(Ctx& ctx, std::string_view, const std::vector<std::string>& topics) {
  if (std::find(topics.begin(), topics.end(), "organization") != topics.end()) applyFormats(ctx);
}

}  // namespace vorn::areas::settings
