// The mirror store on real files: numbering, pruning, the index layout, the checks of a
// copy, the rebuild of a lost index, setting copies aside, the bridge commands' header
// rules and the worker's host paths.
#include <gtest/gtest.h>

#include <future>

#include "core/atomic_file.hpp"
#include "mirror/commands.generated.hpp"
#include "mirror/mirror_commands.hpp"
#include "mirror/mirror_store.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace mirror;

// Writes made-up databases into a fresh home folder for each test and checks both what the store
// answers and what lies on the disk. This helper supplies bytes that begin with kSqliteHeader and
// are padded to a size, and put() adds their right digest, so a refusal has to come from what a
// test changed on purpose. Numbers are taken from the names in the folder, so the expected names
// follow from the order of writes. The last two tests reach the store through the command's
// headers and through the worker's argument lists.
std::string database(std::size_t size, char fill = 'x') {
  std::string bytes(kSqliteHeader);
  bytes.resize(size, fill);
  return bytes;
}

std::vector<std::string> folderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MirrorStoreTest : public ::testing::Test {
 protected:
  // Must stay first: members are set up in the order written, and store and dir both read
  // home.path().
  TempDir home;
  MirrorStore store{home.path()};
  fs::path dir = home.path() / "mirror";

  // The default migration 7 marks a copy that holds a shop; tests pass 0 for one that does not.
  MirrorEntry put(const std::string& bytes, std::int64_t migration = 7) {
    return store.write(bytes, sha256Hex(bytes), migration);
  }
};

TEST_F(MirrorStoreTest, FourWritesKeepTheNewestThreeAndWriteTheIndexLayout) {
  for (char c : std::string("abcd")) put(database(200, c));
  EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"index.json", "vorn-2.db", "vorn-3.db", "vorn-4.db"}));
  auto list = store.list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].seq, 4u);
  EXPECT_EQ(list[1].seq, 3u);
  EXPECT_EQ(list[2].seq, 2u);
  const std::string sha = sha256Hex(database(200, 'd'));
  const std::string index = slurp(dir / "index.json");
  const std::string head =
      "[\n  {\n    \"name\": \"vorn-4.db\",\n    \"size\": 200,\n    \"sha256\": \"" + sha + "\",\n    \"time\": ";
  // The comparison stops before the time, which the test cannot know beforehand; the part that
  // follows it is searched for instead.
  EXPECT_EQ(index.substr(0, head.size()), head);
  EXPECT_NE(index.find("\"migration\": 7,\n    \"seq\": 4\n  },\n  {\n"), std::string::npos);
  EXPECT_EQ(index, mirrorIndexText(list));
  EXPECT_EQ(index.back(), ']');
  EXPECT_EQ(mirrorIndexText({}), "[]");
  EXPECT_EQ(store.read("vorn-4.db"), database(200, 'd'));
}

TEST_F(MirrorStoreTest, CopiesWithoutAShopNeverPushOutTheLastCopyThatHoldsOne) {
  auto shop = put(database(200, '1'), 7);
  // These take numbers 2 to 5. The newest three, 5, 4 and 3, hold no shop, so number 1 is kept as
  // a fourth copy and number 2 goes.
  for (char c : std::string("2345")) put(database(200, c), 0);
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : store.list()) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"vorn-5.db", "vorn-4.db", "vorn-3.db", shop.name}));
  EXPECT_EQ(folderNames(dir),
            (std::vector<std::string>{"index.json", "vorn-1.db", "vorn-3.db", "vorn-4.db", "vorn-5.db"}));
  // A newer copy that holds a shop lets the old one go.
  put(database(200, '6'), 8);
  EXPECT_EQ(names(), (std::vector<std::string>{"vorn-6.db", "vorn-5.db", "vorn-4.db"}));
  EXPECT_FALSE(fs::exists(dir / shop.name));
}

TEST_F(MirrorStoreTest, ChecksTheBytesBeforeWriting) {
  const std::string ok100 = database(100);
  // Each refused row breaks one rule. The 99 bytes carry the header and their own digest and fail
  // by length, the row of "S" has a right digest but no header, and an empty digest counts as a
  // mismatch, not as leave to skip the check.
  struct Case {
    const char* id;
    std::string bytes;
    std::string sha;
    std::string failure;
  } cases[] = {
      {"exactly-100-bytes", ok100, sha256Hex(ok100), ""},
      {"99-bytes", database(99), sha256Hex(database(99)), "the bytes are not a SQLite database"},
      {"no-header", std::string(200, 'S'), sha256Hex(std::string(200, 'S')), "the bytes are not a SQLite database"},
      {"wrong-digest", database(150), sha256Hex(database(151)), "the bytes do not match their SHA-256"},
      {"empty-digest", database(150), "", "the bytes do not match their SHA-256"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf([&] { store.write(c.bytes, c.sha, 1); }), c.failure) << c.id;

  // Capital hex digits are accepted, while the entry and the index keep the small-letter form.
  std::string upper = sha256Hex(database(300));
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto entry = store.write(database(300), upper, 3);
  EXPECT_EQ(entry.sha256, sha256Hex(database(300)));
  EXPECT_NE(slurp(dir / "index.json").find(sha256Hex(database(300))), std::string::npos);
}

TEST_F(MirrorStoreTest, ReadRefusesNamesItDoesNotListAndCopiesChangedOnDisk) {
  put(database(200, 'a'));
  put(database(200, 'b'));
  EXPECT_EQ(failureOf([&] { store.read("vorn-x.db"); }), "not a mirror name");
  EXPECT_EQ(failureOf([&] { store.read("vorn-9.db"); }), "no such mirror");
  std::string edited = slurp(dir / "vorn-2.db");
  // Byte 150 lies in the padding and the size stays 200, so the digest alone reveals the edit.
  edited[150] = 'Z';
  spit(dir / "vorn-2.db", edited);
  EXPECT_EQ(failureOf([&] { store.read("vorn-2.db"); }), "the mirror does not match its SHA-256");
  spit(dir / "vorn-1.db", database(200, 'a') + "tail");
  EXPECT_EQ(failureOf([&] { store.read("vorn-1.db"); }), "the mirror does not match its SHA-256");
}

TEST_F(MirrorStoreTest, AnIndexThatIsLostOrUnreadableIsRebuiltFromTheFolder) {
  for (char c : std::string("abc")) put(database(200, c));
  // The last text is valid JSON, but its entry lacks the other fields, and that is enough to have
  // the index rebuilt.
  for (const std::string lost : {"deleted", "not json", "[{\"name\":\"vorn-3.db\"}]"}) {
    SCOPED_TRACE(lost);
    if (lost == "deleted")
      fs::remove(dir / "index.json");
    else
      spit(dir / "index.json", lost);
    auto list = store.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "vorn-3.db");
    // The folder does not tell the migration, so a rebuilt entry has -1 in place of the 7 it was
    // written with. The digest can be worked out again from the bytes.
    EXPECT_EQ(list[0].migration, -1);
    EXPECT_EQ(list[0].sha256, sha256Hex(database(200, 'c')));
    EXPECT_GT(list[0].time, 0u);
    EXPECT_EQ(store.read("vorn-1.db"), database(200, 'a'));
  }
  // The next copy is numbered after them and the index lists the newest three again.
  auto entry = put(database(200, 'd'));
  EXPECT_EQ(entry.name, "vorn-4.db");
  auto list = store.list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, "vorn-3.db");
  EXPECT_FALSE(fs::exists(dir / "vorn-1.db"));
}

TEST_F(MirrorStoreTest, NumbersFollowEveryNumberedNameAndVanishedCopiesDropOut) {
  fs::create_directories(dir / "kept-before-reset-9");
  spit(dir / "damaged-7.db", "x");
  // The kept folder counts too: the highest number among the names is 9, so the copy gets 10 and
  // not 1.
  EXPECT_EQ(put(database(120)).name, "vorn-10.db");
  put(database(121));
  fs::remove(dir / "vorn-10.db");
  auto list = store.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "vorn-11.db");
  put(database(122));
  // Writing number 12 also saves the drop: the index holds 11 and 12, without the removed 10.
  EXPECT_EQ(parseMirrorIndex(slurp(dir / "index.json"))->size(), 2u);
}

TEST_F(MirrorStoreTest, DamagedCopiesAreKeptUncheckedAndNeverListed) {
  auto entry = store.writeDamaged("");
  // The number 1 shows just in the name. The entry carries size 0, no digest, and 0 for time,
  // migration and seq.
  EXPECT_EQ(entry, (MirrorEntry{"damaged-1.db", 0, "", 0, 0, 0}));
  EXPECT_TRUE(fs::exists(dir / "damaged-1.db"));
  EXPECT_TRUE(store.list().empty());
  EXPECT_EQ(put(database(100)).name, "vorn-2.db");
}

TEST_F(MirrorStoreTest, KeepSetsCopiesAndIndexAsideAndLeavesTheRest) {
  fs::create_directories(dir);
  spit(dir / "index.json", "[]");
  spit(dir / "damaged-1.db", "bad");
  store.keep();
  // With no copies to set aside, keep makes no folder and leaves the empty index where it is.
  EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"damaged-1.db", "index.json"}));

  put(database(200, 'a'));
  put(database(200, 'b'));
  // The damaged file holds number 1, so the copies are 2 and 3, and the folder that receives them
  // takes 4. The next copy gets 5, so numbering does not start over after a reset.
  store.keep();
  EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"damaged-1.db", "kept-before-reset-4"}));
  EXPECT_EQ(folderNames(dir / "kept-before-reset-4"),
            (std::vector<std::string>{"index.json", "vorn-2.db", "vorn-3.db"}));
  EXPECT_TRUE(store.list().empty());
  EXPECT_EQ(put(database(200)).name, "vorn-5.db");
}

TEST_F(MirrorStoreTest, AFailedWriteLeavesTheIndexAndTheCopiesAsTheyWere) {
  put(database(200, 'a'));
  const std::string indexBefore = slurp(dir / "index.json");
  // The copy's own write fails, then (on the next try) the index write after it.
  for (std::uint64_t nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    failAtomicWriteAt(nth);
    EXPECT_NE(failureOf([&] { put(database(200, 'b')); }), "");
    failAtomicWriteAt(0);
    EXPECT_EQ(slurp(dir / "index.json"), indexBefore);
    // When the second write fails, vorn-2.db has already been written; the listing shows it was
    // removed again, so no copy is left that the index does not know.
    EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"index.json", "vorn-1.db"}));
  }
}

TEST(MirrorNames, ShapesAndNumbers) {
  // Shape and number are judged apart, and neither implies the other. "vorn-1-2.db" has the shape
  // but no number, "vorn-+3.db" has number 3 but not the shape, and 18446744073709551616 is 2 to
  // the power 64, one more than the number type can hold.
  struct Case {
    const char* name;
    bool copyShape;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"vorn-1.db", true, 1},           {"vorn-12.db", true, 12},      {"vorn-+3.db", false, 3},
      {"vorn-1-2.db", true, std::nullopt}, {"vorn-.db", false, std::nullopt}, {"vorn-x.db", false, std::nullopt},
      {"Vorn-1.db", false, std::nullopt},  {"damaged-7.db", false, 7}, {"kept-before-reset-9", false, 9},
      {"vorn-18446744073709551616.db", true, std::nullopt}, {"index.json", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isMirrorCopyName(c.name), c.copyShape) << c.name;
    EXPECT_EQ(mirrorNumber(c.name), c.number) << c.name;
  }
}

TEST(MirrorIndex, ReadsObjectsAndArraysAndRefusesAnythingElse) {
  auto objects = parseMirrorIndex(
      R"([{"seq":2,"name":"vorn-2.db","size":5,"sha256":"ab","time":9,"migration":-1,"extra":true}])");
  ASSERT_TRUE(objects);
  EXPECT_EQ((*objects)[0], (MirrorEntry{"vorn-2.db", 5, "ab", 9, -1, 2}));
  // An array entry is read by position: name, size, sha256, time, migration, seq. Spaces after the
  // closing bracket are allowed, other text is not.
  auto arrays = parseMirrorIndex(R"([["vorn-3.db",5,"ab",9,4,3]]  )");
  ASSERT_TRUE(arrays);
  EXPECT_EQ((*arrays)[0].seq, 3u);
  // A repeated "name" and a negative size are refused, as is an array one value short.
  for (const char* bad : {"", "{}", "[1]", R"([["vorn-3.db",5,"ab",9,4]])",
                          R"([{"name":"a","name":"b","size":5,"sha256":"ab","time":9,"migration":1,"seq":1}])",
                          R"([{"name":"a","size":-5,"sha256":"ab","time":9,"migration":1,"seq":1}])", "[] x"})
    EXPECT_FALSE(parseMirrorIndex(bad)) << bad;
}

class MirrorCommandTest : public ::testing::Test {
 protected:
  TempDir home;
  AppHome app{home.path()};
  // Left with its defaults: the command finds the store through the home folder that app names.
  HostContext host;

  std::shared_ptr<Recorder> write(const std::string& body, Headers headers) {
    Call call;
    call.name = "mirror_write";
    call.raw = true;
    call.body = body;
    call.headers = std::move(headers);
    auto r = std::make_shared<Recorder>();
    mirrorWriteCommand(call, r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
};

TEST_F(MirrorCommandTest, ReadsTheHeadersAsTheyArrive) {
  const std::string body = database(128);
  const std::string sha = sha256Hex(body);
  // Signs are allowed, so "+42" reads as 42. The overflow row is 2 to the power 63, one above the
  // largest signed 64-bit value, and is refused, not cut down to fit.
  struct Case {
    const char* id;
    Headers headers;
    std::string failure;
    std::int64_t migration;
  } cases[] = {
      {"plus", {{"x-sha256", sha}, {"x-migration", "+42"}}, "", 42},
      {"minus", {{"x-sha256", sha}, {"x-migration", "-1"}}, "", -1},
      {"empty", {{"x-sha256", sha}, {"x-migration", ""}}, "x-migration is not a number", 0},
      {"letters", {{"x-sha256", sha}, {"x-migration", "12a"}}, "x-migration is not a number", 0},
      {"overflow", {{"x-sha256", sha}, {"x-migration", "9223372036854775808"}}, "x-migration is not a number", 0},
      {"absent", {{"x-sha256", sha}}, "missing x-migration header", 0},
      {"not-visible-ascii", {{"x-sha256", sha}, {"x-migration", "4\x01"}},
       "ipc.bad_header: \"x-migration\" is not percent-encoded UTF-8 text", 0},
      {"no-sha", {{"x-migration", "4"}}, "missing x-sha256 header", 0},
      // A flag is "1" or "0" (or absent), nothing else.
      {"damaged-yes", {{"x-damaged", "yes"}}, "ipc.bad_header: \"x-damaged\" has the wrong type", 0},
      {"damaged-1-space", {{"x-damaged", "1 "}}, "ipc.bad_header: \"x-damaged\" has the wrong type", 0},
      {"unknown-header", {{"x-sha256", sha}, {"x-migration", "4"}, {"x-sha", sha}},
       "ipc.bad_header: \"x-sha\" is not a field the command knows", 0},
  };
  for (const auto& c : cases) {
    auto r = write(body, c.headers);
    EXPECT_EQ(r->failure, c.failure) << c.id;
    if (c.failure.empty()) { EXPECT_EQ(r->value["migration"], c.migration) << c.id; }
  }

  // With the damaged flag set, the missing digest, the unreadable migration and the empty body are
  // all accepted.
  auto damaged = write("", {{"x-damaged", "1"}, {"x-migration", "junk"}});
  EXPECT_EQ(damaged->failure, "");
  EXPECT_EQ(damaged->value["size"], 0);
  EXPECT_EQ(damaged->value["sha256"], "");

  Call named;
  named.name = "mirror_write";
  auto r = std::make_shared<Recorder>();
  mirrorWriteCommand(named, r, host);
  EXPECT_EQ(r->failure, "ipc.not_raw");
}

TEST_F(MirrorCommandTest, TheWorkerPathsServeTheSameStore) {
  data::HostCalls calls;
  auto served = serveMirrorPaths(calls, {});
  auto run = [&](const std::string& path, nlohmann::json args) {
    // The promise lives on this stack frame and is captured by reference. That holds because get()
    // waits for the callback; a path that did not answer would hang here.
    std::promise<data::HostOutcome> done;
    calls.call(path, std::move(args), [&](data::HostOutcome o) { done.set_value(std::move(o)); });
    return done.get_future().get();
  };
  const std::string body = database(256, 'q');
  auto bin = nlohmann::json::binary(std::vector<std::uint8_t>(body.begin(), body.end()));
  auto written = run("mirror.write", nlohmann::json::array({bin, sha256Hex(body), 61}));
  ASSERT_TRUE(written.ok) << written.error.dump();
  EXPECT_EQ(written.value["name"], "vorn-1.db");
  EXPECT_EQ(written.value["migration"], 61);

  auto listed = run("mirror.list", nlohmann::json::array());
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.size(), 1u);

  auto read = run("mirror.read", nlohmann::json::array({"vorn-1.db"}));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value.get_binary(), bin.get_binary());

  auto missing = run("mirror.read", nlohmann::json::array({"vorn-5.db"}));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error["code"], "unexpected");
  EXPECT_EQ(missing.error["message"], "no such mirror");

  // vorn-1.db holds number 1, so the damaged copy gets 2 and the folder made by keep gets 3.
  EXPECT_TRUE(run("mirror.saveDamaged", nlohmann::json::array({bin})).ok);
  EXPECT_TRUE(run("mirror.keep", nlohmann::json::array()).ok);
  EXPECT_TRUE(fs::exists(home.path() / "mirror" / "damaged-2.db"));
  EXPECT_TRUE(fs::exists(home.path() / "mirror" / "kept-before-reset-3" / "vorn-1.db"));

  auto badArgs = run("mirror.write", nlohmann::json::array({"not bytes", "", 1}));
  EXPECT_FALSE(badArgs.ok);
}

}  // namespace
}  // namespace vorn::host
