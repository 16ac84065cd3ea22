// The commission page's operations on a real shop file: amounts with money rounding, the
// editor's save settling what stands paid, a salary's hold on what it paid, who may change a
// paid amount and who sees whose commission, the tabs read in pages, and refusals that leave
// every table as it was.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "areas/documents/services.hpp"
#include "areas/staff/permissions.hpp"
#include "areas/staff/services.hpp"
#include "areas/staff/staff_session.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Runs the commission operations against a test shop and checks both what the queries return and
// what the tables hold afterwards. The fixture opens an owner's session, and tests that need a
// restricted viewer switch the session's staff id midway, after the owner has prepared the data.
// Commissions are mostly made through commissionSave with the arguments built here, or come from a
// line's technician when the invoice is issued. Results are compared as text, one row to a line,
// and a refusal is checked by its error key together with a snapshot of the tables taken just
// before it.
json save(const std::string& documentId, const char* staffId, const char* kind, std::int64_t value,
          std::int64_t target) {
  return {{"documentId", documentId}, {"staffId", staffId}, {"kind", kind}, {"value", value}, {"target", target}};
}

// Each test gets a fresh fixture, so invoice numbers start again at INV1 and the expected texts
// can name them.
class Commissions : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("party alice client\nparty bob client\nproduct pen\nproduct fix kind=service\n");
    addStaff("sam", "Sam", "owner");
    // The owner's session is open: every permission holds once other staff are added.
    session(shop).staffId = "sam";
  }
  // A staff member holding their role's default permissions.
  void addStaff(const char* id, const char* name, const char* role, bool active = true) {
    // The permissions are written into the staff row as a JSON array of names, taken from the
    // role's defaults.
    json permissions = json::array();
    for (const std::string& p : roleDefaults(role)) permissions.push_back(p);
    shop.db().run(
        "INSERT INTO staff (id, org_id, name, role, permissions, active, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)",
        id, shop.orgId(), name, role, permissions.dump(), active);
  }
  // An issued invoice for alice of one pen at `rate` (so its subtotal), dated `on`.
  std::string invoice(std::int64_t rate, const char* on = "2026-01-02", json extra = json::object()) {
    // Set last, so a date inside `extra` gives way to `on`.
    extra["issueDate"] = on;
    return issued(shop, "invoice", "alice", {line("pen", 1, rate)}, extra);
  }
  // The commission rows as stored, by invoice number and line: agent, kind, value, paid and
  // the paid time in milliseconds after the clock's start.
  std::string stored() {
    // A paid time of null is printed as -1, which keeps "never paid" apart from a payment made at
    // the clock's start. Times are relative to that start so that the expected texts stay short.
    std::string out;
    for (const data::Row& r : shop.db().all(
             "SELECT d.number, coalesce(l.description, '-'), c.staff_id, c.kind, c.value, c.paid_amount, "
             "coalesce(c.paid_at - ?1, -1) FROM commission c JOIN document d ON d.id = c.document_id "
             "LEFT JOIN document_line l ON l.id = c.line_id ORDER BY d.number, l.line_no",
             test::kNewYear2026)) {
      out += r.get<std::string>(0) + " " + r.get<std::string>(1) + " " + r.get<std::string>(2) + " " +
             r.get<std::string>(3) + " " + std::to_string(r.get<std::int64_t>(4)) +
             " paid=" + std::to_string(r.get<std::int64_t>(5)) + " at=" + std::to_string(r.get<std::int64_t>(6)) + "\n";
    }
    return out;
  }
  // Rows of a page as "number [line] agent base amount paid balance status".
  static std::string rowsText(const json& rows) {
    // The line's name appears only for a line's commission, which tells it from the invoice's own
    // commission under the same number.
    std::string out;
    for (const json& r : rows) {
      out += r["number"].get<std::string>() + (r["lineName"].is_null() ? "" : " [" + r["lineName"].get<std::string>() + "]") +
             " " + r["staffName"].get<std::string>() + " " + std::to_string(r["base"].get<std::int64_t>()) + " " +
             std::to_string(r["amount"].get<std::int64_t>()) + " " + std::to_string(r["paid"].get<std::int64_t>()) + " " +
             std::to_string(r["balance"].get<std::int64_t>()) + " " + r["status"].get<std::string>() + "\n";
    }
    return out;
  }
  // Every row of a tab, read `limit` at a time.
  std::string wholeTab(const char* tab, int limit) {
    // Follows the cursors as a client would: each page starts after the last row of the one
    // before, until a page says there is no more. A row lost or repeated at a page break therefore
    // shows in the text.
    json all = json::array();
    json after = nullptr;
    for (;;) {
      json page = shop.query("commissionPage", {{"tab", tab}, {"after", after}, {"limit", limit}});
      for (const json& row : page["rows"]) all.push_back(row);
      if (!page["more"].get<bool>()) break;
      // The cursor comes from the last row shown. A page that says there is more must hold at
      // least one row, or back() would have nothing to give.
      after = page["rows"].back()["cursor"];
    }
    return rowsText(all);
  }
  // A pay run of a worker linked to `staffId`, paid now and listing what it paid of each
  // commission, as payroll records it.
  void payRun(const char* id, const char* staffId, const std::vector<RunCommission>& paid) {
    // The worker is added once under a fixed id. A second run in the same test would reuse it,
    // with the staff id of the first.
    if (!shop.db().get("SELECT 1 FROM worker WHERE id = 'w1'")) {
      shop.db().run("INSERT INTO worker (id, org_id, name, staff_id, commission_on, created_at, updated_at) "
                    "VALUES ('w1', ?1, 'Ravi', ?2, 1, 0, 0)",
                    shop.orgId(), staffId);
    }
    // The run's details name each commission paid, with its amount and its earlier paid time.
    json commissions = json::array();
    data::Money total = 0;
    for (const RunCommission& c : paid) {
      commissions.push_back({{"id", c.id}, {"documentId", c.documentId}, {"lineId", c.lineId ? json(*c.lineId) : json(nullptr)},
                             {"amount", c.amount}, {"paidAtBefore", c.paidAtBefore ? json(*c.paidAtBefore) : json(nullptr)}});
      total += c.amount;
    }
    // The pay consists of commission alone, so the one total is bound as commission, gross and
    // net, and the other parts are 0.
    shop.db().run(
        "INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, commission, "
        "gross, advance_deducted, advance_carried, net, details, paid_on, created_at) "
        "VALUES (?1, ?2, 'w1', '2026-01-01', '2026-01-31', 0, 0, 0, 0, ?3, ?3, 0, 0, ?3, ?4, '2026-01-31', 0)",
        id, shop.orgId(), total, json{{"commissions", commissions}, {"salaryExpense", 0}}.dump());
  }

  TestShop shop;
};

TEST_F(Commissions, APercentageRoundsToTheNearestMinorUnitHalvesUp) {
  // 2.5 percent of 1,001, 1,002 and 1,020: 25.025, 25.05 and 25.5.
  const std::string a = invoice(1001, "2026-01-02");
  // Percent values are in hundredths of a percent: 250 is 2.5 percent, so 1,002 gives 1002 * 250 /
  // 10000 = 25.05, which rounds to 25.
  const std::string b = invoice(1002, "2026-01-03");
  const std::string c = invoice(1020, "2026-01-04");
  for (const std::string& id : {a, b, c}) shop.command("commissionSave", save(id, "sam", "percent", 250, 0));
  // The newest invoice comes first. Only 25.5 reaches the half and becomes 26; the other two fall
  // to 25.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"limit", 10}})["rows"]),
            "INV3 Sam 1020 26 0 26 unpaid\n"
            "INV2 Sam 1002 25 0 25 unpaid\n"
            "INV1 Sam 1001 25 0 25 unpaid\n");

  // Under the discounted method the base is what the client pays before tax, never below 0.
  EXPECT_EQ(documents::commissionBase(true, 500, 600), 0);
  // The discounted method takes the discount off: 500 - 120 = 380. The selling method in the next
  // check ignores it, even where the discount is larger than the amount.
  EXPECT_EQ(documents::commissionBase(true, 500, 120), 380);
  EXPECT_EQ(documents::commissionBase(false, 500, 600), 500);
}

TEST_F(Commissions, ADiscountedBaseOfNothingRefusesAFixedCommission) {
  shop.setSetting("commissionMethod", "discounted");
  // A discount of 10000 hundredths of a percent is the whole price, so the base is 500 - 500 = 0.
  const std::string free = invoice(500, "2026-01-02", {{"overallDiscount", {{"kind", "percent"}, {"bp", 10000}}}});
  const std::string before = everyTable(shop);
  // The smallest fixed commission, 1, is already more than a base of 0.
  EXPECT_EQ(errorKey([&] { shop.command("commissionSave", save(free, "sam", "amount", 1, 0)); }),
            "commission.amount_too_high");
  EXPECT_EQ(everyTable(shop), before);
  // A percentage of nothing is allowed, and comes to nothing.
  shop.command("commissionSave", save(free, "sam", "percent", 500, 0));
  // Nothing paid counts as unpaid even where the amount is 0 as well, so this row does not turn up
  // as paid.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"limit", 10}})["rows"]), "INV1 Sam 0 0 0 0 unpaid\n");
}

TEST_F(Commissions, TheTargetIsWhatStandsPaid) {
  const std::string inv = invoice(10000);
  // A target of 0 saves the commission without paying any of it, so there is no paid time yet.
  shop.command("commissionSave", save(inv, "sam", "amount", 500, 0));
  EXPECT_EQ(stored(), "INV1 - sam amount 500 paid=0 at=-1\n");

  // The clock moves on before each payment, so that a paid time tells which save made it.
  shop.clock.ms += 1000;
  shop.command("commissionSave", save(inv, "sam", "amount", 500, 500));
  const std::int64_t paidAt = shop.clock.ms - test::kNewYear2026;
  EXPECT_EQ(stored(), "INV1 - sam amount 500 paid=500 at=" + std::to_string(paidAt) + "\n");

  // The target equal to what is paid leaves the payment and its time alone.
  const std::string paid = everyTable(shop);
  shop.clock.ms += 1000;
  shop.command("commissionSave", save(inv, "sam", "amount", 500, 500));
  // The clock has moved since the snapshot, so a payment stamped again would show as a difference.
  EXPECT_EQ(everyTable(shop), paid);

  // A lower target takes the payment back and pays the new amount, now.
  shop.clock.ms += 1000;
  // The 500 paid is first set to 0, then 200 is paid as new. The limit is measured after the first
  // step, so 200 is held against the full 500 and not against a balance of 0.
  shop.command("commissionSave", save(inv, "sam", "amount", 500, 200));
  EXPECT_EQ(stored(), "INV1 - sam amount 500 paid=200 at=" + std::to_string(shop.clock.ms - test::kNewYear2026) + "\n");
  // 200 of 500 leaves a balance of 300, and a commission paid in part is partial.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"limit", 10}})["rows"]), "INV1 Sam 10000 500 200 300 partial\n");

  // Nothing paid: the time goes with the payment.
  shop.command("commissionSave", save(inv, "sam", "amount", 500, 0));
  EXPECT_EQ(stored(), "INV1 - sam amount 500 paid=0 at=-1\n");

  // A line's commission keeps its line's agent, kind and value whatever the save sends.
  addStaff("ravi", "Ravi", "cashier");
  // The technician on the line brings a commission of 1000 hundredths of a percent, which is 10
  // percent of 2,000, so 200.
  const std::string job = issued(shop, "invoice", "bob",
                                 {line("fix", 1, 2000, {{"technician", {{"staffId", "ravi"}, {"commission", {{"kind", "percent"}, {"value", 1000}}}}}})});
  const std::string lineId = shop.db().get("SELECT line_id FROM commission WHERE document_id = ?1", job)->get<std::string>(0);
  // Agent, kind and value here all differ from the line's; only the target of 200 may take effect.
  json pay = save(job, "sam", "amount", 1, 200);
  pay["lineId"] = lineId;
  shop.command("commissionSave", pay);
  // Ravi's 200 is paid in full. Had the sent values been used, the row would name Sam and an
  // amount of 1.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"tab", "paid"}, {"limit", 10}})["rows"]), "INV2 [fix] Ravi 2000 200 200 0 paid\n");
}

TEST_F(Commissions, ASalaryThatPaidACommissionHoldsItUntilThePayIsVoided) {
  addStaff("ravi", "Ravi", "cashier");
  // The invoice will carry two commissions for one agent: 10 percent of the first line, 200, from
  // its technician, and a fixed 100 on the whole invoice, added next.
  const std::string inv = issued(shop, "invoice", "alice",
                                 {line("fix", 1, 2000, {{"technician", {{"staffId", "ravi"}, {"commission", {{"kind", "percent"}, {"value", 1000}}}}}}),
                                  line("pen", 1, 1000)});
  shop.command("commissionSave", save(inv, "ravi", "amount", 100, 0));
  const std::string lineId = shop.db().get("SELECT line_id FROM commission WHERE line_id IS NOT NULL")->get<std::string>(0);
  // The argument is worked out first, so both commissions are paid before the run that lists them
  // is stored. One transaction holds both, so neither can remain without the other.
  shop.db().transaction([&] { payRun("run1", "ravi", payCommissionsOwed(shop, "ravi", "2026-01-31", shop.now())); });
  EXPECT_EQ(stored(), "INV1 - ravi amount 100 paid=100 at=2\nINV1 fix ravi percent 1000 paid=200 at=2\n");

  // A target of 0 asks to take back the whole payment of the line's commission.
  json payLine = save(inv, "ravi", "amount", 1, 0);
  payLine["lineId"] = lineId;
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // The cases reach the hold by different ways. Moving to another agent keeps the target at the
  // 100 already paid, so commissionSave's own check on payments is passed over and the refusal has
  // to come from saving the invoice's commission. The two that take money back are refused by the
  // check in commissionSave itself.
  const std::vector<Case> cases = {
      {"delete", [&] { shop.command("commissionDelete", {{"documentId", inv}}); }},
      {"move to another agent", [&] { shop.command("commissionSave", save(inv, "sam", "amount", 100, 100)); }},
      {"take back part", [&] { shop.command("commissionSave", save(inv, "ravi", "amount", 100, 50)); }},
      {"take back a line's", [&] { shop.command("commissionSave", payLine); }},
      {"move a line's with an edit", [&] {
         // The edit of the line and the sync share a transaction, so the refusal must undo the
         // line's new agent as well.
         shop.db().transaction([&] {
           shop.db().run("UPDATE document_line SET staff_id = 'sam' WHERE id = ?1", lineId);
           documents::syncInvoiceCommission(shop, inv);
         });
       }},
  };
  // One snapshot serves all cases: since each must leave the tables unchanged, the next starts
  // from the same state.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey(c.run), "payroll.commission_linked") << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  // What leaves the payment as it is stays open: a higher value under the same agent.
  shop.command("commissionSave", save(inv, "ravi", "amount", 150, 100));
  // The target of 100 equals what is paid, so the payment is not touched while the amount rises to
  // 150. The base is both lines together, 3,000, and a partial commission belongs to the unpaid
  // tab.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"tab", "unpaid"}, {"limit", 10}})["rows"]), "INV1 Ravi 3000 150 100 50 partial\n");

  // Voided, the run holds nothing: the line moves and the invoice's own commission goes.
  shop.db().run("UPDATE pay_run SET voided_at = 1 WHERE id = 'run1'");
  shop.db().transaction([&] {
    shop.db().run("UPDATE document_line SET staff_id = 'sam' WHERE id = ?1", lineId);
    documents::syncInvoiceCommission(shop, inv);
  });
  shop.command("commissionDelete", {{"documentId", inv}});
  // The line's commission has moved to Sam with its payment and paid time kept, and the invoice's
  // own commission is gone.
  EXPECT_EQ(stored(), "INV1 fix sam percent 1000 paid=200 at=2\n");
}

TEST_F(Commissions, OnlyTheCommissionManagerChangesAPaidAmount) {
  addStaff("ravi", "Ravi", "cashier");  // sales.create, not commission.manage
  // The owner makes the commission and pays 300 of it before the session passes to Ravi, who could
  // not have made that payment.
  const std::string inv = invoice(10000);
  shop.command("commissionSave", save(inv, "ravi", "amount", 500, 300));
  session(shop).staffId = "ravi";

  const std::string before = everyTable(shop);
  // Lowering and raising what stands paid are both refused, since either differs from the 300
  // paid. Deleting gets a different key, because the payment itself stands in its way.
  EXPECT_EQ(errorKey([&] { shop.command("commissionSave", save(inv, "ravi", "amount", 500, 0)); }), "permission.denied");
  EXPECT_EQ(errorKey([&] { shop.command("commissionSave", save(inv, "ravi", "amount", 500, 500)); }), "permission.denied");
  EXPECT_EQ(errorKey([&] { shop.command("commissionDelete", {{"documentId", inv}}); }), "commission.paid");
  EXPECT_EQ(everyTable(shop), before);

  // Selling is theirs: the value changes while the payment stands, and a new commission is
  // added unpaid.
  shop.command("commissionSave", save(inv, "ravi", "amount", 400, 300));
  // The save just before sent a target of 300, equal to what is paid, so no permission over
  // payments was asked for while the value fell from 500 to 400.
  const std::string other = invoice(2000, "2026-01-03");
  shop.command("commissionSave", save(other, "ravi", "percent", 1000, 0));
  // The new commission is 10 percent of 2,000. The older one now has 400 - 300 = 100 to pay.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"limit", 10}})["rows"]),
            "INV2 Ravi 2000 200 0 200 unpaid\n"
            "INV1 Ravi 10000 400 300 100 partial\n");
  shop.command("commissionDelete", {{"documentId", other}});
  // With the unpaid commission deleted, only the one of 400 with 300 paid is left in the totals.
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "all"}}), (json{{"count", 1}, {"amount", 400}, {"paid", 300}}));
}

TEST_F(Commissions, APersonWithoutViewAllSeesAndTouchesOnlyTheirOwn) {
  addStaff("ravi", "Ravi", "cashier");
  addStaff("mala", "Mala", "accountant");  // commission.viewAll by default
  // One commission goes to Ravi and one, fully paid, to Sam, so that each query below has
  // something to keep back.
  const std::string mine = invoice(1000, "2026-01-02");
  const std::string theirs = invoice(2000, "2026-01-03");
  shop.command("commissionSave", save(mine, "ravi", "amount", 100, 0));
  shop.command("commissionSave", save(theirs, "sam", "amount", 200, 200));
  session(shop).staffId = "ravi";
  const std::string made = invoice(3000, "2026-01-04");  // made by Ravi

  // The page leaves out Sam's row without an error, and the totals agree with it: a count that
  // included Sam's would give away that it exists.
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"limit", 10}})["rows"]), "INV1 Ravi 1000 100 0 100 unpaid\n");
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "all"}}), (json{{"count", 1}, {"amount", 100}, {"paid", 0}}));
  // Sam's commission is paid in full, yet the paid tab counts 0 for Ravi.
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "paid"}}), (json{{"count", 0}, {"amount", 0}, {"paid", 0}}));
  CommissionFilter samOnly;
  samOnly.staffId = "sam";
  // Asking for Sam by name gives an empty list, while opening or saving Sam's commission is
  // refused.
  EXPECT_EQ(commissionsForViewer(shop, samOnly).size(), 0u);
  EXPECT_EQ(errorKey([&] { shop.query("commissionTarget", {{"documentId", theirs}}); }), "permission.denied");
  // The save names Ravi as the agent, but the check goes by the agent stored, so naming oneself
  // does not open another's commission.
  EXPECT_EQ(errorKey([&] { shop.command("commissionSave", save(theirs, "ravi", "amount", 200, 200)); }), "permission.denied");
  // The invoices to add a commission to are the ones they made.
  const json invoices = shop.query("commissionInvoices", {{"limit", 10}});
  ASSERT_EQ(invoices["rows"].size(), 1u);
  EXPECT_EQ(invoices["rows"][0]["id"], made);

  session(shop).staffId = "mala";
  // The accountant holds the wider permission and sees both: 100 + 200 = 300, of which 200 is
  // paid.
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "all"}}), (json{{"count", 2}, {"amount", 300}, {"paid", 200}}));
  session(shop).staffId = std::nullopt;  // nobody's session: nothing to see
  // With no session the viewer is limited to an empty staff id, which matches none of these
  // commissions, so the page is empty and does not fail.
  EXPECT_EQ(shop.query("commissionPage", {{"limit", 10}})["rows"], json::array());
}

TEST_F(Commissions, TabsReadInPagesKeepEveryRowOnce) {
  addStaff("ravi", "Ravi", "cashier");
  // Ten invoices, two on each day, whose commissions are paid, partly paid or not at all in
  // turn; a service line on every third adds a line commission.
  for (int i = 0; i < 10; ++i) {
    // Whole division puts two invoices on each day: 0 and 1 fall on the 1st, 8 and 9 on the 5th.
    // The number has to break the tie within a day.
    const std::string on = "2026-01-0" + std::to_string(1 + i / 2);
    json lines = {line("pen", 1, 1000 * (i + 1))};
    // This holds for 0, 3, 6 and 9, so four invoices carry a second commission.
    if (i % 3 == 0) {
      lines.push_back(line("fix", 1, 500, {{"technician", {{"staffId", "ravi"}, {"commission", {{"kind", "amount"}, {"value", 50}}}}}}));
    }
    const std::string id = issued(shop, "invoice", i % 2 ? "alice" : "bob", lines, {{"issueDate", on}});
    // The paid amounts go round in the order 0, 40 and 100 of 100, which makes four unpaid, three
    // partial and three paid.
    shop.command("commissionSave", save(id, "sam", "amount", 100, std::array<int, 3>{0, 40, 100}[i % 3]));
  }
  // Read in a single page, this is the yardstick for the smaller pages. Ten invoice commissions
  // and four of lines make 14 rows.
  const std::string all = wholeTab("all", 100);
  ASSERT_EQ(std::count(all.begin(), all.end(), '\n'), 14);
  for (const char* tab : {"all", "unpaid", "paid"}) {
    std::string expected;
    std::istringstream lines(all);
    for (std::string row; std::getline(lines, row);) {
      // The space before the word matters, since "unpaid" ends with "paid" too.
      const bool paid = row.ends_with(" paid");
      if (std::string(tab) == "all" || (std::string(tab) == "paid") == paid) expected += row + "\n";
    }
    // Pages this small break within a day, and also between an invoice's own commission and its
    // line's. Those two share date and number, so only the id in the cursor keeps them apart.
    for (int limit : {1, 2, 3}) EXPECT_EQ(wholeTab(tab, limit), expected) << tab << " by " << limit;
  }
  // Newest invoice first; on one day the later number first (INV10 holds a line's too).
  std::vector<std::string> numbers;
  std::istringstream rows(all);
  // The number is the text up to the first space.
  for (std::string row; std::getline(rows, row);) numbers.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(std::vector<std::string>(numbers.begin(), numbers.begin() + 4),
            (std::vector<std::string>{"INV10", "INV10", "INV9", "INV8"}));
  // Unpaid takes in partial: 14 - 3 = 11 rows, worth 7 * 100 + 4 * 50 = 900, with 3 * 40 = 120
  // paid on them.
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "unpaid"}}), (json{{"count", 11}, {"amount", 900}, {"paid", 120}}));
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "paid"}}), (json{{"count", 3}, {"amount", 300}, {"paid", 300}}));
}

TEST_F(Commissions, PayrollPaysWhatIsOwedAndAVoidTakesItBack) {
  addStaff("ravi", "Ravi", "cashier");
  // Of the four invoices only two should be owed to Ravi by the end of January: the third is dated
  // in February and the fourth is given to Sam.
  const std::string a = invoice(1000, "2026-01-05");
  const std::string b = invoice(2000, "2026-01-10");
  const std::string c = invoice(3000, "2026-02-01");
  const std::string d = invoice(4000, "2026-01-06");
  shop.command("commissionSave", save(a, "ravi", "amount", 100, 40));
  // Kept to check later that voiding the pay brings back this time and not that of the void.
  const std::int64_t firstPaid = shop.now();
  shop.command("commissionSave", save(b, "ravi", "amount", 200, 0));
  shop.command("commissionSave", save(c, "ravi", "amount", 300, 0));
  shop.command("commissionSave", save(d, "sam", "amount", 400, 0));
  // An invoice that should not be owed would be printed as "?", so the texts below also show that
  // no other one slipped in.
  const auto owed = [&](const std::optional<std::string>& from) {
    std::string out;
    for (const OwedCommission& o : commissionsOwed(shop, "ravi", "2026-01-31", from)) {
      out += (o.documentId == a ? "a" : o.documentId == b ? "b" : "?") + std::string(":") + std::to_string(o.balance) + " ";
    }
    return out;
  };
  // The first invoice has 100 - 40 = 60 left, and the older invoice comes first.
  EXPECT_EQ(owed(std::nullopt), "a:60 b:200 ");
  // A start on the 6th leaves out the invoice of the 5th, though it is still owed.
  EXPECT_EQ(owed("2026-01-06"), "b:200 ");
  // A linked worker's pay for January carries everything owed up to its end.
  const json worker = shop.command(
      "workerSave", {{"input", {{"name", "Ravi"}, {"staffId", "ravi"}, {"payType", "monthly"}, {"rate", 30000},
                                {"commissionOn", true}, {"startedOn", "2025-12-01"}}}});
  const json period = {{"from", "2026-01-01"}, {"to", "2026-01-31"}};
  // The preview adds up the same two balances: 60 + 200 = 260.
  EXPECT_EQ(shop.query("payrollPreview", {{"workerId", worker}, {"period", period}})["pay"]["commission"], 260);

  const std::string before = stored();
  // Moves the clock so that the salary's paid time differs from that of the first payment.
  shop.clock.ms += 5000;
  const std::vector<RunCommission> run =
      shop.db().transaction([&] { return payCommissionsOwed(shop, "ravi", "2026-01-31", shop.now()); });
  ASSERT_EQ(run.size(), 2u);
  // The run records what it added, 60, and not the 100 that then stands paid; the void has to take
  // back just that part.
  EXPECT_EQ(run[0].amount, 60);
  EXPECT_EQ(run[0].paidAtBefore, firstPaid);
  EXPECT_EQ(run[1].amount, 200);
  // Nothing was paid on this one before, so there is no earlier time to put back.
  EXPECT_EQ(run[1].paidAtBefore, std::nullopt);
  EXPECT_EQ(owed(std::nullopt), "");
  EXPECT_EQ(shop.query("commissionTotals", {{"tab", "paid"}}), (json{{"count", 2}, {"amount", 300}, {"paid", 300}}));

  // The void puts back what each had, its paid time included.
  shop.db().transaction([&] {
    // Each amount goes back as a negative with the time recorded by the run. The first falls from
    // 100 to 40 and gets its old time again; the second falls to 0, and its time is cleared.
    for (const RunCommission& paid : run) addCommissionPaid(shop, paid.id, -paid.amount, paid.paidAtBefore);
  });
  EXPECT_EQ(stored(), before);
  // Never below nothing, and nothing paid has no paid time.
  EXPECT_EQ(addCommissionPaid(shop, run[0].id, -1000, shop.now()), firstPaid);
  // 40 - 1,000 would be -960, which is held at 0. The time passed in is dropped, because a
  // commission with nothing paid keeps none.
  const auto after = shop.db().get("SELECT paid_amount, paid_at FROM commission WHERE id = ?1", run[0].id);
  EXPECT_EQ(after->get<std::int64_t>(0), 0);
  EXPECT_TRUE(after->isNull(1));
  // An unknown id is refused, not passed over, so a payment cannot be recorded against nothing.
  EXPECT_EQ(errorKey([&] { addCommissionPaid(shop, "nothing", 1, std::nullopt); }), "commission.not_found");

  // January holds 100 + 200 + 400 = 700. The owner sees Sam's commission as well, and what has
  // been paid makes no difference.
  EXPECT_EQ(commissionTotal(shop, "2026-01-01", "2026-01-31"), 700);
  EXPECT_EQ(errorKey([&] { commissionTotal(shop, "2026-02-01", "2026-01-01"); }), "date.invalid");
}

TEST_F(Commissions, InvoicesToAddACommissionTo) {
  shop.load("party elan client\n");
  // Gives the client a name with an accented capital, so the searches below test letters outside
  // ASCII.
  shop.db().run("UPDATE party SET name = 'Élan Stores' WHERE id = 'elan'");
  const std::string a = invoice(1000, "2026-01-02");
  const std::string b = issued(shop, "invoice", "elan", {line("pen", 1, 500)}, {{"issueDate", "2026-01-03"}});
  // The newest invoice, but it must not be offered, as it gets a commission of its own below.
  const std::string c = invoice(3000, "2026-01-04");
  test::makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)});  // a draft is no sale yet
  shop.command("commissionSave", save(c, "sam", "amount", 1, 0));     // has its own already
  const auto ids = [&](const json& args) {
    std::string out;
    const json page = shop.query("commissionInvoices", args);
    for (const json& row : page["rows"]) out += row["number"].get<std::string>() + " ";
    return out;
  };
  // The draft and the invoice with a commission are left out, and the newer of the other two comes
  // first.
  EXPECT_EQ(ids({{"limit", 10}}), "INV2 INV1 ");
  EXPECT_EQ(ids({{"search", "élan"}, {"limit", 10}}), "INV2 ");
  // Capitals and small letters match in the accented name, and the next check finds an invoice by
  // its number typed in small letters.
  EXPECT_EQ(ids({{"search", "ÉLAN"}, {"limit", 10}}), "INV2 ");
  EXPECT_EQ(ids({{"search", "inv1"}, {"limit", 10}}), "INV1 ");
  // With two invoices to offer, a page of one must say there is more, and its cursor must lead on
  // to the second.
  const json first = shop.query("commissionInvoices", {{"limit", 1}});
  EXPECT_TRUE(first["more"].get<bool>());
  EXPECT_EQ(ids({{"after", first["rows"][0]["cursor"]}, {"limit", 1}}), "INV1 ");
  (void)a;
  (void)b;
}

TEST_F(Commissions, TheEditorOpensOnTheInvoiceOrTheLine) {
  addStaff("ravi", "Ravi", "cashier");
  addStaff("old", "Old Hand", "cashier", false);
  shop.setSetting("commissionMethod", "discounted");
  // The first line is 2,000 less a discount of 300, the second 1,000 without one, so the subtotal
  // is 3,000 and the discount 300.
  const std::string inv = issued(shop, "invoice", "alice",
                                 {line("fix", 1, 2000, {{"discount", {{"kind", "amount"}, {"minor", 300}}},
                                                        {"technician", {{"staffId", "ravi"}, {"commission", {{"kind", "percent"}, {"value", 1000}}}}}}),
                                  line("pen", 1, 1000)},
                                 {{"discountLevel", "item"}});
  // Opened without a line, the base is 3,000 - 300 = 2,700. The line's commission is not given as
  // the existing one, because it does not belong to the invoice as a whole.
  json whole = shop.query("commissionTarget", {{"documentId", inv}});
  EXPECT_EQ(whole["base"], 2700);
  EXPECT_EQ(whole["total"], 2700);
  EXPECT_EQ(whole["method"], "discounted");
  EXPECT_EQ(whole["existing"], nullptr);
  // Sam leads as the owner, although Ravi comes first by name, and the inactive staff member is
  // missing.
  EXPECT_EQ(whole["staff"], (json{{{"id", "sam"}, {"name", "Sam"}}, {{"id", "ravi"}, {"name", "Ravi"}}}));

  // The technician's commission is the only one in the shop, so the query needs no condition.
  const std::string lineId = shop.db().get("SELECT line_id FROM commission")->get<std::string>(0);
  json one = shop.query("commissionTarget", {{"documentId", inv}, {"lineId", lineId}});
  // For the line alone the base is 2,000 - 300 = 1,700, and 10 percent of it is 170.
  EXPECT_EQ(one["base"], 1700);
  EXPECT_EQ(one["existing"]["amount"], 170);
  EXPECT_EQ(one["existing"]["lineName"], "fix");
  EXPECT_EQ(errorKey([&] { shop.query("commissionTarget", {{"documentId", "nothing"}}); }), "document.not_found");
}

TEST_F(Commissions, RefusalsLeaveEveryTableAsItWas) {
  addStaff("old", "Old Hand", "cashier", false);
  const std::string inv = invoice(1000);
  // Given 300 of 500 paid, this invoice serves the cases where a payment stands in the way of a
  // new value or target.
  const std::string paid = invoice(1000, "2026-01-03");
  shop.command("commissionSave", save(paid, "sam", "amount", 500, 300));
  const std::string estimate = issued(shop, "estimate", "alice", {line("pen", 1, 1000)});
  const std::string cancelled = invoice(1000, "2026-01-04");
  // Voided before the cases run, so the cancelled invoice is already part of each snapshot.
  shop.db().transaction([&] { documents::voidDocument(shop, cancelled, "Wrong client"); });
  json noLine = save(inv, "sam", "amount", 1, 0);
  noLine["lineId"] = "nothing";

  struct Case {
    const char* name;
    const char* op;
    json args;
    const char* key;
    // False unless a case says otherwise, so only the one that needs the feature off has to name
    // it.
    bool featureOff = false;
  };
  // Several cases sit one step past a limit: 10001 where 10000 is 100 percent, 1001 on a sale of
  // 1,000, and 501 where 500 can be paid. That last one fails after the earlier payment has been
  // set to 0, so unchanged tables show that the command was rolled back. In "below what was paid"
  // the target equals the 300 paid, which leaves the value of 200 as the reason for the refusal.
  const std::vector<Case> cases = {
      {"zero", "commissionSave", save(inv, "sam", "percent", 0, 0), "commission.invalid_value"},
      {"above 100 percent", "commissionSave", save(inv, "sam", "percent", 10001, 0), "commission.percent_too_high"},
      {"fixed above the sale", "commissionSave", save(inv, "sam", "amount", 1001, 0), "commission.amount_too_high"},
      {"an estimate", "commissionSave", save(estimate, "sam", "amount", 1, 0), "commission.invoice_only"},
      {"a cancelled invoice", "commissionSave", save(cancelled, "sam", "amount", 1, 0), "commission.document_void"},
      {"no such invoice", "commissionSave", save("nothing", "sam", "amount", 1, 0), "document.not_found"},
      {"no such agent", "commissionSave", save(inv, "nobody", "amount", 1, 0), "staff.not_found"},
      {"a turned-off agent", "commissionSave", save(inv, "old", "amount", 1, 0), "staff.inactive"},
      {"the feature off", "commissionSave", save(inv, "sam", "amount", 1, 0), "commission.disabled", true},
      {"below what was paid", "commissionSave", save(paid, "sam", "amount", 200, 300), "commission.below_paid"},
      {"more than is left", "commissionSave", save(paid, "sam", "amount", 500, 501), "commission.overpay"},
      {"a line without one", "commissionSave", noLine, "commission.not_found"},
      {"nothing to delete", "commissionDelete", {{"documentId", inv}}, "commission.not_found"},
  };
  for (const Case& c : cases) {
    // The setting is written before the snapshot, so that changing it does not count as a change
    // made by the refused command.
    shop.setSetting("commissionEnabled", !c.featureOff);
    const std::string before = everyTable(shop);
    EXPECT_EQ(errorKey([&] { shop.command(c.op, c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  // The feature off still lets an existing commission change and be paid.
  shop.setSetting("commissionEnabled", false);
  // The amount rises from 500 to 600 and is paid in full, with the feature off throughout.
  shop.command("commissionSave", save(paid, "sam", "amount", 600, 600));
  EXPECT_EQ(rowsText(shop.query("commissionPage", {{"tab", "paid"}, {"limit", 10}})["rows"]), "INV2 Sam 1000 600 600 0 paid\n");
}

}  // namespace
}  // namespace vorn::areas::staff
