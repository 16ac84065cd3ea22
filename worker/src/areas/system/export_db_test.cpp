// exportDb and verifyBackup beside the operation queue, through a real worker on a real shop
// file of a few megabytes: the export goes in steps with queued operations answered between
// them, and a change made meanwhile is in the image whole; the check of a written backup
// file reads the file through a connection of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "areas/all_areas.hpp"
#include "areas/system/backup_image.hpp"
#include "data/safety_copy.hpp"
#include "testing/test_shop.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::system {
namespace {

using data::Bytes;
using nlohmann::json;

// About 5 MB of clients: the export of this shop takes many steps.
constexpr int kFillerClients = 20000;

std::filesystem::path shopOfAFewMegabytes(test::TestShop& shop) {
  shop.db().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kFillerClients) +
      ") INSERT INTO party (id, org_id, kind, name, created_at, updated_at) "
      "SELECT 'filler-' || i, (SELECT id FROM organization LIMIT 1), 'client', "
      "'Client ' || i || ' ' || hex(randomblob(100)), 1, 1 FROM n");
  return shop.release();
}

// A raw worker whose messages are kept in the order it sent them; the host paths it needs are
// served by the test.
class OrderedWorker {
 public:
  explicit OrderedWorker(const std::filesystem::path& file) : calls(std::make_shared<data::HostCalls>()) {
    servings_.push_back(calls->serve("mirror.list", [](json, data::HostReply reply) { reply.resolve(json::array()); }));
    // The host's gate reduced to opening the named file for reading.
    servings_.push_back(calls->serve("backup.openChosen", [](json args, data::HostReply reply) {
      int fd = ::open(args["path"].get<std::string>().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return reply.reject({{"code", "backup.read_failed"}, {"message", "backup.read_failed"}});
      reply.resolve({{"fd", fd}});
    }));
    data::WorkerOptions options;
    options.databasePath = file;
    options.areas = areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view) {};
    options.sink = [this](json message) {
      if (message.value("kind", "") != "reply") return;
      std::lock_guard guard(mutex_);
      replies_.push_back(std::move(message));
      arrived_.notify_all();
    };
    worker_ = std::make_unique<data::Worker>(std::move(options));
  }
  ~OrderedWorker() { worker_.reset(); }

  void post(json message) { worker_->post(std::move(message)); }
  void ask(const char* kind, int id, const char* name, json args) {
    post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
  }
  // The ids of the replies so far, in the order they came, once `count` have come.
  std::vector<int> order(std::size_t count) {
    std::unique_lock guard(mutex_);
    EXPECT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(120), [&] { return replies_.size() >= count; }));
    std::vector<int> ids;
    for (const json& reply : replies_) ids.push_back(reply["id"].get<int>());
    return ids;
  }
  json reply(int id) {
    std::unique_lock guard(mutex_);
    EXPECT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(120), [&] {
      return std::any_of(replies_.begin(), replies_.end(), [&](const json& r) { return r["id"] == id; });
    }));
    for (const json& r : replies_)
      if (r["id"] == id) return r;
    return nullptr;
  }

  std::shared_ptr<data::HostCalls> calls;

 private:
  std::vector<data::HostCalls::Serving> servings_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<json> replies_;
  std::unique_ptr<data::Worker> worker_;
};

std::ptrdiff_t positionOf(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) - ids.begin();
}

std::string textOfFirst(data::Database& db, const std::string& sql) {
  auto row = db.get(sql);
  if (!row || row->isNull(0)) return "<null>";
  if (const auto* number = std::get_if<std::int64_t>(&row->value(0))) return std::to_string(*number);
  return row->get<std::string>(0);
}

TEST(ExportDb, AnswersQueuedOperationsBetweenItsStepsAndKeepsAChangeMadeMeanwhileWhole) {
  test::TestShop made;
  const std::filesystem::path file = shopOfAFewMegabytes(made);
  auto worker = std::make_unique<OrderedWorker>(file);
  // Asked before the shop is open, so that all three are waiting when it opens: the export
  // starts first and the query and the change run at its first pause.
  worker->ask("command", 1, "exportDb", {{"pictures", true}});
  worker->ask("query", 2, "appOrganization", json::object());
  worker->ask("command", 3, "partyCreate", {{"kind", "client"}, {"name", "Made during the export"}});
  worker->post({{"kind", "start"}});
  const std::vector<int> order = worker->order(3);
  EXPECT_LT(positionOf(order, 2), positionOf(order, 1)) << "the query waited for the whole export";
  EXPECT_LT(positionOf(order, 3), positionOf(order, 1));
  const json exported = worker->reply(1);
  ASSERT_EQ(exported["ok"], true) << exported.dump().substr(0, 400);
  ASSERT_EQ(worker->reply(3)["ok"], true);
  worker.reset();
  const json answer = exported["value"];
  const auto& binary = answer["bytes"].get_binary();
  const Bytes bytes(binary.begin(), binary.end());
  EXPECT_EQ(answer["sha256"], data::sha256Hex(bytes));

  // The image is whole: sound, its counts those the answer gives, the change in it entire.
  auto image = data::openDatabaseBytes(bytes);
  EXPECT_EQ(textOfFirst(*image, "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(image->get("PRAGMA foreign_key_check"));
  EXPECT_EQ(countRecords(*image), answer["counts"]);
  EXPECT_EQ(textOfFirst(*image, "SELECT count(*) FROM party WHERE name = 'Made during the export'"), "1");
  EXPECT_EQ(textOfFirst(*image, "SELECT count(*) FROM vpos_image"), "0");

  // Its records are those of the shop file once the worker has let it go.
  auto shop = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
  EXPECT_EQ(countRecords(*shop), answer["counts"]);
  const std::string content =
      "SELECT group_concat(id || ':' || name || ':' || version, ',') FROM (SELECT * FROM party ORDER BY id)";
  EXPECT_EQ(textOfFirst(*image, content), textOfFirst(*shop, content));
}

TEST(VerifyBackup, ChecksAWrittenFileThroughAConnectionOfItsOwn) {
  test::TestShop made;
  const std::filesystem::path file = shopOfAFewMegabytes(made);
  test::TestFolder folder;
  OrderedWorker worker(file);
  worker.post({{"kind", "start"}});
  worker.ask("command", 1, "exportDb", {{"pictures", true}});
  const json answer = worker.reply(1)["value"];
  const auto& binary = answer["bytes"].get_binary();
  const Bytes bytes(binary.begin(), binary.end());
  auto write = [&](const std::string& name, const Bytes& content) {
    std::ofstream(folder.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return folder.file(name).string();
  };
  const std::string written = write("written.vbk", bytes);
  const std::string garbage = write("garbage.vbk", Bytes(4096, 0x41));
  Bytes half(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  const std::string cut = write("cut.vbk", half);
  const json expected = {{"sha256", answer["sha256"]}, {"counts", answer["counts"]}};
  json fewerParties = expected;
  fewerParties["counts"]["party"] = 1;
  auto expecting = [](const Bytes& content) { return json{{"sha256", data::sha256Hex(content)}, {"counts", json::object()}}; };

  struct Case {
    const char* id;
    std::string path;
    json expected;
    json answer;  // the whole answer, or only its reason when it has a code
  };
  const std::vector<Case> cases = {
      {"as written", written, expected, {{"ok", true}}},
      {"as written, nothing to compare", written, nullptr, {{"ok", true}}},
      {"other digest", written, {{"sha256", std::string(64, '0')}, {"counts", answer["counts"]}}, {{"ok", false}, {"reason", "hash"}}},
      {"a count differs", written, fewerParties, {{"ok", false}, {"reason", "counts"}}},
      {"not a database", garbage, expecting(Bytes(4096, 0x41)),
       {{"ok", false}, {"reason", "inspect"}, {"code", "backup.invalid_file"}}},
      {"cut in half", cut, expecting(half), {{"ok", false}, {"reason", "inspect"}}},
  };
  int id = 10;
  for (const Case& c : cases) {
    json args = {{"path", c.path}};
    if (!c.expected.is_null()) args["expected"] = c.expected;
    worker.ask("command", ++id, "verifyBackup", args);
    json got = worker.reply(id);
    ASSERT_EQ(got["ok"], true) << c.id << ": " << got.dump();
    json value = got["value"];
    if (!c.answer.contains("code")) value.erase("code");
    EXPECT_EQ(value, c.answer) << c.id;
  }
  // The file's own bytes are never changed by the check.
  EXPECT_EQ(data::sha256Hex(bytes), answer["sha256"]);
  std::ifstream again(written, std::ios::binary);
  const Bytes onDisk((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, bytes);
  // A file the host cannot open fails with the host's key.
  worker.ask("command", 99, "verifyBackup", {{"path", folder.file("gone.vbk").string()}, {"expected", expected}});
  EXPECT_EQ(worker.reply(99)["error"]["code"], "backup.read_failed");
}

}  // namespace
}  // namespace vorn::areas::system
