// The payroll's write of the shop's off days and holidays (services.hpp): the payroll's own
// refusals first, then the shared write step, so a bad list never reaches the settings.
#include <algorithm>
#include <set>

#include "areas/settings/settings_catalogue.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

constexpr std::size_t kMostHolidays = 400;

// Gives the distinct days in rising order. The set merges repeats before the count, so [6, 5, 5]
// becomes [5, 6]; an empty list is valid, and all seven days are refused.
json offWeekdaysValue(const json& given) {
  // Throws each time it is called, so the lines after a failed check never run and may rely on the
  // checked type.
  const auto refuse = [] {
    throw data::DomainError("payroll.off_days_invalid",
                            "Choose up to six off days. At least one day of the week must be a working day.");
  };
  if (!given.is_array()) refuse();
  std::set<long long> days;
  for (const json& day : given) {
    if (!day.is_number_integer()) refuse();
    const long long n = day.get<long long>();
    if (n < 0 || n > 6) refuse();
    days.insert(n);
  }
  if (days.size() >= 7) refuse();
  return json(std::vector<long long>(days.begin(), days.end()));
}

// Repeated dates merge before the limit applies, so 400 different dates still pass. The set sorts
// them as text, which for ISO dates is date order.
json holidaysValue(const json& given) {
  const auto refuse = [] {
    throw data::DomainError("payroll.holidays_invalid", "One of the holidays is not a valid date.");
  };
  if (!given.is_array()) refuse();
  std::set<std::string> days;
  for (const json& day : given) {
    if (!day.is_string()) refuse();
    // Called only for its check, the parsed date being dropped. Its error is swapped for the
    // payroll's own, so the caller sees one code for a bad list.
    try {
      data::parseIsoDate(day.get_ref<const std::string&>());
    } catch (const data::DomainError&) {
      refuse();
    }
    days.insert(day.get<std::string>());
  }
  if (days.size() > kMostHolidays) refuse();
  return json(std::vector<std::string>(days.begin(), days.end()));
}

}  // namespace

// Only these two keys are passed on; others in the patch are ignored. Both lists are checked
// before the transaction opens.
json payrollDaysWrite(data::OperationContext& ctx, const json& patch) {
  json checked = json::object();
  if (patch.contains("payrollOffWeekdays")) checked["payrollOffWeekdays"] = offWeekdaysValue(patch["payrollOffWeekdays"]);
  if (patch.contains("payrollHolidays")) checked["payrollHolidays"] = holidaysValue(patch["payrollHolidays"]);
  return ctx.db().transaction([&] { return writeSettings(ctx, checked); });
}

}  // namespace vorn::areas::settings
