// Sync between two shop files (a plain program, not a test): PC A makes 100,000 client records
// while it records changes for its shop, pushes them all (in batches of 2,000) to an in-memory
// shop, and PC B pulls them into its inbox and applies them, a page of 500 records in one
// transaction at a time. Beside it, the reference: a plain INSERT OR REPLACE of the same rows
// into a third file in one transaction. While B applies, a probe asks a small query between
// every two steps of the worker's loop, as the page would; its longest wait is printed. Wall
// time with the process's CPU time.
//
//   sync_apply_bench [records]   (default 100000)
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "areas/sync/run.hpp"
#include "areas/sync/store.hpp"
#include "bench_kit.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"

using namespace vorn;
using namespace vorn::bench;
using nlohmann::json;
namespace asio = boost::asio;

namespace {

// A hosted shop that keeps every pushed change as one record (the records are all new).
class PlainShop final : public areas::sync::Transport {
 public:
  asio::awaitable<areas::sync::Registration> registerPc(data::OperationContext&) override {
    co_return areas::sync::Registration{"bench-shop", "", static_cast<std::int64_t>(rows_.size())};
  }
  asio::awaitable<areas::sync::PushAnswer> push(data::OperationContext&, json changes) override {
    for (json& change : changes) {
      rows_.push_back({change["tbl"], change["id"], change["cols"], false, static_cast<std::int64_t>(rows_.size()) + 1});
    }
    co_return areas::sync::PushAnswer{static_cast<std::int64_t>(changes.size()), static_cast<std::int64_t>(rows_.size())};
  }
  asio::awaitable<areas::sync::PullAnswer> pull(data::OperationContext&, std::int64_t since,
                                                std::optional<std::int64_t> limit) override {
    areas::sync::PullAnswer answer;
    const std::size_t page = static_cast<std::size_t>(limit.value_or(5000));
    for (std::size_t i = static_cast<std::size_t>(since); i < rows_.size() && answer.rows.size() < page; ++i) {
      answer.rows.push_back(rows_[i]);
    }
    answer.next = since + static_cast<std::int64_t>(answer.rows.size());
    answer.more = static_cast<std::size_t>(answer.next) < rows_.size();
    co_return answer;
  }
  asio::awaitable<json> counts(data::OperationContext&) override { co_return json::object(); }

  const std::vector<areas::sync::PulledRow>& rows() const { return rows_; }

 private:
  std::vector<areas::sync::PulledRow> rows_;
};

std::string newShop(const std::filesystem::path& file) {
  auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  data::registerNameRules(db->raw());
  data::safePragmas(*db, false);
  data::runMigrations(db->raw());
  return data::ensureOrganization(*db, data::FixedClock(1'800'000'000'000));
}

template <class T>
T runOn(asio::io_context& ioc, asio::awaitable<T> work) {
  std::optional<T> out;
  std::exception_ptr failure;
  asio::co_spawn(ioc, std::move(work), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e) out = std::move(value);
  });
  ioc.restart();
  ioc.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sync_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The three files are copies of one new shop: one organization, as on PCs of one shop.
  const std::string orgA = newShop(folder / "a.db");
  std::filesystem::copy_file(folder / "a.db", folder / "b.db");
  std::filesystem::copy_file(folder / "a.db", folder / "plain.db");
  auto a = openAsWorker(folder / "a.db");
  auto b = openAsWorker(folder / "b.db");
  auto plain = openAsWorker(folder / "plain.db");
  BenchContext ctxA(*a, orgA);
  BenchContext ctxB(*b, orgA);
  PlainShop shop;
  asio::io_context ioc;

  a->transaction([&] { areas::sync::startRecording(*a, "bench-shop", "", ctxA.now()); });
  a->transaction([&] {
    for (int i = 0; i < records; ++i) {
      a->run("INSERT INTO party (id, org_id, kind, name, phone, created_at, updated_at) VALUES (?1, ?2, 'client', ?3, ?4, 1, 1)",
             "bench-party-" + std::to_string(i), orgA, "Bench client " + std::to_string(i), "+94 77 " + std::to_string(1000000 + i));
    }
  });
  std::optional<areas::sync::PushAnswer> last;
  const Sample pushed = timeOnce([&] {
    runOn(ioc, areas::sync::pushOutbox(ctxA, shop, 2000, areas::sync::kLocalPicturePrefix, last));
  });
  std::printf("pushed %zu changes from A\n", shop.rows().size());
  print("push from A (batches of 2000)", pushed, Sample{0, 0});

  b->transaction([&] { areas::sync::startRecording(*b, "bench-shop", "B", ctxB.now()); });
  // B has read the shop before: what arrives now is news, not a first full read.
  b->run("UPDATE sync_state SET cursor = 0, staged = 0");
  const Sample pulled = timeOnce([&] { runOn(ioc, areas::sync::pullInbox(ctxB, shop, std::nullopt)); });
  print("pull into B's inbox", pulled, Sample{0, 0});

  // The probe: a small query between every two steps of the loop while B applies.
  double longestWait = 0;
  int asked = 0;
  bool applying = true;
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        while (applying) {
          const auto start = Clock::now();
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          b->get("SELECT count(*) FROM party WHERE kind = 'client' AND name = 'Bench client 7'");
          longestWait = std::max(longestWait, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
          ++asked;
        }
      },
      asio::detached);
  areas::sync::ApplyOutcome outcome;
  const Sample applied = timeOnce([&] {
    outcome = runOn(ioc, [&]() -> asio::awaitable<areas::sync::ApplyOutcome> {
      auto result = co_await areas::sync::applyInbox(ctxB, areas::sync::kLocalPicturePrefix);
      applying = false;
      co_return result;
    }());
  });
  const Sample reference = timeOnce([&] {
    plain->transaction([&] {
      for (const areas::sync::PulledRow& row : shop.rows()) {
        const json& c = row.data;
        plain->run("INSERT OR REPLACE INTO party (id, org_id, kind, name, phone, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   c["id"].get<std::string>(), c["org_id"].get<std::string>(), c["kind"].get<std::string>(),
                   c["name"].get<std::string>(), c["phone"].get<std::string>(), c["created_at"].get<std::int64_t>(),
                   c["updated_at"].get<std::int64_t>());
      }
    });
  });
  print("apply on B (pages of 500)", applied, reference);
  const double rate = outcome.applied / (applied.wall / 1000.0);
  const double plainRate = static_cast<double>(shop.rows().size()) / (reference.wall / 1000.0);
  std::printf("applied %lld records, %lld conflicts: %.0f rows/s beside %.0f rows/s plain (%.0f%%)\n",
              static_cast<long long>(outcome.applied), static_cast<long long>(outcome.conflicts), rate, plainRate,
              100.0 * rate / plainRate);
  std::printf("probe query during the apply: %d asked, longest wait %.1f ms\n", asked, longestWait);
  a.reset();
  b.reset();
  plain.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
