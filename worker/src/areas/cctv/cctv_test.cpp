// CCTV projects on a real shop file: stock sent to a site and back, undo, completion into
// one issued invoice, the invoice's void putting the site back, and refusals that change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "areas/cctv/services.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::cctv {
namespace {

using nlohmann::json;
using test::errorKey;
using test::everyTable;
using test::line;
using test::TestShop;

// Commands run by name as a client would send them, and the results are read straight from the
// tables. In commands and tables quantities are in thousandths of a unit and money in hundredths,
// so a qty of 2000 at a rate of 1000 is 2 units at 10.00.
class Cctv : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("party alice client\n"
              "party bob client\n"
              "party acme supplier\n"
              "product cam stock serials\n"
              "product cable stock\n"
              "product mount stock\n"
              "product fit kind=service\n");
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    shop.setSetting("cctvEnabled", true);
    // The line helper takes whole units, unlike the commands: 4 cams at 4.00, 10 cables at 0.50
    // and 3 mounts at 1.00. On hand this gives 4000, 10000 and 3000, the figures the tests count
    // down from.
    test::issued(shop, "purchase", "acme",
                 {line("cam", 4, 400, {{"serials", {"S1", "S2", "S3", "S4"}}}), line("cable", 10, 50),
                  line("mount", 3, 100)});
    // Gives whatever a test writes next a later time than the purchase.
    shop.clock.ms += 1;
  }

  // A project for alice: by default 4 cams, 10 cable, 2 mounts and one fitting.
  std::string project(json items = {{{"productId", "cam"}, {"qty", 4000}, {"rate", 1000}},
                                    {{"productId", "cable"}, {"qty", 10000}, {"rate", 100}},
                                    {{"productId", "mount"}, {"qty", 2000}, {"rate", 300}},
                                    {{"productId", "fit"}, {"qty", 1000}, {"rate", 5000}}}) {
    // The start date is the day before the default date of send, which is the day before that of
    // giveBack, so the defaults pass the date checks in order. The default plan comes to 40.00 +
    // 10.00 + 6.00 + 50.00 = 106.00.
    json args = {{"input", {{"name", "Warehouse"}, {"partyId", "alice"}, {"startedOn", "2026-01-03"}, {"items", items}}}};
    shop.clock.ms += 1;
    return shop.command("cctvCreate", args)["id"];
  }
  // Commands name a plan line by its own row id, not by its product. The project must hold the
  // product, as the row is read without a check.
  std::string item(const std::string& projectId, const char* product) {
    return shop.db()
        .get("SELECT id FROM cctv_project_item WHERE project_id = ?1 AND product_id = ?2", projectId, product)
        ->get<std::string>(0);
  }
  std::string send(const std::string& id, json lines, const char* on = "2026-01-04") {
    shop.clock.ms += 1;
    return shop.command("cctvSend", {{"id", id}, {"occurredOn", on}, {"lines", lines}})["entryId"];
  }
  // Returns the entry id, which a test needs to undo this return later.
  std::string giveBack(const std::string& id, json lines, const char* on = "2026-01-05") {
    shop.clock.ms += 1;
    return shop.command("cctvReturn", {{"id", id}, {"occurredOn", on}, {"lines", lines}})["entryId"];
  }
  // Adds up the signed movements that are not voided instead of reading a stored balance, so a
  // test that voids a movement sees the change at once. A product without movements gives 0.
  std::int64_t onHand(const char* product) {
    return shop.db()
        .get("SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = ?1 AND voided_at IS NULL", product)
        ->get<std::int64_t>(0);
  }
  std::string status(const std::string& id) {
    return shop.db().get("SELECT status FROM cctv_project WHERE id = ?1", id)->get<std::string>(0);
  }
  // Each serial as "<serial> <status> <project or ->".
  std::string serials() {
    std::string out;
    // The order by serial makes the text comparable as a whole. Only whether a serial is linked to
    // a project is shown, not to which one.
    for (const data::Row& r : shop.db().all("SELECT serial, status, coalesce(cctv_project_id, '-') FROM product_serial "
                                            "ORDER BY serial")) {
      out += r.get<std::string>(0) + " " + r.get<std::string>(1) + " " +
             (r.get<std::string>(2) == "-" ? "-" : "site") + "\n";
    }
    return out;
  }
  std::string serialId(const char* serial) {
    return shop.db().get("SELECT id FROM product_serial WHERE serial = ?1", serial)->get<std::string>(0);
  }
  // The test framework builds a new fixture for each test, so no shop data passes from one test to
  // the next.
  TestShop shop;
};

// Two sends of the same item and one return covering both show how entries depend on each other,
// and that undoing them from the last to the first leads back to the starting stock and status.
TEST_F(Cctv, SendsUpToThePlanReturnsAndUndoes) {
  const std::string id = project();
  const std::string cable = item(id, "cable");
  const std::string cam = item(id, "cam");
  const std::string before = everyTable(shop);
  // Five of a planned four is refused and writes nothing.
  EXPECT_EQ(errorKey([&] { send(id, {{{"itemId", cam}, {"qty", 5000}}}); }), "cctv.send_exceeds_qty");
  EXPECT_EQ(everyTable(shop), before);

  // Two entries of 2000 instead of one of 4000, so that one send can be undone apart from the
  // other: 10000 - 2000 - 2000 leaves 6000.
  const std::string first = send(id, {{{"itemId", cable}, {"qty", 2000}}});
  const std::string second = send(id, {{{"itemId", cable}, {"qty", 2000}}});
  EXPECT_EQ(onHand("cable"), 6000);
  EXPECT_EQ(status(id), "at_site");
  const std::string back = giveBack(id, {{{"itemId", cable}, {"qty", 4000}}});
  EXPECT_EQ(onHand("cable"), 10000);
  // Everything came back, yet the moves stand: still at the site.
  EXPECT_EQ(status(id), "at_site");
  // Nothing is left at the site, so even a single unit is too much.
  EXPECT_EQ(errorKey([&] { giveBack(id, {{{"itemId", cable}, {"qty", 1000}}}); }), "cctv.return_exceeds_sent");
  // A send cannot be undone while its units are counted back by a return.
  EXPECT_EQ(errorKey([&] { shop.command("cctvUndo", {{"id", id}, {"entryId", first}}); }), "cctv.undo_not_possible");
  // Once the return is gone, 4000 stands as sent again and each send can be undone in turn.
  shop.command("cctvUndo", {{"id", id}, {"entryId", back}});
  EXPECT_EQ(onHand("cable"), 6000);
  shop.command("cctvUndo", {{"id", id}, {"entryId", second}});
  shop.command("cctvUndo", {{"id", id}, {"entryId", first}});
  EXPECT_EQ(onHand("cable"), 10000);
  // With the last move undone the project is open again, unlike after a full return, which left it
  // at the site.
  EXPECT_EQ(status(id), "open");
  // An entry can be undone only once; after that it is not found.
  EXPECT_EQ(errorKey([&] { shop.command("cctvUndo", {{"id", id}, {"entryId", first}}); }), "cctv.entry_not_found");
  // The cost cache agrees with the ledger: cable back at its purchase cost.
  EXPECT_NE(shop.stock("cable").find("| 10 50 500"), std::string::npos) << shop.stock("cable");
}

// A serial at a site has the status void together with a link to the project. The link is what
// tells it apart from a serial that is merely void, so the checks look at both.
TEST_F(Cctv, SerialNumbersGoToTheSiteAndBack) {
  const std::string id = project();
  const std::string cam = item(id, "cam");
  send(id, {{{"itemId", cam}, {"qty", 2000}, {"serialIds", {serialId("S1"), serialId("S2")}}}});
  EXPECT_EQ(serials(), "S1 void site\nS2 void site\nS3 in_stock -\nS4 in_stock -\n");
  // A serial not at this site, and a unit without a serial where every unit there has one.
  EXPECT_EQ(errorKey([&] { giveBack(id, {{{"itemId", cam}, {"qty", 1000}, {"serialIds", {serialId("S3")}}}}); }),
            "cctv.pick_return_serials");
  // Two units are at the site and both have serials, so no unnumbered unit is there: 2000 - 2 ×
  // 1000 = 0, and the one returned without a serial is above that.
  EXPECT_EQ(errorKey([&] { giveBack(id, {{{"itemId", cam}, {"qty", 1000}}}); }), "cctv.pick_return_serials");
  // A serial already at a site cannot be sent again.
  EXPECT_EQ(errorKey([&] { send(id, {{{"itemId", cam}, {"qty", 1000}, {"serialIds", {serialId("S1")}}}}); }),
            "serial.unavailable");
  const std::string back = giveBack(id, {{{"itemId", cam}, {"qty", 1000}, {"serialIds", {serialId("S2")}}}});
  EXPECT_EQ(serials(), "S1 void site\nS2 in_stock -\nS3 in_stock -\nS4 in_stock -\n");
  // 4000 bought, 2000 sent and 1000 back gives 3000; undoing the return below takes it to 2000
  // again.
  EXPECT_EQ(onHand("cam"), 3000);
  shop.command("cctvUndo", {{"id", id}, {"entryId", back}});
  // The undo has to put S2 back at the site as well as take its unit out of stock, or the serials
  // and the quantity would disagree.
  EXPECT_EQ(serials(), "S1 void site\nS2 void site\nS3 in_stock -\nS4 in_stock -\n");
  EXPECT_EQ(onHand("cam"), 2000);
}

// Serials at a site (void, linked to the project) are out of the shop's stock: the stock
// valuation, read from the movements alone, counts the two units left in the shop at their
// cost, as many as the serials in stock; the year view sells nothing. A backup taken before
// the send compares the two site serials as changed and the send under its project, not as
// stock adjustments.
TEST_F(Cctv, SiteSerialsAreOutOfTheValuationAndCompareUnderTheirProject) {
  shop.clock.ms = test::kNewYear2026 + 9LL * 86400000;  // 10 January 2026, after the send
  const std::string id = project();
  const test::TestFolder folder;
  const std::string backup = folder.file("before-send.db").string();
  // Writes a full copy of the database as it is now. The project already exists at this point, so
  // the comparison later finds it on both sides and counts it as different, not as missing.
  shop.db().run("VACUUM INTO ?1", backup);
  send(id, {{{"itemId", item(id, "cam")}, {"qty", 2000}, {"serialIds", {serialId("S1"), serialId("S2")}}}});

  const json value = shop.query("stockValueProducts", json::object());
  // The row is looked up by product because the other stocked products are listed too.
  const auto cam = std::find_if(value["rows"].begin(), value["rows"].end(),
                                [](const json& r) { return r["productId"] == "cam"; });
  ASSERT_NE(cam, value["rows"].end()) << value.dump();
  EXPECT_EQ((*cam)["onHand"], 2000);
  // Two cams left at the purchase cost of 400 each.
  EXPECT_EQ((*cam)["value"], 800);
  // S3 and S4 are the serials still in stock, and 2 × 1000 must equal the quantity on hand from
  // the valuation.
  EXPECT_EQ(shop.db()
                .get("SELECT count(*) FROM product_serial WHERE product_id = 'cam' AND status = 'in_stock' "
                     "AND cctv_project_id IS NULL")
                ->get<std::int64_t>(0) *
                1000,
            (*cam)["onHand"].get<std::int64_t>());
  const json year = shop.query("stockValueYear", {{"year", 2026}});
  const auto camYear =
      std::find_if(year.begin(), year.end(), [](const json& r) { return r["productId"] == "cam"; });
  ASSERT_NE(camYear, year.end()) << year.dump();
  // A send leaves as an adjustment, not as a sale, so nothing is sold and no cost of goods
  // appears, while the remaining quantity and value match the valuation above.
  EXPECT_EQ((*camYear)["soldQty"], 0);
  EXPECT_EQ((*camYear)["cogs"], 0);
  EXPECT_EQ((*camYear)["remainingQty"], 2000);
  EXPECT_EQ((*camYear)["remainingValue"], 800);

  // The backup is attached as bk before the comparison is asked for, and detached at the end so
  // the connection no longer holds the file open.
  shop.db().run("ATTACH DATABASE ?1 AS bk", backup);
  const auto compared = [&](const char* kind) { return shop.query("backupCompare", {{"kind", kind}}); };
  // S1 and S2 changed their status and project; S3 and S4 are as they were in the backup.
  EXPECT_EQ(compared("serials"), json({{"onlyBackup", 0}, {"different", 2}, {"same", 2}, {"onlyNow", 0}}));
  EXPECT_EQ(compared("stock_adjustments"), json({{"onlyBackup", 0}, {"different", 0}, {"same", 0}, {"onlyNow", 0}}));
  // The one project counts once as different, however many moves it gained.
  EXPECT_EQ(compared("cctv"), json({{"onlyBackup", 0}, {"different", 1}, {"same", 0}, {"onlyNow", 0}}));
  shop.db().exec("DETACH DATABASE bk");
}

// Follows one project through the whole path of send, part return, preview, completion, void of
// the invoice and a second completion. Stock on hand must stay the same from the return onwards,
// because the units left the shop when they were sent and the invoice must not take them out
// again.
TEST_F(Cctv, CompletionBillsWhatIsAtTheSiteAndItsVoidPutsItBack) {
  const std::string id = project();
  const std::string cam = item(id, "cam");
  send(id, {{{"itemId", cam}, {"qty", 2000}, {"serialIds", {serialId("S1"), serialId("S2")}}},
            {{"itemId", item(id, "cable")}, {"qty", 10000}}});
  giveBack(id, {{{"itemId", item(id, "cable")}, {"qty", 3000}}});
  // The return is dated 5 January, so completing on the 4th is refused; the preview gives that
  // same day as the earliest one allowed.
  EXPECT_EQ(errorKey([&] { shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-04"}}); }),
            "cctv.date_before_moves");
  json preview = shop.query("cctvPreview", {{"id", id}});
  // Two cams at 1000, the 7 cables still at the site at 100, and the fitting at 5000 make 7700.
  EXPECT_EQ(preview["total"], 2000 + 700 + 5000);
  // The mounts are the only stocked item of the plan that never went; the fitting is a service and
  // is not counted as unsent.
  ASSERT_EQ(preview["notSent"].size(), 1u);
  EXPECT_EQ(preview["minDate"], "2026-01-05");

  shop.clock.ms += 1;
  json done = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}});
  const std::string invoice = done["documentId"];
  std::string lines;
  for (const data::Row& r : shop.db().all("SELECT product_id, qty, rate FROM document_line WHERE document_id = ?1 "
                                          "ORDER BY line_no",
                                          invoice)) {
    // Only product, quantity and rate are compared, in line order, so the text also fixes the
    // order of the invoice lines.
    lines += r.get<std::string>(0) + " " + std::to_string(r.get<std::int64_t>(1)) + " " +
             std::to_string(r.get<std::int64_t>(2)) + "\n";
  }
  // Site quantities for what was sent, the plan for the service; the mount never went.
  EXPECT_EQ(lines, "cam 2000 1000\ncable 7000 100\nfit 1000 5000\n");
  EXPECT_EQ(shop.db().get("SELECT status, total FROM document WHERE id = ?1", invoice)->toJson(),
            json({{"status", "issued"}, {"total", 7700}}));
  EXPECT_EQ(status(id), "completed");
  // Completion turns the serials at the site into sold ones and clears their link, while the
  // unsent S3 and S4 stay untouched.
  EXPECT_EQ(serials(), "S1 sold -\nS2 sold -\nS3 in_stock -\nS4 in_stock -\n");
  // Still 4000 - 2000 for the cams and 10000 - 7000 for the cables, the same as before completion.
  EXPECT_EQ(onHand("cam"), 2000);
  EXPECT_EQ(onHand("cable"), 3000);
  // One more cam would fit the plan, so the refusal comes from the project being completed.
  EXPECT_EQ(errorKey([&] { send(id, {{{"itemId", cam}, {"qty", 1000}}}); }), "cctv.locked");

  // Voiding the invoice puts the stock and the serial numbers back at the site.
  shop.clock.ms += 1;
  shop.command("docCancel", {{"id", invoice}, {"purpose", "cancel"}, {"mode", nullptr}});
  EXPECT_EQ(status(id), "at_site");
  // Both the link to the invoice and the completion date must be cleared, or the project would
  // still point at a voided invoice.
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM cctv_project WHERE id = ?1 AND invoice_document_id IS NULL AND "
                            "completed_on IS NULL",
                            id));
  EXPECT_EQ(serials(), "S1 void site\nS2 void site\nS3 in_stock -\nS4 in_stock -\n");
  EXPECT_EQ(onHand("cam"), 2000);
  EXPECT_EQ(onHand("cable"), 3000);
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM cctv_event WHERE project_id = ?1 AND kind = 'invoice_cancelled'", id));
  // And it can be completed again.
  shop.clock.ms += 1;
  shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-07"}});
  EXPECT_EQ(status(id), "completed");
}

// Completion first makes a draft invoice and then issues it. The failure is placed between the two
// steps, to show that the draft and whatever else was written by then are taken back together.
TEST_F(Cctv, ACompletionWhoseIssueFailsChangesNothing) {
  const std::string id = project();
  send(id, {{{"itemId", item(id, "cam")}, {"qty", 1000}, {"serialIds", {serialId("S1")}}}});
  const std::string before = everyTable(shop);
  // The issue is refused once the project's draft invoice exists.
  shop.accessRule = [&](std::string_view) {
    // The rule is asked at each permission check. It lets the early ones pass while no draft
    // exists and refuses the first one after the draft is written.
    if (shop.db().get("SELECT 1 FROM document WHERE type = 'invoice' AND status = 'draft'")) {
      throw data::DomainError("permission.denied", "refused");
    }
  };
  EXPECT_EQ(errorKey([&] { shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}}); }),
            "permission.denied");
  // Lifted before the tables are read, so the rule plays no part in the checks that follow.
  shop.accessRule = nullptr;
  EXPECT_EQ(everyTable(shop), before);
  EXPECT_EQ(status(id), "at_site");
}

// Two advances that together exceed the bill show that the invoice takes only its total and the
// rest stays with the project as an advance.
TEST_F(Cctv, AdvancesGoOnTheInvoiceWhenItIsIssued) {
  // This plan has no cams, which keeps the bill below the 12000 paid ahead.
  const std::string id = project({{{"productId", "cable"}, {"qty", 10000}, {"rate", 100}},
                                  {{"productId", "mount"}, {"qty", 2000}, {"rate", 300}},
                                  {{"productId", "fit"}, {"qty", 1000}, {"rate", 5000}}});
  shop.command("cctvAdvance", {{"id", id}, {"amount", 3000}});
  shop.command("cctvAdvance", {{"id", id}, {"amount", 9000}});
  EXPECT_EQ(errorKey([&] { shop.command("cctvAdvance", {{"id", id}, {"amount", 0}}); }), "cctv.advance_invalid");
  shop.clock.ms += 1;
  // No moves at all: the plan is billed, 10×1 + 2×3 + 50 = 66.00; 120.00 was paid ahead.
  const std::string invoice = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}})["documentId"];
  // One query gives the live payments of the project in two sums: those on the invoice, and those
  // without a document, which are still advances.
  const auto paid = shop.db().get(
      "SELECT coalesce(sum(CASE WHEN document_id = ?1 THEN amount END), 0), coalesce(sum(CASE WHEN document_id IS "
      "NULL THEN amount END), 0) FROM payment WHERE cctv_project_id = ?2 AND reversed_at IS NULL",
      invoice, id);
  // The bill of 6600 is fully covered, and 3000 + 9000 - 6600 leaves 5400. Since 6600 is neither
  // advance nor their sum, one of them must have been split in two.
  EXPECT_EQ(paid->get<std::int64_t>(0), 6600);
  EXPECT_EQ(paid->get<std::int64_t>(1), 5400);
}

// Each case names a command, its arguments and the error key it must give. They all run against
// the same project after one cam was sent, and the whole database is compared after each.
TEST_F(Cctv, RefusalsChangeNothing) {
  const std::string id = project();
  const std::string fit = item(id, "fit");
  const std::string cam = item(id, "cam");
  shop.command("cctvAdvance", {{"id", id}, {"amount", 1000}});
  const std::string paymentId =
      shop.db().get("SELECT id FROM payment WHERE cctv_project_id = ?1", id)->get<std::string>(0);
  // The reversed payment stays in the table, so a case below can try to reverse it a second time.
  shop.command("cctvAdvanceReverse", {{"id", id}, {"paymentId", paymentId}});
  struct Case {
    const char* name;
    const char* op;
    json args;
    const char* key;
  };
  const json plan = {{{"productId", "cable"}, {"qty", 1000}, {"rate", 100}}};
  // Only the arguments are built here; the cases run after the send of one cam below. That is why
  // 4000 more cams exceed the plan of 4000, and 2000 remaining exceeds the 1000 at the site. The
  // return without a serial gives its date because cctvReturn checks the date before the serials.
  const std::vector<Case> cases = {
      {"service sent", "cctvSend", {{"id", id}, {"lines", {{{"itemId", fit}, {"qty", 1000}}}}}, "cctv.service_not_sent"},
      {"more than planned", "cctvSend", {{"id", id}, {"lines", {{{"itemId", cam}, {"qty", 4000}}}}},
       "cctv.send_exceeds_qty"},
      {"nothing to return", "cctvReturn", {{"id", id}, {"lines", {{{"itemId", item(id, "cable")}, {"qty", 1000}}}}},
       "cctv.return_exceeds_sent"},
      {"unit without its serial", "cctvReturn", {{"id", id}, {"occurredOn", "2026-01-05"}, {"lines", {{{"itemId", cam}, {"qty", 1000}}}}},
       "cctv.pick_return_serials"},
      {"no lines to return", "cctvReturn", {{"id", id}, {"lines", json::array()}}, "cctv.invalid_item"},
      {"remaining above site", "cctvRemaining", {{"id", id}, {"lines", {{{"itemId", cam}, {"qty", 2000}}}}},
       "cctv.remaining_invalid"},
      {"reversed advance keeps history", "cctvDelete", {{"id", id}}, "cctv.has_history"},
      {"reverse twice", "cctvAdvanceReverse", {{"id", id}, {"paymentId", paymentId}}, "ledger.append_only"},
      {"unknown project", "cctvSend", {{"id", "nope"}}, "cctv.not_found"},
      {"no name", "cctvCreate", {{"input", {{"name", " "}, {"partyId", "alice"}, {"items", plan}}}}, "cctv.name_required"},
      {"supplier as customer", "cctvCreate", {{"input", {{"name", "X"}, {"partyId", "acme"}, {"items", plan}}}},
       "cctv.party_not_found"},
      {"zero qty", "cctvCreate",
       {{"input", {{"name", "X"}, {"partyId", "alice"}, {"items", {{{"productId", "cable"}, {"qty", 0}, {"rate", 1}}}}}}},
       "cctv.invalid_item"},
      {"unknown technician", "cctvCreate",
       {{"input",
         {{"name", "X"},
          {"partyId", "alice"},
          {"items", {{{"productId", "fit"}, {"qty", 1000}, {"rate", 1}, {"technicianId", "ghost"}}}}}}},
       "staff.not_found"},
      {"stale version", "cctvUpdate",
       {{"id", id}, {"input", {{"name", "X"}, {"partyId", "alice"}, {"items", plan}, {"expectedVersion", 999}}}},
       "cctv.changed"},
  };
  send(id, {{{"itemId", cam}, {"qty", 1000}, {"serialIds", {serialId("S1")}}}});
  // Taken once for all cases: as none of them may write, it stays the right picture to the end,
  // and a case that did write would fail at its own name.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    const std::string key = errorKey([&] { shop.command(c.op, c.args); });
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  // With the module off even a plan that was accepted at the start of the test is refused.
  shop.setSetting("cctvEnabled", false);
  EXPECT_EQ(errorKey([&] { project(); }), "cctv.module_off");
}

// Refusing one permission at a time shows that a command asks for each of those listed, not just
// for the first. A command with three, such as cctvAdvanceReverse, therefore runs three times.
TEST_F(Cctv, CommandsNeedTheirPermissions) {
  const std::string id = project();
  // Gives cctvUndo a real entry, so its refusal can only come from the permission.
  const std::string entry = send(id, {{{"itemId", item(id, "cable")}, {"qty", 1000}}});
  struct Case {
    const char* op;
    json args;
    std::vector<std::string> asked;
  };
  // The payment id x does not exist, yet the expected answer is a refused permission: the
  // permissions are asked before the payment is looked up.
  const std::vector<Case> cases = {
      {"cctvSend", {{"id", id}, {"lines", {{{"itemId", item(id, "cable")}, {"qty", 1000}}}}}, {"sales.create"}},
      {"cctvRemaining", {{"id", id}, {"lines", {{{"itemId", item(id, "cable")}, {"qty", nullptr}}}}}, {"sales.create"}},
      {"cctvUndo", {{"id", id}, {"entryId", entry}}, {"sales.void"}},
      {"cctvCancel", {{"id", id}}, {"sales.void"}},
      {"cctvDelete", {{"id", id}}, {"sales.void"}},
      {"cctvAdvance", {{"id", id}, {"amount", 100}}, {"sales.create", "payments.record"}},
      {"cctvAdvanceReverse", {{"id", id}, {"paymentId", "x"}}, {"sales.create", "payments.record", "sales.void"}},
  };
  for (const Case& c : cases) {
    // Every permission the command asks for, each refused in turn, writes nothing.
    for (const std::string& refused : c.asked) {
      const std::string before = everyTable(shop);
      shop.accessRule = [&](std::string_view p) {
        // All other permissions pass, so the command gets as far as the one being refused.
        if (p == refused) throw data::DomainError("permission.denied", "refused");
      };
      EXPECT_EQ(errorKey([&] { shop.command(c.op, c.args); }), "permission.denied") << c.op << " " << refused;
      shop.accessRule = nullptr;
      EXPECT_EQ(everyTable(shop), before) << c.op;
    }
  }
}

// A site move without its live stock movement is what a sync between devices can leave behind. The
// repair writes the movement again from the move, and stops after a fixed number of times so that
// devices undoing each other's work do not go on without end.
TEST_F(Cctv, ReconciliationWritesMissingSiteStockAgainOncePerMoveAndStopsAfterFiveRepairs) {
  const std::string id = project();
  send(id, {{{"itemId", item(id, "cable")}, {"qty", 4000}}});
  // A device's sync lost the site's movement.
  shop.db().run("UPDATE stock_movement SET voided_at = 1 WHERE cctv_move_id IS NOT NULL AND voided_at IS NULL");
  // The voided movement no longer counts, so the shop seems to hold all 10000 while the move still
  // says 4000 is at the site.
  EXPECT_EQ(onHand("cable"), 10000);
  ReconcileResult first = reconcileCctvAfterSync(shop);
  EXPECT_EQ(first.repaired, 1);
  EXPECT_FALSE(first.keepMark());
  EXPECT_EQ(onHand("cable"), 6000);
  // A second run finds the movement in place and writes nothing, so the stock is not taken out
  // twice.
  EXPECT_EQ(reconcileCctvAfterSync(shop).repaired, 0);
  EXPECT_EQ(onHand("cable"), 6000);
  // Lost again and again: written again four more times, then left as it is with a note.
  for (int n = 2; n <= kRepeatedRepairs; ++n) {
    shop.db().run("UPDATE stock_movement SET voided_at = 1 WHERE cctv_move_id IS NOT NULL AND voided_at IS NULL");
    EXPECT_EQ(reconcileCctvAfterSync(shop).repaired, 1) << n;
    EXPECT_EQ(onHand("cable"), 6000) << n;
  }
  shop.db().run("UPDATE stock_movement SET voided_at = 1 WHERE cctv_move_id IS NOT NULL AND voided_at IS NULL");
  const ReconcileResult last = reconcileCctvAfterSync(shop);
  // After the loss that follows the last allowed repair nothing is written: the 4000 stays counted
  // in the shop, and the result carries a note in place of a repair.
  EXPECT_EQ(onHand("cable"), 10000);
  ASSERT_EQ(last.leftAlone.size(), 1u);
  EXPECT_EQ(last.leftAlone[0].message,
            "CCTV stock: left as it is after repeated repairs; sync every device and check the project");
  EXPECT_FALSE(last.keepMark());
}

// The limit for serials counts repairs within a day, unlike the one for stock movements above, so
// the clock matters here.
TEST_F(Cctv, ReconciliationLinksASiteSerialAgainAtMostFiveTimesADay) {
  const std::string id = project();
  send(id, {{{"itemId", item(id, "cam")}, {"qty", 1000}, {"serialIds", {serialId("S1")}}}});
  // Puts S1 back to how it was before the send, although the move still lists it as sent.
  auto lose = [&] { shop.db().run("UPDATE product_serial SET status = 'in_stock', cctv_project_id = NULL WHERE serial = 'S1'"); };
  for (int n = 1; n <= kRepeatedRepairs; ++n) {
    lose();
    // One second between repairs keeps all of them well within the same day.
    shop.clock.ms += 1000;
    EXPECT_TRUE(reconcileCctvAfterSync(shop).leftAlone.empty()) << n;
    // The first 12 characters are the line of S1, which sorts before the other serials.
    EXPECT_EQ(serials().substr(0, 12), "S1 void site") << n;
  }
  lose();
  const ReconcileResult sixth = reconcileCctvAfterSync(shop);
  // S1 stays in stock as the loss left it; the 14 characters include the line end, so the missing
  // link is checked as well.
  EXPECT_EQ(serials().substr(0, 14), "S1 in_stock -\n");
  ASSERT_EQ(sixth.leftAlone.size(), 1u);
  EXPECT_EQ(sixth.leftAlone[0].table, "product_serial");
  // A day later it is repaired again.
  shop.clock.ms += 24 * 60 * 60 * 1000;
  EXPECT_TRUE(reconcileCctvAfterSync(shop).leftAlone.empty());
  EXPECT_EQ(serials().substr(0, 12), "S1 void site");
}

// Two devices that were apart can each apply the same advance to a different invoice, and after
// the sync both payments exist. The repair keeps the earlier one and reverses the later, unless
// the later invoice also has a payment of its own.
TEST_F(Cctv, ReconciliationTakesBackAnAdvanceAppliedTwiceByTwoDevices) {
  // One service at 6000 needs no send, and leaves 3000 of the advance of 9000 unused after
  // completion.
  const std::string id = project({{{"productId", "fit"}, {"qty", 1000}, {"rate", 6000}}});
  const std::string advance = shop.command("cctvAdvance", {{"id", id}, {"amount", 9000}})["paymentId"];
  shop.clock.ms += 1;
  const std::string kept = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}})["documentId"];
  // Another device applied the same advance, whole, to another invoice of alice, later.
  const std::string other = test::issued(shop, "invoice", "alice", {line("fit", 1, 9000)});
  auto split = [&](const std::string& docId, std::int64_t at) {
    // Written straight into the table, as a row that arrives by sync would be, with no command
    // checking it. advance_of names the advance it was taken from, and the document id in its own
    // id keeps the two rows of this test apart.
    shop.db().run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
                  "created_at, cctv_project_id, advance_of) VALUES (?1, ?2, ?3, 'alice', 'in', 'receipt', 9000, "
                  "'2026-01-06', ?4, ?5, ?6)",
                  "dup-" + docId, shop.orgId(), docId, at, id, advance);
  };
  // A second after the payment made by the completion, so it is clear which of the two came first.
  const std::int64_t later = shop.clock.ms + 1000;
  split(other, later);
  auto livePaid = [&](const std::string& docId) {
    return shop.db()
        .get("SELECT coalesce(sum(amount), 0) FROM payment WHERE document_id = ?1 AND reversed_at IS NULL", docId)
        ->get<std::int64_t>(0);
  };
  EXPECT_EQ(livePaid(kept), 6000);
  // Together 15000 is now paid out of an advance of 9000.
  EXPECT_EQ(livePaid(other), 9000);
  const ReconcileResult result = reconcileCctvAfterSync(shop);
  EXPECT_EQ(livePaid(kept), 6000);
  // The later payment is reversed and not deleted; it only drops out of the sum of live payments.
  EXPECT_EQ(livePaid(other), 0);
  EXPECT_TRUE(result.leftAlone.empty());
  // Nothing is left to repair on a second run, so the kept payment is not touched either.
  EXPECT_EQ(reconcileCctvAfterSync(shop).repaired, 0);

  // When the other invoice also holds a payment of its own, its split is left and noted.
  const std::string third = test::issued(shop, "invoice", "alice", {line("fit", 1, 9000)});
  // A payment of 100 that has nothing to do with the advance, which makes this invoice the case to
  // leave alone.
  shop.load("payment own alice 100 doc=" + third + "\n");
  split(third, later + 1);
  const ReconcileResult noted = reconcileCctvAfterSync(shop);
  // Both payments still count, 9000 + 100, so nothing was reversed.
  EXPECT_EQ(livePaid(third), 9100);
  ASSERT_EQ(noted.leftAlone.size(), 1u);
  EXPECT_EQ(noted.leftAlone[0].table, "payment");
  // For a note about a payment, projectId holds the id of the advance, not of a project.
  EXPECT_EQ(noted.leftAlone[0].projectId, advance);
  EXPECT_EQ(noted.leftAlone[0].message, "An advance may be counted twice: check the payments of this customer");
}

// Opens the form on a project whose items use every kind of optional field, saves exactly what was
// loaded, and compares the item rows before and after. A field that the form drops or changes on
// the way shows up as a difference.
TEST_F(Cctv, TheFormLoadsEveryStoredItemFieldAndSavesThemBackUnchanged) {
  shop.load("tax gst 1800\ntax old 500\n");
  shop.db().run("INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('ann', ?1, 'Ann', "
                "'manager', 0, 0)",
                shop.orgId());
  // Staff rows put the shop in staff mode; every permission passes here.
  shop.accessRule = [](std::string_view) {};
  // Between them the items cover both kinds of discount, one and two taxes, a warranty, a planned
  // serial, a note with a line break, and a technician with a commission.
  const std::string id = project(
      {{{"productId", "cam"}, {"qty", 2000}, {"rate", 1000}, {"discount", {{"kind", "percent"}, {"value", 500}}},
        {"taxIds", {"gst", "old"}}, {"warranty", {{"value", 2}, {"unit", "years"}}}, {"serialIds", {serialId("S3")}},
        {"note", "Gate\nand yard"}},
       {{"productId", "cable"}, {"qty", 10000}, {"rate", 100}, {"discount", {{"kind", "amount"}, {"value", 150}}},
        {"taxIds", {"gst"}}},
       {{"productId", "fit"}, {"qty", 1000}, {"rate", 5000}, {"technicianId", "ann"},
        {"commission", {{"kind", "percent"}, {"value", 1000}}}}});
  // Gives the cable stock at the site, so the form has to show 4000 there, 6000 on hand, and the
  // item as moved.
  send(id, {{{"itemId", item(id, "cable")}, {"qty", 4000}}});
  shop.command("cctvAdvance", {{"id", id}, {"amount", 100}});
  // A tax archived since the plan was written stays on the item and among the choices.
  shop.db().run("UPDATE tax SET archived_at = 1 WHERE id = 'old'");
  auto items = [&] {
    std::string out;
    // Takes every column, so one added to the table later is compared without a change here.
    for (const data::Row& r : shop.db().all("SELECT * FROM cctv_project_item WHERE project_id = ?1 ORDER BY position",
                                            id)) {
      out += r.toJson().dump() + "\n";
    }
    return out;
  };
  const std::string before = items();

  json form = shop.query("cctvForm", {{"id", id}});
  EXPECT_FALSE(form["locked"].get<bool>());
  // With a send and an advance on the project the customer can no longer be changed, though the
  // form itself is still open for editing.
  EXPECT_TRUE(form["partyLocked"].get<bool>());
  const json ann = {{"id", "ann"}, {"name", "Ann"}};
  EXPECT_NE(std::find(form["staff"].begin(), form["staff"].end(), ann), form["staff"].end()) << form["staff"];
  // Both taxes are offered: gst, and old, which is archived but still in use on the cam.
  EXPECT_EQ(form["taxes"].size(), 2u);
  const json& cam = form["items"][0];
  EXPECT_EQ(cam["name"], "cam");
  EXPECT_EQ(cam["note"], "Gate\nand yard");
  EXPECT_EQ(cam["discount"], json({{"kind", "percent"}, {"value", 500}}));
  EXPECT_EQ(cam["warranty"], json({{"value", 2}, {"unit", "years"}}));
  // All 4 cams are still on hand, as planning the serial S3 takes nothing out of stock.
  EXPECT_EQ(cam["onHand"], 4000);
  const json& cable = form["items"][1];
  EXPECT_EQ(cable["onHand"], 6000);
  EXPECT_EQ(cable["atSite"], 4000);
  EXPECT_TRUE(cable["moved"].get<bool>());
  EXPECT_EQ(form["items"][2]["technicianId"], "ann");
  // A service has no stock, which is shown as null and not as 0.
  EXPECT_EQ(form["items"][2]["onHand"], nullptr);

  // The form sends back what it loaded: nothing of any item changes.
  json input = {{"name", form["project"]["name"]},     {"site", form["project"]["site"]},
                {"partyId", form["project"]["partyId"]}, {"startedOn", form["project"]["startedOn"]},
                {"note", form["project"]["note"]},     {"expectedVersion", form["project"]["version"]},
                {"items", json::array()}};
  // Passes on only the fields that the command takes; name, onHand, atSite and moved are for
  // display and are left out. The itemId ties each line to its stored row, so it is updated in
  // place.
  for (const json& it : form["items"]) {
    input["items"].push_back({{"itemId", it["itemId"]},   {"productId", it["productId"]}, {"note", it["note"]},
                              {"qty", it["qty"]},         {"rate", it["rate"]},           {"discount", it["discount"]},
                              {"taxIds", it["taxIds"]},   {"serialIds", it["serialIds"]}, {"warranty", it["warranty"]},
                              {"technicianId", it["technicianId"]}, {"commission", it["commission"]}});
  }
  // The save happens at a later time than the creation, so a time written to an item row by the
  // save would also show as a change.
  shop.clock.ms += 1;
  shop.command("cctvUpdate", {{"id", id}, {"input", input}});
  EXPECT_EQ(items(), before);

  // A cancelled project opens locked; a new form has no project.
  shop.clock.ms += 1;
  shop.command("cctvCancel", {{"id", id}});
  EXPECT_TRUE(shop.query("cctvForm", {{"id", id}})["locked"].get<bool>());
  EXPECT_EQ(shop.query("cctvForm", json::object())["project"], nullptr);
}

// One project gets an advance, a reversed advance and a second advance, and is then billed. That
// gives four rows to page through: two parts on the invoice, the reversed advance, and what is
// left over.
TEST_F(Cctv, ThePaymentsTabListsAdvancesAndTheInvoicesPaymentsNewestFirstInPages) {
  const std::string id = project({{{"productId", "cable"}, {"qty", 10000}, {"rate", 100}},
                                  {{"productId", "fit"}, {"qty", 1000}, {"rate", 5000}}});
  shop.command("cctvAdvance", {{"id", id}, {"amount", 3000}, {"note", "deposit"}});
  // Each advance gets its own time, which newest first depends on.
  shop.clock.ms += 1;
  const std::string reversed = shop.command("cctvAdvance", {{"id", id}, {"amount", 500}})["paymentId"];
  shop.command("cctvAdvanceReverse", {{"id", id}, {"paymentId", reversed}});
  shop.clock.ms += 1;
  shop.command("cctvAdvance", {{"id", id}, {"amount", 9000}});
  shop.clock.ms += 1;
  // 60.00 billed: 30.00 and 30.00 of the 90.00 go on the invoice, 60.00 stays an advance.
  const json done = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}});
  auto page = [&](json args) {
    args["id"] = id;
    return shop.query("cctvPaymentPage", args);
  };
  // Turns a row into a short label: the amount, then advance, reversed and invoice where they
  // apply.
  auto line = [](const json& r) {
    return std::to_string(r["amount"].get<std::int64_t>()) + (r["advance"].get<bool>() ? " advance" : "") +
           (r["reversed"].get<bool>() ? " reversed" : "") + (r["documentId"].is_null() ? "" : " invoice");
  };
  std::vector<std::string> all;
  // Four rows with a limit of 3 make a full page that reports more, and a second page with the
  // last row.
  const json first = page({{"limit", 3}});
  EXPECT_TRUE(first["more"].get<bool>());
  for (const json& r : first["rows"]) all.push_back(line(r));
  // The cursor of the last row shown marks where the next page goes on.
  const json second = page({{"limit", 3}, {"after", first["rows"][2]["cursor"]}});
  EXPECT_FALSE(second["more"].get<bool>());
  for (const json& r : second["rows"]) all.push_back(line(r));
  // The two applied advances show as their parts, not again as the advances they came from.
  std::sort(all.begin(), all.end());
  // The amounts are sorted as text, so 500 comes after 3000. The 6000 is what remains of the 9000
  // once 3000 of it went on the invoice.
  EXPECT_EQ(all, (std::vector<std::string>{"3000 invoice", "3000 invoice", "500 advance reversed", "6000 advance"}));
  // The number of the invoice finds the two parts paid on it, and neither the reversed advance nor
  // the remainder.
  const json byNumber = page({{"limit", 50}, {"search", done["number"]}});
  EXPECT_EQ(byNumber["rows"].size(), 2u);
  // The advance with this note was applied in full, so the one row found is its part on the
  // invoice, which shows the note as well.
  EXPECT_EQ(page({{"limit", 50}, {"search", "deposit"}})["rows"].size(), 1u);
  // Another project's payments never show.
  const std::string other = project({{{"productId", "cable"}, {"qty", 1000}, {"rate", 100}}});
  shop.command("cctvAdvance", {{"id", other}, {"amount", 100}});
  // The new project paid an advance of its own, yet the count for the first stays at 4.
  EXPECT_EQ(page({{"limit", 50}})["rows"].size(), 4u);
}

// The preview and the invoice must come to the same amount, since the customer may be told the
// first and is billed the second. Both kinds of discount and an item tax are used, so a difference
// in the order of discount and tax would show.
TEST_F(Cctv, ThePreviewCarriesEachItemsDiscountAndTaxesAsTheInvoiceWill) {
  shop.load("tax gst 1800 level=item\n");
  const std::string id = project(
      {{{"productId", "cable"}, {"qty", 10000}, {"rate", 100}, {"taxIds", {"gst"}},
        {"discount", {{"kind", "percent"}, {"value", 1000}}}},
       {{"productId", "fit"}, {"qty", 1000}, {"rate", 5000}, {"discount", {{"kind", "amount"}, {"value", 500}}}}});
  // Half of the planned cable is sent, so the preview has to work from 5000 at the site and not
  // from the 10000 in the plan.
  send(id, {{{"itemId", item(id, "cable")}, {"qty", 5000}}});
  // Cable: 5 × 1.00 less 10 % = 4.50, tax 18 % = 0.81; fitting: 50.00 less 5.00.
  const json preview = shop.query("cctvPreview", {{"id", id}});
  EXPECT_EQ(preview["lines"][0]["discount"], 50);
  EXPECT_EQ(preview["lines"][0]["tax"], 81);
  EXPECT_EQ(preview["taxTotal"], 81);
  // Cable 450 after discount, its tax of 81, and the fitting at 5000 - 500 make 5031.
  EXPECT_EQ(preview["total"], 450 + 81 + 4500);
  shop.clock.ms += 1;
  const std::string invoice = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}})["documentId"];
  // Compared with the preview itself and not with a fixed number, so the two cannot drift apart
  // unnoticed.
  EXPECT_EQ(shop.db().get("SELECT total FROM document WHERE id = ?1", invoice)->get<std::int64_t>(0),
            preview["total"].get<std::int64_t>());
}

// The warnings compare what the moves say with what other tables hold. Each table is changed by
// hand here, as a sync could change it, and then put right again to show that the warning goes
// away.
TEST_F(Cctv, WarningsNameAnInvoiceBillingOtherQuantitiesAndASerialRecordedElsewhere) {
  const std::string id = project();
  const std::string cam = item(id, "cam");
  send(id, {{{"itemId", cam}, {"qty", 1000}, {"serialIds", {serialId("S1")}}}});
  // Asks again on each call, so each check sees the latest change to the tables.
  auto warnings = [&] { return shop.query("cctvProject", {{"id", id}})["warnings"]; };
  EXPECT_EQ(warnings(), json::array());
  // Another device put the site's serial number back in stock, then linked another one here.
  shop.db().run("UPDATE product_serial SET status = 'in_stock', cctv_project_id = NULL WHERE serial = 'S1'");
  EXPECT_EQ(warnings(), json::array({"serial_conflict"}));
  shop.db().run("UPDATE product_serial SET status = 'void', cctv_project_id = ?1 WHERE serial IN ('S1', 'S2')", id);
  // S1 is right again, but S2 is now linked to the project without any send that lists it, so the
  // conflict is found in this direction too.
  EXPECT_EQ(warnings(), json::array({"serial_conflict"}));
  shop.db().run("UPDATE product_serial SET status = 'in_stock', cctv_project_id = NULL WHERE serial = 'S2'");
  // With S1 linked and S2 back in stock the serials match the one send again.
  EXPECT_EQ(warnings(), json::array());

  shop.clock.ms += 1;
  const std::string invoice = shop.command("cctvComplete", {{"id", id}, {"completedOn", "2026-01-06"}})["documentId"];
  EXPECT_EQ(warnings(), json::array());
  // The invoice's cam line billed two where the site holds one.
  shop.db().run("UPDATE document_line SET qty = 2000 WHERE document_id = ?1 AND cctv_item_id = ?2", invoice, cam);
  // The line is tied to its plan item by cctv_item_id, which lets its 2000 be compared with the
  // 1000 that the moves give.
  EXPECT_EQ(warnings(), json::array({"invoice_quantity_mismatch"}));
}

// Two sends of cable and one return tell the two ways of printing apart: one entry shows only its
// own lines, and no entry shows the sum of all sends that still stand.
TEST_F(Cctv, ItemsSentPrintOneSendOrEverySendNotUndone) {
  const std::string id = project();
  const std::string cable = item(id, "cable");
  const std::string first =
      send(id, {{{"itemId", item(id, "cam")}, {"qty", 2000}, {"serialIds", {serialId("S1"), serialId("S2")}}},
                {{"itemId", cable}, {"qty", 3000}}});
  const std::string second = send(id, {{{"itemId", cable}, {"qty", 1000}}}, "2026-01-05");
  const std::string back = giveBack(id, {{{"itemId", cable}, {"qty", 1000}}}, "2026-01-06");
  // Each block's text, one a line.
  auto printed = [&](const json& entryId) {
    std::string out;
    // Only text and column blocks are collected; other kinds carry nothing that this test
    // compares.
    for (const json& b : shop.query("cctvSentBlocks", {{"id", id}, {"entryId", entryId}, {"roll", 576}})) {
      if (b["kind"] == "text") out += b["text"].get<std::string>() + "\n";
      if (b["kind"] == "columns") out += b["left"].get<std::string>() + " | " + b["right"].get<std::string>() + "\n";
    }
    return out;
  };
  const std::string one = printed(first);
  // Searched for as one piece, so the order is fixed too: the serials follow directly under their
  // cam and before the cable.
  EXPECT_NE(one.find("cam | 2 pcs\nS/N: S1, S2\ncable | 3 pcs\n"), std::string::npos) << one;
  // Every send, the return not taken off: what went to the site.
  const std::string all = printed(nullptr);
  // 3 from the first send and 1 from the second, even though 1 came back.
  EXPECT_NE(all.find("cable | 4 pcs\n"), std::string::npos) << all;
  shop.command("cctvUndo", {{"id", id}, {"entryId", back}});
  shop.command("cctvUndo", {{"id", id}, {"entryId", second}});
  // With the second send undone, only the 3 of the first are left to print.
  EXPECT_NE(printed(nullptr).find("cable | 3 pcs\n"), std::string::npos);
  // An undone send, an undone return and an id that never existed all get the same answer.
  for (const std::string& entry : {second, back, std::string("nope")}) {
    EXPECT_EQ(errorKey([&] { printed(entry); }), "cctv.entry_not_found") << entry;
  }
  const json page = shop.query("cctvSentPaper", {{"id", id}, {"entryId", first}, {"paper", "A5"}});
  // The page for paper takes the same entry and must list the serials as the roll does.
  EXPECT_NE(page["html"].get<std::string>().find("S/N: S1, S2"), std::string::npos);
  EXPECT_EQ(page["fileName"], "Items Sent " + shop.db().get("SELECT number FROM cctv_project WHERE id = ?1", id)->get<std::string>(0));
}

}  // namespace
}  // namespace vorn::areas::cctv
