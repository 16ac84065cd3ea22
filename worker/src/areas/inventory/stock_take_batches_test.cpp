// The stock take's batch reads on a real shop file: the batch search, the paged batches of
// a product, what batches hold now, and a batch found by its number.
#include <gtest/gtest.h>

#include "testing/test_shop.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;

class StockTakeBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "product lot stock batch\n"
        "product jam stock batch\n"
        "product old stock batch\n");
  }
  // Stock in to a batch; expiry null for one without.
  void stockIn(const char* product, const char* batchNo, json expiry, std::int64_t units) {
    shop.clock.ms += 1;
    shop.command("adjustStockSave",
                 {{"occurredOn", "2026-01-01"},
                  {"lines",
                   {{{"productId", product},
                     {"qty", units * 1000},
                     {"unitCost", 100},
                     {"batch", {{"entry", {{"batchNo", batchNo}, {"expiryOn", expiry}}}}}}}}});
  }
  std::string batchId(const char* batchNo) {
    return shop.db().get("SELECT id FROM product_batch WHERE batch_no = ?1", batchNo)->get<std::string>(0);
  }

  test::TestShop shop;
};

TEST_F(StockTakeBatches, PagesPastBatchesWithoutExpiryWithoutRepeats) {
  // Three dated batches out of order, three without expiry, and another product's batch.
  stockIn("lot", "N1", nullptr, 1);
  stockIn("lot", "D2", "2026-05-01", 2);
  stockIn("lot", "N2", nullptr, 3);
  stockIn("lot", "D1", "2026-03-01", 4);
  stockIn("lot", "N3", nullptr, 5);
  stockIn("lot", "D3", "2026-07-01", 6);
  stockIn("jam", "J1", "2026-01-01", 1);

  std::vector<std::string> nos = {"N1", "N2", "N3"};
  std::sort(nos.begin(), nos.end(), [&](const std::string& a, const std::string& b) {
    return batchId(a.c_str()) < batchId(b.c_str());
  });
  const std::vector<std::string> expected = {"D1", "D2", "D3", nos[0], nos[1], nos[2]};
  for (int limit : {1, 2, 4, 6}) {
    std::vector<std::string> seen;
    json after = nullptr;
    for (int guard = 0; guard < 10; ++guard) {
      const json page = shop.query("stockTakeBatches", {{"productId", "lot"}, {"after", after}, {"limit", limit}});
      for (const json& row : page["rows"]) seen.push_back(row["batchNo"]);
      if (!page["more"].get<bool>()) break;
      after = page["rows"].back()["cursor"];
    }
    EXPECT_EQ(seen, expected) << "limit " << limit;
  }
  const json first = shop.query("stockTakeBatches", {{"productId", "lot"}, {"limit", 1}});
  EXPECT_EQ(first["rows"][0]["qty"], 4000);
  EXPECT_EQ(first["rows"][0]["expiryOn"], "2026-03-01");
}

TEST_F(StockTakeBatches, FindsBatchesByNumberAndReadsWhatTheyHold) {
  stockIn("lot", "AB  12", "2026-03-01", 3);
  stockIn("lot", "X-1", nullptr, 2);
  stockIn("jam", "ab%9", nullptr, 1);
  stockIn("old", "AB 99", nullptr, 1);
  shop.db().run("UPDATE product SET archived_at = 1 WHERE id = 'old'");

  struct Case {
    const char* search;
    json ids;
  } cases[] = {
      {"ab 1", {"lot"}},          // white space folded, case ignored
      {"ab", {"jam", "lot"}},     // an archived product's batch is not counted
      {"%", {"jam"}},             // taken literally
      {"  ", json::array()},
      {"zz", json::array()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop.query("stockTakeBatchMatches", {{"search", c.search}}), c.ids) << c.search;
  }

  const json found = shop.query("stockTakeFindBatch", {{"productId", "lot"}, {"batchNo", " ab 12"}});
  EXPECT_EQ(found["id"], batchId("AB 12"));
  EXPECT_EQ(found["qty"], 3000);
  EXPECT_EQ(found["expiryOn"], "2026-03-01");
  EXPECT_TRUE(shop.query("stockTakeFindBatch", {{"productId", "jam"}, {"batchNo", "AB 12"}}).is_null());
  EXPECT_TRUE(shop.query("stockTakeFindBatch", {{"productId", "lot"}, {"batchNo", "AB 1"}}).is_null());

  // Held now, after a sale-like stock out took from the batch counted earlier.
  shop.clock.ms += 1;
  shop.command("adjustStockSave",
               {{"occurredOn", "2026-01-02"},
                {"lines", {{{"productId", "lot"}, {"qty", -1000}, {"batch", {{"picks", {{{"batchId", batchId("AB 12")}, {"qty", 1000}}}}}}}}}});
  EXPECT_EQ(shop.query("stockTakeHeld", {{"batchIds", {batchId("AB 12"), batchId("X-1"), "gone"}}}),
            (json{{batchId("AB 12"), 2000}, {batchId("X-1"), 2000}}));
}

}  // namespace
}  // namespace vorn::areas::inventory
