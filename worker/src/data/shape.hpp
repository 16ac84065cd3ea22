// What an operation takes and answers, as its area declares it: the checker that refuses
// arguments of another shape (naming the field) and, in test builds, answers of another
// shape; and shapeRead, which turns checked arguments into the operation's own struct (the
// structs and their fill functions are generated from the area's declaration).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::data {

// A shape as its area declares it: the catalogue's text, parsed the first time an operation
// of that shape is asked for. A process makes the whole table of operations at its start
// and most operations are never asked in one run, so the table holds text; a worker start
// and every test program parse only the shapes they use. Copies share the parsed value;
// parsing is safe from any thread.
class DeclaredShape {
 public:
  DeclaredShape() = default;
  DeclaredShape(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): "none declared"
  // `text` outlives the shape (the generated tables give string literals).
  explicit DeclaredShape(std::string_view text) : parsed_(std::make_shared<Parsed>(text)) {}

  bool declared() const { return parsed_ != nullptr; }
  // The shape; null when none is declared.
  const nlohmann::json& value() const;

 private:
  struct Parsed {
    explicit Parsed(std::string_view from) : text(from) {}
    std::string_view text;
    std::once_flag once;
    nlohmann::json value;
  };
  std::shared_ptr<Parsed> parsed_;
};

// Where a value is out of shape ("lines.2.qty"; empty for the whole value) and how.
struct ShapeFault {
  std::string field;
  std::string text;  // `"lines.2.qty" has the wrong type`, ending without a full stop
};

// Checks a value against a shape in the catalogue's compact form ({"k": "obj", "f": [...]},
// written by the catalogue's generator). Objects are closed: a key the shape does not name
// is a fault ("… is not a field the <owner> knows": an operation's, or a host command's).
std::optional<ShapeFault> checkShape(const nlohmann::json& shape, const nlohmann::json& value,
                                     std::string_view owner = "operation");

// Arguments against their shape: a data::DomainError "worker.bad_args" naming the field.
void requireArgs(const nlohmann::json& shape, const nlohmann::json& args);

// An answer against its shape: a std::logic_error naming the operation and the field (a
// fault of the worker, never of the page).
void requireAnswer(const nlohmann::json& shape, const nlohmann::json& answer,
                   std::string_view operation);

namespace shape_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};
}  // namespace shape_detail

// A checked value as T: a generated struct (through its fill function, found beside it), a
// list, a record, an optional (null is empty), bytes or a plain value.
template <class T>
T shapeRead(const nlohmann::json& j) {
  using namespace shape_detail;
  if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return std::nullopt;
    return shapeRead<typename T::value_type>(j);
  } else if constexpr (IsVector<T>::value) {
    T out;
    out.reserve(j.size());
    for (const auto& item : j) out.push_back(shapeRead<typename T::value_type>(item));
    return out;
  } else if constexpr (IsMap<T>::value) {
    T out;
    for (const auto& [key, item] : j.items())
      out.emplace(key, shapeRead<typename T::mapped_type>(item));
    return out;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return j;
  } else if constexpr (std::is_same_v<T, nlohmann::json::binary_t>) {
    return j.get_binary();
  } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
    T out;
    fill(j, out);
    return out;
  } else {
    return j.get<T>();
  }
}

}  // namespace vorn::data
