// Sync at a shop's size (a plain program, not a test), in two parts, each done `runs` times
// and printed as its median and its worst, with the load average:
//
// - join: a new PC joins a shop of `records` client records (and the shop's organization),
//   all waiting in its inbox, beside a plain INSERT OR REPLACE of the same rows into a copy
//   of the same new file in one transaction; with the process's peak memory during the join
//   above what it held before.
// - the benchmark shop (bench_shop.hpp; VORN_BENCH_DOCUMENTS=n picks its size) in a shop's
//   sync with every record still to send, as after a first start: syncStatus and dataCheck
//   asked of a worker in process (the shop's own counts answered at once by a stand-in host
//   path), beside the same counts asked of the sqlite3 shell; then syncStatus once
//   everything is sent.
//
//   sync_shop_bench [records] [runs] [join|shop]   (default 1000000, 5, both)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "areas/sync/pending_count.hpp"
#include "areas/sync/run.hpp"
#include "areas/sync/store.hpp"
#include "bench_kit.hpp"
#include "data/capture.hpp"
#include "data/host_calls.hpp"
#include "data/migrations.hpp"
#include "data/organization.hpp"

using namespace vorn;
using namespace vorn::bench;
using nlohmann::json;

namespace {

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Figure {
  std::vector<double> values;
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

void show(const char* what, const Figure& f) {
  std::printf("%-56s median %10.1f ms   worst %10.1f ms\n", what, f.median(), f.worst());
  std::fflush(stdout);
}

// The process's resident memory now and its peak since the last reset, in MiB (Linux).
double statusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string newShop(const std::filesystem::path& file) {
  auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  data::registerNameRules(db->raw());
  data::safePragmas(*db, false);
  data::runMigrations(db->raw());
  return data::ensureOrganization(*db, data::FixedClock(1'800'000'000'000));
}

const char* const kPartySql =
    "INSERT OR REPLACE INTO party (id, org_id, kind, name, phone, created_at, updated_at) "
    "VALUES (?1, ?2, 'client', ?3, ?4, 1, 1)";

void joinRuns(int records, int runs) {
  Figure join, stage, plain, joinMemory;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sync_join_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string org = newShop(folder / "j.db");
    std::filesystem::copy_file(folder / "j.db", folder / "plain.db");
    auto j = openAsWorker(folder / "j.db");
    auto p = openAsWorker(folder / "plain.db");
    BenchContext ctx(*j, org);
    // What the pull leaves in the inbox: the shop's organization and its clients.
    stage.values.push_back(timeOnce([&] {
                             j->transaction([&] {
                               json orgRow = j->get("SELECT * FROM organization")->toJson();
                               j->run("INSERT INTO sync_inbox (tbl, rid, data, deleted, seq) VALUES "
                                      "('organization', ?1, ?2, 0, 1)",
                                      org, orgRow.dump());
                               j->run(
                                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2) "
                                   "INSERT INTO sync_inbox (tbl, rid, data, deleted, seq) SELECT 'party', "
                                   "'bench-party-' || i, json_object('id', 'bench-party-' || i, 'org_id', ?1, 'kind', "
                                   "'client', 'name', 'Bench client ' || i, 'phone', '+94 77 ' || (1000000 + i), "
                                   "'created_at', 1, 'updated_at', 1), 0, i + 2 FROM n",
                                   org, records);
                               j->run("UPDATE sync_state SET staged = ?1", records + 1);
                             });
                           }).wall);
    const double heldBefore = statusMiB("VmRSS:");
    resetPeakMemory();
    join.values.push_back(timeOnce([&] {
                            areas::sync::joinFromInbox(ctx, areas::sync::Registration{"bench-shop", "J", records + 1},
                                                       areas::sync::kLocalPicturePrefix);
                          }).wall);
    joinMemory.values.push_back(statusMiB("VmHWM:") - heldBefore);
    if (j->get("SELECT count(*) FROM party WHERE id LIKE 'bench-party-%'")->get<std::int64_t>(0) != records ||
        j->get("SELECT count(*) FROM sync_inbox")->get<std::int64_t>(0) != 0) {
      std::fprintf(stderr, "the join did not place every record\n");
      std::exit(1);
    }
    plain.values.push_back(timeOnce([&] {
                             p->transaction([&] {
                               for (int i = 0; i < records; ++i) {
                                 p->run(kPartySql, "bench-party-" + std::to_string(i), org,
                                        "Bench client " + std::to_string(i), "+94 77 " + std::to_string(1000000 + i));
                               }
                             });
                           }).wall);
    std::printf("join run %d: join %.0f ms (peak %.0f MiB above before), plain %.0f ms; load %s\n", run + 1,
                join.values.back(), joinMemory.values.back(), plain.values.back(), loadAverage().c_str());
    std::fflush(stdout);
    j.reset();
    p.reset();
    std::filesystem::remove_all(folder);
  }
  std::printf("join of %d records:\n", records);
  show("staging the inbox (not part of the join)", stage);
  show("join from the inbox", join);
  show("plain INSERT OR REPLACE, one transaction", plain);
  std::printf("join as a multiple of plain (medians): %.2f\n", join.median() / plain.median());
  std::printf("join's peak memory above what the process held before: median %.0f MiB, worst %.0f MiB\n",
              joinMemory.median(), joinMemory.worst());
}

// The counts dataCheck gives as the sqlite3 shell asks them: one statement per synced table.
std::string shellCountsSql() {
  std::string sql;
  for (const data::SyncTable& table : data::syncTableSpec()) {
    const std::string name(table.name);
    if (name == "party") {
      sql += "SELECT kind, count(*) FROM party GROUP BY 1 ORDER BY 1;\n";
    } else if (name == "document") {
      sql += "SELECT type, count(*) FROM document GROUP BY 1 ORDER BY 1;\n";
    } else {
      sql += "SELECT count(*) FROM \"" + name + "\";\n";
    }
  }
  return sql;
}

void shopRuns(int runs) {
  const ShopFacts shop = ensureShop(shopSizeAsked());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sync_shop_bench_" + std::to_string(getpid()));
  const std::filesystem::path file = workingCopy(shop, folder);
  std::int64_t rows = 0;
  {
    auto db = openAsWorker(file);
    const Sample queued = timeOnce([&] {
      db->transaction([&] {
        areas::sync::startRecording(*db, "bench-shop", "B", 1'800'000'000'000);
        areas::sync::queueAllRecords(*db, 1'800'000'000'000);
      });
    });
    rows = db->get("SELECT count(*) FROM sync_outbox")->get<std::int64_t>(0);
    std::printf("benchmark shop %s: %lld records queued to send in %.0f ms\n", file.c_str(),
                static_cast<long long>(rows), queued.wall);
  }
  Figure status, check, shell, statusSent;
  auto startWorker = [&]() {
    data::WorkerOptions options;
    options.databasePath = file;
    options.areas = areas::allAreas();
    options.hostCalls = std::make_shared<data::HostCalls>();
    auto serving = options.hostCalls->serve("counts", [](json, data::HostReply reply) {
      reply.resolve({{"counts", json::object()}, {"head", 0}});
    });
    return std::make_pair(std::make_unique<WorkerDriver>(std::move(options)), std::move(serving));
  };
  {
    auto [driver, serving] = startWorker();
    WorkerDriver& worker = *driver;
    worker.query("syncStatus", json::object());  // once before timing: the statements prepared
    for (int run = 0; run < runs; ++run) {
      json answer;
      status.values.push_back(timeOnce([&] { answer = worker.query("syncStatus", json::object()); }).wall);
      if (answer.value("pending", std::int64_t{0}) != rows) {
        std::fprintf(stderr, "syncStatus: %s\n", answer.dump().c_str());
        std::exit(1);
      }
      check.values.push_back(timeOnce([&] { answer = worker.command("dataCheck", json::object()); }).wall);
      if (!answer.contains("local") || !answer["error"].is_null()) {
        std::fprintf(stderr, "dataCheck: %s\n", answer.dump().c_str());
        std::exit(1);
      }
    }
  }
  {
    // Everything sent: the outbox empty, as it is between a shop's runs.
    {
      auto db = openAsWorker(file);
      db->transaction([&] { areas::sync::emptyOutbox(*db); });
    }
    auto [driver, serving] = startWorker();
    driver->query("syncStatus", json::object());
    for (int run = 0; run < runs; ++run) {
      statusSent.values.push_back(timeOnce([&] { driver->query("syncStatus", json::object()); }).wall);
    }
  }
  const std::filesystem::path sqlFile = folder / "counts.sql";
  std::ofstream(sqlFile) << shellCountsSql();
  const std::string command = "sqlite3 -readonly '" + file.string() + "' < '" + sqlFile.string() + "' > /dev/null";
  for (int run = 0; run < runs; ++run) {
    shell.values.push_back(timeOnce([&] {
                             if (std::system(command.c_str()) != 0) {
                               std::fprintf(stderr, "the sqlite3 shell failed\n");
                               std::exit(1);
                             }
                           }).wall);
  }
  std::printf("benchmark shop, %lld records to send:\n", static_cast<long long>(rows));
  show("syncStatus (through the worker's queue)", status);
  show("syncStatus, everything sent", statusSent);
  show("dataCheck (through the worker's queue)", check);
  show("the same counts in the sqlite3 shell", shell);
  std::printf("dataCheck as a multiple of the shell (medians): %.2f\n", check.median() / shell.median());
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string part = argc > 3 ? argv[3] : "";
  std::printf("load average before: %s\n", loadAverage().c_str());
  if (part.empty() || part == "join") joinRuns(records, runs);
  if (part.empty() || part == "shop") shopRuns(runs);
  std::printf("load average after: %s\n", loadAverage().c_str());
  return 0;
}
