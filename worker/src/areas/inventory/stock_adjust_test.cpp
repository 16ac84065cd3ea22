// Stock adjustments, stock takes and the inventory views on a real shop file, through the
// operations by name: refusals leave every stock table exactly as it was, a stock take
// moves batches by their differences, a late count corrects its own day, and the views
// read the same books back.
#include <gtest/gtest.h>

#include <sstream>

#include "areas/inventory/services.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// One day in milliseconds, the unit of the test clock.
constexpr std::int64_t kAdjustDay = 86'400'000;

// One product a line. The first word after "product" serves as its id in the tests, so they can
// write "pen" where the commands expect a product id. "loose" has no stock flag and stands for a
// product that does not track inventory.
constexpr const char* kAdjustShop =
    "product pen stock\n"
    "product lot stock batch\n"
    "product tea stock serials\n"
    "product shirt stock\n"
    "product shirt-red stock parent=shirt\n"
    "product service kind=service\n"
    "product loose\n";

// Each test gets a new fixture and so a new shop, loaded with the products above; stock never
// carries over from one test to the next.
class StockAdjust : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(kAdjustShop);
    // The refusals with "stock.insufficient" below count on negative stock being off.
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  }

  // Builds one adjustment line from whole units, negative for stock out: 10 becomes a qty of
  // 10000. The extra keys are merged last, so they add a note, batch or partner and would replace
  // a key of the same name.
  json in(const char* product, std::int64_t units, json cost, json extra = json::object()) {
    json line = {{"productId", product}, {"qty", units * 1000}, {"unitCost", cost}};
    line.update(extra);
    return line;
  }
  // Saves the lines as a single command, one millisecond after the previous step. The default date
  // is the day the shop's clock starts on; a test that uses a later date moves the clock first.
  void save(json lines, const std::string& on = "2026-01-01") {
    shop.clock.ms += 1;
    shop.command("adjustStockSave", {{"occurredOn", on}, {"lines", std::move(lines)}});
  }
  // Applies a stock take in the same way and answers the command's reply, whose "posted" is the
  // number of movements written.
  json take(json counts, const std::string& on = "2026-01-01") {
    shop.clock.ms += 1;
    return shop.command("stockTakeApply", {{"occurredOn", on}, {"counts", std::move(counts)}});
  }
  // Looks the number up across the whole shop and expects it to exist, so a test must not give two
  // products the same batch number.
  std::string batchId(const char* batchNo) {
    return shop.db()
        .get("SELECT id FROM product_batch WHERE batch_no = ?1", batchNo)
        ->get<std::string>(0);
  }
  // Every stock table, row by row: what a refused command must leave byte for byte.
  std::string tables() {
    std::ostringstream out;
    // stock_cost is in the list as well, so a refused command may not leave even a recalculated
    // cost behind. Reading by rowid keeps the order fixed between two dumps.
    for (const char* table : {"stock_movement", "stock_batch_move", "product_batch",
                              "stock_owner_move", "stock_cost", "product_serial"}) {
      out << "== " << table << "\n";
      for (const data::Row& row :
           shop.db().all(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
        out << row.toJson().dump() << "\n";
      }
    }
    return out.str();
  }
  // The batch parts of a product: kind, batch, signed units, in the order written.
  std::string parts(const char* product) {
    // "linked" marks a part that belongs to a stock movement. Parts that only shift units between
    // batches have no movement and print without it. A missing note prints as "-".
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(
             "SELECT m.kind, b.batch_no, m.qty, m.movement_id IS NOT NULL, coalesce(m.note, '-') "
             "FROM stock_batch_move m "
             "JOIN product_batch b ON b.id = m.batch_id WHERE m.product_id = ?1 ORDER BY m.rowid",
             product)) {
      out << row.get<std::string>(0) << " " << row.get<std::string>(1) << " "
          << row.get<std::int64_t>(2) / 1000 << (row.get<bool>(3) ? " linked" : "") << " "
          << row.get<std::string>(4) << "\n";
    }
    return out.str();
  }

  TestShop shop;
};

TEST_F(StockAdjust, SavesEveryLineAndValuesStockInAtItsRate) {
  save({in("pen", 10, 100), in("pen", 5, 0, {{"note", "  free samples "}})});
  save({{{"productId", "pen"}, {"qty", -3000}, {"unitCost", 999}}}, "2026-01-01");
  // The free units spread the 1000 over 15, giving 66.67, kept as 67. The stock out is charged at
  // that rounded average, 3 * 67 = 201, which leaves 799 for 12 units and again rounds to 67.
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-01 adjustment 10 | 10 100 1000 1000 0\n"
            "2026-01-01 adjustment 5 | 15 67 1000 0 0\n"
            "2026-01-01 adjustment -3 | 12 67 799 -201 201\n");
  // A stock out carries no unit cost, whatever the page sent; the note is trimmed.
  auto out = shop.db().get("SELECT unit_cost FROM stock_movement WHERE qty < 0");
  EXPECT_TRUE(out->isNull(0));
  EXPECT_EQ(shop.db().get("SELECT note FROM stock_movement WHERE qty = 5000")->get<std::string>(0),
            "free samples");
}

TEST_F(StockAdjust, RefusalsLeaveEveryStockTableAsItWas) {
  save({in("pen", 2, 100), in("lot", 3, 50, {{"batch", {{"entry", {{"batchNo", "A1"}}}}}})});
  shop.db().run(
      "INSERT INTO partner (id, org_id, name, created_at, updated_at) VALUES ('pa', ?1, 'Asha', 0, "
      "0)",
      shop.orgId());
  // Taken once and compared after every case, so anything a refused command leaves behind fails at
  // that case.
  const std::string before = tables();
  struct Case {
    const char* id;
    json args;
    const char* key;
  };
  // The helper turns this into a qty of 9,000,000,000,000,000, just under 2^53
  // (9,007,199,254,740,992). The quantity therefore passes as a safe integer, and it is the value,
  // quantity times cost, that is refused.
  const json big = in("pen", 9'000'000'000'000, 9'000'000'000'000);
  const Case cases[] = {
      {"zero-qty",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", 0, 1)}}},
       "stock.invalid_qty"},
      {"fractional-cost",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", 1, 1.5)}}},
       "worker.bad_args"},
      {"bad-date", {{"occurredOn", "2026-02-30"}, {"lines", {in("pen", 1, 1)}}}, "date.invalid"},
      {"unknown",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("nope", 1, 1)}}},
       "stock.unknown_product"},
      {"not-tracked",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("loose", 1, 1)}}},
       "stock.inventory_disabled"},
      {"no-cost",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", 1, nullptr)}}},
       "stock.missing_cost"},
      {"variant-parent",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("shirt", 1, 1)}}},
       "product.variant_parent"},
      {"overflow", {{"occurredOn", "2026-01-01"}, {"lines", {big}}}, "money.not_integer"},
      {"short",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", -3, nullptr)}}},
       "stock.insufficient"},
      {"batch-short",
       {{"occurredOn", "2026-01-01"},
        {"lines",
         {in("lot", -1, nullptr,
             {{"batch", {{"picks", {{{"batchId", "missing"}, {"qty", 1000}}}}}}})}}},
       "batch.not_found"},
      // The first line alone would pass: the second takes it back with it.
      {"all-or-none",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", 5, 100), in("pen", -9, nullptr)}}},
       "stock.insufficient"},
      // Taking from a named owner is a pick: more than it holds is a pick that exceeds.
      {"partner-pick-exceeds",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", -1, nullptr, {{"partnerId", "pa"}})}}},
       "partner.pick_exceeds"},
      {"unknown-partner",
       {{"occurredOn", "2026-01-01"}, {"lines", {in("pen", 1, 5, {{"partnerId", "pz"}})}}},
       "partner.not_found"},
      {"no-lines", {{"occurredOn", "2026-01-01"}, {"lines", json::array()}}, "stock.invalid_qty"},
  };
  // The shop holds 2 pens throughout. "short" asks for 3 of them, and "all-or-none" would reach 2
  // + 5 - 9 = -2 on its second line, so its first line must be undone too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(errorKey([&] { shop.command("adjustStockSave", c.args); }), c.key);
    EXPECT_EQ(tables(), before);
  }
  // The quick adjustment is a separate command, so its refusal is checked on its own: 3 pens out
  // of 2.
  EXPECT_EQ(errorKey([&] {
              shop.command("productQuickAdjust",
                           {{"productId", "pen"}, {"qty", -3000}, {"unitCost", nullptr}});
            }),
            "stock.insufficient");
  EXPECT_EQ(tables(), before);
}

TEST_F(StockAdjust, QuickAdjustIsDatedTodayAndCostsOnlyStockIn) {
  // Forty days after 2026-01-01 is 2026-02-10, the date expected below. The command is given no
  // date, so it can only come from the clock.
  shop.clock.ms += 40 * kAdjustDay;
  shop.command("productQuickAdjust",
               {{"productId", "pen"}, {"qty", 4000}, {"unitCost", 250}, {"note", "found"}});
  shop.command("productQuickAdjust", {{"productId", "pen"}, {"qty", -1000}, {"unitCost", 999}});
  EXPECT_EQ(shop.stock("pen"),
            "2026-02-10 adjustment 4 | 4 250 1000 1000 0\n"
            "2026-02-10 adjustment -1 | 3 250 750 -250 250\n");
}

TEST_F(StockAdjust, StockInEntersItsBatchAndStockOutPicksExpiryFirst) {
  // The batch that expires later is entered first, so picking in order of entry would give a
  // different result. The 4 units out take all 3 of "soon" and then 1 of "late".
  save({in("lot", 3, 100,
           {{"batch", {{"entry", {{"batchNo", "late"}, {"expiryOn", "2026-09-01"}}}}}}),
        in("lot", 3, 100,
           {{"batch", {{"entry", {{"batchNo", "soon"}, {"expiryOn", "2026-03-01"}}}}}})});
  save({in("lot", -4, nullptr)});
  EXPECT_EQ(parts("lot"),
            "move late 3 linked -\n"
            "move soon 3 linked -\n"
            "move soon -3 linked -\n"
            "move late -1 linked -\n");
}

TEST_F(StockAdjust, PartnerStockIsEnteredAndTakenThroughItsOwnerParts) {
  shop.db().run(
      "INSERT INTO partner (id, org_id, name, rule_kind, rule_bp, created_at, updated_at) "
      "VALUES ('pa', ?1, 'Asha', 'commission', 1500, 0, 0)",
      shop.orgId());
  // The first line belongs to the shop and the second to the partner. Only the partner's part is
  // written as an owner move, so two rows are expected: the 6 in and the 2 out.
  save({in("pen", 4, 100), in("pen", 6, 200, {{"partnerId", "pa"}})});
  save({in("pen", -2, nullptr, {{"partnerId", "pa"}})});
  std::ostringstream owners;
  for (const data::Row& row : shop.db().all("SELECT partner_id, qty, unit_cost, rule_kind, rule_bp "
                                            "FROM stock_owner_move ORDER BY rowid")) {
    owners << row.get<std::string>(0) << " " << row.get<std::int64_t>(1) / 1000 << " "
           << row.get<std::int64_t>(2) << " "
           << (row.isNull(3) ? std::string("-") : row.get<std::string>(3)) << "\n";
  }
  // The out leaves at the partner's own average cost, not the product's (400 + 1200) / 10;
  // a share rule is kept on sale parts alone.
  EXPECT_EQ(owners.str(), "pa 6 200 -\npa -2 200 -\n");

  // The product averages (400 + 1200) / 10 = 160, so 8 units are worth 1280. The partner's 4 are
  // valued at their own cost, 4 * 200 = 800, and the shop's 4 get the remaining 480 rather than 4
  // * 100. The search also ignores case.
  const json value = shop.query("stockValueProducts", {{"search", "PE"}});
  ASSERT_EQ(value["rows"].size(), 1u);
  EXPECT_EQ(value["rows"][0]["owners"],
            json::parse(R"([{"partnerId":null,"name":null,"qty":4000,"value":480},
                            {"partnerId":"pa","name":"Asha","qty":4000,"value":800}])"));
  EXPECT_EQ(value["totalValue"], 1280);
  EXPECT_EQ(value["partnersValue"], 800);
  EXPECT_EQ(value["shopValue"], 480);
}

TEST_F(StockAdjust, StockTakePostsDifferencesOnly) {
  save({in("pen", 10, 100), in("tea", 5, 40)});
  // A count dated after the clock's day is refused, so the clock moves on before counting on the
  // 2nd.
  shop.clock.ms += kAdjustDay;
  EXPECT_EQ(
      take({{{"productId", "pen"}, {"counted", 10000}}, {{"productId", "tea"}, {"counted", 5000}}},
           "2026-01-02"),
      json({{"posted", 0}}));
  const std::string unchanged = tables();
  // Counts are in thousandths: 12000 pens against 10000 posts 2 in, and 3000 teas against 5000
  // posts 2 out. Each changed product makes one movement.
  EXPECT_EQ(
      take({{{"productId", "pen"}, {"counted", 12000}}, {{"productId", "tea"}, {"counted", 3000}}},
           "2026-01-02"),
      json({{"posted", 2}}));
  // Found stock comes in at the average cost of that day; missing stock carries no cost.
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-01 adjustment 10 | 10 100 1000 1000 0\n"
            "2026-01-02 stock_take 2 | 12 100 1200 200 0\n");
  EXPECT_TRUE(shop.db()
                  .get("SELECT unit_cost FROM stock_movement WHERE product_id = 'tea' AND kind = "
                       "'stock_take'")
                  ->isNull(0));
  EXPECT_NE(tables(), unchanged);
}

TEST_F(StockAdjust, CountingBatchesUpAndDownByTheSameShiftsWithoutAMovement) {
  save({in("lot", 5, 100, {{"batch", {{"entry", {{"batchNo", "A"}}}}}}),
        in("lot", 5, 100, {{"batch", {{"entry", {{"batchNo", "B"}}}}}})});
  const auto movements = shop.db().get("SELECT count(*) FROM stock_movement")->get<std::int64_t>(0);
  // A gains 2 and B loses 2, so the product stays at 10 and no movement is due. The change is
  // recorded as two "assign" parts that carry the note of the count.
  EXPECT_EQ(take({{{"productId", "lot"},
                   {"note", "shelf 2"},
                   {"batches",
                    {{{"batchId", batchId("A")}, {"counted", 7000}},
                     {{"batchId", batchId("B")}, {"counted", 3000}}}}}}),
            json({{"posted", 0}}));
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM stock_movement")->get<std::int64_t>(0), movements);
  EXPECT_EQ(parts("lot"),
            "move A 5 linked -\n"
            "move B 5 linked -\n"
            "assign A 2 shelf 2\n"
            "assign B -2 shelf 2\n");
  // Reads the quantity stored on each batch, which has to agree with the sum of the parts above: 5
  // + 2 and 5 - 2.
  EXPECT_EQ(shop.db()
                .get("SELECT group_concat(batch_no || '=' || (qty / 1000), ' ') FROM "
                     "(SELECT batch_no, qty FROM product_batch ORDER BY batch_no)")
                ->get<std::string>(0),
            "A=7 B=3");
}

TEST_F(StockAdjust, BatchCountsFillTheMovementThenShiftTheRest) {
  save({in("lot", 5, 100, {{"batch", {{"entry", {{"batchNo", "A"}}}}}}),
        in("lot", 5, 100, {{"batch", {{"entry", {{"batchNo", "B"}}}}}})});
  // A down 4, B up 1, a new batch C of 2: the product is down 1.
  EXPECT_EQ(take({{{"productId", "lot"},
                   {"batches",
                    {{{"batchId", batchId("A")}, {"counted", 1000}},
                     {{"batchId", batchId("B")}, {"counted", 6000}},
                     {{"entry", {{"batchNo", "C"}}}, {"counted", 2000}}}}}}),
            json({{"posted", 1}}));
  // The movement of -1 is taken from A first, which leaves A 3 short of its count. The three
  // shifts then add up to zero (-3 + 1 + 2), so they change the batches without changing the
  // product. Without a note of its own, a shift is labelled "Stock take".
  EXPECT_EQ(parts("lot"),
            "move A 5 linked -\n"
            "move B 5 linked -\n"
            "move A -1 linked -\n"
            "assign A -3 Stock take\n"
            "assign B 1 Stock take\n"
            "assign C 2 Stock take\n");
  EXPECT_EQ(shop.db().get("SELECT sum(qty) FROM stock_movement")->get<std::int64_t>(0), 9000);
}

TEST_F(StockAdjust, StockTakeRefusals) {
  save({in("lot", 2, 100, {{"batch", {{"entry", {{"batchNo", "A"}}}}}}), in("pen", 2, 100)});
  // Has to run before the insert below: the query names no batch and relies on there being just
  // one.
  const std::string other = shop.db().get("SELECT id FROM product_batch")->get<std::string>(0);
  // A batch of another product, inserted directly because tea does not track batches. The
  // "wrong-batch" case counts it under "lot".
  shop.db().run(
      "INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, qty, created_at, "
      "updated_at) "
      "VALUES ('tea-b', ?1, 'tea', 'T', 't', 0, 0, 0)",
      shop.orgId());
  const std::string before = tables();
  struct Case {
    const char* id;
    json counts;
    std::string on;
    const char* key;
  };
  const Case cases[] = {
      {"negative", {{{"productId", "pen"}, {"counted", -1000}}}, "2026-01-01", "stock.invalid_qty"},
      {"fractional", {{{"productId", "pen"}, {"counted", 1.5}}}, "2026-01-01", "worker.bad_args"},
      {"unknown",
       {{{"productId", "nope"}, {"counted", 1000}}},
       "2026-01-01",
       "stock.unknown_product"},
      {"not-tracked",
       {{{"productId", "loose"}, {"counted", 1000}}},
       "2026-01-01",
       "stock.inventory_disabled"},
      {"batch-on-plain",
       {{{"productId", "pen"}, {"batches", {{{"batchId", other}, {"counted", 0}}}}}},
       "2026-01-01",
       "batch.not_tracked"},
      {"wrong-batch",
       {{{"productId", "lot"}, {"batches", {{{"batchId", "tea-b"}, {"counted", 0}}}}}},
       "2026-01-01",
       "batch.wrong_product"},
      {"future", {{{"productId", "pen"}, {"counted", 1000}}}, "2026-01-02", "date.invalid"},
      // The good count first: the bad one takes it back with it.
      {"all-or-none",
       {{{"productId", "pen"}, {"counted", 5000}}, {{"productId", "loose"}, {"counted", 1}}},
       "2026-01-01",
       "stock.inventory_disabled"},
  };
  // The clock stays on 2026-01-01 here, which is what makes the 2nd a future date. In
  // "all-or-none" the pen count alone would post 3 units, so unchanged tables show that it was
  // taken back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(errorKey([&] {
                shop.command("stockTakeApply", {{"occurredOn", c.on}, {"counts", c.counts}});
              }),
              c.key);
    EXPECT_EQ(tables(), before);
  }
}

TEST_F(StockAdjust, ALateCountCorrectsItsOwnDay) {
  save({in("pen", 8, 100)});
  shop.clock.ms += 5 * kAdjustDay;
  save({in("pen", -3, nullptr)}, "2026-01-04");
  // On the 2nd the shelf held 10, not 8: two found that day; the sale of the 4th stays.
  EXPECT_EQ(take({{{"productId", "pen"}, {"counted", 10000}}}, "2026-01-02"),
            json({{"posted", 1}}));
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-01 adjustment 8 | 8 100 800 800 0\n"
            "2026-01-02 stock_take 2 | 10 100 1000 200 0\n"
            "2026-01-04 adjustment -3 | 7 100 700 -300 300\n");
  // A late count that leaves a later sale without stock is refused whole.
  const std::string before = tables();
  // The books hold 10 on the 3rd, so a count of 0 would post -10. The 3 units taken out on the 4th
  // would then bring the stock to -3.
  EXPECT_EQ(errorKey([&] {
              take({{{"productId", "pen"}, {"counted", 0}}}, "2026-01-03");
            }),
            "stock.insufficient");
  EXPECT_EQ(tables(), before);
}

TEST_F(StockAdjust, YearViewAveragesOpeningAndBoughtStock) {
  // The year opens with 10 - 6 = 4 units at 100, worth 400. The 6 units at 200 are dated on its
  // first day and count as bought, not as opening stock. The average is (400 + 1200) / 10 = 160.
  save({in("pen", 10, 100)}, "2025-06-01");
  save({in("pen", -6, nullptr)}, "2025-07-01");
  save({in("pen", 6, 200)}, "2026-01-01");
  save({in("tea", 1, 10)}, "2024-01-01");
  save({in("tea", -1, nullptr)}, "2024-02-01");
  const json rows = shop.query("stockValueYear", {{"year", 2026}});
  // tea had nothing before the year and no movement in it: left out.
  ASSERT_EQ(rows.size(), 1u);
  const json& pen = rows[0];
  EXPECT_EQ(pen["openingQty"], 4000);
  EXPECT_EQ(pen["openingValue"], 400);
  EXPECT_EQ(pen["boughtQty"], 6000);
  EXPECT_EQ(pen["boughtValue"], 1200);
  EXPECT_EQ(pen["avgCost"], 160);
  EXPECT_EQ(pen["remainingQty"], 10000);
  // The 6 units that left did so in 2025, so they lower the opening stock and do not count as sold
  // in 2026.
  EXPECT_EQ(pen["soldQty"], 0);
}

TEST_F(StockAdjust, StatusReadsTheBooksBackAsOfADate) {
  // Set directly in the table to prepare the checks below: a minimum that pen will exactly reach,
  // a name containing "%", and an archived product.
  shop.db().run("UPDATE product SET min_stock = 5000 WHERE id = 'pen'");
  shop.db().run("UPDATE product SET name = '100% tea' WHERE id = 'tea'");
  shop.db().run("UPDATE product SET archived_at = 1 WHERE id = 'shirt-red'");
  save({in("pen", 10, 100)});
  shop.clock.ms += 2 * kAdjustDay;
  save({in("pen", -5, nullptr, {{"note", "broken"}})}, "2026-01-03");
  save({in("tea", 2, 10)}, "2026-01-03");

  const json then = shop.query("inventoryStatus", {{"asOf", "2026-01-02"}, {"open", {"pen"}}});
  // By name; the archived size, the service and the product without stock are left out.
  std::vector<std::string> names;
  for (const json& row : then["rows"]) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"100% tea", "lot", "pen", "shirt"}));
  // The 5 units leave on the 3rd, so a read as of the 2nd still shows 10 and a history of one
  // movement.
  EXPECT_EQ(then["rows"][2]["onHand"], 10000);
  EXPECT_EQ(then["rows"][2]["low"], false);
  EXPECT_EQ(then["history"]["pen"].size(), 1u);
  // "loose" is the one product counted as disabled, and the service is not counted with it. The
  // archived one is shirt-red.
  EXPECT_EQ(then["counts"], json({{"disabled", 1}, {"archived", 1}}));

  // With no date given, the read includes the movements of the 3rd, and the latest movement comes
  // first in the history.
  const json now = shop.query("inventoryStatus", {{"open", {"pen"}}});
  EXPECT_EQ(now["history"]["pen"][0]["note"], "broken");
  EXPECT_EQ(now["history"]["pen"][0]["qty"], -5000);
  // "%" is a character of the search, not a pattern.
  const json percent = shop.query("inventoryStatus", {{"search", "0% T"}});
  ASSERT_EQ(percent["rows"].size(), 1u);
  EXPECT_EQ(percent["rows"][0]["productId"], "tea");
  // As a pattern "%" would match every product; as a plain character it is found only in "100%
  // tea".
  EXPECT_EQ(shop.query("inventoryStatus", {{"search", "%"}})["rows"].size(), 1u);

  // Equal to the minimum counts as low.
  const json low = shop.query("lowStockList", {{"search", "PEN"}});
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0]["onHand"], 5000);
}

TEST_F(StockAdjust, ExportWritesTheViewAsThreeFiles) {
  save({in("pen", 3, 250)});
  // One query answers all the formats together. The text formats are checked for a product and a
  // heading, the workbook only for not being empty, and rfind from position 0 tests that the file
  // name starts with the given words.
  const json files = shop.query("inventoryExport", {{"doc", "status"}});
  EXPECT_NE(files["csv"].get<std::string>().find("pen"), std::string::npos);
  EXPECT_NE(files["csv"].get<std::string>().find("Closing Stock"), std::string::npos);
  EXPECT_NE(files["html"].get<std::string>().find("Inventory Status"), std::string::npos);
  EXPECT_EQ(files["fileBase"].get<std::string>().rfind("Inventory-Status", 0), 0u);
  EXPECT_FALSE(files["xlsx"].empty());
  const json year = shop.query("inventoryExport", {{"doc", "year"}, {"year", 2026}});
  EXPECT_NE(year["csv"].get<std::string>().find("Cost of Goods Sold"), std::string::npos);
}

}  // namespace
}  // namespace vorn::areas::inventory
