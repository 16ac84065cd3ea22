// buildWarranty and buildWarrantySave: the default warranty of PC builds, stored as text
// ("<value> <unit>") in the shop's settings.
#include <charconv>

#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

// An unknown unit gives -1, which validWarranty reads as "no such unit". The match is exact, so
// "Days" or "day" is unknown too.
long long unitLimit(std::string_view unit) {
  if (unit == "days") return 3650;
  if (unit == "months") return 120;
  if (unit == "years") return 10;
  return -1;
}

// Both ends count as valid: 0 passes for each known unit, 3650 days passes and 3651 does not.
bool validWarranty(long long value, std::string_view unit) {
  const long long limit = unitLimit(unit);
  return limit >= 0 && value >= 0 && value <= limit;
}

// The stored text: 1 to 4 digits, one blank, the unit. Anything else reads as 3 months.
json readWarranty(std::string_view text) {
  const json fallback = {{"value", 3}, {"unit", "months"}};
  const std::size_t blank = text.find(' ');
  // The largest limit, 3650, has four digits, so a blank at index 5 or later can't follow a valid
  // number. This also keeps the parsed value far from overflow.
  if (blank == std::string_view::npos || blank == 0 || blank > 4) return fallback;
  long long value = 0;
  auto digits = text.substr(0, blank);
  for (char c : digits)
    if (c < '0' || c > '9') return fallback;
  // The loop above let only digits through, so a sign never gets here and the parse can't fail.
  // "12 months" gives 12 and "months"; "11 years" parses but is over its limit of 10 and reads as
  // 3 months.
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const std::string_view unit = text.substr(blank + 1);
  if (!validWarranty(value, unit)) return fallback;
  return {{"value", value}, {"unit", std::string(unit)}};
}

}  // namespace

nlohmann::json buildWarranty(Ctx& ctx, const BuildWarrantyArgs&) {
  return readWarranty(readSettings(ctx.db(), ctx.orgId())["buildWarranty"].get<std::string>());
}

nlohmann::json buildWarrantySave(Ctx& ctx, const BuildWarrantySaveArgs& args) {
  if (!validWarranty(args.value, args.unit)) {
    throw data::DomainError("warranty.invalid",
                            "Warranty must be a whole number within the limit of its unit");
  }
  // Written in the form readWarranty expects, with exactly one blank. Changing one side alone
  // would make saved warranties read as the fallback.
  const std::string text = std::to_string(args.value) + " " + args.unit;
  json saved = shopWrite(ctx, json{{"buildWarranty", text}});
  return readWarranty(saved["buildWarranty"].get<std::string>());
}

}  // namespace vorn::areas::settings
