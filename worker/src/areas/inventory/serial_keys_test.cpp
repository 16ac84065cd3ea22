// The maintained serial counts and the serial text index on a real shop file: the lookup
// through the index answers what a plain scan of every serial answers, the counts follow
// every serial write (and a refused one), and a file whose tables are missing or were
// written without them is counted and keyed again.
#include "areas/inventory/serial_keys.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "areas/inventory/services.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;
using test::TestShop;

constexpr const char* kKeysShop =
    "party alice client\n"
    "product scan stock serials\n"
    "product gadget stock serials\n";

class SerialKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(kKeysShop);
    shop.db().run("UPDATE product SET allow_fraction = 0");
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  }

  json registerReceived(const char* product, const std::vector<std::string>& serials) {
    shop.clock.ms += 1;
    return shop.command("serialRegister",
                        {{"productId", product}, {"serials", serials}, {"receive", {{"unitCost", 500}}}});
  }

  // What the maintained tables say beside what the serial rows say, per product, and
  // whether the text index holds exactly the keys.
  void expectInStep(const std::string& when) {
    SCOPED_TRACE(when);
    for (const data::Row& row : shop.db().all(
             "SELECT p.id, (SELECT count(*) FROM product_serial s WHERE s.product_id = p.id AND "
             "s.status = 'in_stock') FROM product p")) {
      EXPECT_EQ(serialsInStock(shop.db(), row.get<std::string>(0)), row.get<std::int64_t>(1)) << row.get<std::string>(0);
    }
    EXPECT_EQ(shop.db().get("SELECT count(*) FROM product_serial s LEFT JOIN serial_keys k ON k.serial_id = s.id "
                            "WHERE k.serial_key IS NOT s.serial_key")->get<std::int64_t>(0),
              0);
    EXPECT_EQ(shop.db().get("SELECT count(*) FROM serial_keys")->get<std::int64_t>(0),
              shop.db().get("SELECT count(*) FROM product_serial")->get<std::int64_t>(0));
    EXPECT_NO_THROW(shop.db().exec("INSERT INTO serial_keys_text (serial_keys_text, rank) VALUES ('integrity-check', 1)"));
  }

  TestShop shop;
};

// The lookup by the rule itself, over every serial of the shop read whole.
json plainLookup(TestShop& shop, const std::string& text, std::int64_t limit) {
  struct Serial {
    std::string id, key;
    int rank;
    std::string names;  // the product's and the buyer's folded names
  };
  std::vector<Serial> all;
  for (const data::Row& row : shop.db().all(
           "SELECT s.id, s.serial_key, s.status, p.name, coalesce(pa.name, '') FROM product_serial s "
           "JOIN product p ON p.id = s.product_id LEFT JOIN party pa ON pa.id = s.party_id")) {
    const std::string status = row.get<std::string>(2);
    all.push_back({row.get<std::string>(0), row.get<std::string>(1),
                   status == "in_stock" ? 0 : status == "sold" ? 1 : status == "faulty" ? 2 : 3,
                   data::foldName(row.get<std::string>(3)) + "\n" + data::foldName(row.get<std::string>(4))});
  }
  std::sort(all.begin(), all.end(), [](const Serial& a, const Serial& b) {
    return std::tie(a.rank, a.key, a.id) < std::tie(b.rank, b.key, b.id);
  });
  std::vector<std::string> found;
  std::set<std::string> seen;
  auto take = [&](auto&& matches) {
    for (const Serial& s : all) {
      if (matches(s) && seen.insert(s.id).second) found.push_back(s.id);
    }
  };
  const std::string key = codeKey(foldCodeText(text));
  if (!key.empty()) {
    take([&](const Serial& s) { return s.key == key; });
    take([&](const Serial& s) { return s.key.starts_with(key); });
    if (characterCount(key) >= 3) take([&](const Serial& s) { return s.key.find(key) != std::string::npos; });
  }
  const std::string name = data::foldName(text);
  if (found.empty() && characterCount(name) >= 2) {
    take([&](const Serial& s) {
      const std::size_t cut = s.names.find('\n');
      return s.names.substr(0, cut).find(name) != std::string::npos ||
             s.names.substr(cut + 1).find(name) != std::string::npos;
    });
  }
  const bool more = static_cast<std::int64_t>(found.size()) > limit;
  if (more) found.resize(static_cast<std::size_t>(limit));
  return {{"ids", found}, {"more", more}};
}

TEST_F(SerialKeys, LookupAnswersWhatAPlainScanAnswers) {
  std::mt19937 random(20261215);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Letters in both cases, digits, spaces, LIKE's wildcards and escape, a quote (the text
  // index's phrase mark) and letters beyond ASCII.
  const std::vector<std::string> alphabet = {"a", "b", "A", "B", "1", "2", "0", " ", "%", "_", "!", "-", "\"",
                                             "é", "É", "ß"};
  std::vector<std::string> texts;
  std::set<std::string> keys;
  while (texts.size() < 300) {
    std::string text;
    const std::size_t length = 1 + pick(10);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(alphabet.size())];
    const std::string folded = foldCodeText(text);
    if (folded.empty() || !keys.insert(codeKey(folded)).second) continue;
    texts.push_back(text);
  }
  registerReceived("scan", std::vector<std::string>(texts.begin(), texts.begin() + 200));
  registerReceived("gadget", std::vector<std::string>(texts.begin() + 200, texts.end()));
  // Every status: some faulty, some void, some sold to alice.
  std::vector<std::string> ids;
  for (const data::Row& row : shop.db().all("SELECT id FROM product_serial WHERE product_id = 'scan' ORDER BY id")) {
    ids.push_back(row.get<std::string>(0));
  }
  for (std::size_t i = 0; i < 30; ++i) {
    shop.clock.ms += 1;
    shop.command("serialAction", {{"id", ids[i]}, {"action", i % 2 ? "faulty" : "void"}});
  }
  const json sold = json::array({ids[40], ids[41], ids[42], ids[43]});
  const std::string invoice = test::makeDraft(
      shop, "invoice", "alice",
      json::array({json{{"productId", "scan"}, {"description", "scan"}, {"qty", 4000}, {"rate", 900}, {"serialIds", sold}}}));
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", invoice}});

  std::vector<std::string> queries = {"%", "_", "!", "a%", "%_", "!%", "\"", "a\"", "\"a\"", "  ", "", "al", "ALI",
                                      "sca", "Gadget", "É", "éé", "zz", "zzz", "q%_"};
  for (int i = 0; i < 400; ++i) {
    const std::string& source = texts[pick(texts.size())];
    const std::string folded = foldCodeText(source);
    // A part of a serial (whole characters), with its letters' case changed at random and
    // its spaces widened.
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < folded.size();) {
      std::size_t next = at + 1;
      while (next < folded.size() && (static_cast<unsigned char>(folded[next]) & 0xC0) == 0x80) ++next;
      characters.push_back(folded.substr(at, next - at));
      at = next;
    }
    const std::size_t from = pick(characters.size());
    const std::size_t count = 1 + pick(std::min<std::size_t>(6, characters.size() - from));
    std::string query = pick(3) == 0 ? " " : "";
    for (std::size_t c = from; c < from + count; ++c) {
      std::string character = characters[c];
      if (character == " ") character = pick(2) ? "   " : "\t ";
      if (character.size() == 1 && std::isalpha(static_cast<unsigned char>(character[0])) && pick(2)) {
        character[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(character[0]))
                                              ? std::tolower(static_cast<unsigned char>(character[0]))
                                              : std::toupper(static_cast<unsigned char>(character[0])));
      }
      query += character;
    }
    queries.push_back(query);
  }
  for (const std::string& query : queries) {
    for (const std::int64_t limit : {1, 5, 30}) {
      SCOPED_TRACE("query [" + query + "] limit " + std::to_string(limit));
      const json result = shop.query("serialLookup", {{"text", query}, {"limit", limit}});
      json ids = json::array();
      for (const json& row : result["rows"]) ids.push_back(row["id"]);
      const json expected = plainLookup(shop, query, limit);
      EXPECT_EQ(ids, expected["ids"]);
      EXPECT_EQ(result["more"], expected["more"]);
    }
  }
}

// Serials sharing their start share trigrams that most keys hold ("sn0"): the lookup leaves
// them out of its phrase, and still finds every key holding the text.
TEST_F(SerialKeys, LookupAmongSerialsSharingTheirStartFindsEveryHolder) {
  std::vector<std::string> serials;
  for (int i = 0; i < 1200; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "SN%05d", i);
    serials.push_back(text);
  }
  registerReceived("scan", serials);
  registerReceived("gadget", {"X-SN00123-Y", "SN00123B", "ZSN0", "ÄSN00123", "SN0-0123"});
  for (const char* query :
       {"SN00123", "sn0012", "N001", "SN0", "00123", "äsn00", "n0-01", "sn00999", "sn0x"}) {
    for (const std::int64_t limit : {5, 30}) {
      SCOPED_TRACE(std::string("query [") + query + "] limit " + std::to_string(limit));
      const json result = shop.query("serialLookup", {{"text", query}, {"limit", limit}});
      json ids = json::array();
      for (const json& row : result["rows"]) ids.push_back(row["id"]);
      const json expected = plainLookup(shop, query, limit);
      EXPECT_EQ(ids, expected["ids"]);
      EXPECT_EQ(result["more"], expected["more"]);
    }
  }
}

TEST_F(SerialKeys, CountsFollowEveryWriteAndARefusal) {
  registerReceived("scan", {"s1", "s2", "s3", "s4"});
  expectInStep("registered");
  const std::string s1 = shop.db().get("SELECT id FROM product_serial WHERE serial = 's1'")->get<std::string>(0);
  const std::string s2 = shop.db().get("SELECT id FROM product_serial WHERE serial = 's2'")->get<std::string>(0);
  shop.command("serialAction", {{"id", s1}, {"action", "faulty"}});
  shop.command("serialAction", {{"id", s2}, {"action", "void"}});
  expectInStep("faulty and void");
  // The cap reads the count: 4 units, 2 in stock, so 2 more fit and a third does not.
  EXPECT_EQ(test::errorKey([&] { shop.command("serialRegister", {{"productId", "scan"}, {"serials", {"n1", "n2", "n3"}}}); }),
            "serial.exceeds_stock");
  expectInStep("refused");
  shop.command("serialRegister", {{"productId", "scan"}, {"serials", {"n1", "s2"}}});  // s2 revived
  expectInStep("revived");
  EXPECT_EQ(serialsInStock(shop.db(), "scan"), 4);
  const std::string n1 = shop.db().get("SELECT id FROM product_serial WHERE serial = 'n1'")->get<std::string>(0);
  const std::string invoice = test::makeDraft(
      shop, "invoice", "alice",
      json::array({json{{"productId", "scan"}, {"description", "scan"}, {"qty", 1000}, {"rate", 900}, {"serialIds", {n1}}}}));
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", invoice}});
  expectInStep("sold");
  EXPECT_EQ(serialsInStock(shop.db(), "scan"), 3);
  shop.clock.ms += 1;
  shop.command("docCancel", {{"id", invoice}, {"purpose", "cancel"}, {"mode", nullptr}});
  expectInStep("cancelled");
  EXPECT_EQ(serialsInStock(shop.db(), "scan"), 4);
  // A write the command rolls back takes its count change with it.
  EXPECT_THROW(shop.db().transaction([&] {
    shop.db().run("UPDATE product_serial SET status = 'void' WHERE id = ?1", n1);
    throw std::runtime_error("rolled back");
  }),
               std::runtime_error);
  expectInStep("rolled back");
  // A serial row deleted leaves the count and the index.
  shop.db().run("INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, created_at, updated_at) "
                "VALUES ('loose', ?1, 'gadget', 'Loose', 'loose', 1, 1)",
                shop.orgId());
  EXPECT_EQ(serialsInStock(shop.db(), "gadget"), 1);
  shop.db().run("DELETE FROM product_serial WHERE id = 'loose'");
  EXPECT_EQ(serialsInStock(shop.db(), "gadget"), 0);
  expectInStep("deleted");
}

TEST_F(SerialKeys, AFileWrittenWithoutThemIsCountedAndKeyedAgain) {
  registerReceived("scan", {"k1", "k2", "k3"});
  registerReceived("gadget", {"g1"});
  // Another program writes the file without the tables' triggers and drops the index: at
  // the next attach both are made again from the serial rows.
  const auto file = shop.release();
  {
    auto plain = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
    data::registerNameRules(plain->raw());
    plain->exec("UPDATE product_serial SET status = 'faulty' WHERE serial = 'k1';"
                "DROP TABLE serial_keys_text; DROP TABLE serial_keys_meta;");
  }
  shop.reopen();
  expectInStep("keyed at attach");
  EXPECT_EQ(serialsInStock(shop.db(), "scan"), 2);
  EXPECT_EQ(shop.query("serialLookup", {{"text", "K1"}})["rows"][0]["status"], "faulty");

  // A connection that wrote serials before it made its triggers counts them all on its
  // first read.
  const auto again = shop.release();
  {
    auto plain = data::Database::open(again.string(), SQLITE_OPEN_READWRITE);
    data::registerNameRules(plain->raw());
    plain->exec("UPDATE product_serial SET status = 'in_stock' WHERE serial = 'k1'");
    EXPECT_EQ(serialsInStock(*plain, "scan"), 3);
    plain->exec("UPDATE product_serial SET serial = 'k999', serial_key = 'k999' WHERE serial = 'k2'");
    const auto found = plain->get("SELECT serial_key FROM serial_keys_text WHERE serial_keys_text MATCH '\"k999\"'");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get<std::string>(0), "k999");
  }
  shop.reopen();
  expectInStep("after a connection of its own");
}

}  // namespace
}  // namespace vorn::areas::inventory
