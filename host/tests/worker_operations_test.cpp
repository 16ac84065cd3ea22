// A host feature's request to the worker in process: answered once, and never left waiting
// when the worker goes without answering.
#include "core/worker_operations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/call.hpp"

namespace vorn::host {
namespace {

using Answer = std::function<void(const nlohmann::json&)>;

std::string failureOf(std::future<nlohmann::json>& asked) {
  try {
    asked.get();
  } catch (const CommandFailure& e) {
    return e.what();
  }
  return "";
}

TEST(WorkerOperations, ARequestIsAnsweredOnceAndNeverLeftWaitingWhenTheWorkerGoes) {
  WorkerOperations operations;
  EXPECT_THROW(operations.ask(false, "openState", {}), CommandFailure);

  // A worker that answers: the value comes back, a second answer is ignored.
  operations.connect([](bool, std::string name, nlohmann::json, Answer answered) {
    answered({{"ok", true}, {"value", name}});
    answered({{"ok", true}, {"value", "again"}});
  });
  EXPECT_EQ(operations.ask(false, "openState", {}), "openState");

  // A worker that drops the request unanswered.
  operations.connect([](bool, std::string, nlohmann::json, Answer) {});
  auto dropped = std::async(std::launch::async, [&] { return operations.ask(true, "verifyBackup", {}); });
  EXPECT_EQ(failureOf(dropped), "worker.unavailable");

  // A worker that takes the request and keeps it without ever answering (work it dropped on
  // stopping while its reply stayed held): disconnecting answers the one waiting.
  std::mutex lock;
  std::vector<Answer> held;
  std::promise<void> taken;
  operations.connect([&](bool, std::string, nlohmann::json, Answer answered) {
    std::lock_guard g(lock);
    held.push_back(std::move(answered));
    taken.set_value();
  });
  auto waiting = std::async(std::launch::async, [&] { return operations.ask(true, "verifyBackup", {}); });
  taken.get_future().wait();
  operations.disconnect();
  EXPECT_EQ(failureOf(waiting), "worker.unavailable");
  // A late answer after that changes nothing, and new requests fail at once.
  {
    std::lock_guard g(lock);
    held.front()({{"ok", true}, {"value", 1}});
  }
  EXPECT_THROW(operations.ask(false, "openState", {}), CommandFailure);
}

}  // namespace
}  // namespace vorn::host
