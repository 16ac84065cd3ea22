/*
 * Indexes the areas' operations by name and checks them while doing so, so that a clash or an
 * unknown topic surfaces at construction and not at a request. Queries and commands go to separate
 * tables whose entries point back into the stored areas. The free functions check an operation's
 * arguments before it runs and its answer afterwards.
 */
#include "data/registry.hpp"

#include "data/shape.hpp"

#include <stdexcept>

#include "data/topics.hpp"

namespace vorn::data {

std::vector<std::function<void(Database& db)>> registryAttachHooks(const Registry& registry) {
  std::vector<std::function<void(Database& db)>> hooks;
  for (const Area& area : registry.areas())
    if (area.onAttach) hooks.push_back(area.onAttach);
  return hooks;
}

// The areas are moved into the member before anything points at them. The access pointer and the
// table entries refer to elements of areas_, so that vector must not change afterwards.
Registry::Registry(std::vector<Area> areas) : areas_(std::move(areas)) {
  // One map covers both kinds, so a query and a command cannot share a name either.
  std::map<std::string_view, std::string_view, std::less<>> seen;  // name -> area
  std::string_view accessArea;
  for (const Area& area : areas_) {
    if (area.access) {
      if (access_ != nullptr) {
        throw std::runtime_error("Access rule given twice (" + std::string(accessArea) + ", " +
                                 std::string(area.name) + ")");
      }
      access_ = &*area.access;
      accessArea = area.name;
    }
    for (const Operation& operation : area.operations) {
      if (auto earlier = seen.find(operation.name); earlier != seen.end()) {
        throw std::runtime_error("Registry name used twice: " + std::string(operation.name) + " (" +
                                 std::string(earlier->second) + ", " + std::string(area.name) +
                                 ")");
      }
      seen.emplace(operation.name, area.name);
      for (std::string_view topic : operation.topics) {
        if (!isTopic(topic)) {
          throw std::runtime_error("Unknown topic " + std::string(topic) + " in " +
                                   std::string(operation.name));
        }
      }
      auto& table = operation.kind == OperationKind::kQuery ? queries_ : commands_;
      table.emplace(std::string(operation.name), RegistryEntry{&operation, area.name});
    }
  }
}

const RegistryEntry* Registry::query(std::string_view name) const {
  // The map's transparent comparison finds a string_view without building a string. The returned
  // pointer lives as long as the registry.
  auto found = queries_.find(name);
  return found == queries_.end() ? nullptr : &found->second;
}

const RegistryEntry* Registry::command(std::string_view name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

nlohmann::json Registry::manifest() const {
  nlohmann::json topics = nlohmann::json::object();
  for (const auto& [name, entry] : queries_) {
    nlohmann::json list = nlohmann::json::array();
    for (std::string_view topic : entry.operation->topics) list.push_back(topic);
    // A query without topics still gets its key, with an empty list.
    topics[name] = std::move(list);
  }
  return topics;
}

void prepareArguments(const Operation& operation, nlohmann::json& args) {
  // Without a declared shape the arguments pass through untouched, and a null stays null.
  if (!operation.argsShape.declared()) return;
  if (args.is_null()) args = nlohmann::json::object();
  requireArgs(operation.argsShape.value(), args);
}

void checkAnswer([[maybe_unused]] const Operation& operation, [[maybe_unused]] const nlohmann::json& answer) {
#ifdef VORN_TEST_SEAMS
  if (operation.answerShape.declared()) requireAnswer(operation.answerShape.value(), answer, operation.name);
#endif
}

}  // namespace vorn::data
