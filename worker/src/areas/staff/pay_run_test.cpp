// Paying a worker and voiding the pay on a real shop file: the run with its figures, the
// salary expense, the commissions it paid and their earlier paid time, the refusals that leave
// every table as it was, and a period paid twice.
#include <gtest/gtest.h>

#include "areas/staff/payslip_view.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Shared ground for the payroll tests: a shop with one client, one product, one payment method and
// a monthly worker. The helpers go through the shop's commands and move its clock forward before
// the write whose time matters, so ledger() can show which step wrote a row. A test usually builds
// commissions and marks, calls pay(), compares ledger() with literal text, then calls voidRun()
// and compares again.
class PayRuns : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test and runs this first, so each test starts from
  // the same rows and ids.
  void SetUp() override {
    shop.load("party alice client\nproduct pen\nmethod till kind=bank\n");
    // The staff row is inserted directly to give it the fixed id 'ravi', which both the worker's
    // staffId and commissioned() refer to.
    shop.db().run("INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES "
                  "('ravi', ?1, 'Ravi', 'cashier', 0, 0)",
                  shop.orgId());
    // A rule that returns without throwing refuses nothing, so the errors these tests see come
    // from the payroll commands and not from access checks.
    shop.accessRule = [](std::string_view) {};
    shop.setSetting("commissionEnabled", true);
    // June 2023 with Sundays off: 26 working days.
    ann = add({{"name", "Ann"}, {"rate", 30000}, {"paidLeaveDays", 1}, {"staffId", "ravi"}, {"commissionOn", true}});
  }
  // Saves a worker and returns the new id. A worker without startedOn gets 2023-01-01, before
  // every period paid here, so no month is cut short by a late start; the payslips print that date
  // as "Worker since". The extra millisecond keeps creation times apart yet vanishes when ledger()
  // divides down to seconds.
  std::string add(json input) {
    if (!input.contains("startedOn")) input["startedOn"] = "2023-01-01";
    shop.clock.ms += 1;
    return shop.command("workerSave", {{"input", input}});
  }
  // An invoice for alice dated `on` with Ravi's commission of `amount`, of which `paid` is
  // already paid.
  std::string commissioned(const char* on, std::int64_t amount, std::int64_t paid) {
    // The clock moves between issuing and saving the commission, so each call falls in a new
    // second. The third call of a test, for example, saves its commission at second 3.
    const std::string inv = issued(shop, "invoice", "alice", {line("pen", 1, 10000)}, {{"issueDate", on}});
    shop.clock.ms += 1000;
    // `target` is the total that should stand as paid after the save, so 0 leaves the commission
    // open, while 100 of 300 leaves 200 for the next pay.
    shop.command("commissionSave", {{"documentId", inv}, {"staffId", "ravi"}, {"kind", "amount"}, {"value", amount}, {"target", paid}});
    return inv;
  }
  // Runs the real pay command one second later and returns its answer, the run's id as a JSON
  // string. A null methodId means no payment method was given, which ledger() prints as "by=-".
  json pay(const std::string& worker, const char* from, const char* to, json methodId = nullptr,
           const char* paidOn = "2023-07-01") {
    shop.clock.ms += 1000;
    return shop.command("payrollPayWorker", {{"workerId", worker},
                                             {"period", {{"from", from}, {"to", to}}},
                                             {"paidOn", paidOn},
                                             {"methodId", methodId}});
  }
  // The second added here sets the void time apart from the pay time, and also makes a repeated
  // void detectable: a rewritten timestamp would differ.
  void voidRun(const std::string& id) {
    shop.clock.ms += 1000;
    shop.command("payRunVoid", {{"id", id}});
  }
  // Pay runs, expenses and commissions as one text; times as seconds after the clock's start.
  std::string ledger() {
    // Every query has a fixed order, so the text can be compared whole. Run ids are left out
    // because they are generated; a run is recognised by its period, figures and times.
    std::string out;
    // Null becomes "-", which keeps "not paid" or "not voided" distinct from second 0. Integer
    // division drops the odd milliseconds: 4001 ms after the start prints as 4.
    const auto secs = [](const data::Row& r, int i) {
      return r.isNull(i) ? std::string("-") : std::to_string((r.get<std::int64_t>(i) - test::kNewYear2026) / 1000);
    };
    // The left join keeps a run whose expense is gone and shows it as "exp=-"; an inner join would
    // hide voided runs from the comparison.
    for (const data::Row& r : shop.db().all(
             "SELECT r.period_from, r.base, r.deduction, r.ot, r.bonus, r.commission, r.gross, r.advance_deducted, "
             "r.advance_carried, r.net, r.paid_on, coalesce(r.method_id, '-'), coalesce(e.number, '-'), r.voided_at "
             "FROM pay_run r LEFT JOIN expense e ON e.id = r.expense_id ORDER BY r.created_at, r.id")) {
      out += "run " + r.get<std::string>(0);
      // Columns 1 to 9 are printed by position, from base to net. A column added to the SELECT
      // before net shifts these and the indexes 10 to 13 used below, and every expected text with
      // them.
      for (int i = 1; i <= 9; ++i) out += " " + std::to_string(r.get<std::int64_t>(i));
      out += " on=" + r.get<std::string>(10) + " by=" + r.get<std::string>(11) + " exp=" + r.get<std::string>(12) +
             " void=" + secs(r, 13) + "\n";
    }
    for (const data::Row& r : shop.db().all(
             "SELECT e.number, e.expense_date, coalesce(e.note, ''), c.name, l.amount FROM expense e "
             "JOIN expense_line l ON l.expense_id = e.id JOIN expense_category c ON c.id = l.category_id "
             "ORDER BY e.number")) {
      out += "expense " + r.get<std::string>(0) + " " + r.get<std::string>(1) + " [" + r.get<std::string>(2) + "] " +
             r.get<std::string>(3) + " " + std::to_string(r.get<std::int64_t>(4)) + "\n";
    }
    for (const data::Row& r : shop.db().all(
             "SELECT d.number, c.value, c.paid_amount, c.paid_at FROM commission c JOIN document d ON "
             "d.id = c.document_id ORDER BY d.number")) {
      out += "commission " + r.get<std::string>(0) + " " + std::to_string(r.get<std::int64_t>(1)) +
             " paid=" + std::to_string(r.get<std::int64_t>(2)) + " at=" + secs(r, 3) + "\n";
    }
    return out;
  }

  TestShop shop;
  // Id of the worker made in SetUp, a monthly one at 30000, which is 300.00 on a payslip because
  // amounts are held in hundredths of a rupee.
  std::string ann;
};

// Figures of the run: 2.5 unpaid days of 26 cost 30000 * 2.5 / 26 = 2885 rounded. Commissions add
// 200 still owed on INV1 and 500 on INV2, so gross is 30000 - 2885 + 700 = 27815. The open advance
// of 1000 leaves a net of 26815.
TEST_F(PayRuns, PayingWritesTheRunItsSalaryAndPaysTheCommissionsAndVoidingUndoesThem) {
  // One leave day is paid, one is not; one absent, one half day: deduction 2,885.
  for (const char* day : {"2023-06-05", "2023-06-06"}) shop.command("payrollMark", {{"workerId", ann}, {"on", day}, {"status", "leave"}});
  shop.command("payrollMark", {{"workerId", ann}, {"on", "2023-06-07"}, {"status", "absent"}});
  shop.command("payrollMark", {{"workerId", ann}, {"on", "2023-06-08"}, {"status", "half"}});
  // Dated before the period on purpose: an advance is taken by the next pay whatever its day, so
  // June's run deducts it.
  shop.command("payItemAdd", {{"workerId", ann}, {"kind", "advance"}, {"amount", 1000}, {"on", "2023-05-20"}});
  // Owed up to the period's end, an earlier month's too; a later invoice waits.
  commissioned("2023-05-10", 300, 100);  // 100 paid by hand at second 1
  commissioned("2023-06-20", 500, 0);
  commissioned("2023-07-02", 700, 0);
  // Kept as text because voiding has to bring the commissions back to exactly these lines,
  // including the paid time of the part paid by hand.
  const std::string before = ledger();
  EXPECT_EQ(before,
            "commission INV1 300 paid=100 at=1\n"
            "commission INV2 500 paid=0 at=-\n"
            "commission INV3 700 paid=0 at=-\n");

  // Has to be read before pay(), which moves INV1's paid time from second 1 to second 4. Only INV1
  // has a paid amount at this point, so the query finds a single row.
  const std::int64_t handPaidAt = shop.db().get("SELECT paid_at FROM commission WHERE paid_amount > 0")->get<std::int64_t>(0);
  const std::string run = pay(ann, "2023-06-01", "2023-06-30", "till");
  // The salary expense is 27115, not the net: 30000 - 2885, without the 700 of commission and
  // before the advance is taken off. INV3 is dated after the period's end and stays open.
  EXPECT_EQ(ledger(),
            "run 2023-06-01 30000 2885 0 0 700 27815 1000 0 26815 on=2023-07-01 by=till exp=EXP1 void=-\n"
            "expense EXP1 2023-07-01 [Salary Ann 2023-06-01 to 2023-06-30] Salary 27115\n"
            "commission INV1 300 paid=300 at=4\n"
            "commission INV2 500 paid=500 at=4\n"
            "commission INV3 700 paid=0 at=-\n");
  // The run's details hold what a later void needs: for each commission, the amount this run paid
  // and the paid time it replaced. INV1 lists 200, not 300, since 100 was paid before; INV2 had no
  // earlier time, so its value is null.
  const json details = json::parse(shop.db().get("SELECT details FROM pay_run WHERE id = ?1", run)->get<std::string>(0));
  EXPECT_EQ(details["days"], (json{{"monthDays", 26}, {"workDays", 26}, {"present", 22}, {"half", 1}, {"leave", 2},
                                   {"absent", 1}, {"paidLeaveUsed", 1}}));
  EXPECT_EQ(details["salaryExpense"], 27115);
  ASSERT_EQ(details["commissions"].size(), 2u);
  EXPECT_EQ(details["commissions"][0]["amount"], 200);
  EXPECT_EQ(details["commissions"][0]["paidAtBefore"], handPaidAt);
  EXPECT_TRUE(details["commissions"][1]["paidAtBefore"].is_null());
  // The advance it took is no longer open.
  EXPECT_EQ(shop.query("payrollPreview", {{"workerId", ann}, {"period", {{"from", "2023-07-01"}, {"to", "2023-07-31"}}}})["pay"]["advanceDeducted"], 0);

  voidRun(run);
  // The run stays as a row with its figures and gains a void time, while its expense is gone.
  // Appending `before` checks that the commissions returned to their old amounts and times, INV1
  // to second 1 rather than to null.
  EXPECT_EQ(ledger(),
            "run 2023-06-01 30000 2885 0 0 700 27815 1000 0 26815 on=2023-07-01 by=till exp=- void=5\n" + before);
  // Voiding again changes nothing; the period is paid again from the same figures, the
  // advance open again.
  const std::string voided = test::everyTable(shop);
  voidRun(run);
  // The second void ran at a later clock time, so equal tables show that the first void time was
  // kept and not overwritten.
  EXPECT_EQ(test::everyTable(shop), voided);
  pay(ann, "2023-06-01", "2023-06-30");
  // Searching from position 3 skips the "run" that starts the text and finds the second one,
  // leaving out the voided run. The clock explains "at=7": three commissions, a pay, two voids and
  // this pay each took one second.
  EXPECT_EQ(ledger().substr(ledger().find("run", 3)),
            "run 2023-06-01 30000 2885 0 0 700 27815 1000 0 26815 on=2023-07-01 by=- exp=EXP2 void=-\n"
            "expense EXP2 2023-07-01 [Salary Ann 2023-06-01 to 2023-06-30] Salary 27115\n"
            "commission INV1 300 paid=300 at=7\n"
            "commission INV2 500 paid=500 at=7\n"
            "commission INV3 700 paid=0 at=-\n");
}

// Each case has one thing wrong and a key that names it. The full table text is compared after
// every case, so a check placed after a write would show up, and `what` tells which case failed.
TEST_F(PayRuns, RefusalsComeBeforeAnyWrite) {
  // A rate of 0 earns nothing, so this worker gets past the period check and reaches the
  // nothing_to_pay refusal.
  const std::string idle = add({{"name", "Idle"}, {"payType", "daily"}, {"rate", 0}});
  const std::string weekly = add({{"name", "Wes"}, {"payType", "daily"}, {"payPeriod", "weekly"}, {"rate", 1500}});
  // May has to be paid before the snapshot is taken, as the "same month again" case depends on it.
  // June stays unpaid, so the other cases for this worker cannot fail as already paid.
  pay(ann, "2023-05-01", "2023-05-31");
  struct Case {
    const char* what;
    json args;
    const char* key;
  };
  // The defaults form a valid request, so a case spells out only the part it breaks, such as the
  // pay date 2023-02-30, a day that does not exist.
  const auto args = [](const std::string& worker, const char* from, const char* to, json method = nullptr,
                       const char* on = "2023-07-01") {
    return json{{"workerId", worker}, {"period", {{"from", from}, {"to", to}}}, {"paidOn", on}, {"methodId", method}};
  };
  const std::vector<Case> cases = {
      {"no such worker", args("nobody", "2023-06-01", "2023-06-30"), "payroll.not_found"},
      {"a bad pay date", args(ann, "2023-06-01", "2023-06-30", nullptr, "2023-02-30"), "date.invalid"},
      {"a week of a monthly worker", args(ann, "2023-06-05", "2023-06-11"), "payroll.period_invalid"},
      {"half a month", args(ann, "2023-06-01", "2023-06-15"), "payroll.period_invalid"},
      {"a month of a weekly worker", args(weekly, "2023-06-01", "2023-06-30"), "payroll.period_invalid"},
      {"the same month again", args(ann, "2023-05-01", "2023-05-31"), "payroll.already_paid"},
      {"an unknown payment mode", args(ann, "2023-06-01", "2023-06-30", "gone"), "payment.method_not_found"},
      {"nothing earned", args(idle, "2023-06-01", "2023-06-30"), "payroll.nothing_to_pay"},
  };
  const std::string before = test::everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("payrollPayWorker", c.args); }), c.key) << c.what;
    EXPECT_EQ(test::everyTable(shop), before) << c.what;
  }
  EXPECT_EQ(errorKey([&] { shop.command("payRunVoid", {{"id", "gone"}}); }), "payroll.run_not_found");
  EXPECT_EQ(test::everyTable(shop), before);
  // A weekly worker's own week is paid.
  EXPECT_TRUE(pay(weekly, "2023-06-05", "2023-06-11").is_string());
}

// A commission goes back to unpaid only when no live run lists it any more. Voiding the first of
// two such runs therefore leaves it at 400 paid, and voiding the second clears both amount and
// time.
TEST_F(PayRuns, ACommissionTwoLiveRunsListStaysPaidUntilBothAreVoided) {
  commissioned("2023-06-10", 400, 0);
  const std::string first = pay(ann, "2023-06-01", "2023-06-30");
  // A period paid twice, as kept from before the check: a copy of the run without its expense.
  shop.db().run(
      "INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, commission, gross, "
      "advance_deducted, advance_carried, net, details, paid_on, created_at) SELECT 'twice', org_id, worker_id, "
      "period_from, period_to, base, deduction, ot, bonus, commission, gross, advance_deducted, advance_carried, net, "
      "details, paid_on, created_at + 1 FROM pay_run WHERE id = ?1",
      first);
  EXPECT_EQ(shop.query("payrollPay", {{"on", "2023-06-15"}})[0]["runs"].size(), 2u);

  voidRun(first);
  // The commission keeps second 2, the time it was paid, even though its first run was voided at
  // second 3.
  EXPECT_EQ(ledger(),
            "run 2023-06-01 30000 0 0 0 400 30400 0 0 30400 on=2023-07-01 by=- exp=- void=3\n"
            "run 2023-06-01 30000 0 0 0 400 30400 0 0 30400 on=2023-07-01 by=- exp=- void=-\n"
            "commission INV1 400 paid=400 at=2\n");
  // This run has no expense, so voiding it must also work with none to remove.
  voidRun("twice");
  EXPECT_EQ(ledger().substr(ledger().find("commission")), "commission INV1 400 paid=0 at=-\n");
}

}  // namespace
}  // namespace vorn::areas::staff

namespace vorn::areas::staff {
namespace {

// One printed line per row: "*" marks bold, a space marks plain, and the closing "|" makes
// trailing spaces visible. The marker is not part of the paper's width, so a full line for the 58
// roll is 32 characters between marker and bar.
std::string rollText(const std::vector<RollLine>& lines) {
  std::string out;
  for (const RollLine& l : lines) out += (l.bold ? "*" : " ") + l.text + "|\n";
  return out;
}

// The same voided run is read as roll blocks, as a page and as a message. With no phone and no
// payment method, the "Phone" and "Paid by" lines are left out instead of being printed empty.
TEST_F(PayRuns, AVoidRunsPayslipInAllThreeForms) {
  // No deductions, no phone, a name that is markup, and the pay voided.
  const std::string bob = add({{"name", "Bob <b>&"}, {"rate", 30000}});
  const std::string run = pay(bob, "2023-06-01", "2023-06-30");
  voidRun(run);

  const json blocks = shop.query("payslipBlocks", {{"id", run}, {"roll", 58}});
  std::vector<RollLine> lines;
  // Bold is read from the presence of the key, not from its value, so a plain block must leave
  // "bold" out altogether.
  for (const json& b : blocks) lines.push_back({b["text"].get<std::string>(), b.contains("bold")});
  // The attendance figures stand one to a line here because "Paid leave used" fills a whole
  // 15-character cell and leaves no room for its number. The void is stated twice, as the stamp on
  // top and as a line near the end.
  EXPECT_EQ(rollText(lines),
            "*              VOID|\n"
            "*          My business|\n"
            " ================================|\n"
            "*            PAYSLIP|\n"
            "            June 2023|\n"
            " --------------------------------|\n"
            "*Bob <b>&|\n"
            " Monthly salary|\n"
            " Pay period   01-06-2023 to|\n"
            "              30-06-2023|\n"
            " Pay date     01-07-2023|\n"
            " Worker since 01-01-2023|\n"
            " --------------------------------|\n"
            "*EARNINGS             Amount (Rs)|\n"
            " Salary                    300.00|\n"
            "*Gross earnings            300.00|\n"
            " |\n"
            "*DEDUCTIONS           Amount (Rs)|\n"
            " No deductions|\n"
            "*Total deductions            0.00|\n"
            " ================================|\n"
            "*NET PAY                Rs 300.00|\n"
            " Three Hundred Rupees Only|\n"
            " ================================|\n"
            "*ATTENDANCE|\n"
            " Work days                     26|\n"
            " Present                       26|\n"
            " Half day                       0|\n"
            " Leave                          0|\n"
            " Absent                         0|\n"
            " Paid leave used                0|\n"
            "*        This pay is void|\n"
            " --------------------------------|\n"
            "   This is a computer generated|\n"
            "             payslip.|\n");

  const json page = shop.query("payslip", {{"id", run}, {"paper", "A4"}});
  const std::string html = page["html"];
  // Only the page escapes the name, since a raw "<b>" would be read there as a tag. The roll, the
  // file name and the message are plain text and keep the characters as typed.
  EXPECT_NE(html.find("Bob &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_EQ(html.find("Bob <b>&"), std::string::npos);
  // The brackets around a figure require it to fill its element, so ">300.00<" is not satisfied by
  // the "Rs 300.00" of the net.
  for (const char* text : {">VOID<", "This pay is void", "No deductions", "Gross earnings", ">300.00<", "Rs 300.00"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(page["fileBase"], "Payslip Bob <b>& 2023-06-01");
  EXPECT_TRUE(page["whatsapp"]["phone"].is_null());
  EXPECT_EQ(page["whatsapp"]["text"],
            "*My business*\n\nDear Bob <b>&,\n\nHere is your payslip for 01-06-2023 to 30-06-2023.\n\n"
            "Salary: 300.00\nAbsent / Leave deduction: 0.00\nAdvance deducted: 0.00\n*Net: 300.00*\n\n"
            "Working days 26: present 26, half day 0, leave 0, absent 0\nPaid on 01-07-2023\nThis pay is void\n\n"
            "_System by VORN POS_");
  EXPECT_NE(shop.query("payslip", {{"id", run}, {"paper", "T58"}})["html"].get<std::string>().find("font-size:8.12pt"),
            std::string::npos);
  EXPECT_NE(shop.query("payslip", {{"id", run}, {"paper", "T80"}})["html"].get<std::string>().find("font-size:7.60pt"),
            std::string::npos);
  // Reading an unknown run gives null instead of an error, unlike payRunVoid, which refuses it
  // with payroll.run_not_found.
  EXPECT_TRUE(shop.query("payslip", {{"id", "gone"}, {"paper", "A4"}}).is_null());
  EXPECT_TRUE(shop.query("payslipBlocks", {{"id", "gone"}, {"roll", 80}}).is_null());
}

// An advance larger than the pay brings the net to 0 and never below. Such a run is still written,
// because something was earned; only a pay with no earnings is refused as nothing_to_pay.
TEST_F(PayRuns, APayslipsDeductionsAndNetAgreeInEveryForm) {
  // A save with an id changes just the fields it is given: name, rate and start date still appear
  // on the payslip below. The spaces around the phone number are trimmed.
  shop.command("workerSave", {{"id", ann}, {"input", {{"phone", " 0771234567 "}, {"commissionOn", false}}}});
  shop.command("payrollMark", {{"workerId", ann}, {"on", "2023-06-07"}, {"status", "absent"}});
  shop.command("payItemAdd", {{"workerId", ann}, {"kind", "advance"}, {"amount", 50000}, {"on", "2023-05-20"}});
  const std::string run = pay(ann, "2023-06-01", "2023-06-30", "till");
  // 30,000 less one absent day of 26 (1,154) is 28,846; the advance takes it all and carries 21,154.
  const json page = shop.query("payslip", {{"id", run}, {"paper", "A5"}});
  EXPECT_EQ(page["whatsapp"]["phone"], "0771234567");
  // A deduction above zero carries "(-)", while the zero ones in the voided payslip's message have
  // no sign. The carried line appears only here, where there is an amount to carry.
  EXPECT_EQ(page["whatsapp"]["text"],
            "*My business*\n"
            "\n"
            "Dear Ann,\n"
            "\n"
            "Here is your payslip for 01-06-2023 to 30-06-2023.\n"
            "\n"
            "Salary: 300.00\n"
            "Absent / Leave deduction: (-) 11.54\n"
            "Advance deducted: (-) 288.46\n"
            "Carried to next pay: 211.54\n"
            "*Net: 0.00*\n"
            "\n"
            "Working days 26: present 25, half day 0, leave 0, absent 1\n"
            "Paid on 01-07-2023 by till\n"
            "\n"
            "_System by VORN POS_");
  const std::string html = page["html"];
  for (const char* text : {"Gross earnings", ">300.00<", "Total deductions", ">300.00<", "Rs 0.00", "Carried to next pay",
                           ">211.54<", ">PAID<", "Paid by"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  std::vector<RollLine> lines;
  for (const json& b : shop.query("payslipBlocks", {{"id", run}, {"roll", 80}})) lines.push_back({b["text"].get<std::string>(), b.contains("bold")});
  // "Gross earnings" on the payslip is the pay before deductions, 300.00, unlike the run's gross
  // column, which already has the absence taken off. Deductions of 11.54 and 288.46 come to 300.00
  // and give the net of 0.00; the carried 211.54 stands apart because it belongs to the next pay.
  EXPECT_EQ(rollText(lines),
            "*                      PAID|\n"
            "*                  My business|\n"
            " ================================================|\n"
            "*                    PAYSLIP|\n"
            "                    June 2023|\n"
            " ------------------------------------------------|\n"
            "*Ann|\n"
            " Monthly salary|\n"
            " Phone           0771234567|\n"
            " Pay period      01-06-2023 to 30-06-2023|\n"
            " Pay date        01-07-2023|\n"
            " Paid by         till|\n"
            " Worker since    01-01-2023|\n"
            " ------------------------------------------------|\n"
            "*EARNINGS                             Amount (Rs)|\n"
            " Salary                                    300.00|\n"
            "*Gross earnings                            300.00|\n"
            " |\n"
            "*DEDUCTIONS                           Amount (Rs)|\n"
            " Absent / Leave deduction                   11.54|\n"
            " Advance deducted                          288.46|\n"
            "*Total deductions                          300.00|\n"
            " ================================================|\n"
            "*NET PAY                                  Rs 0.00|\n"
            " Zero Rupees Only|\n"
            " ================================================|\n"
            "*ATTENDANCE|\n"
            " Work days            26  Present              25|\n"
            " Half day              0  Leave                 0|\n"
            " Absent                1  Paid leave used       0|\n"
            " ------------------------------------------------|\n"
            "*Carried to next pay                       211.54|\n"
            " ------------------------------------------------|\n"
            "      This is a computer generated payslip.|\n");
}

// Builds the view by hand, without a shop, to reach layouts that real data rarely gives: a label
// as wide as its column, an earning that wraps and an odd number of attendance cells.
TEST(PayslipRoll, LabelsAmountsAndCellsKeepToTheRollsColumns) {
  PayslipView v;
  v.shop = "Shop";
  v.period = "June 2023";
  v.name = "Ann";
  v.payType = "Monthly salary";
  // Labels get 13 of the 32 columns on this roll and values the other 19. The 24-character period
  // therefore wraps under itself, and a 13-character label has no room for a gap, so its value
  // moves to the next line.
  v.details = {{"Pay period", "01-06-2023 to 30-06-2023"}, {"Payment route", "Cash"}};
  // When a label wraps, the amount stays on its first line, so the figures still form one column
  // at the right edge.
  v.earnings = {{"Salary", "30,000.00"}, {"A bonus for the very long night shifts", "1.00"}};
  v.amountTitle = "Amount (Rs)";
  v.gross = {"Gross earnings", "30,001.00"};
  v.totalDeductions = {"Total deductions", "0.00"};
  v.net = "Rs 30,001.00";
  v.netWords = "Thirty Thousand One Rupees Only";
  // Three short labels fit two cells of 15 with a gap of 2, which makes 32 columns. The odd last
  // cell stands alone on its line.
  v.days = {{"Work days", "26"}, {"Present", "26"}, {"Half day", "0"}};
  // The stamp is given in lower case and printed in capitals. Deductions are left empty, which
  // gives the "No deductions" line above a total that is still printed.
  v.stamp = "paid";
  EXPECT_EQ(rollText(payslipRollLines(v, rollSize(58))),
            "*              PAID|\n"
            "*              Shop|\n"
            " ================================|\n"
            "*            PAYSLIP|\n"
            "            June 2023|\n"
            " --------------------------------|\n"
            "*Ann|\n"
            " Monthly salary|\n"
            " Pay period   01-06-2023 to|\n"
            "              30-06-2023|\n"
            " Payment route|\n"  // 13 characters: on its own line
            "              Cash|\n"
            " --------------------------------|\n"
            "*EARNINGS             Amount (Rs)|\n"
            " Salary                 30,000.00|\n"
            " A bonus for the very long   1.00|\n"
            " night shifts|\n"
            "*Gross earnings         30,001.00|\n"
            " |\n"
            "*DEDUCTIONS           Amount (Rs)|\n"
            " No deductions|\n"
            "*Total deductions            0.00|\n"
            " ================================|\n"
            "*NET PAY             Rs 30,001.00|\n"
            " Thirty Thousand One Rupees Only|\n"
            " ================================|\n"
            "*ATTENDANCE|\n"
            " Work days    26  Present      26|\n"
            " Half day      0|\n"
            " --------------------------------|\n"
            "   This is a computer generated|\n"
            "             payslip.|\n");
}

TEST(PayslipRoll, WrappingCutsLongWordsAndCountsCharacters) {
  // "one two" is exactly 7 characters, so a line may fill its full width.
  EXPECT_EQ(wrapText("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  // A word longer than the width is cut into full pieces. Its rest, "ij", then shares a line with
  // the next word only if both fit: "ij xy" would need 5 columns of 4, so "xy" starts a new line.
  EXPECT_EQ(wrapText("abcdefghij xy", 4), (std::vector<std::string>{"abcd", "efgh", "ij", "xy"}));
  // Four Sinhala letters of three bytes each fit four columns.
  EXPECT_EQ(wrapText("\xe0\xb6\x85\xe0\xb6\x86\xe0\xb6\x87\xe0\xb6\x88 x", 4),
            (std::vector<std::string>{"\xe0\xb6\x85\xe0\xb6\x86\xe0\xb6\x87\xe0\xb6\x88", "x"}));
}

}  // namespace
}  // namespace vorn::areas::staff
