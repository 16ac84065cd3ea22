// Sync between two shop files (a plain program, not a test): PC A makes client records while
// it records changes for its shop, pushes them all (in batches of 2,000 unless asked otherwise) to an in-memory
// shop, and PC B pulls them into its inbox and applies them, in slices of one transaction
// each. Beside it, the reference: a plain INSERT OR REPLACE of the same rows into a third
// file in one transaction. While B applies, a probe asks a small query between every two
// steps of the worker's loop, as the page would; its longest wait is printed. Then an idle
// run on B (nothing to push or pull), quick and with its registration. The whole is done
// `runs` times on new files; every figure is printed as its median and its worst, with the
// load average before and after.
//
//   sync_apply_bench [records] [runs] [push batch]   (default 100000, 5 and 2000)
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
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

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One figure over the runs: its median and its worst (the largest time, the smallest rate).
struct Figure {
  std::vector<double> values;
  bool higherIsBetter = false;
  void add(double v) { values.push_back(v); }
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double worst() const {
    if (values.empty()) return 0;
    return higherIsBetter ? *std::min_element(values.begin(), values.end())
                          : *std::max_element(values.begin(), values.end());
  }
};

void show(const char* what, const Figure& f, const char* unit) {
  std::printf("%-52s median %10.1f %-6s worst %10.1f %s\n", what, f.median(), unit, f.worst(), unit);
}

struct Figures {
  Figure push, pull, apply, plain, applyRate{{}, true}, plainRate{{}, true}, share{{}, true}, probeWait, probeAsked{{}, true},
      idleQuick, idleFull;
};

void oneRun(int records, int batch, Figures& figures) {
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
    runOn(ioc, areas::sync::pushOutbox(ctxA, shop, batch, areas::sync::kLocalPicturePrefix, last));
  });
  if (shop.rows().size() < static_cast<std::size_t>(records)) {
    std::fprintf(stderr, "pushed %zu changes, fewer than %d\n", shop.rows().size(), records);
    std::exit(1);
  }
  figures.push.add(pushed.wall);

  b->transaction([&] { areas::sync::startRecording(*b, "bench-shop", "B", ctxB.now()); });
  // B has read the shop before: what arrives now is news, not a first full read.
  b->run("UPDATE sync_state SET cursor = 0, staged = 0");
  const Sample pulled = timeOnce([&] { runOn(ioc, areas::sync::pullInbox(ctxB, shop, std::nullopt)); });
  figures.pull.add(pulled.wall);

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
  if (outcome.conflicts != 0 || outcome.applied != static_cast<std::int64_t>(shop.rows().size()) ||
      b->get("SELECT count(*) FROM sync_inbox")->get<std::int64_t>(0) != 0) {
    std::fprintf(stderr, "applied %lld with %lld conflicts\n", static_cast<long long>(outcome.applied),
                 static_cast<long long>(outcome.conflicts));
    std::exit(1);
  }
  const double rate = static_cast<double>(outcome.applied) / (applied.wall / 1000.0);
  const double plainRate = static_cast<double>(shop.rows().size()) / (reference.wall / 1000.0);
  figures.apply.add(applied.wall);
  figures.plain.add(reference.wall);
  figures.applyRate.add(rate);
  figures.plainRate.add(plainRate);
  figures.share.add(100.0 * rate / plainRate);
  figures.probeWait.add(longestWait);
  figures.probeAsked.add(asked);

  // Nothing new on either side: what a run costs when there is nothing to do.
  areas::sync::RunOptions quick;
  quick.quick = true;
  figures.idleQuick.add(timeOnce([&] { runOn(ioc, areas::sync::syncRun(ctxB, shop, quick)); }).wall);
  figures.idleFull.add(timeOnce([&] { runOn(ioc, areas::sync::syncRun(ctxB, shop, areas::sync::RunOptions{})); }).wall);
  a.reset();
  b.reset();
  plain.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int batch = argc > 3 ? std::atoi(argv[3]) : 2000;
  std::printf("%d records, %d runs; load average before: %s\n", records, runs, loadAverage().c_str());
  Figures f;
  for (int i = 0; i < runs; ++i) {
    oneRun(records, batch, f);
    std::printf("run %d: apply %.0f rows/s, plain %.0f rows/s, probe %.1f ms, idle %.1f ms; load %s\n", i + 1,
                f.applyRate.values.back(), f.plainRate.values.back(), f.probeWait.values.back(),
                f.idleQuick.values.back(), loadAverage().c_str());
    std::fflush(stdout);
  }
  const std::string pushLabel = "push from A (batches of " + std::to_string(batch) + ")";
  show(pushLabel.c_str(), f.push, "ms");
  show("pull into B's inbox", f.pull, "ms");
  show("apply on B", f.apply, "ms");
  show("plain INSERT OR REPLACE, one transaction", f.plain, "ms");
  show("apply rate", f.applyRate, "rows/s");
  show("plain rate", f.plainRate, "rows/s");
  show("apply rate as a share of plain", f.share, "%");
  show("probe: longest wait during the apply", f.probeWait, "ms");
  show("probe: queries answered during the apply", f.probeAsked, "");
  show("idle run, quick", f.idleQuick, "ms");
  show("idle run, with registration", f.idleFull, "ms");
  std::printf("load average after: %s\n", loadAverage().c_str());
  return 0;
}
