// Test support for the recovery ladder and the safety copy: a mirror store kept in memory
// and served on the worker's host paths as the host serves its own, a timer source the
// test advances by hand, and a worker harness that records every message. One test
// thread drives them; the worker thread calls the handlers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "data/host_calls.hpp"
#include "data/safety_copy.hpp"
#include "data/worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data::test {

using json = nlohmann::json;

// The host's mirror store, in memory: copies by name with their entries, damaged copies,
// and the copies set aside before a reset. Failures can be switched on per path.
class FakeMirror {
 public:
  struct Copy {
    json entry;
    Bytes bytes;
  };

  explicit FakeMirror(HostCalls& calls) {
    servings_.push_back(calls.serve("mirror.list", [this](json, HostReply reply) {
      std::lock_guard lock(mutex_);
      json list = json::array();
      for (auto it = copies_.rbegin(); it != copies_.rend(); ++it) list.push_back(it->second.entry);
      reply.resolve(list);
    }));
    servings_.push_back(calls.serve("mirror.read", [this](json args, HostReply reply) {
      std::lock_guard lock(mutex_);
      std::string name = args.at(0).get<std::string>();
      for (const auto& [seq, copy] : copies_) {
        if (copy.entry["name"] == name) {
          if (unreadable.count(name) != 0) return reply.fail("the mirror does not match its SHA-256");
          return reply.resolve(json::binary(copy.bytes));
        }
      }
      reply.fail("no such mirror");
    }));
    servings_.push_back(calls.serve("mirror.write", [this](json args, HostReply reply) {
      std::lock_guard lock(mutex_);
      ++writeCalls;
      if (failWrites) return reply.fail("No space left on device");
      if (holding_) {
        held_.emplace_back(std::move(args), std::move(reply));
        return;
      }
      reply.resolve(writeLocked(args));
    }));
    servings_.push_back(calls.serve("mirror.saveDamaged", [this](json args, HostReply reply) {
      std::lock_guard lock(mutex_);
      if (failSaveDamaged) return reply.fail("Permission denied");
      const auto& binary = args.at(0).get_binary();
      damaged.emplace_back(binary.begin(), binary.end());
      reply.resolve(nullptr);
    }));
    servings_.push_back(calls.serve("mirror.keep", [this](json, HostReply reply) {
      std::lock_guard lock(mutex_);
      for (auto& [seq, copy] : copies_) setAside.push_back(std::move(copy));
      copies_.clear();
      reply.resolve(nullptr);
    }));
  }

  // Adds a copy as the store would write it; answers its entry.
  json add(Bytes bytes, std::int64_t migration, std::int64_t time = 0) {
    std::lock_guard lock(mutex_);
    return addLocked(std::move(bytes), migration, time);
  }

  std::size_t copies() {
    std::lock_guard lock(mutex_);
    return copies_.size();
  }
  Bytes newest() {
    std::lock_guard lock(mutex_);
    return copies_.empty() ? Bytes() : copies_.rbegin()->second.bytes;
  }

  // writeCalls while the worker may still be writing.
  int writes() {
    std::lock_guard lock(mutex_);
    return writeCalls;
  }

  // While held, a write is neither stored nor answered until releaseWrites(): the copy
  // waits on the host as a slow disk would keep it waiting.
  void holdWrites() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  std::size_t heldWrites() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Stores and answers the held writes, and holds no more.
  void releaseWrites() {
    std::vector<std::pair<json, HostReply>> held;
    std::vector<json> entries;
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
      held.swap(held_);
      for (auto& [args, reply] : held) entries.push_back(writeLocked(args));
    }
    for (std::size_t i = 0; i < held.size(); ++i) held[i].second.resolve(entries[i]);
  }

  // Read by the test after the worker has settled.
  int writeCalls = 0;
  bool failWrites = false;
  bool failSaveDamaged = false;
  std::set<std::string> unreadable;
  std::vector<Bytes> damaged;
  std::vector<Copy> setAside;

 private:
  json writeLocked(const json& args) {
    const auto& binary = args.at(0).get_binary();
    Bytes bytes(binary.begin(), binary.end());
    EXPECT_EQ(args.at(1).get<std::string>(), sha256Hex(bytes));
    return addLocked(std::move(bytes), args.at(2).get<std::int64_t>());
  }

  json addLocked(Bytes bytes, std::int64_t migration, std::int64_t time = 0) {
    std::uint64_t seq = ++lastSeq_;
    json entry = {{"name", "vorn-" + std::to_string(seq) + ".db"},
                  {"size", bytes.size()},
                  {"sha256", sha256Hex(bytes)},
                  {"time", time != 0 ? time : 1767225600000 + static_cast<std::int64_t>(seq)},
                  {"migration", migration},
                  {"seq", seq}};
    copies_[seq] = Copy{entry, std::move(bytes)};
    while (copies_.size() > 3) copies_.erase(copies_.begin());
    return entry;
  }

  std::mutex mutex_;
  bool holding_ = false;
  std::vector<std::pair<json, HostReply>> held_;
  std::map<std::uint64_t, Copy> copies_;
  std::uint64_t lastSeq_ = 0;
  std::vector<HostCalls::Serving> servings_;
};

// Timers that fire only when the test advances time.
class ManualTimers {
 public:
  std::function<void()> start(std::int64_t delayMs, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = ++nextId_;
    pending_[id] = Pending{now_ + delayMs, std::move(fire)};
    return [this, id] {
      std::lock_guard inner(mutex_);
      pending_.erase(id);
    };
  }

  // Moves time on by `ms` and fires every timer that has come due, in due order.
  void advance(std::int64_t ms) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      now_ += ms;
      std::vector<std::pair<std::int64_t, std::uint64_t>> order;
      for (const auto& [id, timer] : pending_) {
        if (timer.at <= now_) order.emplace_back(timer.at, id);
      }
      std::sort(order.begin(), order.end());
      for (const auto& [at, id] : order) {
        due.push_back(std::move(pending_[id].fire));
        pending_.erase(id);
      }
    }
    for (auto& fire : due) fire();
  }

  std::size_t armed() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  struct Pending {
    std::int64_t at;
    std::function<void()> fire;
  };
  std::mutex mutex_;
  std::int64_t now_ = 0;
  std::uint64_t nextId_ = 0;
  std::map<std::uint64_t, Pending> pending_;
};

// A worker on a real database file with the fake mirror store and manual timers.
class MirrorHarness : private RecordingSink {
 public:
  // `configure` (may be null) sets further options before the worker starts.
  explicit MirrorHarness(std::filesystem::path path, std::vector<Area> areas = {},
                         std::span<const std::uint8_t> newShopImage = {},
                         const std::function<void(WorkerOptions&)>& configure = nullptr) {
    calls = std::make_shared<HostCalls>();
    mirror = std::make_unique<FakeMirror>(*calls);
    WorkerOptions options;
    options.databasePath = std::move(path);
    options.areas = std::move(areas);
    options.newShopImage = newShopImage;
    options.hostCalls = calls;
    options.timers = [this](std::int64_t delayMs, std::function<void()> fire) {
      return timers.start(delayMs, std::move(fire));
    };
    record(options);
    if (configure) configure(options);
    worker = std::make_unique<Worker>(std::move(options));
  }
  ~MirrorHarness() { worker.reset(); }

  void post(json message) { worker->post(std::move(message)); }
  void command(int id, std::string name, json args = json::object()) {
    post({{"kind", "command"}, {"id", id}, {"name", name}, {"args", args}});
  }

  // Waits until `done` holds for the messages so far; answers them all.
  std::vector<json> waitFor(const std::function<bool(const std::vector<json>&)>& done) {
    std::unique_lock lock(mutex_);
    bool reached = arrived_.wait_for(lock, std::chrono::seconds(120), [&] { return done(messages_); });
    EXPECT_TRUE(reached) << "waited in vain; messages so far: " << json(messages_).dump();
    return messages_;
  }
  // Waits for a `state` of the phase (the n-th such one); answers every message up to it.
  std::vector<json> waitForPhase(const std::string& phase, int nth = 1) {
    return waitFor([&](const std::vector<json>& all) {
      int seen = 0;
      for (const json& m : all) {
        if (m["kind"] == "state" && m["state"]["phase"] == phase) ++seen;
      }
      return seen >= nth;
    });
  }
  json waitForReply(int id) {
    auto all = waitFor([&](const std::vector<json>& list) {
      for (const json& m : list) {
        if (m["kind"] == "reply" && m["id"] == id) return true;
      }
      return false;
    });
    for (const json& m : all) {
      if (m["kind"] == "reply" && m["id"] == id) return m;
    }
    return nullptr;
  }
  // The phases posted so far, in order.
  std::vector<std::string> phases() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> list;
    for (const json& m : messages_) {
      if (m["kind"] == "state") list.push_back(m["state"]["phase"]);
    }
    return list;
  }
  std::vector<json> messagesOf(const std::string& kind) {
    std::lock_guard lock(mutex_);
    std::vector<json> list;
    for (const json& m : messages_) {
      if (m["kind"] == kind) list.push_back(m);
    }
    return list;
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(mutex_);
    return logs_;
  }

  std::shared_ptr<HostCalls> calls;
  std::unique_ptr<FakeMirror> mirror;
  ManualTimers timers;
  std::unique_ptr<Worker> worker;
};

}  // namespace vorn::data::test
