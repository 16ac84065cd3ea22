#include "areas/all_areas.hpp"

#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas {
namespace {

using nlohmann::json;

// Every area's operations together: no name is registered twice, every topic is one of the
// 24, and one area alone gives the access rule.
TEST(AllAreas, AssembleIntoOneRegistry) {
  std::optional<data::Registry> registry;
  ASSERT_NO_THROW(registry.emplace(allAreas()));
  EXPECT_NE(registry->access(), nullptr);
}

// The least value of a shape: what a page that sends only what is required would send.
json leastOf(const json& shape) {
  const std::string& k = shape["k"].get_ref<const std::string&>();
  if (k == "obj") {
    json out = json::object();
    for (const json& field : shape["f"]) {
      if (!field.value("opt", false)) out[field["n"].get<std::string>()] = leastOf(field["t"]);
    }
    return out;
  }
  if (k == "text") return std::string(static_cast<std::size_t>(shape.value("min", 0)), 'x');
  if (k == "int") return std::max<std::int64_t>(shape.value("min", std::int64_t{0}), 0);
  if (k == "number") return 0;
  if (k == "bool") return false;
  if (k == "date") return "2026-01-01";
  if (k == "lit") return shape["v"];
  if (k == "or") return leastOf(shape["of"][0]);
  if (k == "list") return json::array();
  if (k == "rec") return json::object();
  if (k == "bytes") return json::binary({});
  return nullptr;  // any, null
}

// Every operation that declares its arguments refuses, through the worker's own loop and
// before it reads or writes anything, a frame that leaves out a required field, misspells
// one or gives one of the wrong type: "worker.bad_args" naming the field.
TEST(AllAreas, EveryOperationRefusesArgumentsOfAnotherShapeNamingTheField) {
  test::TestFolder folder;
  test::ShopWorker shop(folder.file("vorn.db"));
  const data::Registry registry(allAreas());
  int declared = 0;
  for (const data::Area& area : registry.areas()) {
    for (const data::Operation& op : area.operations) {
      if (!op.argsShape.declared()) continue;
      ++declared;
      const bool command = op.kind == data::OperationKind::kCommand;
      const std::string name(op.name);
      auto refusedNaming = [&](const json& args, const std::string& field) {
        const json answer = shop.call(command, name, args);
        EXPECT_EQ(test::errorCode(answer), "worker.bad_args")
            << name << " " << args.dump() << " -> " << answer.dump();
        if (answer.contains("error")) {
          EXPECT_EQ(answer["error"]["details"].value("field", ""), field)
              << name << " " << args.dump();
        }
      };
      // Arguments that are either of two objects are tried as each; a frame with neither's
      // keys is named after the first.
      const json& declaredShape = op.argsShape.value();
      const bool either = declaredShape["k"] == "or";
      const json alternatives = either ? declaredShape["of"] : json::array({declaredShape});
      for (std::size_t alternative = 0; alternative < alternatives.size(); ++alternative) {
        const json& shape = alternatives[alternative];
        const json least = leastOf(shape);
        json misspelt = least;
        misspelt["zzNotAField"] = 1;
        refusedNaming(misspelt, "zzNotAField");
        for (const json& field : shape["f"]) {
          const std::string key = field["n"].get<std::string>();
          if (!field.value("opt", false) && alternative == 0) {
            json missing = least;
            missing.erase(key);
            refusedNaming(missing, key);
          }
          // An object for a field that takes none is of the wrong type; a field that may hold an
          // object (or anything) is refused deeper, naming the object's own field instead.
          bool takesObjects = false;
          const json& type = field["t"];
          for (const json& one : type["k"] == "or" ? type["of"] : json::array({type})) {
            takesObjects =
                takesObjects || one["k"] == "any" || one["k"] == "obj" || one["k"] == "rec";
          }
          if (!takesObjects) {
            json wrong = least;
            wrong[key] = json{{"wrongly", "an object"}};
            refusedNaming(wrong, key);
          }
        }
      }
    }
  }
  EXPECT_GT(declared, 0);
}

}  // namespace
}  // namespace vorn::areas
