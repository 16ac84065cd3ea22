/*
 * Answers the pages' storage requests: a GET returns the whole store as JSON, and a POST body is
 * parsed and checked in full before the store is touched, so a refused request changes nothing.
 * Both routes share one PageStorage, held by the setup's states, whose reference the handlers
 * keep. Failures come back as short text codes with status 400 or 500.
 */
#include "page_storage/install.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bounded_reader.hpp"
#include "core/host_setup.hpp"
#include "page_storage/page_storage.hpp"

namespace vorn::host::page_storage {
namespace {

constexpr std::size_t kStorageBodyLimit = 4 * 1024 * 1024;
const std::vector<std::string> kWindows = {"main", "customer"};

PageReply readAll(const PageStorage& storage) {
  return {200,
          {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
          storage.all().dump()};
}

PageReply update(PageStorage& storage, const std::string& body) {
  // Text that yields no value becomes null, which the object test below refuses along with arrays
  // and bare values.
  auto msg = parseJsonWithin(body, kJsonLimits).value_or(nullptr);
  if (!msg.is_object()) return textReply(400, "storage.invalid");
  // A missing "set" counts as an empty object, so a body with only "remove" is accepted.
  nlohmann::json set = msg.value("set", nlohmann::json::object());
  std::vector<std::string> remove;
  if (!set.is_object()) return textReply(400, "storage.invalid");
  for (auto& [k, v] : set.items())
    if (!v.is_string()) return textReply(400, "storage.invalid");
  if (msg.contains("remove")) {
    if (!msg["remove"].is_array()) return textReply(400, "storage.invalid");
    for (auto& k : msg["remove"]) {
      if (!k.is_string()) return textReply(400, "storage.invalid");
      remove.push_back(k.get<std::string>());
    }
  }
  if (auto ec = storage.update(set, remove)) return textReply(500, "storage.write_failed");
  return {200, {{"Content-Type", "application/json"}}, "null"};
}

}  // namespace

void install(HostSetup& setup) {
  PageStorage& storage =
      setup.states().manage<PageStorage>(setup.appFolder() / "local-storage.json");
  setup.addRoute({PageMethod::kGet, "/host/storage", false, kWindows, 0, "",
                  [&storage](const PageRequest&) { return readAll(storage); }});
  setup.addRoute(
      {PageMethod::kPost, "/host/storage", false, kWindows, kStorageBodyLimit, "storage.too_large",
       [&storage](const PageRequest& request) { return update(storage, request.body); }});
}

}  // namespace vorn::host::page_storage
