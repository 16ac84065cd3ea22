// The filter dialog's layout as the page reads it, and its values resolved from
// what is saved by the rule the page applies too.
#include <algorithm>

#include "areas/report_frame/services.hpp"

namespace vorn::areas::report_frame {

using nlohmann::json;

namespace {

json optionsJson(const std::vector<SpecOption>& options) {
  json out = json::array();
  for (const SpecOption& o : options) out.push_back({{"value", o.value}, {"label", o.label}});
  return out;
}

// The is_string test has to come first: get<std::string>() throws on other types, and a missing
// saved value reaches here as null.
bool offered(const std::vector<SpecOption>& options, const json& value) {
  return value.is_string() && std::any_of(options.begin(), options.end(),
                                          [&](const SpecOption& o) { return o.value == value.get<std::string>(); });
}

}  // namespace

// A part the spec doesn't set is left out of the object rather than written as null.
json specJson(const FilterSpec& spec) {
  json out = json::object();
  if (spec.groupBy) out["groupBy"] = optionsJson(*spec.groupBy);
  if (spec.mergePos) out["mergePos"] = *spec.mergePos;
  if (spec.shownBy) out["shownBy"] = optionsJson(*spec.shownBy);
  if (spec.metrics) out["metrics"] = optionsJson(*spec.metrics);
  if (spec.compare) out["compare"] = *spec.compare;
  return {{"spec", out}, {"defaults", spec.defaults}};
}

// The defaults decide which keys come out: a saved key without a default is dropped, except
// compare, which is written in every case. Saved data that isn't an object counts as nothing
// saved.
json resolveValues(const FilterSpec& spec, const json& saved) {
  const json given = saved.is_object() ? saved : json::object();
  const json& d = spec.defaults;
  json out = json::object();
  const auto pick = [&](const char* key, const std::optional<std::vector<SpecOption>>& options) {
    if (!d.contains(key)) return;
    const json value = given.value(key, json());
    out[key] = options && offered(*options, value) ? value : d[key];
  };
  pick("groupBy", spec.groupBy);
  pick("shownBy", spec.shownBy);
  if (d.contains("mergePos")) {
    const json value = given.value("mergePos", json());
    out["mergePos"] = value.is_boolean() ? value : d["mergePos"];
  }
  if (d.contains("metrics")) {
    const json value = given.value("metrics", json());
    // Walking the layout's options instead of the saved list puts metrics in layout order and
    // drops repeats and unknown ones: saved payments, gross becomes gross, payments. An empty
    // result falls back to the default list.
    json kept = json::array();
    if (spec.metrics && value.is_array()) {
      for (const SpecOption& o : *spec.metrics)
        if (std::find(value.begin(), value.end(), json(o.value)) != value.end()) kept.push_back(o.value);
    }
    out["metrics"] = kept.empty() ? d["metrics"] : kept;
  }
  // Comparing with the JSON value true means a missing key, the text "true" or the number 1 gives
  // false.
  out["compare"] = given.value("compare", json()) == true;
  return out;
}

}  // namespace vorn::areas::report_frame
