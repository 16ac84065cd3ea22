/*
 * Drives a real Worker from outside, over a database file in a temporary folder, and compares the
 * messages it sends with the expected ones, their order included. Test operations form an area of
 * their own; WorkerHarness builds the worker around them, with a fixed clock, a recording sink and
 * a host router that reports no safety copies. Messages arrive on the worker thread and are read
 * on the test thread, so the harness waits under the sink's mutex until a count or a reply is
 * reached. Work run beside the worker meets the test at one process-wide gate, which tests set
 * again before use.
 */
#include "data/worker.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "data/beside_stop.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/migrations.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

using json = nlohmann::json;
namespace asio = boost::asio;

// Every instance gives the same instant, so a test can compare a stored `created_at` exactly,
// using a fresh PinnedClock instead of the one the worker was given.
class PinnedClock : public Clock {
 public:
  std::int64_t nowMs() const override { return 1767225600000; }  // 2026-01-01 UTC
};

// Needs the party that a new shop is created with: the result of the lookup is dereferenced
// without a check, so the name here must match the seeded one letter for letter.
std::string walkInId(OperationContext& ctx) {
  return ctx.db()
      .get("SELECT id FROM party WHERE org_id = ?1 AND name = 'Walk-In-Customer'", ctx.orgId())
      ->get<std::string>(0);
}

// Builds an operation that does nothing but await one host path. The reply carries both the fixed
// `answer` and the host's own value, so a test can tell which operation replied and what the host
// gave it.
AsyncRun hostPath(std::string path, json answer) {
  // The captures live in the lambda object and not in the coroutine's frame, so the stored
  // function has to outlive each call that is still waiting for the host.
  return [path, answer](OperationContext& ctx, json args) -> asio::awaitable<json> {
    json value = co_await ctx.hostCall(path, args);
    co_return json{{"answer", answer}, {"value", value}};
  };
}

// What the job of `workBeside` waits for before it ends: released by the test.
struct BesideGate {
  // Guards the fields below; the job's thread and the test thread both touch them.
  std::mutex mutex;
  std::condition_variable changed;
  // Set by the job once it runs on its own thread. The test waits for it, so that what follows
  // surely happens while the job is under way.
  bool started = false;
  bool released = false;
  // Used in two directions: for `workBeside` the test puts in the error code to throw, and empty
  // means success; `countForever` writes into it how its query ended.
  std::string failWith;
};
// One gate for the whole process, because the operations are built without a reference to the
// test. Its values survive from one test to the next, and from one round to the next, so a test
// resets the fields it relies on before posting the command.
BesideGate& besideGate() {
  static BesideGate gate;
  return gate;
}

// Operations that exist only for these tests.
Area probeArea() {
  return Area{
      "probe",
      {
          {"probeOrg",
           OperationKind::kQuery,
           {"organization"},
           false,
           "",
           "the shop's id",
           SyncRun([](OperationContext& ctx, const json&) { return json(ctx.orgId()); })},
          {"echo",
           OperationKind::kQuery,
           {},
           false,
           "",
           "its arguments",
           SyncRun([](OperationContext&, const json& args) { return args; })},
          {"pull",
           OperationKind::kQuery,
           {"sync"},
           false,
           "",
           "an unserved host path",
           hostPath("transport.pull", nullptr)},
          {"docFails",
           OperationKind::kCommand,
           {},
           false,
           "sales.create",
           "writes a document, then refuses",
           SyncRun([](OperationContext& ctx, const json&) -> json {
             // The operation declares no topics, so the `documents` topic that the test sees
             // announced can only come from this insert. It is announced even though the row does
             // not survive the refusal.
             ctx.db().run(
                 "INSERT INTO document (id, org_id, type, party_id, issue_date, created_at, "
                 "updated_at) VALUES (?1, ?2, 'invoice', ?3, '2026-01-01', ?4, ?4)",
                 newId(), ctx.orgId(), walkInId(ctx), ctx.now());
             // Thrown after the insert on purpose: refusing before it would leave nothing to roll
             // back, and the check for an empty document table would prove nothing.
             throw DomainError("test.refused", "refused after writing");
           })},
          {"stockPays",
           OperationKind::kCommand,
           {"stock"},
           false,
           "",
           "declares stock, writes a payment",
           SyncRun([](OperationContext& ctx, const json&) {
             // The payment is not covered by the declared `stock`, so the announcement has to join
             // both sources: the declared topic first, then the one learned from the write, giving
             // `stock`, `payments`.
             ctx.db().run(
                 "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, "
                 "created_at) VALUES (?1, ?2, ?3, 'in', 'receipt', 100, '2026-01-01', ?4)",
                 newId(), ctx.orgId(), walkInId(ctx), ctx.now());
             return json("paid");
           })},
          {"nothing",
           OperationKind::kCommand,
           {},
           false,
           "",
           "changes nothing",
           SyncRun([](OperationContext&, const json&) { return json(); })},
          {"waitLong",
           OperationKind::kCommand,
           {},
           true,
           "",
           "a long command awaiting the host",
           hostPath("test.long", "long")},
          {"waitQueued",
           OperationKind::kCommand,
           {},
           false,
           "",
           "a queued command awaiting the host",
           hostPath("test.queued", "queued")},
          {"workBeside",
           OperationKind::kCommand,
           {},
           true,
           "",
           "a long command whose work runs on a thread of its own",
           AsyncRun([](OperationContext& ctx, json) -> asio::awaitable<json> {
             // Owned by the job and the coroutine together, so the string stays alive for
             // whichever of the two is gone last.
             auto answer = std::make_shared<std::string>();
             // Named, not a temporary of the co_await: this compiler destroys such a
             // temporary twice.
             std::function<void()> job = [answer] {
               BesideGate& gate = besideGate();
               std::unique_lock lock(gate.mutex);
               gate.started = true;
               gate.changed.notify_all();
               // Waiting gives up the mutex, which lets the test set `released`. The flag is
               // checked before sleeping as well, so a release that comes first is not missed.
               gate.changed.wait(lock, [&] { return gate.released; });
               // Leaves the job on its own thread with the given code; the await in the coroutine
               // passes it on, and it ends as the `error.code` of the command's reply.
               if (!gate.failWith.empty()) throw DomainError(gate.failWith, "the work failed");
               *answer = "worked";
             };
             // The coroutine resumes only after the job has ended, so reading `answer` on the next
             // line needs no lock. If the job threw, that line is not reached.
             co_await ctx.besideWorker(std::move(job));
             co_return json(*answer);
           })},
          {"countForever",
           OperationKind::kCommand,
           {},
           true,
           "",
           "work beside the worker that ends only when the worker stops",
           AsyncRun([](OperationContext& ctx, json) -> asio::awaitable<json> {
             std::function<void()> job = [] {
               // The job has a connection of its own, in memory, because it runs off the worker
               // thread, where the worker's database must not be used.
               sqlite3* db = nullptr;
               sqlite3_open(":memory:", &db);
               // Ties the connection to the worker's stop, and has to come before the query
               // starts: nothing else ends the step below.
               endWithWorker(db);
               sqlite3_stmt* statement = nullptr;
               // The recursion has no limit and count(*) gives its row only after the last input
               // row, so the first step can neither finish nor return a partial result.
               sqlite3_prepare_v2(db,
                                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                  "SELECT count(*) FROM n",
                                  -1, &statement, nullptr);
               {
                 // The lock is held in a block of its own and given up before the step. Held
                 // across the endless query, it would keep the test from waking to see `started`.
                 BesideGate& gate = besideGate();
                 std::lock_guard lock(gate.mutex);
                 gate.started = true;
                 gate.changed.notify_all();
               }
               // The result is kept before the statement is finalized, since it alone tells an
               // interrupted query from one that ended in another way.
               const int step = sqlite3_step(statement);
               // Finalized before the close, because sqlite3_close refuses a connection that still
               // has a statement.
               sqlite3_finalize(statement);
               sqlite3_close(db);
               BesideGate& gate = besideGate();
               std::lock_guard lock(gate.mutex);
               // Here the field carries the outcome back to the test, which reads it after the
               // worker has stopped; no reply could bring it, as the worker is going away.
               gate.failWith = step == SQLITE_INTERRUPT ? "interrupted" : "ended otherwise";
               gate.changed.notify_all();
             };
             co_await ctx.besideWorker(std::move(job));
             co_return json();
           })},
          {"awaitInTransaction",
           OperationKind::kCommand,
           {},
           false,
           "",
           "a fault",
           AsyncRun([](OperationContext& ctx, json) -> asio::awaitable<json> {
             // SQLite refuses a BEGIN inside an open transaction, so getting past this line shows
             // that an awaiting command is not wrapped in one by the queue.
             ctx.db().exec("BEGIN");
             ctx.db().run("UPDATE organization SET name = 'Half done'");
             // Refused at once because of the transaction opened above, even in a test where
             // nothing serves the path: the expected error speaks of the transaction, not of an
             // unavailable host.
             co_return co_await ctx.hostCall("test.long", json::array());
           })},
      },
      nullptr,
      nullptr};
}

// Wraps the recording sink around one worker. The base is private, so tests reach the recorded
// messages only through the methods below, which take the mutex and hand out copies.
class WorkerHarness : private test::RecordingSink {
 public:
  explicit WorkerHarness(std::filesystem::path path, std::vector<Area> areas = {probeArea()},
                         std::shared_ptr<HostCalls> hostCalls = nullptr) {
    WorkerOptions options;
    options.databasePath = std::move(path);
    options.areas = std::move(areas);
    // A router is made here even when the test brings none, because the copy listing below has to
    // be served before the worker can open a database.
    if (!hostCalls) hostCalls = std::make_shared<HostCalls>();
    // A mirror store without copies: a missing database file starts a new shop.
    emptyMirror_ = hostCalls->serve("mirror.list",
                                    [](json, HostReply reply) { reply.resolve(json::array()); });
    options.hostCalls = std::move(hostCalls);
    options.clock = &clock_;
    // Has to come before the options are moved into the worker: the constructor already sends the
    // manifest, which would be lost without the sink in place.
    record(options);
    worker = std::make_unique<Worker>(std::move(options));
  }
  // The worker's thread uses the clock and the sink's members: stop it before they go.
  ~WorkerHarness() { worker.reset(); }

  // The message is only handed over here; nothing has run when this returns, so a test waits for a
  // count or a reply before it looks at results.
  void post(json message) { worker->post(std::move(message)); }
  // The id is the test's own choice and the worker repeats it in the reply. Left out, `args` goes
  // as JSON null.
  void query(int id, std::string name, json args = nullptr) {
    post({{"kind", "query"}, {"id", id}, {"name", name}, {"args", args}});
  }
  void command(int id, std::string name, json args = nullptr) {
    post({{"kind", "command"}, {"id", id}, {"name", name}, {"args", args}});
  }

  // Waits until `count` messages have arrived and returns them all.
  std::vector<json> waitForCount(std::size_t count) {
    // May return more than `count` messages, since others can arrive before the copy is made;
    // tests that need an exact number check the size as well. After 120 seconds it records a
    // failure and returns the shorter list, without ending the test.
    std::unique_lock lock(mutex_);
    bool reached = arrived_.wait_for(lock, std::chrono::seconds(120),
                                     [&] { return messages_.size() >= count; });
    EXPECT_TRUE(reached) << "only " << messages_.size() << " of " << count << " messages arrived";
    return messages_;
  }

  // Waits for the reply with `id`; returns every message up to and including it.
  std::vector<json> waitForReply(int id) {
    std::unique_lock lock(mutex_);
    // Runs with the mutex held. `kind` is compared first because other messages, such as the
    // manifest, have no `id`, and a const JSON object must not be indexed by a key it lacks.
    auto isReply = [&] {
      return std::any_of(messages_.begin(), messages_.end(),
                         [&](const json& m) { return m["kind"] == "reply" && m["id"] == id; });
    };
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(120), isReply)) << "no reply " << id;
    return messages_;
  }

  std::vector<json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // The groups of messages sent together, in order.
  std::vector<std::vector<json>> together() {
    std::lock_guard lock(mutex_);
    return together_;
  }

  // Public so that tests can call the worker directly or stop it early by resetting it. As the
  // clock is declared after it, member destruction alone would take the clock away first; hence
  // the reset in the destructor, which does nothing if a test has already stopped the worker.
  std::unique_ptr<Worker> worker;

 private:
  PinnedClock clock_;
  HostCalls::Serving emptyMirror_;
};

// The whole message is built, not just its value, so an equality check also catches a wrong id, a
// wrong `ok` or an extra field.
json reply(int id, json value) {
  return {{"kind", "reply"}, {"id", id}, {"ok", true}, {"value", value}};
}
json failed(int id, json error) {
  return {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", error}};
}
json state(json phase) { return {{"kind", "state"}, {"state", phase}}; }
// Topics are compared as an array, so their order counts: `stock`, `payments` is not equal to
// `payments`, `stock`.
json changed(std::vector<std::string> topics) { return {{"kind", "changed"}, {"topics", topics}}; }

const json kOpening = state({{"phase", "opening"}});
// `recoveredFrom` is null for an opening that restored nothing, which is the case here because the
// harness lists no copies.
const json kOpen = state({{"phase", "open"}, {"recoveredFrom", nullptr}});

TEST(Worker, QueriesBeforeOpeningAreAnsweredAfterItInArrivalOrder) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("db") / "vorn.db");
  harness.query(1, "echo", "first");
  // Binary and array are different JSON types and never compare equal, so this also shows that
  // bytes come back as bytes and not as the list [0, 255].
  harness.query(2, "echo", json::binary({0, 255}));
  harness.post({{"kind", "start"}});
  harness.query(3, "echo", "third");
  // Six are the manifest, two states and three replies. Queries 1 and 2 were posted before the
  // start, yet their replies may come only after the open state.
  auto messages = harness.waitForCount(6);
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(
      messages[0],
      (json{{"kind", "manifest"},
            {"topics",
             {{"echo", json::array()}, {"probeOrg", {"organization"}}, {"pull", {"sync"}}}}}));
  EXPECT_EQ(messages[1], kOpening);
  EXPECT_EQ(messages[2], kOpen);
  EXPECT_EQ(messages[3], reply(1, "first"));
  EXPECT_EQ(messages[4], reply(2, json::binary({0, 255})));
  EXPECT_EQ(messages[5], reply(3, "third"));
}

TEST(Worker, CommandsAnnounceTheirTopicsBeforeTheirReply) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));
  harness.post({{"kind", "start"}});
  harness.command(1, "docFails");
  harness.command(2, "stockPays");
  harness.command(3, "nothing");
  harness.command(4, "noSuchCommand");
  harness.query(5, "stockPays");  // a command's name is no query
  auto messages = harness.waitForReply(5);
  // Skips the manifest and the two opening states. Seven remain: five replies, plus one `changed`
  // each for the two commands that wrote something.
  std::vector<json> after(messages.begin() + 3, messages.end());
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(after[0], changed({"documents"}));
  EXPECT_EQ(after[1], failed(1, {{"code", "test.refused"}, {"message", "refused after writing"}}));
  EXPECT_EQ(after[2], changed({"stock", "payments"}));
  EXPECT_EQ(after[3], reply(2, "paid"));
  EXPECT_EQ(after[4], reply(3, nullptr));
  EXPECT_EQ(after[5], failed(4, {{"code", "registry.unknown"}, {"message", "noSuchCommand"}}));
  EXPECT_EQ(after[6], failed(5, {{"code", "registry.unknown"}, {"message", "stockPays"}}));
  // A command's change goes out with its reply, as one send, whether it succeeded or not;
  // a reply without a change goes alone.
  EXPECT_EQ(harness.together(), (std::vector<std::vector<json>>{{after[0], after[1]}, {after[2], after[3]}}));
}

TEST(Worker, TheHostsOwnCommandAnnouncesItsChangeToThePageAlone) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));
  harness.post({{"kind", "start"}});
  std::promise<json> answered;
  // The callback runs on the worker thread and refers to the local promise; waiting on its future
  // below keeps the promise alive until the callback has used it.
  harness.worker->ask(true, "stockPays", nullptr,
                      [&answered](const json& reply) { answered.set_value(reply); });
  auto reply = answered.get_future().get();
  EXPECT_EQ(reply["value"], "paid");
  // Three opening messages and the `changed`. The reply went to the callback, so nothing was left
  // to pair with it, and the group list checked below stays empty.
  auto messages = harness.waitForCount(4);
  EXPECT_EQ(messages.back(), changed({"stock", "payments"}));
  EXPECT_TRUE(harness.together().empty());
}

TEST(Worker, FailedCommandLeavesNoRowsAndSecondStartPostsNothing) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  {
    WorkerHarness harness(path);
    harness.post({{"kind", "start"}});
    harness.command(1, "docFails");
    harness.waitForReply(1);
    // Taken when the queue is idle, so that a single further message, the reply to query 2, proves
    // that neither the second start nor the late choice sent anything.
    std::size_t before = harness.messages().size();
    harness.post({{"kind", "start"}});
    harness.post({{"kind", "choose"}, {"choice", "recoverAnyway"}});
    harness.query(2, "echo", 2);
    auto messages = harness.waitForReply(2);
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back(), reply(2, 2));
  }
  // Opened after the inner block has destroyed the harness, so the worker has closed the file and
  // this connection sees what was really stored.
  auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE);
  EXPECT_EQ(db->get("SELECT count(*) FROM document")->get<int>(0), 0);
}

TEST(Worker, NewDatabaseGetsTheDefaultOrganizationOnce) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  json orgId;
  // The first round creates the shop and remembers its id; the second opens the same file and must
  // answer with that id. A shop seeded again would show up as a second organization row below.
  for (int round = 0; round < 2; ++round) {
    WorkerHarness harness(path);
    harness.post({{"kind", "start"}});
    harness.query(1, "probeOrg");
    auto messages = harness.waitForReply(1);
    if (round == 0) orgId = messages.back()["value"];
    EXPECT_EQ(messages.back(), reply(1, orgId));
  }
  auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE);
  auto org =
      db->all("SELECT id, name, allow_negative_stock, bill_template, created_at FROM organization");
  ASSERT_EQ(org.size(), 1u);
  EXPECT_EQ(org[0].get<std::string>("id"), orgId);
  EXPECT_EQ(org[0].get<std::string>("name"), "My business");
  EXPECT_EQ(org[0].get<int>("allow_negative_stock"), 1);
  EXPECT_EQ(org[0].get<std::string>("bill_template"), "template15");
  // Compares with the fixed clock, so it fails if the seeding takes its time from the system
  // instead of the worker's clock.
  EXPECT_EQ(org[0].get<std::int64_t>("created_at"), PinnedClock().nowMs());

  std::string sequences;
  // Ordered by rowid, which follows insertion here, so the string below checks the seeding order
  // too. Each entry reads type=prefix@next number, such as `invoice=INV@1` for a sequence not used
  // yet.
  for (const Row& row : db->all("SELECT doc_type, prefix, next_seq FROM document_sequence WHERE "
                                "org_id = ?1 ORDER BY rowid",
                                orgId)) {
    sequences += row.get<std::string>(0) + "=" + row.get<std::string>(1) + "@" +
                 std::to_string(row.get<int>(2)) + " ";
  }
  EXPECT_EQ(sequences,
            "invoice=INV@1 sales_return=SALESRET@1 credit_note=CRN@1 estimate=EST@1 "
            "sale_order=SALEORD@1 purchase=PUR@1 purchase_return=PURRET@1 purchase_order=PURORD@1 "
            "delivery_note=DN@1 expense=EXP@1 pc_build=PC@1 repair_job=RJ@1 cctv_project=CP@1 ");

  std::string methods;
  for (const Row& row :
       db->all("SELECT name, kind FROM payment_method WHERE org_id = ?1 ORDER BY id", orgId)) {
    // Ordered by id, so the expected text also requires the seeded ids to sort in this order, Cash
    // first.
    methods += row.get<std::string>(0) + ":" + row.get<std::string>(1) + " ";
  }
  EXPECT_EQ(methods, "Cash:cash Bank:bank Card:bank Cheque:other Online Transfer:bank ");

  auto parties = db->all("SELECT kind, name FROM party WHERE org_id = ?1", orgId);
  ASSERT_EQ(parties.size(), 1u);
  EXPECT_EQ(parties[0].get<std::string>("kind"), "client");
  EXPECT_EQ(parties[0].get<std::string>("name"), "Walk-In-Customer");
}

TEST(Worker, NewerDatabaseIsRefusedAndOperationsKeepWaiting) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  {
    auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    runMigrations(db->raw());
    // Records a migration one step later than the newest this program knows. The schema itself is
    // the current one, so this record alone makes the database count as newer.
    db->run("INSERT INTO __vorn_migrations (hash, created_at) VALUES ('', ?1)",
            newestMigration() + 1);
  }
  WorkerHarness harness(path);
  harness.query(1, "echo", 1);
  harness.post({{"kind", "start"}});
  auto messages = harness.waitForCount(3);
  EXPECT_EQ(messages[1], kOpening);
  EXPECT_EQ(messages[2], state({{"phase", "newer"}}));
  // Nothing answers the query while no database is open, and a page that connects now
  // learns the phase from replay().
  harness.worker->replay();
  messages = harness.waitForCount(5);
  // The old manifest and two states, then the replayed manifest and state. A reply to query 1
  // would make it six.
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[3]["kind"], "manifest");
  EXPECT_EQ(messages[4], state({{"phase", "newer"}}));
}

TEST(Worker, StartEmptyThatCannotSetCopiesAsideFailsAndALaterStartStillOpens) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));  // nothing serves mirror.keep
  harness.post({{"kind", "choose"}, {"choice", "startEmpty"}});
  // The manifest, the opening state and the first failure. Waiting for them means that the start
  // below is posted after the choice has failed and not while it is still under way.
  harness.waitForCount(3);
  harness.post({{"kind", "start"}});
  auto messages = harness.waitForCount(6);
  ASSERT_EQ(messages.size(), 6u);
  const json refused = state({{"phase", "storageError"}, {"text", kStorageFailedText}});
  EXPECT_EQ(messages[1], kOpening);
  // The road reports the failure, and the worker reports the same record once more.
  EXPECT_EQ(messages[2], refused);
  EXPECT_EQ(messages[3], refused);
  EXPECT_EQ(messages[4], kOpening);
  EXPECT_EQ(messages[5], kOpen);
}

TEST(Worker, LongCommandInterleavesAtItsAwaitWhileTheQueueKeepsOrder) {
  vorn::test::TestFolder folder;
  auto hostCalls = std::make_shared<HostCalls>();
  std::mutex mutex;
  std::condition_variable called;
  // Keeps the replies of calls the test has not answered yet, by path. Like the mutex, it is
  // declared before the harness, so it outlives the worker thread that fills it.
  std::map<std::string, HostReply> held;
  auto hold = [&](std::string path) {
    // `path` is captured by value because the handler outlives this call of `hold`; the rest are
    // locals of the test and may be captured by reference.
    return hostCalls->serve(path, [&, path](json, HostReply reply) {
      std::lock_guard lock(mutex);
      held.emplace(path, reply);
      called.notify_all();
    });
  };
  auto waitHeld = [&](const std::string& path) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(
        called.wait_for(lock, std::chrono::seconds(120), [&] { return held.count(path) > 0; }));
    return held.at(path);
  };
  auto servingLong = hold("test.long");
  auto servingQueued = hold("test.queued");
  WorkerHarness harness(folder.file("vorn.db"), {probeArea()}, hostCalls);
  harness.post({{"kind", "start"}});
  harness.command(1, "waitLong", json::array({"L"}));
  harness.command(2, "waitQueued");
  harness.query(3, "echo", 3);
  // That both calls arrive while neither has been answered shows that the long command does not
  // hold the queue: command 2 could start although command 1 was still waiting.
  HostReply longReply = waitHeld("test.long");
  HostReply queuedReply = waitHeld("test.queued");
  // Both wait for the host; the query queued behind the queued command waits with it.
  queuedReply.resolve("q");
  // Reply 3 can come only after command 2 has finished. Waiting for it before answering the long
  // call fixes the order of replies as 2, 3, 1.
  harness.waitForReply(3);
  longReply.resolve("l");
  auto messages = harness.waitForReply(1);
  std::vector<json> replies;
  for (const json& m : messages) {
    if (m["kind"] == "reply") replies.push_back(m);
  }
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], reply(2, {{"answer", "queued"}, {"value", "q"}}));
  EXPECT_EQ(replies[1], reply(3, 3));
  EXPECT_EQ(replies[2], reply(1, {{"answer", "long"}, {"value", "l"}}));
}

TEST(Worker, WorkBesideTheWorkerThreadLeavesItFreeAndPassesItsFailureOn) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));
  harness.post({{"kind", "start"}});
  BesideGate& gate = besideGate();
  // The first round lets the job succeed, the second makes it throw `test.failed`. Both use one
  // worker, so the second also shows that it goes on working after the first.
  for (const std::string failure : {"", "test.failed"}) {
    {
      std::lock_guard lock(gate.mutex);
      // Reset before the command is posted: with flags left from the round before, the test would
      // not wait for the job and the job would not wait for the test.
      gate.started = false;
      gate.released = false;
      gate.failWith = failure;
    }
    // Ids are 1 to 3 in the first round and 11 to 13 in the second, so that a reply recorded
    // earlier cannot satisfy a wait in the later round.
    const int first = failure.empty() ? 1 : 11;
    harness.command(first, "workBeside");
    {
      std::unique_lock lock(gate.mutex);
      ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate.started; }));
    }
    // While the job holds its thread, the queue goes on: a query and a write are answered.
    harness.query(first + 1, "echo", "meanwhile");
    harness.command(first + 2, "stockPays");
    // The job is still held at this point, so this reply must have been given while the work
    // beside the worker was under way.
    harness.waitForReply(first + 2);
    {
      std::lock_guard lock(gate.mutex);
      gate.released = true;
      gate.changed.notify_all();
    }
    std::vector<json> replies;
    for (const json& m : harness.waitForReply(first)) {
      // The harness returns the messages of both rounds, so they are narrowed to this round's ids.
      // The released command has to come last.
      if (m["kind"] == "reply" && m["id"].get<int>() >= first && m["id"].get<int>() <= first + 2) replies.push_back(m);
    }
    ASSERT_EQ(replies.size(), 3u) << failure;
    EXPECT_EQ(replies[0], reply(first + 1, "meanwhile"));
    EXPECT_EQ(replies[1], reply(first + 2, "paid"));
    if (failure.empty()) {
      EXPECT_EQ(replies[2], reply(first, "worked"));
    } else {
      EXPECT_EQ(replies[2]["ok"], false);
      EXPECT_EQ(replies[2]["error"]["code"], failure);
    }
  }
}

TEST(Worker, WorkBesideTheWorkerEndsWhenTheWorkerStops) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));
  harness.post({{"kind", "start"}});
  BesideGate& gate = besideGate();
  {
    std::lock_guard lock(gate.mutex);
    gate.started = false;
    // Emptied first, because the job reports its outcome here and a value from an earlier test
    // could be taken for it.
    gate.failWith.clear();
  }
  harness.command(1, "countForever");
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate.started; }));
  }
  // The stop waits for the work beside it; that work never ends by itself, so the stop
  // returns only because the work was told to end.
  std::mutex mutex;
  std::condition_variable stopped;
  bool done = false;
  // The stop runs on a thread of its own so that the test thread can give up after a time; called
  // directly, a stop that hangs would hang the whole test run.
  std::thread stopper([&] {
    harness.worker.reset();
    std::lock_guard lock(mutex);
    done = true;
    stopped.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    if (!stopped.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) {
      std::fprintf(stderr, "the worker never stopped: its work beside it ran on\n");
      // Leaves without running destructors: the stopping thread is stuck and cannot be joined, and
      // destroying a joinable std::thread would end the process without a useful exit.
      std::_Exit(1);
    }
  }
  stopper.join();
  std::lock_guard lock(gate.mutex);
  // The stop waits for the job, so by now the outcome has been written and will not change.
  EXPECT_EQ(gate.failWith, "interrupted");
}

TEST(Worker, HostCallsThatCannotBeAnsweredFailInsteadOfHanging) {
  vorn::test::TestFolder folder;
  auto hostCalls = std::make_shared<HostCalls>();
  std::mutex mutex;
  std::condition_variable called;
  bool reached = false;
  // Notes that the call came in and never resolves it, so command 2 stays pending until the path
  // is withdrawn.
  auto serving = hostCalls->serve("test.queued", [&](json, HostReply) {
    std::lock_guard lock(mutex);
    reached = true;
    called.notify_all();
  });
  WorkerHarness harness(folder.file("vorn.db"), {probeArea()}, hostCalls);
  harness.post({{"kind", "start"}});
  harness.query(1, "pull", json::array());
  harness.command(2, "waitQueued");
  {
    std::unique_lock lock(mutex);
    // The call must have reached the server before the withdrawal. Otherwise command 2 would find
    // no server at all, and give the same error as query 1 without testing a pending call.
    ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(120), [&] { return reached; }));
  }
  serving.withdraw();  // the server goes away while the call is pending
  harness.command(3, "awaitInTransaction");
  // Reads the database after the fault, so it is answered only if the queue goes on and the
  // connection is still usable.
  harness.query(4, "probeOrg");
  auto messages = harness.waitForReply(4);
  std::vector<json> replies;
  for (const json& m : messages) {
    if (m["kind"] == "reply") replies.push_back(m);
  }
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], failed(1, {{"code", "host.unavailable"}, {"message", "transport.pull"}}));
  EXPECT_EQ(replies[1], failed(2, {{"code", "host.unavailable"}, {"message", "test.queued"}}));
  EXPECT_EQ(replies[2]["error"]["code"], "unexpected");
  EXPECT_EQ(replies[2]["error"]["message"], "host call test.long inside a transaction");
  // The half-done write was rolled back and the queue went on.
  EXPECT_EQ(replies[3]["ok"], true);
}

TEST(Worker, ReplayStartsANewPageSession) {
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"));
  // The new page uses the same id 1 below, so the id alone cannot tell the two queries apart; only
  // the page session can.
  harness.query(1, "echo", "old page");  // still waiting when the page goes away
  harness.worker->replay();
  harness.post({{"kind", "start"}});
  harness.query(1, "echo", "new page");
  auto messages = harness.waitForCount(5);
  // Asked last to flush the queue: a late answer for the old page would have come before this
  // reply, and the total below would be more than six.
  harness.query(2, "echo", "last");
  messages = harness.waitForReply(2);
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0]["kind"], "manifest");
  EXPECT_EQ(messages[1], messages[0]);  // no state yet to repeat
  EXPECT_EQ(messages[2], kOpening);
  EXPECT_EQ(messages[3], kOpen);
  EXPECT_EQ(messages[4], reply(1, "new page"));
  EXPECT_EQ(messages[5], reply(2, "last"));
}

TEST(Worker, EventsHooksAndQueuedTasks) {
  vorn::test::TestFolder folder;
  // Needs no lock of its own: the last entry is made before reply 2 is recorded under the sink's
  // mutex, and the test reads the vector only after waiting for that reply.
  std::vector<std::string> seen;  // touched on the worker thread only until the end
  Area hooks{
      "hooks",
      {{"rename",
        OperationKind::kCommand,
        {"organization"},
        false,
        "settings.manage",
        "renames the shop",
        SyncRun([](OperationContext& ctx, const json& args) {
          // The arguments are the bare JSON string and not an object, and are bound directly as
          // the new name.
          ctx.db().run("UPDATE organization SET name = ?1 WHERE id = ?2", args, ctx.orgId());
          return json(true);
        })}},
      [&seen](OperationContext& ctx) {
        seen.push_back("onOpen");
        ctx.onEvent("live",
                    [&seen](const json& payload) { seen.push_back("live " + payload.dump()); });
        // A second listener for the same event that throws. The task and query after it must still
        // run, so a listener's fault must not stop the queue.
        ctx.onEvent("live", [](const json&) { throw std::runtime_error("listener fault"); });
      },
      nullptr,
      [&seen](OperationContext&, std::string_view name, const std::vector<std::string>& topics) {
        seen.push_back("after " + std::string(name) + " " + json(topics).dump());
      }};
  WorkerHarness harness(folder.file("vorn.db"), {probeArea(), hooks});
  harness.post({{"kind", "start"}});
  harness.command(1, "rename", "Lanka Stores");
  // Listeners exist once the database is open (opening awaits the mirror store).
  harness.waitForReply(1);
  harness.post({{"kind", "event"}, {"name", "live"}, {"payload", {{"head", 4}}}});
  harness.worker->enqueue([&seen](OperationContext& ctx) -> asio::awaitable<void> {
    // Reads the name back from the database, showing that the earlier command's write is in place
    // for a task queued later.
    seen.push_back("task " + ctx.db().get("SELECT name FROM organization")->get<std::string>(0));
    // Nothing is awaited here, so this statement is what makes the lambda a coroutine, as a task
    // has to be.
    co_return;
  });
  harness.query(2, "echo", 2);
  harness.waitForReply(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"onOpen", "after rename [\"organization\"]",
                                            "live {\"head\":4}", "task Lanka Stores"}));
}

// Arguments of the wrong shape are answered with the field's name, never the JSON
// library's text: the declared shape names it before the operation runs; what an operation's
// own reading trips over is named where the library names the key it looked for.
TEST(Worker, ArgumentsOfTheWrongShapeNameTheirField) {
  auto read = [](std::string_view name, const char* shape, std::function<json(const json&)> how) {
    Operation operation{name, OperationKind::kQuery, {}, false, "", "reads its arguments",
                        SyncRun([how](OperationContext&, const json& args) { return how(args); })};
    // A null `shape` leaves the operation without a declared one, so its arguments reach `how`
    // unchecked and only its own reading can refuse them.
    if (shape != nullptr) operation.argsShape = DeclaredShape(shape);
    return operation;
  };
  Area shapes{"shape",
              {read("shapeId", R"({"k":"obj","f":[{"n":"id","t":{"k":"text"}}]})",
                    [](const json& args) { return json(args.at("id").get<std::string>()); }),
               read("shapeLimit", R"({"k":"obj","f":[{"n":"limit","opt":true,"t":{"k":"int"}}]})",
                    [](const json& args) { return json(args.value("limit", 50)); }),
               read("shapeLine",
                    R"({"k":"obj","f":[{"n":"input","t":{"k":"obj","f":[{"n":"lines","t":)"
                    R"({"k":"list","of":{"k":"obj","f":[{"n":"qty","t":{"k":"int"}}]}}}]}}]})",
                    [](const json& args) {
                      return json(args.at("input").at("lines").at(0).at("qty").get<std::int64_t>());
                    }),
               // A value the shape leaves open, read by the operation itself.
               read("shapeOpen", R"({"k":"obj","f":[{"n":"input","t":{"k":"any"}}]})",
                    [](const json& args) { return json(args.at("input").at("qty").get<std::int64_t>()); }),
               // An operation's own reader refusing a value of the right type but the wrong shape.
               read("shapeKind", nullptr,
                    [](const json& args) {
                      // The text of the exception thrown below becomes the reply's message as it
                      // stands. No field is known in that case, so the expected record has no
                      // `details`.
                      std::string kind = args.at("kind").get<std::string>();
                      if (kind != "client" && kind != "supplier") {
                        throw std::invalid_argument("kind is client or supplier");
                      }
                      return json(kind);
                    })},
              nullptr,
              nullptr};
  struct Case {
    std::string op;
    json args;
    json answer;  // the reply: its value, or its error record
  };
  // The field is a path when the declared shape finds the fault, such as `input.lines.0.qty`,
  // where 0 is the position in the list. When the operation's own reading misses a key, it is the
  // bare key, as in `qty` for shapeOpen.
  auto bad = [](std::string field, std::string how) {
    return json{{"code", "worker.bad_args"},
                {"message", "The argument \"" + field + "\" " + how},
                {"details", {{"field", field}}}};
  };
  // Used where no field can be named: the arguments are no object at all, or the operation's own
  // reading failed on a wrong type or a list position.
  const json notOfShape = {{"code", "worker.bad_args"},
                           {"message", "The arguments are not of the shape the operation takes"}};
  // Queries are numbered from 1 in this order, so a successful case must carry its own position:
  // shapeLine with qty 2 is the ninth, hence reply(9, 2). A case inserted earlier shifts the later
  // ids.
  const Case cases[] = {
      {"shapeId", {{"id", "a"}}, reply(1, "a")},
      {"shapeId", {{"id", 5}}, bad("id", "has the wrong type")},
      {"shapeId", json::object(), bad("id", "is missing")},
      {"shapeLimit", {{"limit", "many"}}, bad("limit", "has the wrong type")},
      {"shapeLimit", 7, notOfShape},
      {"shapeLine", {{"input", {{"lines", json::array({json{{"qty", "two"}}})}}}}, bad("input.lines.0.qty", "has the wrong type")},
      {"shapeLine", {{"input", {{"lines", json::array({json{{"unit", "Pcs"}}})}}}}, bad("input.lines.0.qty", "is missing")},
      // Too few entries for the operation's reading: out of range, not of the shape.
      {"shapeLine", {{"input", {{"lines", json::array()}}}}, notOfShape},
      {"shapeLine", {{"input", {{"lines", json::array({json{{"qty", 2}}})}}}}, reply(9, 2)},
      {"shapeOpen", {{"input", {{"qty", 3}}}}, reply(10, 3)},
      {"shapeOpen", {{"input", {{"qty", "three"}}}}, notOfShape},
      {"shapeOpen", {{"input", json::object()}}, bad("qty", "is missing")},
      {"shapeOpen", {{"input", 4}}, notOfShape},
      {"shapeKind", {{"kind", "partner"}},
       {{"code", "worker.bad_args"}, {"message", "kind is client or supplier"}}},
      {"shapeKind", {{"kind", "client"}}, reply(15, "client")},
  };
  vorn::test::TestFolder folder;
  WorkerHarness harness(folder.file("vorn.db"), {shapes});
  harness.post({{"kind", "start"}});
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.args.dump());
    harness.query(++id, c.op, c.args);
    json answer = harness.waitForReply(id).back();
    // Complete replies have a `kind` and are compared as they are; error records have none, and
    // are first wrapped into a failed reply with the current id.
    EXPECT_EQ(answer, c.answer.contains("kind") ? c.answer : failed(id, c.answer));
  }
}

TEST(Registry, RefusesANameUsedTwiceAndUnknownTopics) {
  auto op = [](std::string_view name, std::vector<std::string_view> topics) {
    return Operation{name,
                     OperationKind::kQuery,
                     std::move(topics),
                     false,
                     "",
                     "",
                     SyncRun([](OperationContext&, const json&) { return json(); })};
  };
  try {
    // The two areas are each valid alone; the clash appears only across them, and the message
    // names both in registry order.
    Registry registry({Area{"first", {op("same", {})}, nullptr, nullptr},
                       Area{"second", {op("same", {})}, nullptr, nullptr}});
    FAIL() << "a name used twice was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Registry name used twice: same (first, second)");
  }
  try {
    // `documents` is a known topic and passes, so the error has to pick out `ledger` and the
    // operation that declares it.
    Registry registry({Area{"first", {op("list", {"documents", "ledger"})}, nullptr, nullptr}});
    FAIL() << "an unknown topic was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unknown topic ledger in list");
  }
  WorkerOptions options;
  options.areas = {Area{"first", {op("same", {})}, nullptr, nullptr},
                   Area{"second", {op("same", {})}, nullptr, nullptr}};
  // The same clash through the Worker's constructor: the fault must reach the caller as an
  // exception, not turn up later as a message.
  EXPECT_THROW(Worker{std::move(options)}, std::runtime_error);
}

}  // namespace
}  // namespace vorn::data
