// Batches and serial numbers on a real shop file, through the operations by name and the
// document path: the expiry-first pick, returns into the batches a sale took, folded
// numbers, serials sold, returned and cancelled, refusals that leave every table as it
// was, and a randomized run checked against a replay from scratch after every step.
#include "areas/inventory/services.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "areas/inventory/serial_keys.hpp"
#include "data/domain_error.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// One product for each way of tracking: `lot` by batch, `scan` by serial and `plain` by neither.
// `plain` serves the tests that expect empty lists and zero counts.
constexpr const char* kShop =
    "party alice client\n"
    "party acme supplier\n"
    "product lot stock batch\n"
    "product scan stock serials\n"
    "product plain stock\n";

// Gives each test a shop loaded from kShop, helpers that write through commands or the ledger, and
// helpers that print the stored state as text to compare. The writing helpers move the shop's
// clock on by 1 ms first, so writes that follow one another do not share a time; a test that runs
// a command directly does the same by hand.
class Lots : public ::testing::Test {
 protected:
  void SetUp() override {
    // Serial units are whole, so fractions are switched off for `scan`. Negative stock is switched
    // off because the balance checks let a shortage through when the shop allows it, and the
    // refusals expected below would not come.
    shop.load(kShop);
    shop.db().run("UPDATE product SET allow_fraction = 0 WHERE id = 'scan'");
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  }
  void cancel(const std::string& id) {
    shop.clock.ms += 1;
    shop.command("docCancel", {{"id", id}, {"purpose", "cancel"}, {"mode", nullptr}});
  }
  std::string firstLine(const std::string& id) {
    // The row is read without a test for none, so the document must exist and have at least one
    // line.
    return shop.db().get("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no", id)->get<std::string>(0);
  }
  // Takes whole units and sends thousandths, at a unit cost of 100. The answer is the command's
  // own JSON, from which a test can read the batchId; a null expiry makes a batch without one.
  json stockIn(const char* product, std::int64_t units, const char* batchNo, json expiry = nullptr) {
    shop.clock.ms += 1;
    return shop.command("batchStockIn", {{"productId", product},
                                         {"qty", units * 1000},
                                         {"unitCost", 100},
                                         {"entry", {{"batchNo", batchNo}, {"expiryOn", expiry}}}});
  }
  // Stock without a batch, as an opening movement of the ledger.
  void unbatched(const char* product, std::int64_t units) {
    shop.clock.ms += 1;
    postStock(shop, {{}, {test::unitsMovement(product, "opening", units, 100, "2026-01-01")}, false});
  }
  // With `receive` the command also brings the units into stock at 500 each; without it the
  // serials must already be covered by stock on hand. The ids come back in the order of the texts
  // given, so ids[2] belongs to the third text, also when that serial was registered before.
  std::vector<std::string> register_(const char* product, std::vector<std::string> serials, bool receive) {
    shop.clock.ms += 1;
    shop.command("serialRegister", {{"productId", product},
                                    {"serials", serials},
                                    {"receive", receive ? json{{"unitCost", 500}} : json()}});
    std::vector<std::string> ids;
    for (const std::string& serial : serials) ids.push_back(serialId(serial));
    return ids;
  }
  // Looks the text up by its folded key, so case and extra spaces do not matter. The search is not
  // limited to one product: where two products hold the same serial, either row may come back.
  std::string serialId(const std::string& text) {
    return shop.db()
        .get("SELECT id FROM product_serial WHERE serial_key = ?1", codeKey(foldCodeText(text)))
        ->get<std::string>(0);
  }

  // A product's batches (number, expiry, quantity in units) by batch order, its stock
  // without a batch, and every line's batch links.
  std::string batches(const std::string& productId) {
    // Dated batches come first because `expiry_on IS NULL` is 0 for them and 1 for the rest.
    // Quantities are divided down to whole units, so a fraction of a unit would not show.
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(
             "SELECT batch_no, coalesce(expiry_on, '-'), qty FROM product_batch WHERE product_id = ?1 "
             "ORDER BY expiry_on IS NULL, expiry_on, batch_no",
             productId)) {
      out << row.get<std::string>(0) << " " << row.get<std::string>(1) << " " << row.get<std::int64_t>(2) / 1000
          << "\n";
    }
    out << "unbatched " << unbatchedOf(shop, productId) / 1000 << "\n";
    return out.str();
  }
  // The inner join lists batch parts only: stock the line took without a batch is absent, so the
  // quantities here may add up to less than the line's.
  std::string links(const std::string& lineId) {
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(
             "SELECT b.batch_no, l.qty FROM document_line_batch l JOIN product_batch b ON b.id = l.batch_id "
             "WHERE l.line_id = ?1 ORDER BY b.expiry_on, b.batch_no",
             lineId)) {
      out << row.get<std::string>(0) << "=" << row.get<std::int64_t>(1) / 1000 << " ";
    }
    return out.str();
  }
  // Serials of a product: folded text, status, and the number of the document it was sold on.
  std::string serials(const std::string& productId) {
    // Outer joins keep serials that are not on a sale line and show them with \"-\". Sorting by
    // key ignores the case as typed, so s-1 comes before S-2.
    std::ostringstream out;
    for (const data::Row& row : shop.db().all(
             "SELECT s.serial, s.status, coalesce(d.number, '-') FROM product_serial s "
             "LEFT JOIN document_line l ON l.id = s.sold_line_id LEFT JOIN document d ON d.id = l.document_id "
             "WHERE s.product_id = ?1 ORDER BY s.serial_key",
             productId)) {
      out << row.get<std::string>(0) << " " << row.get<std::string>(1) << " " << row.get<std::string>(2) << "\n";
    }
    return out.str();
  }
  // Every table batches and serials touch, whole, to show a refusal changed nothing.
  std::string tables() {
    // Columns are read with SELECT * and rows in rowid order, so two dumps are equal when no row
    // was added, removed or altered. A new table that batches or serials write to must be added to
    // this list, or a refusal that leaves rows in it would go unnoticed.
    std::ostringstream out;
    for (const char* table : {"product_batch", "stock_batch_move", "product_serial", "serial_event", "stock_movement",
                              "stock_cost", "document", "document_line", "document_line_batch",
                              "document_line_serial"}) {
      out << "== " << table << "\n";
      for (const data::Row& row : shop.db().all(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
        out << row.toJson().dump() << "\n";
      }
    }
    return out.str();
  }

  // GoogleTest builds a new fixture object for each test, so nothing written here reaches another
  // test.
  TestShop shop;
};

TEST_F(Lots, SaleTakesTheEarliestExpiryFirstAndAReturnGoesBackLatestFirst) {
  // The later expiry is entered first, so taking stock in the order of entry would give a
  // different result from taking it by expiry.
  stockIn("lot", 3, "M-1", "2026-03-01");
  stockIn("lot", 3, "F-1", "2026-02-01");
  unbatched("lot", 5);
  const std::string sale =
      issued(shop, "invoice", "alice", {line("lot", 8, 900)}, {{"issueDate", "2026-01-15"}});
  // The 8 units sold are 3 from F-1, 3 from M-1 and 2 without a batch, which leaves 5 - 2 = 3 of
  // the last.
  EXPECT_EQ(batches("lot"),
            "F-1 2026-02-01 0\n"
            "M-1 2026-03-01 0\n"
            "unbatched 3\n");
  // Only the 6 units that came from batches are linked; the other 2 have no batch to show.
  EXPECT_EQ(links(firstLine(sale)), "F-1=3 M-1=3 ");

  // A return goes back to the batch that expires last first, then the next.
  const std::string back = issued(shop, "sales_return", "alice",
                                  {line("lot", 4, 900, {{"sourceLineId", firstLine(sale)}})},
                                  {{"sourceDocumentId", sale}, {"issueDate", "2026-01-16"}});
  EXPECT_EQ(batches("lot"),
            "F-1 2026-02-01 1\n"
            "M-1 2026-03-01 3\n"
            "unbatched 3\n");
  // A second return of the same line knows what the first took back: 2 of February's, then
  // stock without a batch.
  issued(shop, "sales_return", "alice", {line("lot", 4, 900, {{"sourceLineId", firstLine(sale)}})},
         {{"sourceDocumentId", sale}, {"issueDate", "2026-01-16"}});
  EXPECT_EQ(batches("lot"),
            "F-1 2026-02-01 3\n"
            "M-1 2026-03-01 3\n"
            "unbatched 5\n");

  // Cancelling the first return takes its batches' stock back out.
  cancel(back);
  // The first return had put 3 into M-1 and 1 into F-1, so its cancelling leaves 3 - 3 = 0 and 3 -
  // 1 = 2. The stock without a batch stays at 5, because that share came from the second return.
  EXPECT_EQ(batches("lot"),
            "F-1 2026-02-01 2\n"
            "M-1 2026-03-01 0\n"
            "unbatched 5\n");
}

// Runs pickBatches and returnPick directly on made-up batches, without touching the shop's tables.
// Each case names either the parts expected or the error key.
TEST_F(Lots, PicksFollowTheExpiryRule) {
  const BatchStock feb{"feb", "F", "2026-02-01", std::nullopt, 3000};
  const BatchStock mar{"mar", "M", "2026-03-01", std::nullopt, 3000};
  const BatchStock old{"old", "O", "2025-12-01", std::nullopt, 2000};
  // This batch has the earliest receipt date but no expiry, so a pick ordered by receipt would
  // wrongly take it first.
  const BatchStock none{"none", "N", std::nullopt, "2025-01-01", 1000};
  struct Case {
    const char* name;
    PickRequest request;
    std::vector<BatchTake> takes;
    const char* error;
  };
  // Units are turned into thousandths for the quantity and the stock without a batch, while the
  // batches and picks passed in are already in thousandths.
  auto pick = [](std::int64_t units, std::vector<BatchStock> batches, std::int64_t unbatched, const char* date,
                 ExpiredRule rule = ExpiredRule::kWarn, BatchPicks picks = {}) {
    PickRequest r;
    r.qty = units * 1000;
    r.batches = std::move(batches);
    r.unbatched = unbatched * 1000;
    r.date = date;
    r.expired = rule;
    r.picks = std::move(picks);
    return r;
  };
  // The first case passes the batches out of order and wants 8 units: 3 from feb, 3 from mar, 1
  // from none and the last 1 without a batch. In the \"short\" case 7 are wanted from 6 held, and
  // the shortage is refused because negativeAllowed is false by default.
  std::vector<Case> cases = {
      {"expiry first, then no expiry, then stock without a batch", pick(8, {none, mar, feb}, 5, "2026-01-15"),
       {{"feb", 3000}, {"mar", 3000}, {"none", 1000}, {std::nullopt, 1000}}, ""},
      {"expiring on the sale date is not expired", pick(3, {feb}, 0, "2026-02-01", ExpiredRule::kBlock),
       {{"feb", 3000}}, ""},
      {"warn: expired stock leaves after stock without a batch", pick(3, {old}, 1, "2026-01-15"),
       {{std::nullopt, 1000}, {"old", 2000}}, ""},
      {"block: only expired stock left", pick(1, {old}, 0, "2026-01-15", ExpiredRule::kBlock), {},
       "batch.expired_only"},
      {"block: an expired pick", pick(1, {old, feb}, 0, "2026-01-15", ExpiredRule::kBlock, {{"old", 1000}}), {},
       "batch.expired"},
      {"a pick comes first", pick(4, {feb, mar}, 0, "2026-01-15", ExpiredRule::kWarn, {{"mar", 2000}}),
       {{"mar", 2000}, {"feb", 2000}}, ""},
      {"a pick above the batch", pick(4, {feb, mar}, 0, "2026-01-15", ExpiredRule::kWarn, {{"mar", 4000}}), {},
       "batch.pick_exceeds"},
      {"a pick of another product's batch", pick(1, {feb}, 0, "2026-01-15", ExpiredRule::kWarn, {{"x", 1000}}), {},
       "batch.not_found"},
      {"short", pick(7, {feb, mar}, 0, "2026-01-15"), {}, "batch.short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BatchTake> got;
    // When pickBatches throws, `got` is never assigned and stays empty, which is why the error
    // cases expect an empty list. A case without an error expects an empty key.
    EXPECT_EQ(errorKey([&] { got = pickBatches(c.request); }), c.error);
    EXPECT_EQ(got, c.takes);
  }
  PickRequest negative = pick(7, {feb}, 1, "2026-01-15");
  negative.negativeAllowed = true;
  // With negative stock allowed the shortage falls on the stock without a batch: 7 wanted less
  // feb's 3 leaves 4 taken from the 1 there, and the batch itself does not go below 0.
  EXPECT_EQ(pickBatches(negative), (std::vector<BatchTake>{{"feb", 3000}, {std::nullopt, 4000}}));

  const std::vector<BatchTake> took = {{"mar", 3000}, {"feb", 3000}, {std::nullopt, 2000}};
  // The source line took 8 units in all. Without picks a return of 4 follows the order given, 3 to
  // mar and 1 to feb; picking feb for 3 fills it first and leaves 1 for mar. Returning 9 is more
  // than was taken.
  EXPECT_EQ(returnPick(4000, took, {}), (std::vector<BatchTake>{{"mar", 3000}, {"feb", 1000}}));
  EXPECT_EQ(returnPick(4000, took, {{"feb", 3000}}), (std::vector<BatchTake>{{"feb", 3000}, {"mar", 1000}}));
  EXPECT_EQ(errorKey([&] { returnPick(9000, took, {}); }), "batch.return_exceeds");
}

TEST_F(Lots, BatchBlockRuleRefusesASaleOfExpiredStockWhole) {
  shop.setSetting("batchExpiredSale", "block");
  stockIn("lot", 2, "OLD", "2025-12-01");
  // Making the draft is not refused; the rule bites when the draft is issued. The dump is taken
  // after this, so the draft is part of the state that must stay the same.
  const std::string draft = test::makeDraft(shop, "invoice", "alice", {line("lot", 1, 900)},
                                            {{"issueDate", "2026-01-15"}});
  const std::string before = tables();
  EXPECT_EQ(errorKey([&] { shop.command("docIssue", {{"id", draft}}); }), "batch.expired_only");
  EXPECT_EQ(tables(), before);
  // Writing the batch off takes it, expired or not.
  shop.clock.ms += 1;
  // No quantity is given, so the batch's whole 2 units go. The query needs no filter because the
  // shop holds a single batch.
  shop.command("batchWriteOff", {{"batchId", shop.db().get("SELECT id FROM product_batch")->get<std::string>(0)}});
  EXPECT_EQ(batches("lot"), "OLD 2025-12-01 0\nunbatched 0\n");
  // The refused sale left no movement behind, so the write-off is the only one with a negative
  // quantity. Its note, not given in the command, names the batch.
  EXPECT_EQ(shop.db().get("SELECT note FROM stock_movement WHERE qty < 0")->get<std::string>(0), "Write off batch OLD");
}

TEST_F(Lots, NumbersAreFoldedForCaseAndSpaces) {
  // Both texts fold to the key \"ab 12\", so the second stock-in adds its 2 units to the first
  // batch instead of making another. The batch keeps the number as first typed, with its inner
  // spaces made one.
  const std::string first = stockIn("lot", 1, "ab  12")["batchId"];
  const std::string second = stockIn("lot", 2, " AB 12 ")["batchId"];
  EXPECT_EQ(first, second);
  EXPECT_EQ(batches("lot"), "ab 12 - 3\nunbatched 0\n");

  register_("scan", {" sn\t 1"}, true);
  shop.clock.ms += 1;
  const json again = shop.command("serialRegister", {{"productId", "scan"}, {"serials", {"SN 1"}}, {"receive", {{"unitCost", 1}}}});
  // A serial already held by the product is reported back as a duplicate and not refused, and
  // nothing is added.
  EXPECT_EQ(again, (json{{"added", 0}, {"duplicates", {"SN 1"}}}));
  shop.load("product other stock serials\n");
  shop.db().run("UPDATE product SET allow_fraction = 0 WHERE id = 'other'");
  shop.clock.ms += 1;
  // Serials are unique within a product, not across the shop: `other` can take a number that
  // `scan` already holds.
  EXPECT_EQ(shop.command("serialRegister", {{"productId", "other"}, {"serials", {"SN 1"}}, {"receive", {{"unitCost", 1}}}}),
            (json{{"added", 1}, {"duplicates", json::array()}}));
  // The answer holds one entry per text in the order asked, with the folded text, the status it
  // has under this product or null, and the other products that hold it.
  EXPECT_EQ(shop.query("serialCheck", {{"productId", "scan"}, {"serials", {"sn  1", "new"}}}),
            (json{{{"serial", "sn 1"}, {"own", "in_stock"}, {"elsewhere", {"other"}}},
                  {{"serial", "new"}, {"own", nullptr}, {"elsewhere", json::array()}}}));
}

TEST_F(Lots, AVoidedSerialRegisteredAgainKeepsItsId) {
  const std::string id = register_("scan", {"X1"}, true).front();
  shop.clock.ms += 1;
  shop.command("serialAction", {{"id", id}, {"action", "void"}});
  // \"x1\" folds to the key of the voided X1, so the existing row is revived with its id and
  // history instead of a second row being made.
  EXPECT_EQ(register_("scan", {"x1"}, true).front(), id);
  const json detail = shop.query("serialDetail", {{"id", id}});
  EXPECT_EQ(detail["row"]["status"], "in_stock");
  std::string kinds;
  for (const json& event : detail["history"]) kinds += event["kind"].get<std::string>() + " ";
  EXPECT_EQ(kinds, "received voided received ");
  // Voiding posts no stock movement; there are only the two adjustments that received the serial.
  // The second therefore brings on hand to 2, worth 2 × 500 = 1000, with a single serial in stock.
  EXPECT_EQ(shop.stock("scan"),
            "2026-01-01 adjustment 1 | 1 500 500 500 0\n"
            "2026-01-01 adjustment 1 | 2 500 1000 500 0\n");
}

// Walks one serial through its states. An unknown action and a move that does not fit the present
// state give different keys, and a serial marked faulty cannot be marked so again but can still be
// written off.
TEST_F(Lots, SerialActionsMoveBetweenStatesAndRefuseAnUnknownAction) {
  const std::string id = register_("scan", {"A"}, true).front();
  auto act = [&](const char* action) {
    shop.clock.ms += 1;
    return errorKey([&] { shop.command("serialAction", {{"id", id}, {"action", action}}); });
  };
  const std::string before = tables();
  EXPECT_EQ(act("misspelt"), "serial.unknown_action");
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(act("back"), "serial.invalid_move");
  EXPECT_EQ(act("faulty"), "");
  EXPECT_EQ(act("faulty"), "serial.invalid_move");
  EXPECT_EQ(act("writeOff"), "");
  EXPECT_EQ(serials("scan"), "A void -\n");
  // Unlike a void, a write-off also posts a movement out, so on hand falls back from 1 to 0.
  EXPECT_EQ(onHandOf(shop, "scan"), 0);
  EXPECT_EQ(shop.db().get("SELECT note FROM stock_movement WHERE qty < 0")->get<std::string>(0), "Write off A");
}

TEST_F(Lots, CancellingAnInvoiceAndAReturnMovesTheirSerials) {
  register_("scan", {"S1", "S2"}, true);
  const std::string sale =
      issued(shop, "invoice", "alice",
             {line("scan", 2, 900, {{"serialIds", {serialId("S1"), serialId("S2")}}})});
  const std::string number = shop.db().get("SELECT number FROM document WHERE id = ?1", sale)->get<std::string>(0);
  EXPECT_EQ(serials("scan"), "S1 sold " + number + "\nS2 sold " + number + "\n");

  const std::string back = issued(
      shop, "sales_return", "alice",
      {line("scan", 1, 900, {{"sourceLineId", firstLine(sale)}, {"serialIds", {serialId("S2")}}})},
      {{"sourceDocumentId", sale}});
  // The returned S2 no longer points to a sale line, so its document number is gone, while S1
  // stays sold on the invoice.
  EXPECT_EQ(serials("scan"), "S1 sold " + number + "\nS2 in_stock -\n");
  // The invoice cannot go while its return stands; the return goes first and its serial is
  // sold again on the invoice's line, then the invoice takes both back into stock.
  cancel(back);
  EXPECT_EQ(serials("scan"), "S1 sold " + number + "\nS2 sold " + number + "\n");
  cancel(sale);
  EXPECT_EQ(serials("scan"), "S1 in_stock -\nS2 in_stock -\n");
  // Counted in units: 2 received, 2 sold, 1 returned, that return undone, then the sale undone,
  // which ends at 2, or 2000 thousandths.
  EXPECT_EQ(onHandOf(shop, "scan"), 2000);
}

TEST_F(Lots, PurchasesRegisterTheirSerialsAndEnterTheirBatch) {
  // A purchase line gives its serials as typed text because they do not exist yet, where a sale or
  // a return names existing ones by id. The batch entry likewise makes L-9 as the purchase is
  // issued.
  const std::string buy =
      issued(shop, "purchase", "acme",
             {line("scan", 2, 400, {{"serials", {"P1", "p2"}}}),
              line("lot", 4, 300, {{"batch", {{"batchNo", "L-9"}, {"expiryOn", "2026-06-01"}}}})});
  EXPECT_EQ(serials("scan"), "P1 in_stock -\np2 in_stock -\n");
  EXPECT_EQ(batches("lot"), "L-9 2026-06-01 4\nunbatched 0\n");
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM document_line_serial")->get<std::int64_t>(0), 2);
  // A purchase return sends a serial back to the supplier and takes from the purchase's batch.
  const std::string lotLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1 AND line_no = 2", buy)->get<std::string>(0);
  issued(shop, "purchase_return", "acme",
         {line("scan", 1, 400, {{"sourceLineId", firstLine(buy)}, {"serialIds", {serialId("P1")}}}),
          line("lot", 1, 300, {{"sourceLineId", lotLine}})},
         {{"sourceDocumentId", buy}});
  // P1 went back to the supplier and ends as void, not as sold. The lot line finds its batch
  // through the source line, without naming it, and takes 4 - 1 = 3.
  EXPECT_EQ(serials("scan"), "P1 void -\np2 in_stock -\n");
  EXPECT_EQ(batches("lot"), "L-9 2026-06-01 3\nunbatched 0\n");
  // Without its batch number a purchase of a batch product is refused.
  const std::string draft = test::makeDraft(shop, "purchase", "acme", {line("lot", 1, 300)});
  // The draft may be saved without a batch number; the refusal comes when it is issued.
  EXPECT_EQ(errorKey([&] { shop.command("docIssue", {{"id", draft}}); }), "batch.required");
}

// The edit of an issued document rewrites its lines between holdSerialsForEdit and
// reapplySerialsAfterEdit; here the lines stay and only their serials change.
TEST_F(Lots, EditingAnInvoiceOrPurchaseKeepsTheirSerialsInStep) {
  register_("scan", {"S1", "S2", "S3"}, true);
  const std::string sale =
      issued(shop, "invoice", "alice",
             {line("scan", 2, 900, {{"serialIds", {serialId("S1"), serialId("S2")}}})});
  const std::string saleLine = firstLine(sale);
  shop.clock.ms += 1;
  // Holding and reapplying belong in one transaction: between the two calls the document's serials
  // are in a passing state, and an error in the second must undo the first.
  shop.db().transaction([&] {
    const HeldSerials held = holdSerialsForEdit(shop, sale);
    // The line id appears twice because the line itself stays. A sale gives its new serials as ids
    // in the third place; a purchase, further down, gives typed texts in the fourth.
    reapplySerialsAfterEdit(shop, sale, held,
                            {{saleLine, saleLine, std::vector<std::string>{serialId("S2"), serialId("S3")}, std::nullopt}});
  });
  const std::string number = shop.db().get("SELECT number FROM document WHERE id = ?1", sale)->get<std::string>(0);
  // S2 is in both the old and the new list and stays sold, S1 was dropped and returns to stock,
  // and S3 takes its place.
  EXPECT_EQ(serials("scan"), "S1 in_stock -\nS2 sold " + number + "\nS3 sold " + number + "\n");
  EXPECT_EQ(shop.query("serialDetail", {{"id", serialId("S1")}})["history"].back()["note"],
            "Removed from the invoice on edit");

  const std::string buy =
      issued(shop, "purchase", "acme", {line("scan", 2, 400, {{"serials", {"Q1", "Q2"}}})});
  const std::string buyLine = firstLine(buy);
  const std::string q1 = serialId("Q1");
  auto edit = [&](std::vector<std::string> typed) {
    shop.clock.ms += 1;
    return errorKey([&] {
      shop.db().transaction([&] {
        const HeldSerials held = holdSerialsForEdit(shop, buy);
        reapplySerialsAfterEdit(shop, buy, held, {{buyLine, buyLine, std::nullopt, typed}});
      });
    });
  };
  // The two texts differ only in case, so they share a key and count as the same serial typed
  // twice.
  EXPECT_EQ(edit({"q1", "Q1"}), "serial.duplicate");
  // The purchase line is for 2 units, so a third serial does not fit.
  EXPECT_EQ(edit({"Q1", "Q3", "Q4"}), "serial.too_many");
  EXPECT_EQ(edit({"q1", "Q3"}), "");
  // Typing \"q1\" finds the serial the purchase had already registered, so it keeps its id and, as
  // the next check shows, its text as first typed. Q2 was left out and becomes void.
  EXPECT_EQ(serialId("Q1"), q1);
  EXPECT_EQ(serials("scan").substr(serials("scan").find("Q1")), "Q1 in_stock -\nQ2 void -\nQ3 in_stock -\nS1 in_stock -\n"
                                                              "S2 sold " + number + "\nS3 sold " + number + "\n");
  // A received serial already sold cannot be dropped from the purchase.
  issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {serialId("Q3")}}})});
  const std::string before = tables();
  // The new list leaves out Q3, which has been sold since. The error is thrown inside the
  // transaction, so Q5 is not registered either and the tables stay as they were.
  EXPECT_EQ(edit({"Q1", "Q5"}), "serial.in_use");
  EXPECT_EQ(tables(), before);
}

// Does the same exchange of serials as the test before, but through the editor's save command
// instead of the hold and reapply calls.
TEST_F(Lots, TheEditorsSaveOfAnIssuedInvoiceMovesItsSerials) {
  register_("scan", {"S1", "S2", "S3"}, true);
  const std::string sale =
      issued(shop, "invoice", "alice",
             {line("scan", 2, 900, {{"serialIds", {serialId("S1"), serialId("S2")}}})});
  const std::string number = shop.db().get("SELECT number FROM document WHERE id = ?1", sale)->get<std::string>(0);
  auto save = [&](json serialIds) {
    // The document is loaded again for each save so that the version sent is the current one; a
    // successful save may have moved it on.
    const json doc = shop.query("loadDocument", {{"id", sale}});
    json edited = line("scan", 2, 900, {{"serialIds", std::move(serialIds)}});
    // Carrying the line's id makes this an edit of the existing line, not a new line in its place.
    edited["lineId"] = doc["lines"][0]["id"];
    shop.clock.ms += 1;
    return errorKey([&] {
      shop.command("editorUpdateIssued",
                   {{"id", sale},
                    {"input", {{"type", "invoice"}, {"partyId", doc["partyId"]}, {"issueDate", doc["issueDate"]},
                               {"discountLevel", doc["discountLevel"]}, {"lines", json::array({edited})}}},
                    {"version", doc["version"]},
                    {"payments", json::object()},
                    {"commission", nullptr}});
    });
  };
  const std::string before = tables();
  EXPECT_EQ(save(json::array({serialId("S1"), serialId("S2"), serialId("S3")})), "serial.too_many");
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(save(json::array({serialId("S2"), serialId("S3")})), "");
  EXPECT_EQ(serials("scan"), "S1 in_stock -\nS2 sold " + number + "\nS3 sold " + number + "\n");
  EXPECT_EQ(shop.query("serialDetail", {{"id", serialId("S1")}})["history"].back()["note"],
            "Removed from the invoice on edit");
}

TEST_F(Lots, AnOpeningWithBatchTrackingMakesOneBatch) {
  shop.clock.ms += 1;
  // A null id makes a new product. The opening of 5000 thousandths is 5 units, and its batch takes
  // the opening cost of 70 and today as the date received.
  const json saved = shop.command("productSave", {{"id", nullptr},
                                                  {"input",
                                                   {{"name", "Milk"},
                                                    {"unit", "Pcs"},
                                                    {"inventoryEnabled", true},
                                                    {"allowFraction", false},
                                                    {"batchMode", "track"},
                                                    {"openingQty", 5000},
                                                    {"openingCost", 70},
                                                    {"openingBatch", {{"batchNo", "OPEN-1"}}}}}});
  const std::string milk = saved["id"];
  EXPECT_EQ(batches(milk), "OPEN-1 - 5\nunbatched 0\n");
  const data::Row batch = *shop.db().get("SELECT received_on, cost_minor FROM product_batch WHERE product_id = ?1", milk);
  EXPECT_EQ(batch.get<std::string>(0), todayOf(shop));
  EXPECT_EQ(batch.get<std::int64_t>(1), 70);
  // Switching tracking off empties the batch with an assign part of today.
  shop.clock.ms += 1;
  shop.command("productSave", {{"id", milk}, {"input", {{"batchMode", "off"}}}});
  // The assign part moves the 5 units out of the batch without changing what is on hand, so they
  // appear as stock without a batch. The batch row remains, at 0.
  EXPECT_EQ(batches(milk), "OPEN-1 - 0\nunbatched 5\n");
  EXPECT_EQ(shop.db().get("SELECT occurred_on FROM stock_batch_move WHERE kind = 'assign'")->get<std::string>(0),
            todayOf(shop));
}

TEST_F(Lots, RefusalsLeaveEveryTableAsItWas) {
  // Sets up the limits the cases go past. `scan` ends with R1 to R3 in stock and 3 units on hand,
  // R4 having been bought and sold; `lot` has 2 units in B1 and 2 without a batch.
  register_("scan", {"R1", "R2", "R3"}, true);
  stockIn("lot", 2, "B1");
  unbatched("lot", 2);
  const std::string buy =
      issued(shop, "purchase", "acme", {line("scan", 1, 400, {{"serials", {"R4"}}})});
  issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {serialId("R4")}}})});
  // Both drafts are made before the loop, so they belong to the state that each refusal must leave
  // alone.
  const std::string bare = test::makeDraft(shop, "invoice", "alice", {line("scan", 1, 900)});
  const std::string twice =
      test::makeDraft(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {serialId("R4")}}})});

  struct Case {
    const char* name;
    std::function<void()> run;
    const char* error;
  };
  // One serial more without receiving stock would make 4 against 3 on hand. Assigning 3 goes
  // beyond the 2 without a batch, and writing off 3 goes beyond the 2 in B1. That write-off reads
  // the batch without a filter, which works because the refused assign before it made no B2.
  const std::vector<Case> cases = {
      {"a serial beyond the units on hand",
       [&] { shop.command("serialRegister", {{"productId", "scan"}, {"serials", {"R9"}}, {"receive", nullptr}}); },
       "serial.exceeds_stock"},
      {"a purchase whose serial was sold",
       [&] { shop.command("docCancel", {{"id", buy}, {"purpose", "cancel"}, {"mode", nullptr}}); }, "serial.in_use"},
      {"more than the stock without a batch",
       [&] {
         shop.command("batchAssign", {{"productId", "lot"}, {"from", nullptr}, {"to", {{"batchNo", "B2"}}}, {"qty", 3000}});
       },
       "batch.short"},
      {"more than the batch",
       [&] {
         shop.command("batchWriteOff", {{"batchId", shop.db().get("SELECT id FROM product_batch")->get<std::string>(0)},
                                        {"qty", 3000}});
       },
       "batch.short"},
      {"quantity times cost beyond the safe range",
       [&] {
         shop.command("batchStockIn", {{"productId", "lot"},
                                       {"qty", 9000000000000000},
                                       {"unitCost", 9000000000000},
                                       {"entry", {{"batchNo", "HUGE"}}}});
       },
       "money.not_integer"},
      {"a sale of a serial product without its serials", [&] { shop.command("docIssue", {{"id", bare}}); },
       "serial.required"},
      {"a serial sold twice", [&] { shop.command("docIssue", {{"id", twice}}); }, "serial.unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.clock.ms += 1;
    // All the cases share one shop, so the dump is taken anew for each and compared within that
    // case.
    const std::string before = tables();
    EXPECT_EQ(errorKey(c.run), c.error);
    EXPECT_EQ(tables(), before);
  }
}

TEST_F(Lots, BatchListPagesPastBatchesWithoutExpiry) {
  for (const auto& [number, expiry] : std::vector<std::pair<const char*, json>>{
           {"N1", nullptr}, {"E2", "2026-05-01"}, {"N2", nullptr}, {"E1", "2026-04-01"}, {"E3", "2026-06-01"}}) {
    stockIn("lot", 1, number, expiry);
  }
  auto idOf = [&](const char* number) {
    return shop.db().get("SELECT id FROM product_batch WHERE batch_no = ?1", number)->get<std::string>(0);
  };
  // Batches without expiry come last, by id, on whichever page they fall.
  const std::string expected = std::string("E1 E2 E3 ") + (idOf("N1") < idOf("N2") ? "N1 N2 " : "N2 N1 ");
  // The page sizes move the page break around: at 2 the second page ends on a batch without
  // expiry, so the cursor itself holds a null and must still lead on to the last batch.
  for (int limit : {1, 2, 3}) {
    SCOPED_TRACE(limit);
    std::string seen;
    json after = nullptr;
    // Five batches at one per page need five pages; the bound of 6 ends the test with a mismatch
    // instead of a hang if the cursor does not move on.
    for (int page = 0; page < 6; ++page) {
      const json result = shop.query("batchList", {{"productId", "lot"}, {"after", after}, {"limit", limit}});
      for (const json& row : result["rows"]) seen += row["batchNo"].get<std::string>() + " ";
      if (!result["more"]) break;
      after = result["rows"].back()["cursor"];
    }
    EXPECT_EQ(seen, expected);
  }
  // The search ignores case, so \"e\" finds E1, E2 and E3.
  EXPECT_EQ(shop.query("batchList", {{"productId", "lot"}, {"search", "e"}, {"limit", 10}})["rows"].size(), 3u);
}

// A batch's number and dates change by the rules of a new batch; what is not given stays.
// Every refusal leaves the batch as it was.
TEST_F(Lots, ABatchIsRenamedAndRedatedByTheRulesOfANewOne) {
  stockIn("lot", 2, "B1", "2026-09-01");
  stockIn("lot", 1, "B2");
  const std::string b1 = shop.db().get("SELECT id FROM product_batch WHERE batch_no = 'B1'")->get<std::string>(0);
  auto stored = [&] {
    // Joining text with a null gives null in SQL, so each optional column is replaced by \"-\";
    // otherwise one missing date would lose the whole line.
    return shop.db()
        .get("SELECT batch_no || ' ' || coalesce(expiry_on, '-') || ' ' || coalesce(made_on, '-') || ' ' || "
             "coalesce(note, '-') FROM product_batch WHERE id = ?1",
             b1)
        ->get<std::string>(0);
  };
  // Sends only the fields a case names plus the batch id, which lets the checks show that fields
  // left out keep their stored values.
  auto update = [&](json args) {
    args["id"] = b1;
    shop.clock.ms += 1;
    return errorKey([&] { shop.command("batchUpdate", args); });
  };
  // The number is kept as typed, without its outer blanks.
  EXPECT_EQ(update({{"batchNo", " b 1a "}, {"madeOn", "2026-01-05"}, {"note", " first lot "}}), "");
  EXPECT_EQ(stored(), "b 1a 2026-09-01 2026-01-05 first lot");
  EXPECT_EQ(update({{"expiryOn", ""}}), "");  // blank: no expiry
  EXPECT_EQ(stored(), "b 1a - 2026-01-05 first lot");

  struct Case {
    const char* what;
    json args;
    const char* key;
  };
  // Each case starts from what the updates above stored. The made date of 2026-01-05 is what an
  // expiry of 2026-01-04 conflicts with, and \"b2\" collides with B2 because numbers are compared
  // without case.
  const Case refusals[] = {
      {"a blank number", {{"batchNo", "  "}}, "batch.required"},
      {"41 characters", {{"batchNo", std::string(41, 'x')}}, "batch.too_long"},
      {"another batch's number", {{"batchNo", "b2"}}, "batch.duplicate"},
      {"made after it expires", {{"expiryOn", "2026-01-04"}}, "batch.made_after_expiry"},
      {"no such date", {{"madeOn", "2026-02-30"}}, "date.invalid"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(update(c.args), c.key);
    EXPECT_EQ(stored(), "b 1a - 2026-01-05 first lot");
  }
  // A product that needs expiry dates keeps one on every batch.
  shop.db().run("UPDATE product SET batch_mode = 'track_expiry' WHERE id = 'lot'");
  // The update touches only the number, yet it is refused: the expiry was cleared above and the
  // product now requires one, so the rule is applied to the batch as it would stand.
  EXPECT_EQ(update({{"batchNo", "B1"}}), "batch.expiry_required");
  EXPECT_EQ(errorKey([&] { shop.command("batchUpdate", {{"id", "nope"}, {"batchNo", "X"}}); }), "batch.not_found");
}

// The live parts of a batch, newest first, each with its note or its movement's, its
// movement's kind and its document; a voided part is gone. Pages follow the cursor.
TEST_F(Lots, ABatchsHistoryListsItsLivePartsNewestFirst) {
  stockIn("lot", 5, "H1");
  const std::string batchId = shop.db().get("SELECT id FROM product_batch")->get<std::string>(0);
  shop.clock.ms += 1;
  shop.command("batchWriteOff", {{"batchId", batchId}, {"qty", 1000}, {"note", "broken"}});
  const std::string sale = issued(shop, "invoice", "alice", {line("lot", 2, 900)}, test::dated("2026-01-03"));
  const std::string voided = issued(shop, "invoice", "alice", {line("lot", 1, 900)}, test::dated("2026-01-04"));
  cancel(voided);
  // Prints the history page by page as one text, so that different page sizes can be compared
  // directly. Its bound of 5 pages is enough for the three rows expected, even at one row a page.
  auto history = [&](int limit) {
    std::string out;
    json after = nullptr;
    for (int page = 0; page < 5; ++page) {
      const json result = shop.query("batchHistory", {{"batchId", batchId}, {"after", after}, {"limit", limit}});
      for (const json& row : result["rows"]) {
        out += row["occurredOn"].get<std::string>() + " " + std::to_string(row["qty"].get<std::int64_t>()) + " " +
               row["movementKind"].get<std::string>() + " " + row["note"].dump() + " " +
               (row["documentId"].is_null() ? "-" : row["documentType"].get<std::string>()) + "\n";
      }
      if (!result["more"]) break;
      after = result["rows"].back()["cursor"];
    }
    return out;
  };
  const std::string whole = history(10);
  // The first two entries share a date, and the write-off, made 1 ms later, is listed above the
  // stock-in. The invoice of 4 January is cancelled, so its part is missing.
  EXPECT_EQ(whole,
            "2026-01-03 -2000 sale null invoice\n"
            "2026-01-01 -1000 adjustment \"broken\" -\n"
            "2026-01-01 5000 adjustment null -\n");
  // With one row per page the two rows of the same date fall on different pages, so the cursor
  // must tell them apart by more than the date.
  EXPECT_EQ(history(1), whole);
  // An unknown batch gives an empty list here, not an error.
  EXPECT_EQ(shop.query("batchHistory", {{"batchId", "nope"}, {"limit", 5}})["rows"], json::array());
}

// A product's serials by number, of one status or several, those holding a text; a page
// at a time.
TEST_F(Lots, SerialListFiltersByStatusAndTextAndPagesThrough) {
  // The ids follow the order typed, not the order listed: ids[3] is T-9, marked faulty, and ids[2]
  // is S-2, sold on the invoice.
  const auto ids = register_("scan", {"S-3", "s-1", "S-2", "T-9"}, true);
  shop.clock.ms += 1;
  shop.command("serialAction", {{"id", ids[3]}, {"action", "faulty"}});
  issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {ids[2]}}})}, test::dated("2026-01-05"));
  // Takes its arguments by copy, so the cursor written into them for each page does not reach the
  // case. Four serials at one per page fit within the bound of 6.
  auto list = [&](json args) {
    args["productId"] = "scan";
    std::string out;
    json after = nullptr;
    for (int page = 0; page < 6; ++page) {
      args["after"] = after;
      const json result = shop.query("serialList", args);
      for (const json& row : result["rows"]) out += row["serial"].get<std::string>() + ":" + row["status"].get<std::string>() + " ";
      if (!result["more"]) break;
      after = result["rows"].back()["cursor"];
    }
    return out;
  };
  struct Case {
    const char* what;
    json args;
    const char* serials;
  };
  // The status may be one text or an array of them, and the search is trimmed and ignores case.
  // The last case shows that both filters must hold: T-9 contains \"9\" but is faulty, so nothing
  // is in stock to list.
  const Case cases[] = {
      {"all by number", {{"limit", 10}}, "s-1:in_stock S-2:sold S-3:in_stock T-9:faulty "},
      {"a page at a time", {{"limit", 1}}, "s-1:in_stock S-2:sold S-3:in_stock T-9:faulty "},
      {"one status", {{"status", "in_stock"}, {"limit", 10}}, "s-1:in_stock S-3:in_stock "},
      {"several", {{"status", {"sold", "faulty"}}, {"limit", 10}}, "S-2:sold T-9:faulty "},
      {"holding a text", {{"search", " s- "}, {"limit", 10}}, "s-1:in_stock S-2:sold S-3:in_stock "},
      {"both", {{"search", "9"}, {"status", "in_stock"}, {"limit", 10}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.args), c.serials) << c.what;
  const json sold = shop.query("serialList", {{"productId", "scan"}, {"status", "sold"}, {"limit", 5}})["rows"][0];
  EXPECT_EQ(sold["soldOn"], "2026-01-05");
  EXPECT_EQ(sold["partyId"], "alice");
  EXPECT_EQ(shop.query("serialList", {{"productId", "plain"}, {"limit", 5}})["rows"], json::array());
}

TEST_F(Lots, SerialCountsFollowEachStateOfOneProduct) {
  // Each serial ends in a different state: C1 faulty, C2 void, C3 sold and C4 left in stock, so a
  // count put under the wrong name would have to show up elsewhere as a 0 or a 2.
  const auto ids = register_("scan", {"C1", "C2", "C3", "C4"}, true);
  shop.clock.ms += 1;
  shop.command("serialAction", {{"id", ids[0]}, {"action", "faulty"}});
  shop.clock.ms += 1;
  shop.command("serialAction", {{"id", ids[1]}, {"action", "void"}});
  issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {ids[2]}}})});
  EXPECT_EQ(shop.query("serialCounts", {{"productId", "scan"}}),
            (json{{"inStock", 1}, {"sold", 1}, {"faulty", 1}, {"void", 1}}));
  // A product without serials still gets all four counts, as zeros.
  EXPECT_EQ(shop.query("serialCounts", {{"productId", "plain"}}),
            (json{{"inStock", 0}, {"sold", 0}, {"faulty", 0}, {"void", 0}}));
}

TEST_F(Lots, LookupFindsExactThenPrefixThenInside) {
  register_("scan", {"ab-123", "ab-1234", "xab-1239", "zzz"}, true);
  auto found = [&](const char* text) {
    std::string out;
    const json result = shop.query("serialLookup", {{"text", text}});
    for (const json& row : result["rows"]) out += row["serial"].get<std::string>() + " ";
    return out;
  };
  // In order: the serial equal to the text, the one starting with it, then the one holding it
  // further in, whatever the case typed.
  EXPECT_EQ(found("AB-123"), "ab-123 ab-1234 xab-1239 ");
  // xab-1239 also holds \"ab\" but is not expected here; for this text only the serials that start
  // with it are listed.
  EXPECT_EQ(found("ab"), "ab-123 ab-1234 ");
  EXPECT_EQ(found("scan"), "ab-123 ab-1234 xab-1239 zzz ");  // by product name when no serial matches
  EXPECT_EQ(found(""), "");
  // The scan lookup takes a whole code: it trims and folds the text, and does not return ab-1234
  // or xab-1239 as the typed lookup does.
  EXPECT_EQ(shop.query("serialLookupScan", {{"code", " AB-123 "}}).size(), 1u);
}

// The warranty a serial's detail shows: the stored cover its sale wrote, else the
// product's period from the sale date (months end on the month's last day when shorter),
// none for a serial in stock or a product without warranty.
TEST_F(Lots, SerialDetailShowsTheWarrantyOfItsSale) {
  const std::string id = register_("scan", {"w-1"}, true)[0];
  // Asks again at each call, so every check sees the product, sale date and cover as they stand at
  // that moment.
  auto warranty = [&] { return shop.query("serialDetail", {{"id", id}})["warranty"]; };
  shop.db().run("UPDATE product SET warranty_value = 1, warranty_unit = 'years' WHERE id = 'scan'");
  EXPECT_TRUE(warranty().is_null());  // in stock
  const std::string invoice =
      issued(shop, "invoice", "alice", {line("scan", 1, 900, {{"serialIds", {id}}})});
  EXPECT_EQ(warranty()["fromCover"], true);  // the sale wrote its cover
  // A sale from before covers were kept has none: the detail works the period out.
  shop.db().run("DELETE FROM warranty_cover WHERE serial_id = ?1", id);
  struct Case {
    std::int64_t value;
    const char* unit;
    const char* soldOn;
    const char* endOn;
    bool ended;  // today is 2026-01-01
  };
  // One month from 31 January 2026 ends on 28 February, and a year from 29 February 2024 on 28
  // February 2025, because the target month is shorter. Days are simply counted: 25 December plus
  // 10 is 4 January.
  for (const Case& c : {Case{1, "months", "2026-01-31", "2026-02-28", false},
                        Case{1, "years", "2024-02-29", "2025-02-28", true},
                        Case{10, "days", "2025-12-25", "2026-01-04", false},
                        Case{12, "months", "2025-03-31", "2026-03-31", false},
                        Case{3, "days", "2025-12-27", "2025-12-30", true}}) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.unit + " from " + c.soldOn);
    shop.db().run("UPDATE product SET warranty_value = ?1, warranty_unit = ?2 WHERE id = 'scan'", c.value,
                  std::string(c.unit));
    // The sale date is written straight into the serial, so one sale serves all the cases.
    shop.db().run("UPDATE product_serial SET sold_on = ?1 WHERE id = ?2", std::string(c.soldOn), id);
    EXPECT_EQ(warranty(), (json{{"fromCover", false}, {"startOn", c.soldOn}, {"endOn", c.endOn},
                                {"periodValue", c.value}, {"periodUnit", c.unit}, {"ended", c.ended}}));
  }
  shop.db().run("UPDATE product SET warranty_value = 0 WHERE id = 'scan'");
  EXPECT_TRUE(warranty().is_null());
  shop.db().run("INSERT INTO warranty_cover (id, org_id, kind, document_id, product_id, serial_id, party_id, start_on, "
                "end_on, period_value, period_unit, created_at, updated_at) VALUES ('c1', ?1, 'unit', ?2, 'scan', ?3, "
                "'alice', '2026-01-02', '2026-07-02', 6, 'months', 1, 1)",
                shop.orgId(), invoice, id);
  // The product's own warranty is 0 at this point, so the dates and the period can only come from
  // the stored cover.
  EXPECT_EQ(warranty(), (json{{"fromCover", true}, {"startOn", "2026-01-02"}, {"endOn", "2026-07-02"},
                              {"periodValue", 6}, {"periodUnit", "months"}, {"ended", false}}));
}

// Issue, return and cancel at random on a batch product and a serial product; after every
// step (done or refused) the batches and serials agree with on hand and with a replay of
// their parts and events from scratch, and a refused step changed nothing.
TEST_F(Lots, RandomRunKeepsBatchesAndSerialsInStep) {
  // The fixed seed drives the choices made through pickOne. Rows picked by `ORDER BY random()` in
  // SQL are drawn by the database and do not follow from it.
  std::mt19937 random(20261215);
  auto pickOne = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
  std::vector<std::string> issuedDocs;
  // Counts up across the whole run, also for purchases that are refused, so no purchase types a
  // serial that an earlier one used.
  int serialNo = 0;
  // Used with the same index as the numbers below, so each batch number comes with one fixed
  // expiry and a repeated purchase does not conflict with the batch already stored.
  const char* expiries[] = {"2026-01-10", "2026-02-01", "2026-03-01"};
  const char* numbers[] = {"A", "B", "C"};

  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    // The quantity kept on each batch must equal the sum of its parts that are not voided.
    for (const data::Row& row : shop.db().all(
             "SELECT b.batch_no, b.qty, (SELECT coalesce(sum(qty), 0) FROM stock_batch_move m WHERE m.batch_id = b.id "
             "AND m.voided_at IS NULL) FROM product_batch b")) {
      EXPECT_EQ(row.get<std::int64_t>(1), row.get<std::int64_t>(2)) << row.get<std::string>(0);
      EXPECT_GE(row.get<std::int64_t>(1), 0) << row.get<std::string>(0);
    }
    EXPECT_GE(unbatchedOf(shop, "lot"), 0);
    const std::int64_t inStock =
        shop.db().get("SELECT count(*) FROM product_serial WHERE status = 'in_stock'")->get<std::int64_t>(0);
    // Stock of `scan` enters this run only through purchases with one serial per unit, so the two
    // must be equal here, not merely covered: 3 serials in stock mean 3000 on hand.
    EXPECT_EQ(inStock * 1000, onHandOf(shop, "scan"));
    EXPECT_EQ(serialsInStock(shop.db(), "scan"), inStock);
    // Each serial's status replayed from its history.
    for (const data::Row& serial : shop.db().all("SELECT id, status FROM product_serial")) {
      // The last event decides. Any kind not named below counts as back in stock, and a serial
      // without events would leave this empty and fail the comparison.
      std::string status;
      for (const data::Row& event :
           shop.db().all("SELECT kind FROM serial_event WHERE serial_id = ?1 ORDER BY rowid", serial.get<std::string>(0))) {
        const std::string kind = event.get<std::string>(0);
        status = kind == "sold" ? "sold" : kind == "faulty" ? "faulty" : (kind == "voided" || kind == "adjusted_out") ? "void" : "in_stock";
      }
      EXPECT_EQ(status, serial.get<std::string>(1));
    }
  };

  // Each step either makes a draft to issue or sets `run` to a cancel. A step that finds nothing
  // to work on is skipped with `continue`, without a check, since it wrote nothing.
  for (int step = 0; step < 120; ++step) {
    const int what = pickOne(4);
    std::string label = "step " + std::to_string(step);
    std::string draft;
    std::function<void()> run;
    if (what == 0) {
      const int b = pickOne(3);
      json serialTexts = json::array();
      const int units = 1 + pickOne(3);
      for (int i = 0; i < units; ++i) serialTexts.push_back("R" + std::to_string(++serialNo));
      draft = test::makeDraft(shop, "purchase", "acme",
                              {line("lot", 1 + pickOne(4), 100, {{"batch", {{"batchNo", numbers[b]}, {"expiryOn", expiries[b]}}}}),
                               line("scan", units, 300, {{"serials", serialTexts}})},
                              {{"issueDate", "2026-01-0" + std::to_string(1 + pickOne(9))}});
      label += " purchase";
    } else if (what == 1) {
      json picked = json::array();
      for (const data::Row& row :
           shop.db().all("SELECT id FROM product_serial WHERE status = 'in_stock' ORDER BY random() LIMIT ?1", 1 + pickOne(2))) {
        picked.push_back(row.get<std::string>(0));
      }
      json lines = {line("lot", 1 + pickOne(5), 900)};
      // With no serial in stock the invoice has the batch line alone, as a `scan` line needs at
      // least one unit.
      if (!picked.empty()) lines.push_back(line("scan", static_cast<std::int64_t>(picked.size()), 900, {{"serialIds", picked}}));
      draft = test::makeDraft(shop, "invoice", "alice", lines, {{"issueDate", "2026-02-0" + std::to_string(1 + pickOne(9))}});
      label += " invoice";
    } else if (what == 2) {
      auto sold = shop.db().get(
          "SELECT l.id, l.document_id, l.product_id, l.qty FROM document_line l JOIN document d ON d.id = l.document_id "
          "WHERE d.type = 'invoice' AND d.status = 'issued' ORDER BY random() LIMIT 1");
      if (!sold) continue;
      const std::string lineId = sold->get<std::string>(0);
      json extra = {{"sourceLineId", lineId}};
      std::int64_t units = 1;
      if (sold->get<std::string>(2) == "scan") {
        auto serial = shop.db().get("SELECT id FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' LIMIT 1", lineId);
        // The chosen line may have had its serials returned already, in which case there is
        // nothing to send back and the step is skipped.
        if (!serial) continue;
        extra["serialIds"] = {serial->get<std::string>(0)};
      } else {
        // Picks from 1 up to the units sold: a line of 5000 allows 1 to 5. Earlier returns are not
        // deducted, so the request can exceed what is left and be refused.
        units = 1 + pickOne(static_cast<int>(sold->get<std::int64_t>(3) / 1000));
      }
      draft = test::makeDraft(shop, "sales_return", "alice",
                              {line(sold->get<std::string>(2).c_str(), units, 900, extra)},
                              {{"sourceDocumentId", sold->get<std::string>(1)}, {"issueDate", "2026-03-01"}});
      label += " return";
    } else {
      if (issuedDocs.empty()) continue;
      // Cancelled ids stay in the list, so a later step may pick one again; whether that is done
      // or refused, the checks below apply.
      const std::string id = issuedDocs[pickOne(static_cast<int>(issuedDocs.size()))];
      // The id is captured by copy because `run` is called after this block has ended.
      run = [this, id] { shop.command("docCancel", {{"id", id}, {"purpose", "cancel"}, {"mode", nullptr}}); };
      label += " cancel";
    }
    if (!run) run = [this, draft] { shop.command("docIssue", {{"id", draft}}); };
    shop.clock.ms += 1;
    // Taken after the draft was made, so a refused issue is compared with a state that already
    // holds the draft.
    const std::string before = tables();
    const std::string key = errorKey(run);
    if (key.empty()) {
      // Drafts that were issued join the documents open to cancelling. A cancel has an empty
      // `draft` and adds nothing.
      if (!draft.empty()) issuedDocs.push_back(draft);
    } else {
      EXPECT_EQ(tables(), before) << label << " refused " << key;
      // Removes the refused draft so that it does not pile up in the tables for the rest of the
      // run.
      if (!draft.empty()) shop.command("dropDraft", {{"id", draft}});
    }
    check(label + (key.empty() ? "" : " refused " + key));
  }
}

}  // namespace
}  // namespace vorn::areas::inventory
