// For the sync area's tests: an in-memory hosted shop that follows the hosted sync API's
// rules, and a shop PC (a TestShop with a safety copy and a database that can be replaced)
// whose controller reaches that shop. Registration gives the first PC the empty series and
// each later one the next letter; a push is atomic and idempotent, merging each column by its
// newest time; a pull answers the latest merged state of every record changed after `since`,
// in sequence order, with `more` exactly when rows remain. A test may make the next answers
// fail, before or after the shop took the request (an answer lost on the way). One test
// thread.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "areas/all_areas.hpp"
#include "areas/sync/controller.hpp"
#include "areas/sync/record_rows.hpp"
#include "areas/sync/store.hpp"
#include "areas/sync/transport.hpp"
#include "data/capture.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"
#include "testing/test_shop.hpp"

namespace vorn::test {

class HostedShopDouble {
 public:
  struct Record {
    nlohmann::json cols = nlohmann::json::object();
    std::map<std::string, std::int64_t> at;  // per column
    bool deleted = false;
    std::int64_t deletedAt = -1;
    std::int64_t seq = 0;
  };

  std::string shopId = "shop-1";
  std::int64_t head = 0;
  std::int64_t pageSize = 1000;
  std::map<std::pair<std::string, std::string>, Record> records;
  std::map<std::string, std::string> series;  // device -> letters

  // Faults: the next calls of a device fail with `code`; `afterApplying` makes the shop
  // take the request first (the answer is lost).
  struct Fault {
    std::string code;
    bool afterApplying = false;
  };
  std::map<std::string, std::vector<Fault>> faults;
  // Runs inside a push, after the shop took it and before the answer (a change made meanwhile).
  std::function<void()> duringPush;

  areas::sync::Registration registerDevice(const std::string& device) {
    failBefore(device);
    if (!series.count(device)) {
      const std::size_t n = series.size();
      series[device] = n == 0 ? std::string() : std::string(1, static_cast<char>('A' + n - 1));
    }
    failAfter(device);
    return {shopId, series[device], head};
  }

  areas::sync::PushAnswer push(const std::string& device, const nlohmann::json& changes) {
    failBefore(device);
    std::int64_t accepted = 0;
    for (const nlohmann::json& change : changes) {
      ++accepted;
      Record& record = records[{change["tbl"].get<std::string>(), change["id"].get<std::string>()}];
      const std::int64_t at = change["at"].get<std::int64_t>();
      bool moved = false;
      if (change.value("deleted", false)) {
        if (!record.deleted || at > record.deletedAt) {
          moved = !record.deleted;
          record.deleted = true;
          record.deletedAt = std::max(record.deletedAt, at);
        }
      } else {
        for (auto it = change["cols"].begin(); it != change["cols"].end(); ++it) {
          auto known = record.at.find(it.key());
          if (known != record.at.end() && known->second >= at) continue;
          record.at[it.key()] = at;
          if (record.cols.value(it.key(), nlohmann::json()) != it.value() || !record.cols.contains(it.key())) {
            moved = true;
          }
          record.cols[it.key()] = it.value();
          if (it.key() == "_deleted" && it.value() == false && record.deleted && at > record.deletedAt) {
            record.deleted = false;
            moved = true;
          }
        }
        if (record.seq == 0) moved = true;
      }
      if (moved) record.seq = ++head;
    }
    if (duringPush) duringPush();
    failAfter(device);
    return {accepted, head};
  }

  areas::sync::PullAnswer pull(const std::string& device, std::int64_t since, std::optional<std::int64_t> limit) {
    failBefore(device);
    std::vector<std::pair<std::int64_t, std::pair<std::string, std::string>>> order;
    for (const auto& [key, record] : records) {
      if (record.seq > since) order.push_back({record.seq, key});
    }
    std::sort(order.begin(), order.end());
    const std::size_t page = static_cast<std::size_t>(limit.value_or(pageSize));
    areas::sync::PullAnswer answer;
    for (std::size_t i = 0; i < order.size() && i < page; ++i) {
      const Record& record = records[order[i].second];
      nlohmann::json data = record.cols;
      data.erase("_deleted");
      answer.rows.push_back({order[i].second.first, order[i].second.second, data, record.deleted, record.seq});
    }
    answer.more = order.size() > page;
    answer.next = answer.rows.empty() ? std::max(since, head) : answer.rows.back().seq;
    if (!answer.more) answer.next = std::max(answer.next, head);
    failAfter(device);
    return answer;
  }

  nlohmann::json counts(const std::string& device) {
    failBefore(device);
    nlohmann::json counts = nlohmann::json::object();
    for (const auto& [key, record] : records) {
      if (record.deleted) continue;
      std::string name = key.first;
      if (name == "party") name += ":" + record.cols.value("kind", std::string());
      if (name == "document") name += ":" + record.cols.value("type", std::string());
      counts[name] = counts.value(name, 0) + 1;
    }
    return {{"counts", counts}, {"head", head}};
  }

 private:
  void failBefore(const std::string& device) {
    auto& list = faults[device];
    if (!list.empty() && !list.front().afterApplying) {
      const std::string code = list.front().code;
      list.erase(list.begin());
      throw data::DomainError(code, "The shop did not answer (" + code + ")");
    }
  }
  void failAfter(const std::string& device) {
    auto& list = faults[device];
    if (!list.empty() && list.front().afterApplying) {
      const std::string code = list.front().code;
      list.erase(list.begin());
      throw data::DomainError(code, "The shop's answer was lost (" + code + ")");
    }
  }
};

// One PC's way to the double.
class DoubleTransport final : public areas::sync::Transport {
 public:
  DoubleTransport(HostedShopDouble& shop, std::string device) : shop_(shop), device_(std::move(device)) {}
  boost::asio::awaitable<areas::sync::Registration> registerPc(data::OperationContext&) override {
    co_return shop_.registerDevice(device_);
  }
  boost::asio::awaitable<areas::sync::PushAnswer> push(data::OperationContext&, nlohmann::json changes) override {
    // The changes cross the wire as text, as they do to the real shop.
    co_return shop_.push(device_, nlohmann::json::parse(changes.dump()));
  }
  boost::asio::awaitable<areas::sync::PullAnswer> pull(data::OperationContext&, std::int64_t since,
                                                       std::optional<std::int64_t> limit) override {
    co_return shop_.pull(device_, since, limit);
  }
  boost::asio::awaitable<nlohmann::json> counts(data::OperationContext&) override { co_return shop_.counts(device_); }

 private:
  HostedShopDouble& shop_;
  std::string device_;
};

// The io_context of a ShopPc, made before its shop and gone after it, so that whatever the
// controller keeps on it (timers) goes first.
struct PcLoop {
  boost::asio::io_context ioc_;
};

// A shop PC: a TestShop whose safety copy is a real file beside it, whose database can be
// replaced, and whose long operations run on its own io_context.
class ShopPc : private PcLoop, public TestShop {
 public:
  ShopPc(HostedShopDouble& shop, const std::string& name) : device(name) {
    areas::sync::Controller& c = areas::sync::controllerOf(*this);
    c.transport = std::make_shared<DoubleTransport>(shop, name);
    c.timers = false;
    c.link = {true, shop.shopId, false, std::nullopt};
    // What the worker runs once its first database opens: the clearing's hooks into the engine
    // among it.
    for (const data::Area& area : areas::allAreas()) {
      if (area.name == "sync" && area.onOpen) area.onOpen(*this);
    }
  }

  const std::string device;
  bool copyFails = false;
  int copies = 0;
  // The host's other paths (team, pictures...), when a test serves them: each call is kept
  // in `hostCalls`; without a server a path fails as an unserved one does.
  std::function<nlohmann::json(const std::string& path, const nlohmann::json& args)> host;
  std::vector<std::string> hostCalls;

  boost::asio::awaitable<nlohmann::json> hostCall(std::string path, nlohmann::json args) override {
    hostCalls.push_back(path);
    if (!host) throw data::DomainError("host.unavailable", "Nothing serves " + path);
    co_return host(path, args);
  }

  // Runs a coroutine to its end on this PC's io_context; its failure is thrown.
  template <class T>
  T await(boost::asio::awaitable<T> work) {
    std::optional<T> out;
    std::exception_ptr failure;
    boost::asio::co_spawn(ioc_, std::move(work), [&](std::exception_ptr error, T value) {
      failure = error;
      if (!error) out = std::move(value);
    });
    ioc_.restart();
    ioc_.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }

  boost::asio::awaitable<nlohmann::json> mirrorNow(bool) override {
    if (copyFails) throw data::DomainError("backup.mirror_failed", "The copy could not be written");
    const data::Bytes bytes = exportBytes();
    std::ofstream(copyFolder_.file("copy-" + std::to_string(++copies)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    co_return nlohmann::json{{"name", "copy-" + std::to_string(copies)}, {"size", bytes.size()}};
  }

  void replaceDatabase(std::span<const std::uint8_t> bytes) override {
    const std::filesystem::path path = release();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    reopen();
    organizationReplaced();
  }

  // Runs an operation that awaits on this PC's io_context: its value, or {"error": code}.
  nlohmann::json longCall(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    const data::RegistryEntry* entry = allOperations().command(name);
    if (entry == nullptr) throw std::logic_error("no command " + std::string(name));
    const auto* fn = std::get_if<data::AsyncRun>(&entry->operation->run);
    if (fn == nullptr) throw std::logic_error(std::string(name) + " does not await");
    data::prepareArguments(*entry->operation, args);
    // The loop checks an operation's declared permission before it runs; so does this.
    try {
      requirePermission(entry->operation->permission);
    } catch (const data::DomainError& e) {
      return {{"error", e.code()}};
    }
    nlohmann::json out;
    boost::asio::co_spawn(ioc_, (*fn)(*this, args), [&](std::exception_ptr error, nlohmann::json value) {
      if (!error) {
        out = std::move(value);
        return;
      }
      try {
        std::rethrow_exception(error);
      } catch (const data::DomainError& e) {
        out = {{"error", e.code()}};
      }
    });
    ioc_.restart();
    ioc_.run();
    return out;
  }

  areas::sync::Controller& controller() { return areas::sync::controllerOf(*this); }

 private:
  TestFolder copyFolder_;
};

// The synced tables as one canonical text, without the columns local to each PC: what every
// PC of a shop must hold alike once all have synced.
inline std::string syncedDump(TestShop& shop) {
  std::string out;
  for (const data::SyncTable& table : data::syncTableSpec()) {
    std::string order;
    for (std::string_view key : table.key) order += (order.empty() ? "" : ", ") + std::string(key);
    for (const data::Row& row : shop.db().all("SELECT * FROM \"" + std::string(table.name) + "\" ORDER BY " + order)) {
      nlohmann::json values = row.toJson();
      for (std::string_view local : table.localColumns) values.erase(std::string(local));
      if (table.name == "organization") values["settings"] = areas::sync::withoutLocalKeys(values["settings"]);
      out += std::string(table.name) + " " + values.dump() + "\n";
    }
  }
  return out;
}

}  // namespace vorn::test
