// Test support for the staff and settings areas: a real worker over a real shop database
// file with the settings and staff areas, a clock the test moves, and calls that wait for
// their reply. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "areas/settings/settings_operations.hpp"
#include "areas/staff/staff_operations.hpp"
#include "data/worker.hpp"
#include "data/worker_test_support.hpp"

namespace vorn::areas::test {

class MovableClock : public data::Clock {
 public:
  std::int64_t nowMs() const override { return now.load(); }
  std::atomic<std::int64_t> now{1767225600000};  // 2026-01-01 UTC
};

class ShopWorker {
 public:
  explicit ShopWorker(const std::filesystem::path& path,
                      std::shared_ptr<data::HostCalls> hostCalls = nullptr,
                      std::shared_ptr<const data::AppLockGate> appLock = nullptr,
                      std::vector<data::Area> extraAreas = {}) {
    data::WorkerOptions options;
    options.databasePath = path;
    options.areas = {settings::settingsArea(), staff::staffArea()};
    for (data::Area& area : extraAreas) options.areas.push_back(std::move(area));
    options.clock = &clock;
    if (!hostCalls) hostCalls = std::make_shared<data::HostCalls>();
    // A new database file asks the mirror store for copies first: there are none.
    emptyMirror_ = hostCalls->serve(
        "mirror.list", [](nlohmann::json, data::HostReply reply) { reply.resolve(nlohmann::json::array()); });
    options.hostCalls = std::move(hostCalls);
    options.appLock = std::move(appLock);
    options.log = [](std::string_view) {};
    options.sink = [this](nlohmann::json message) {
      if (message.value("kind", "") != "reply") return;
      std::lock_guard lock(mutex_);
      const int id = message["id"].get<int>();  // read before the message is moved
      replies_[id] = std::move(message);
      arrived_.notify_all();
    };
    worker_ = std::make_unique<data::Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
  }
  ~ShopWorker() { worker_.reset(); }

  // The reply's value; a failure answers {"error": {code, message}}.
  nlohmann::json call(bool command, const std::string& name, nlohmann::json args = nullptr) {
    const int id = next_++;
    worker_->post({{"kind", command ? "command" : "query"}, {"id", id}, {"name", name}, {"args", args}});
    std::unique_lock lock(mutex_);
    const bool came = arrived_.wait_for(lock, std::chrono::seconds(120),
                                        [&] { return replies_.count(id) > 0; });
    EXPECT_TRUE(came) << "no reply to " << name;
    if (!came) return nullptr;
    const nlohmann::json reply = replies_[id];
    if (reply["ok"] == true) return reply["value"];
    return {{"error", reply["error"]}};
  }
  nlohmann::json command(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call(true, name, std::move(args));
  }
  nlohmann::json query(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call(false, name, std::move(args));
  }

  MovableClock clock;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<int, nlohmann::json> replies_;
  int next_ = 1;
  data::HostCalls::Serving emptyMirror_;
  std::unique_ptr<data::Worker> worker_;
};

inline std::string errorCode(const nlohmann::json& value) {
  return value.is_object() && value.contains("error") ? value["error"].value("code", "") : "";
}

}  // namespace vorn::areas::test
