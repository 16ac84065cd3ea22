// Runs the shared cases of tests/vectors/time_ranges.json against the worker's time
// ranges. The page's tests run the same file, so the two copies agree.
#include "data/time_range.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "data/domain_error.hpp"
#include "testing/vector_cases.hpp"

namespace vorn::data {
namespace {

using nlohmann::json;
using Runner = std::function<json(const json& args)>;

// Parsed on the first call and kept until the program ends, so references into the groups stay
// valid while their cases run.
const json& timeRangeVectors() {
  static const json all = loadVectorFile("time_ranges.json");
  return all;
}

json optionalText(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// Only the keys that belong to the shape are written: a quarter gives year and quarter, without
// month, from or to. A range without a part keeps null.
json toJson(const TimeRange& r) {
  json part = nullptr;
  if (r.part) {
    switch (r.part->shape) {
      case RangePart::Shape::Year:
        part = {{"year", r.part->year}};
        break;
      case RangePart::Shape::Quarter:
        part = {{"year", r.part->year}, {"quarter", r.part->quarter}};
        break;
      case RangePart::Shape::Month:
        part = {{"year", r.part->year}, {"month", r.part->month}};
        break;
      case RangePart::Shape::Span:
        part = {{"from", r.part->from}, {"to", r.part->to}};
        break;
    }
  }
  // An open end is written as null and its key stays, so all four keys are present for every
  // range.
  return {{"kind", rangeKindName(r.kind)}, {"from", optionalText(r.from)}, {"to", optionalText(r.to)},
          {"part", part}};
}

json toJson(const DateSpan& s) { return {{"from", s.from}, {"to", s.to}}; }

std::optional<std::string> optionalArg(const json& v) {
  return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
}

// A range argument is written as the arguments of rangeOf.
TimeRange range(const json& spec) {
  std::optional<CustomDates> custom;
  // The third element may be left out or be null; the range is then built without custom dates.
  // When it is an object it must hold both keys, since at() throws on a missing one, and an open
  // end is written as null.
  if (spec.size() > 2 && spec[2].is_object()) {
    custom = CustomDates{optionalArg(spec[2].at("from")), optionalArg(spec[2].at("to"))};
  }
  return rangeOf(rangeKindFromName(spec[0].get<std::string>()), spec[1].get<std::string>(), custom);
}

std::string s(const json& v) { return v.get<std::string>(); }

// Maps a group name of the vector file to the call that replays one case. Each runner gets the
// case's argument array and returns the result as JSON. For rangeOf that whole array describes the
// range; where a range is one argument among others, it is a nested array in a[0].
const std::map<std::string, Runner>& timeRangeRunners() {
  static const std::map<std::string, Runner> all = {
      {"rangeOf", [](const json& a) { return toJson(range(a)); }},
      {"shiftRange", [](const json& a) { return toJson(shiftRange(range(a[0]), a[1].get<long long>())); }},
      {"previousWindow",
       [](const json& a) {
         const auto w = previousWindow(range(a[0]));
         return w ? toJson(*w) : json(nullptr);
       }},
      {"anchorOf", [](const json& a) { return optionalText(anchorOf(range(a[0]))); }},
      {"dueDate", [](const json& a) { return optionalText(dueDate(s(a[0]), s(a[1]))); }},
      {"daysBetween", [](const json& a) { return json(daysBetween(s(a[0]), s(a[1]))); }},
      {"periodKey", [](const json& a) { return json(periodKey(s(a[0]), periodUnitFromName(s(a[1])))); }},
      {"periodWindow",
       [](const json& a) { return toJson(periodWindow(s(a[0]), periodUnitFromName(s(a[1])))); }},
      {"lastPeriods",
       [](const json& a) {
         return toJson(lastPeriods(s(a[0]), periodUnitFromName(s(a[1])), a[2].get<long long>()));
       }},
      {"periodSeries",
       [](const json& a) {
         json out = json::array();
         // Starts as an array because a default json is null: a series without periods must give
         // [].
         for (const Period& p : periodSeries(s(a[0]), periodUnitFromName(s(a[1])), a[2].get<long long>())) {
           out.push_back({{"key", p.key}, {"from", p.from}, {"to", p.to}});
         }
         return out;
       }},
  };
  return all;
}

class TimeRangeVectors : public testing::TestWithParam<std::string> {};

TEST_P(TimeRangeVectors, MatchTheSharedCases) {
  // at() throws when the group is missing on either side, so a misspelt name fails the test
  // instead of running no cases.
  runVectorCases(timeRangeVectors().at(GetParam()), timeRangeRunners().at(GetParam()));
}

// A new group needs its name here as well as a runner, because EveryGroupHasARunner looks only at
// the runner map.
INSTANTIATE_TEST_SUITE_P(Groups, TimeRangeVectors,
                         testing::Values("rangeOf", "shiftRange", "previousWindow", "anchorOf", "dueDate",
                                         "daysBetween", "periodKey", "periodWindow", "lastPeriods",
                                         "periodSeries"));

TEST(TimeRangeVectorsFile, EveryGroupHasARunner) {
  for (const auto& [name, cases] : timeRangeVectors().items()) EXPECT_TRUE(timeRangeRunners().contains(name)) << name;
}

// Every kind anchored on every day around a leap year: the anchor of a range gives the
// same range back, and shifting forth and back returns to it.
TEST(TimeRange, AnchorAndShiftRoundTrip) {
  // 500 days from here end at 2025-04-13, so the walk crosses 29 February 2024 and two year ends.
  std::string day = "2023-12-01";
  for (int i = 0; i < 500; ++i) {
    for (RangeKind kind : {RangeKind::Financial, RangeKind::Yearly, RangeKind::Quarterly, RangeKind::Monthly,
                           RangeKind::Weekly, RangeKind::Today, RangeKind::Yesterday, RangeKind::Last7,
                           RangeKind::Last30, RangeKind::LastMonth}) {
      const TimeRange r = rangeOf(kind, day);
      // Ranges are compared, not days: the anchor may differ from `day` as long as it leads to the
      // same range. The dereference relies on each listed kind having an anchor. ASSERT ends the
      // test at the first mismatch, which keeps a broken rule from being reported for thousands of
      // day and kind pairs.
      ASSERT_EQ(rangeOf(kind, *anchorOf(r)), r) << day << " " << rangeKindName(kind);
      ASSERT_EQ(shiftRange(shiftRange(r, 1), -1), r) << day << " " << rangeKindName(kind);
    }
    day = addDays(day, 1);
  }
}

}  // namespace
}  // namespace vorn::data
