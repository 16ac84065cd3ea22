// A real data worker over a shop's file, with every area in registry order and a clock the
// test moves: for the tests of what only the worker's loop does (the access check before
// every operation, host calls, the app lock, replies and their errors). Calls wait for
// their reply. One test thread; the worker stops with the object.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <vector>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "areas/all_areas.hpp"
#include "data/worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::test {

class ShopWorker {
 public:
  // Over the file at `path` (made when missing; a TestShop's release() hands over its own).
  // A new file asks the mirror store for copies first: this host has none. `testAreas` join
  // the shop's areas: operations a test stands in for (a later area's caller of a service).
  explicit ShopWorker(const std::filesystem::path& path, std::shared_ptr<data::HostCalls> hostCalls = nullptr,
                      std::shared_ptr<const data::AppLockGate> appLock = nullptr,
                      std::vector<data::Area> testAreas = {}) {
    data::WorkerOptions options;
    options.databasePath = path;
    options.areas = areas::allAreas();
    for (data::Area& area : testAreas) options.areas.push_back(std::move(area));
    options.clock = &clock;
    if (!hostCalls) hostCalls = std::make_shared<data::HostCalls>();
    emptyMirror_ = hostCalls->serve(
        "mirror.list", [](nlohmann::json, data::HostReply reply) { reply.resolve(nlohmann::json::array()); });
    options.hostCalls = std::move(hostCalls);
    options.appLock = std::move(appLock);
    options.log = [](std::string_view) {};
    options.sink = [this](nlohmann::json message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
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
    auto replyAt = [&]() -> std::ptrdiff_t {
      for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (messages_[i].value("kind", "") == "reply" && messages_[i]["id"] == id) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    };
    const bool came = arrived_.wait_for(lock, std::chrono::seconds(120), [&] { return replyAt() >= 0; });
    EXPECT_TRUE(came) << "no reply to " << name;
    changedBefore_ = nullptr;
    if (!came) return nullptr;
    const std::ptrdiff_t at = replyAt();
    if (at > 0 && messages_[at - 1].value("kind", "") == "changed") changedBefore_ = messages_[at - 1]["topics"];
    const nlohmann::json reply = messages_[at];
    if (reply["ok"] == true) return reply["value"];
    return {{"error", reply["error"]}};
  }
  // Posts several requests at once, before any reply, and answers their replies in order (as
  // call() does): what two quick clicks of a page send.
  std::vector<nlohmann::json> callTogether(bool command, const std::string& name,
                                           const std::vector<nlohmann::json>& argsList) {
    std::vector<int> ids;
    for (const nlohmann::json& args : argsList) {
      ids.push_back(next_++);
      worker_->post({{"kind", command ? "command" : "query"}, {"id", ids.back()}, {"name", name}, {"args", args}});
    }
    std::vector<nlohmann::json> replies;
    std::unique_lock lock(mutex_);
    for (const int id : ids) {
      auto reply = [&]() -> const nlohmann::json* {
        for (const nlohmann::json& message : messages_) {
          if (message.value("kind", "") == "reply" && message["id"] == id) return &message;
        }
        return nullptr;
      };
      const bool came = arrived_.wait_for(lock, std::chrono::seconds(120), [&] { return reply() != nullptr; });
      EXPECT_TRUE(came) << "no reply to " << name;
      if (!came) {
        replies.push_back(nullptr);
        continue;
      }
      const nlohmann::json& got = *reply();
      replies.push_back(got["ok"] == true ? got["value"] : nlohmann::json{{"error", got["error"]}});
    }
    return replies;
  }
  // Posts the queries named, each with its arguments, at once; answers their names in the
  // order their replies came (what ran beside the queue and what waited in it).
  std::vector<std::string> replyOrder(const std::vector<std::pair<std::string, nlohmann::json>>& queries) {
    std::vector<int> ids;
    for (const auto& [name, args] : queries) {
      ids.push_back(next_++);
      worker_->post({{"kind", "query"}, {"id", ids.back()}, {"name", name}, {"args", args}});
    }
    std::unique_lock lock(mutex_);
    std::vector<std::string> order;
    const auto arrived = [&] {
      order.clear();
      for (const nlohmann::json& message : messages_) {
        if (message.value("kind", "") != "reply") continue;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (message["id"] == ids[i]) order.push_back(queries[i].first);
        }
      }
      return order.size() == ids.size();
    };
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(120), arrived)) << "replies missing";
    return order;
  }
  // The topics of the `changed` message posted right before the last call's reply, or null.
  const nlohmann::json& changedBefore() const { return changedBefore_; }
  nlohmann::json command(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call(true, name, std::move(args));
  }
  nlohmann::json query(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call(false, name, std::move(args));
  }

  PinnedClock clock;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<nlohmann::json> messages_;
  nlohmann::json changedBefore_;
  int next_ = 1;
  data::HostCalls::Serving emptyMirror_;
  std::unique_ptr<data::Worker> worker_;
};

// The key of a failed call's answer, or "".
inline std::string errorCode(const nlohmann::json& value) {
  return value.is_object() && value.contains("error") ? value["error"].value("code", "") : "";
}

}  // namespace vorn::test
