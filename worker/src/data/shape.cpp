/*
 * Checks JSON values against shapes that are JSON themselves: "k" names the kind, and other keys
 * hold bounds, a literal, an element shape or a field list. A shape text is parsed on first use.
 * checkShape() runs a fast yes-or-no walk and only when that says no runs a second walk, which
 * carries a dotted path down the recursion and returns a ShapeFault with the path and a message.
 * requireArgs() and requireAnswer() turn that fault into exceptions of different types, one for
 * the caller's input and one for the operation's own result.
 */
#include "data/shape.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/domain_error.hpp"

namespace vorn::data {

// With no parsed_ this yields a shared JSON null, which has no "k" and so is not a shape the walks
// below can read.
const nlohmann::json& DeclaredShape::value() const {
  static const nlohmann::json none;
  if (!parsed_) return none;
  Parsed& parsed = *parsed_;
  // Concurrent first calls wait here until one of them has parsed the text. If parse throws, the
  // once flag stays unset, so the exception reaches the caller and the next call parses again.
  std::call_once(parsed.once, [&parsed] { parsed.value = nlohmann::json::parse(parsed.text); });
  return parsed.value;
}

using nlohmann::json;

namespace {

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is the
// two bytes C3 A9 and counts as 1, so text bounds don't depend on how many bytes a letter takes.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool isDay(const std::string& text) {
  // The length is tested first, which keeps the fixed indexes here and below in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The root path is empty, so a top-level key stands alone: "" and "items" give "items", then
// "items" and "2" give "items.2".
std::string join(const std::string& at, const std::string& key) { return at.empty() ? key : at + "." + key; }

ShapeFault wrongType(const std::string& at) { return {at, "\"" + at + "\" has the wrong type"}; }

// Words the limits for a message: min 1 and max 80 with unit "characters" give "from 1 to 80
// characters", and min 3 alone with an empty unit gives "at least 3".
std::string bounds(const json& shape, const char* unit) {
  const bool hasMin = shape.contains("min");
  const bool hasMax = shape.contains("max");
  const std::string min = hasMin ? std::to_string(shape["min"].get<std::int64_t>()) : "";
  const std::string max = hasMax ? std::to_string(shape["max"].get<std::int64_t>()) : "";
  std::string text = hasMin && hasMax ? "from " + min + " to " + max : hasMin ? "at least " + min : "at most " + max;
  return unit[0] ? text + " " + unit : text;
}

// A short name of what a shape expects, for a value that matches none of a union's.
std::string expected(const json& shape) {
  const std::string& k = shape["k"].get_ref<const std::string&>();
  if (k == "lit") return shape["v"].is_string() ? "\"" + shape["v"].get<std::string>() + "\"" : shape["v"].dump();
  // Nested unions flatten into the same comma-separated list.
  if (k == "or") {
    std::string text;
    for (const auto& one : shape["of"]) text += (text.empty() ? "" : ", ") + expected(one);
    return text;
  }
  return k;
}

std::optional<ShapeFault> check(const json& shape, const json& value, const std::string& at, std::string_view owner) {
  const std::string& k = shape["k"].get_ref<const std::string&>();
  if (k == "any") return std::nullopt;
  if (k == "null") return value.is_null() ? std::nullopt : std::optional(wrongType(at));
  if (k == "bool") return value.is_boolean() ? std::nullopt : std::optional(wrongType(at));
  if (k == "bytes") return value.is_binary() ? std::nullopt : std::optional(wrongType(at));
  if (k == "number") {
    return value.is_number() && std::isfinite(value.get<double>()) ? std::nullopt : std::optional(wrongType(at));
  }
  if (k == "int") {
    if (!value.is_number_integer()) return wrongType(at);
    const bool isUnsigned = value.is_number_unsigned();
    const auto number = value.get<std::int64_t>();
    // A value above INT64_MAX would turn negative when read as int64, and 9223372036854775808
    // could then slip under a max. It is refused before number is compared.
    if (isUnsigned && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return ShapeFault{at, "\"" + at + "\" must be " + bounds(shape, "")};
    }
    if ((shape.contains("min") && number < shape["min"].get<std::int64_t>()) ||
        (shape.contains("max") && number > shape["max"].get<std::int64_t>())) {
      return ShapeFault{at, "\"" + at + "\" must be " + bounds(shape, "")};
    }
    return std::nullopt;
  }
  if (k == "lit" && shape["v"].is_boolean()) {
    return value == shape["v"] ? std::nullopt : std::optional(wrongType(at));
  }
  if (k == "lit" && shape["v"].is_number_integer()) {
    // The library compares numbers across types, so 1.0 == 1 holds; this test keeps a float from
    // passing as an integer literal.
    if (!value.is_number_integer()) return wrongType(at);
    return value == shape["v"] ? std::nullopt
                               : std::optional(ShapeFault{at, "\"" + at + "\" must be " + expected(shape)});
  }
  // A literal that gets this far is neither boolean nor integer and must be a string, as get_ref
  // throws on another type.
  if (k == "text" || k == "date" || k == "lit") {
    if (!value.is_string()) return wrongType(at);
    const auto& text = value.get_ref<const std::string&>();
    if (k == "date") {
      return isDay(text) ? std::nullopt : std::optional(ShapeFault{at, "\"" + at + "\" must be a day, YYYY-MM-DD"});
    }
    if (k == "lit") {
      return text == shape["v"].get_ref<const std::string&>()
                 ? std::nullopt
                 : std::optional(ShapeFault{at, "\"" + at + "\" must be " + expected(shape)});
    }
    const auto n = static_cast<std::int64_t>(characters(text));
    if ((shape.contains("min") && n < shape["min"].get<std::int64_t>()) ||
        (shape.contains("max") && n > shape["max"].get<std::int64_t>())) {
      return ShapeFault{at, "\"" + at + "\" must be " + bounds(shape, "characters")};
    }
    return std::nullopt;
  }
  if (k == "or") {
    std::optional<ShapeFault> closest;
    int closestScore = -1;
    for (const auto& one : shape["of"]) {
      auto fault = check(one, value, at, owner);
      if (!fault) return std::nullopt;
      // The fault of an alternative the value matched in kind (text too long, a field
      // inside an object) says more than "one of".
      const bool inside = fault->field != at;
      // This relies on the exact ending wrongType() writes, as the score below does on "is
      // missing". Rewording either message means changing it here too, or unions will report a
      // different fault.
      const bool ofKind = one["k"] != "lit" && (inside || !fault->text.ends_with("has the wrong type"));
      if (!ofKind) continue;
      // Of objects, the one the value went furthest into speaks: a fault deeper down, or
      // about a key the value has rather than one it lacks.
      const auto depth = static_cast<int>(std::count(fault->field.begin(), fault->field.end(), '.'));
      // With a union at the root, an alternative lacking "kind" scores 0, while one failing on the
      // type of "body.size" scores 1 * 2 + 1 = 3 and is reported. On equal scores the earlier
      // alternative stays.
      const int score = depth * 2 + (fault->text.ends_with("is missing") ? 0 : 1);
      if (score > closestScore) {
        closest = fault;
        closestScore = score;
      }
    }
    if (closest) return closest;
    return ShapeFault{at, "\"" + at + "\" must be one of " + expected(shape)};
  }
  if (k == "list") {
    if (!value.is_array()) return wrongType(at);
    const auto& of = shape["of"];
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto fault = check(of, value[i], join(at, std::to_string(i)), owner)) return fault;
    }
    return std::nullopt;
  }
  if (k == "rec") {
    if (!value.is_object()) return wrongType(at);
    // Keys are free here; each item must have the one shape in "of".
    const auto& of = shape["of"];
    for (const auto& [key, item] : value.items()) {
      if (auto fault = check(of, item, join(at, key), owner)) return fault;
    }
    return std::nullopt;
  }
  if (k == "obj") {
    if (!value.is_object()) return wrongType(at);
    const auto& fields = shape["f"];
    for (const auto& field : fields) {
      const auto& name = field["n"].get_ref<const std::string&>();
      const std::string where = join(at, name);
      auto it = value.find(name);
      const bool optional = field.value("opt", false);
      // Null counts as absent only for an optional field. For a required one it goes on to the
      // field's own shape, which may accept null.
      if (it == value.end() || (it->is_null() && optional)) {
        if (optional) continue;
        return ShapeFault{where, "\"" + where + "\" is missing"};
      }
      if (auto fault = check(field["t"], *it, where, owner)) return fault;
    }
    // Unknown keys are looked for after the declared fields, so a missing or faulty field is
    // reported ahead of a stray one.
    for (const auto& [key, item] : value.items()) {
      bool named = false;
      for (const auto& field : fields) named = named || field["n"].get_ref<const std::string&>() == key;
      if (!named) {
        const std::string where = join(at, key);
        return ShapeFault{where, "\"" + where + "\" is not a field the " + std::string(owner) + " knows"};
      }
    }
    return std::nullopt;
  }
  throw std::logic_error("unknown shape kind " + k);
}

// Whether the value has the shape: what check() accepts, without naming where it fails.
// Most values have their shape, so checkShape() asks this first and builds no path or text;
// only a value out of shape is checked again to say why.
bool matches(const json& shape, const json& value) {
  // Must accept the same values as check() for each kind. A rule tightened only in check() has no
  // effect, because checkShape() stops once this returns true; one tightened only here is undone
  // when check() finds no fault.
  const std::string& k = shape["k"].get_ref<const std::string&>();
  if (k == "any") return true;
  if (k == "null") return value.is_null();
  if (k == "bool") return value.is_boolean();
  if (k == "bytes") return value.is_binary();
  if (k == "number") return value.is_number() && std::isfinite(value.get<double>());
  if (k == "int") {
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const auto number = value.get<std::int64_t>();
    return !(shape.contains("min") && number < shape["min"].get<std::int64_t>()) &&
           !(shape.contains("max") && number > shape["max"].get<std::int64_t>());
  }
  if (k == "lit" && shape["v"].is_boolean()) return value == shape["v"];
  if (k == "lit" && shape["v"].is_number_integer()) return value.is_number_integer() && value == shape["v"];
  if (k == "text" || k == "date" || k == "lit") {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    if (k == "date") return isDay(text);
    if (k == "lit") return text == shape["v"].get_ref<const std::string&>();
    const auto n = static_cast<std::int64_t>(characters(text));
    return !(shape.contains("min") && n < shape["min"].get<std::int64_t>()) &&
           !(shape.contains("max") && n > shape["max"].get<std::int64_t>());
  }
  if (k == "or") {
    for (const auto& one : shape["of"]) {
      if (matches(one, value)) return true;
    }
    return false;
  }
  if (k == "list") {
    if (!value.is_array()) return false;
    const auto& of = shape["of"];
    for (const auto& item : value) {
      if (!matches(of, item)) return false;
    }
    return true;
  }
  if (k == "rec") {
    if (!value.is_object()) return false;
    const auto& of = shape["of"];
    for (const auto& item : value) {
      if (!matches(of, item)) return false;
    }
    return true;
  }
  if (k == "obj") {
    if (!value.is_object()) return false;
    std::size_t named = 0;  // the value's keys that are fields (an object's keys are distinct)
    for (const auto& field : shape["f"]) {
      auto it = value.find(field["n"].get_ref<const std::string&>());
      if (it == value.end()) {
        if (!field.value("opt", false)) return false;
        continue;
      }
      // Counted before the null test, since a null optional field is still one of the value's
      // keys.
      ++named;
      if (it->is_null() && field.value("opt", false)) continue;
      if (!matches(field["t"], *it)) return false;
    }
    // Fewer named keys than keys means an unknown one: fields a and b with value {a, c} give 1
    // against 2. The count needs field names to be distinct within a shape, as a repeated name
    // would be counted twice.
    return named == value.size();
  }
  // Signals an error in the shape, not in the value, and only when the walk reaches that part of
  // the shape.
  throw std::logic_error("unknown shape kind " + k);
}

}  // namespace

std::optional<ShapeFault> checkShape(const json& shape, const json& value, std::string_view owner) {
  if (matches(shape, value)) return std::nullopt;
  return check(shape, value, "", owner);
}

// Null arguments become an empty object only for an "obj" shape, so required fields are reported
// as missing by name. Other kinds see the null itself.
void requireArgs(const json& shape, const json& args) {
  // A page that sends nothing sends no fields.
  const json& value = args.is_null() && shape.value("k", "") == "obj" ? json::object() : args;
  if (auto fault = checkShape(shape, value)) {
    // An empty path means the whole value is at fault, and the fault's text would quote an empty
    // name, so a general sentence replaces it.
    if (fault->field.empty()) {
      throw DomainError("worker.bad_args", "The arguments are not of the shape the operation takes");
    }
    throw DomainError("worker.bad_args", "The argument " + fault->text, json{{"field", fault->field}});
  }
}

// Throws logic_error rather than DomainError, because a misshapen answer is the operation's
// mistake and not that of whoever sent the arguments.
void requireAnswer(const json& shape, const json& answer, std::string_view operation) {
  if (auto fault = checkShape(shape, answer)) {
    throw std::logic_error(std::string(operation) + " answered out of its declared shape: " +
                           (fault->field.empty() ? "the answer has the wrong type" : fault->text));
  }
}

}  // namespace vorn::data
