// Workers, attendance, pay items, off days and the pay as the Pay tab and the pay dialog read
// it, on a real shop file. Pay runs are written here as paying writes them (a ledger row with
// consistent figures), so paid periods are seen as the operations see them.
#include <gtest/gtest.h>

#include <tuple>

#include "areas/settings/services.hpp"
#include "areas/staff/payroll_records.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// Googletest builds a fresh fixture for each test, so no test sees another's workers or runs. add
// and mark go through the real commands, while paid and voidRun write pay_run directly, so closed
// periods can be set up without going through the pay operation.
class Payroll : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("method till kind=bank\n");
    // Two non-owner staff rows, sam and kim, for the linking tests. They are inserted directly,
    // with times of 0, because only their ids, names and roles matter here.
    shop.db().run("INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES "
                  "('sam', ?1, 'Sam', 'cashier', 0, 0), ('kim', ?1, 'Kim', 'manager', 0, 0)",
                  shop.orgId());
    // With staff on file the shop is in staff mode; here the owner acts.
    shop.accessRule = [](std::string_view) {};
  }
  // Saves a worker through workerSave and returns the new id. Whatever the caller puts in input
  // wins, except name; a missing startedOn becomes 2023-01-01, early enough that the 2023 and 2026
  // periods used below fall within the employment.
  std::string add(const std::string& name, json input = json::object()) {
    input["name"] = name;
    if (!input.contains("startedOn")) input["startedOn"] = "2023-01-01";
    // The clock moves on by a millisecond so that two workers added in a row are not saved at the
    // same instant.
    shop.clock.ms += 1;
    return shop.command("workerSave", {{"input", input}});
  }
  void mark(const std::string& id, const std::string& on, const std::string& status, json ot = nullptr) {
    json args = {{"workerId", id}, {"on", on}, {"status", status}};
    // otText is sent only when the caller gives it, because a mark without it must keep the
    // overtime already stored. Sending null here would blur that difference.
    if (!ot.is_null()) args["otText"] = ot;
    shop.command("payrollMark", args);
  }
  // A live pay run of the whole period with its gross as base, less `deducted` advances.
  std::string paid(const std::string& workerId, const std::string& from, const std::string& to,
                   data::Money gross, data::Money deducted = 0, const std::string& paidOn = "2023-07-01") {
    // Ids count up within one test (run1, run2), so a test may write several runs, even for the
    // same worker and period.
    const std::string id = "run" + std::to_string(++runs);
    shop.clock.ms += 1;
    // ?6 is bound as both base and gross, with the other earnings and the deduction at 0, so the
    // row adds up: paid(ann, ..., 30700, 500) stores a net of 30200. The carried advance is always
    // written as 0.
    shop.db().run(
        "INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, commission, "
        "gross, advance_deducted, advance_carried, net, paid_on, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, 0, 0, ?6, ?7, 0, ?8, ?9, ?10)",
        id, shop.orgId(), workerId, from, to, gross, deducted, gross - deducted, paidOn, shop.now());
    return id;
  }
  // Setting voided_at to a non-null value is what makes a run void; the value 1 has no meaning as
  // a time.
  void voidRun(const std::string& id) { shop.db().run("UPDATE pay_run SET voided_at = 1 WHERE id = ?1", id); }

  TestShop shop;
  int runs = 0;
};

TEST_F(Payroll, WorkersAreSavedCheckedAndListed) {
  // The spaces around the name and phone are there to be trimmed, and no payType is given, so the
  // checks below also show that a worker is monthly by default.
  const std::string ann = add("  Ann  ", {{"phone", " 0771 "}, {"rate", 30000}, {"paidLeaveDays", 2}});
  const std::string bob = add("bob", {{"payType", "daily"}, {"payPeriod", "weekly"}, {"rate", 1500}});
  // Only the given fields change.
  shop.command("workerSave", {{"id", bob}, {"input", {{"otOn", true}, {"otRate", 200}, {"phone", nullptr}}}});
  const json workers = shop.query("payrollWorkers");
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[0]["name"], "Ann");
  EXPECT_EQ(workers[0]["phone"], "0771");
  EXPECT_EQ(workers[0]["payText"].get<std::string>().rfind("Monthly salary ", 0), 0u);
  EXPECT_EQ(workers[1]["id"], bob);
  EXPECT_EQ(workers[1]["rate"], 1500);
  EXPECT_EQ(workers[1]["otOn"], true);
  // Version 2 is one insert plus one change: the partial save above raised it once, while the rate
  // of 1500 it did not mention stayed as it was.
  EXPECT_EQ(workers[1]["version"], 2);
  const std::string bobText = workers[1]["payText"];
  EXPECT_TRUE(bobText.starts_with("Daily pay ") && bobText.ends_with(", paid weekly")) << bobText;
  (void)ann;

  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // Each case breaks one rule. Names are compared trimmed and without regard to case, so " ANN "
  // clashes with Ann. Bob's change to monthly sends only payType, yet it fails because the stored
  // weekly period is judged together with it. 2024-02-30 fails even in a leap year.
  const std::vector<Case> cases = {
      {"no name", {{"input", {{"name", "  "}}}}, "payroll.name_required"},
      {"a namesake", {{"input", {{"name", " ANN "}}}}, "payroll.name_taken"},
      {"another's name on update", {{"id", bob}, {"input", {{"name", "ann"}}}}, "payroll.name_taken"},
      {"pay type", {{"input", {{"name", "Cy"}, {"payType", "hourly"}}}}, "payroll.pay_type_invalid"},
      {"a monthly salary paid weekly", {{"input", {{"name", "Cy"}, {"payPeriod", "weekly"}}}}, "payroll.period_invalid"},
      {"a monthly pay turned weekly", {{"id", bob}, {"input", {{"payType", "monthly"}}}}, "payroll.period_invalid"},
      {"negative rate", {{"input", {{"name", "Cy"}, {"rate", -1}}}}, "payroll.rate_invalid"},
      {"negative allowance", {{"input", {{"name", "Cy"}, {"monthlyAllowance", -1}}}}, "payroll.rate_invalid"},
      {"32 leave days", {{"input", {{"name", "Cy"}, {"paidLeaveDays", 32}}}}, "payroll.leave_invalid"},
      {"left before starting",
       {{"input", {{"name", "Cy"}, {"startedOn", "2024-02-02"}, {"leftOn", "2024-02-01"}}}},
       "payroll.dates_invalid"},
      {"no such day", {{"input", {{"name", "Cy"}, {"startedOn", "2024-02-30"}}}}, "payroll.dates_invalid"},
      {"no such staff member", {{"input", {{"name", "Cy"}, {"staffId", "nobody"}}}}, "staff.not_found"},
      {"no such worker", {{"id", "nobody"}, {"input", {{"rate", 1}}}}, "payroll.not_found"},
  };
  // A dump of the tables taken before the refused calls. Comparing it after each one shows that a
  // refusal leaves no partial write behind, which the error key alone would not show.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("workerSave", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
}

TEST_F(Payroll, AStaffMemberIsLinkedToOneWorkerOnTheLists) {
  // The link is one to one: with Ann holding sam, a second worker naming the same staff id is
  // refused.
  const std::string ann = add("Ann", {{"staffId", "sam"}});
  EXPECT_EQ(errorKey([&] { add("Bob", {{"staffId", "sam"}}); }), "payroll.staff_taken");
  // The form offers the active non-owner staff, and keeps a linked one that was turned off.
  shop.db().run("UPDATE staff SET active = 0 WHERE id = 'sam'");
  // Sam is inactive now, but the form's query also admits the staff id linked to the worker being
  // edited. Without that, opening and saving Ann's form would have no entry for her present link.
  EXPECT_EQ(shop.query("payrollWorkerForm", {{"id", ann}})["staff"], json::parse(R"([{"id":"kim","name":"Kim"},{"id":"sam","name":"Sam"}])"));
  // With no worker there is no linked id to keep, so only the active Kim is left.
  EXPECT_EQ(shop.query("payrollWorkerForm", {{"id", nullptr}})["staff"], json::parse(R"([{"id":"kim","name":"Kim"}])"));
  // Archived, Ann lets go of Sam; back on the list, she needs him free again.
  shop.command("workerArchive", {{"id", ann}});
  // Bob can take Sam although Sam is turned off and Ann's row still names him, since an archived
  // worker's link does not count as taken.
  const std::string bob = add("Bob", {{"staffId", "sam"}});
  EXPECT_EQ(errorKey([&] { shop.command("workerRestore", {{"id", ann}}); }), "payroll.staff_taken");
  // An explicit null clears the link, unlike a field left out, which would keep it.
  shop.command("workerSave", {{"id", bob}, {"input", {{"staffId", nullptr}}}});
  // No staffId is passed here. Ann gets Sam back because archiving left her stored link in place
  // and only stopped it from blocking others.
  shop.command("workerRestore", {{"id", ann}});
  EXPECT_EQ(shop.query("payrollWorker", {{"id", ann}})["staffName"], "Sam");
}

TEST_F(Payroll, ArchivingEndsTheEmploymentAndRestoringNeedsTheNameFree) {
  const std::string ann = add("Ann", {{"rate", 2600}});
  shop.clock.ms = test::kNewYear2026 + 20LL * 86400000;  // 2026-01-21
  shop.command("workerArchive", {{"id", ann}});
  json worker = shop.query("payrollWorker", {{"id", ann}})["worker"];
  // Archiving without a leftOn does not invent a last day: leftOn stays null, and archivedAt alone
  // marks the end.
  EXPECT_EQ(worker["leftOn"], nullptr);
  EXPECT_FALSE(worker["archivedAt"].is_null());
  EXPECT_EQ(errorKey([&] { mark(ann, "2026-01-05", "absent"); }), "payroll.worker_archived");
  // The archive day ends the employment for pay: January counts up to the 21st.
  const json january = shop.query("payrollPay", {{"on", "2026-01-10"}});
  ASSERT_EQ(january.size(), 1u);
  // 2026-01-01 is a Thursday, so 1 to 21 January holds the Sundays 4, 11 and 18: 21 - 3 = 18
  // working days. The whole month would have given 31 - 4 = 27.
  EXPECT_EQ(january[0]["pay"]["workDays"], 18);
  // February starts after the archive day, so there is no employment left to pay and the row is
  // dropped rather than shown as zero.
  EXPECT_TRUE(shop.query("payrollPay", {{"on", "2026-02-10"}}).empty());
  // The day list goes by whether the worker is archived now, not on that day: the 5th lies before
  // the archive day and Ann is still left out.
  EXPECT_TRUE(shop.query("payrollDay", {{"on", "2026-01-05"}})["rows"].empty());

  // A namesake may join while Ann is archived; Ann cannot come back beside her.
  const std::string other = add("ann ");
  EXPECT_EQ(errorKey([&] { shop.command("workerRestore", {{"id", ann}}); }), "payroll.name_taken");
  // Archiving the namesake frees the name again, which is what lets Ann be restored two steps
  // later. The given leftOn is stored as it is.
  shop.command("workerArchive", {{"id", other}, {"leftOn", "2026-01-31"}});
  EXPECT_EQ(shop.query("payrollWorker", {{"id", other}})["worker"]["leftOn"], "2026-01-31");
  shop.command("workerRestore", {{"id", ann}});
  // A last day set at archiving stays after a restore until the form clears it.
  // Renamed while archived (no name test then), she can come back too.
  shop.command("workerSave", {{"id", other}, {"input", {{"name", "Ann B"}}}});
  shop.command("workerRestore", {{"id", other}});
  // 2 February is after the stored last day, 31 January. The worker is active again, so the
  // refusal is about employment and not about the archive.
  EXPECT_EQ(errorKey([&] { mark(other, "2026-02-02", "present"); }), "payroll.not_employed");
  shop.command("workerSave", {{"id", other}, {"input", {{"leftOn", nullptr}}}});
  mark(other, "2026-02-02", "present");

  // A last day before the start date is refused at archiving just as it is in workerSave, so no
  // worker ends up with an employment that ends before it begins.
  const std::string late = add("Cy", {{"startedOn", "2026-03-01"}});
  EXPECT_EQ(errorKey([&] { shop.command("workerArchive", {{"id", late}, {"leftOn", "2026-02-01"}}); }),
            "payroll.dates_invalid");
}

TEST_F(Payroll, MarkingADayReplacesItsRowAndKeepsWhatIsNotGiven) {
  const std::string ann = add("Ann", {{"otOn", true}, {"otRate", 200}});
  add("bob", {{"startedOn", "2023-06-10"}});
  // "1.5" is in hours and is stored as 90 minutes. This first mark creates the row at version 1.
  mark(ann, "2023-06-05", "half", "1.5");
  mark(ann, "2023-06-05", "present");  // a status button: the overtime stays
  // The note is trimmed to "late", and the overtime is again not sent, so it must survive this
  // third write.
  shop.command("payrollMark", {{"workerId", ann}, {"on", "2023-06-05"}, {"status", "present"}, {"note", "  late "}});
  auto row = shop.db().get("SELECT status, ot_minutes, note, version FROM attendance WHERE worker_id = ?1", ann);
  // Three marks of one day give one row at version 3. A second row for the day would make the
  // attendance counts wrong, so marking has to update in place.
  EXPECT_EQ(row->toJson(), json::parse(R"({"status":"present","ot_minutes":90,"note":"late","version":3})"));

  const json day = shop.query("payrollDay", {{"on", "2023-06-05"}});
  // With no setting saved, the only off day is weekday 0, which is Sunday.
  EXPECT_EQ(day["offWeekdays"], json::array({0}));
  ASSERT_EQ(day["rows"].size(), 1u);  // Bob starts on the 10th
  EXPECT_EQ(day["rows"][0], json::parse(R"({"workerId":")" + ann + R"(","name":"Ann","status":"present","otMinutes":90,
      "note":"late","marked":true,"holiday":false,"otText":"1.5","otOn":true})"));
  // Nobody is marked on this day, so the rows are made up from defaults: status present and marked
  // false. Bob appears because his employment began the day before, on the 10th.
  const json sunday = shop.query("payrollDay", {{"on", "2023-06-11"}});
  ASSERT_EQ(sunday["rows"].size(), 2u);
  EXPECT_EQ(sunday["rows"][1]["name"], "bob");
  EXPECT_EQ(sunday["rows"][1]["marked"], false);
  EXPECT_EQ(sunday["rows"][1]["status"], "present");
  // holiday is true for an ordinary Sunday too, so the flag covers the weekly off days and not
  // just the dates in the holiday list.
  EXPECT_EQ(sunday["rows"][1]["holiday"], true);

  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // The bad values sit just past a limit where there is one: 2023-06-31 in a month of 30 days, and
  // 2022-12-31, the day before the start date that add fills in.
  const std::vector<Case> cases = {
      {"no such worker", {{"workerId", "nobody"}, {"on", "2023-06-06"}, {"status", "present"}}, "payroll.not_found"},
      {"no such day", {{"workerId", ann}, {"on", "2023-06-31"}, {"status", "present"}}, "date.invalid"},
      {"a status", {{"workerId", ann}, {"on", "2023-06-06"}, {"status", "sick"}}, "payroll.status_invalid"},
      {"99 hours", {{"workerId", ann}, {"on", "2023-06-06"}, {"status", "present"}, {"otText", "99"}}, "payroll.ot_invalid"},
      {"three decimals", {{"workerId", ann}, {"on", "2023-06-06"}, {"status", "present"}, {"otText", "1.234"}}, "payroll.ot_invalid"},
      {"before starting", {{"workerId", ann}, {"on", "2022-12-31"}, {"status", "present"}}, "payroll.not_employed"},
  };
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("payrollMark", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
}

TEST_F(Payroll, APaidPeriodIsClosedUntilItsPayIsVoided) {
  const std::string ann = add("Ann", {{"rate", 30000}, {"bonusOn", true}});
  // The run covers all of June, so any June day now belongs to a paid period.
  const std::string june = paid(ann, "2023-06-01", "2023-06-30", 30000);
  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] { mark(ann, "2023-06-07", "absent"); }), "payroll.period_paid");
  // 30 June is the last day of the period, so this checks that the end date is included.
  EXPECT_EQ(errorKey([&] {
              shop.command("payItemAdd", {{"workerId", ann}, {"kind", "bonus"}, {"amount", 500}, {"on", "2023-06-30"}});
            }),
            "payroll.period_paid");
  EXPECT_EQ(everyTable(shop), before);
  // An advance may be given on a paid day: the next pay takes it.
  shop.command("payItemAdd", {{"workerId", ann}, {"kind", "advance"}, {"amount", 500}, {"on", "2023-06-30"}});
  // 3 July lies outside the June run, so the bonus is accepted here, before July is paid.
  const std::string bonus =
      shop.command("payItemAdd", {{"workerId", ann}, {"kind", "bonus"}, {"amount", 700}, {"on", "2023-07-03"}});
  // July's gross holds the bonus, 30000 + 700, and the 500 advance given on 30 June is taken from
  // it. From here on the bonus is part of a paid figure, and voiding it would leave the run
  // unexplained.
  paid(ann, "2023-07-01", "2023-07-31", 30700, 500);
  EXPECT_EQ(errorKey([&] { shop.command("payItemVoid", {{"id", bonus}}); }), "payroll.period_paid");
  // Voiding the June run reopens June alone. The July run stays live, and the absence is accepted
  // because its day is in June.
  voidRun(june);
  mark(ann, "2023-06-07", "absent");
}

TEST_F(Payroll, AnAdvanceATakenPayHoldsCannotBeVoided) {
  const std::string ann = add("Ann", {{"rate", 3000}});
  // The advance is larger than a month's pay on purpose, so one pay cannot take all of it.
  const std::string advance = shop.command(
      "payItemAdd", {{"workerId", ann}, {"kind", "advance"}, {"amount", 5000}, {"on", "2023-06-02"}, {"methodId", "till"},
                     {"note", " cash in hand "}});
  // June's pay: 3,000 taken, 2,000 carried.
  const json pay = shop.query("payrollPreview", {{"workerId", ann}, {"period", {{"from", "2023-06-01"}, {"to", "2023-06-30"}}}})["pay"];
  EXPECT_EQ(pay["advanceDeducted"], 3000);
  EXPECT_EQ(pay["advanceCarried"], 2000);
  // The deduction stops at the gross of 3000, so net ends at 0 and never goes below it; the
  // remaining 5000 - 3000 = 2000 moves on.
  EXPECT_EQ(pay["net"], 0);
  const std::string run = paid(ann, "2023-06-01", "2023-06-30", 3000, 3000);
  // With 3000 already taken by a live run, voiding the advance would leave a deduction with
  // nothing given behind it.
  EXPECT_EQ(errorKey([&] { shop.command("payItemVoid", {{"id", advance}}); }), "payroll.advance_used");
  voidRun(run);
  shop.command("payItemVoid", {{"id", advance}});
  shop.command("payItemVoid", {{"id", advance}});  // already void: left alone
  // The worker page still returns the voided item, with voidedAt set, so the history stays
  // visible.
  const json items = shop.query("payrollWorker", {{"id", ann}})["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["note"], "cash in hand");
  EXPECT_FALSE(items[0]["voidedAt"].is_null());

  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // An unknown kind, a zero amount, a thirteenth month, an unknown method and an unknown worker
  // are refused with separate keys. The amounts of 1 show that the smallest positive value is not
  // itself the reason.
  const std::vector<Case> cases = {
      {"a kind", {{"workerId", ann}, {"kind", "loan"}, {"amount", 1}, {"on", "2023-06-02"}}, "payroll.kind_invalid"},
      {"nothing", {{"workerId", ann}, {"kind", "bonus"}, {"amount", 0}, {"on", "2023-06-02"}}, "payroll.amount_invalid"},
      {"a day", {{"workerId", ann}, {"kind", "bonus"}, {"amount", 1}, {"on", "2023-13-02"}}, "date.invalid"},
      {"a method", {{"workerId", ann}, {"kind", "bonus"}, {"amount", 1}, {"on", "2023-06-02"}, {"methodId", "gold"}},
       "payment.method_not_found"},
      {"a worker", {{"workerId", "nobody"}, {"kind", "bonus"}, {"amount", 1}, {"on", "2023-06-02"}}, "payroll.not_found"},
  };
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("payItemAdd", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  EXPECT_EQ(errorKey([&] { shop.command("payItemVoid", {{"id", "nothing"}}); }), "payroll.item_not_found");
}

TEST_F(Payroll, OffDaysAndHolidaysAreCheckedBeforeTheSettingsAreWritten) {
  // Duplicates and a wrong order are put in so that the stored lists can be seen to come out
  // sorted and without repeats.
  shop.command("payrollDaysSave", {{"offWeekdays", {6, 0, 6}}, {"holidays", {"2026-04-14", "2026-01-15", "2026-04-14"}}});
  json stored = settings::readSettings(shop.db(), shop.orgId());
  EXPECT_EQ(stored["payrollOffWeekdays"], json({0, 6}));
  EXPECT_EQ(stored["payrollHolidays"], json({"2026-01-15", "2026-04-14"}));
  shop.command("payrollDaysSave", {{"offWeekdays", json::array()}});  // none is allowed; holidays stay
  stored = settings::readSettings(shop.db(), shop.orgId());
  EXPECT_EQ(stored["payrollOffWeekdays"], json::array());
  EXPECT_EQ(stored["payrollHolidays"].size(), 2u);

  // 401 consecutive dates, all different, so removing duplicates cannot bring the list down to the
  // limit.
  json many = json::array();
  for (int i = 0; i < 401; ++i) many.push_back(data::addDays("2026-01-01", i));
  // The first 400 of the same dates, kept to show at the end of the test that the limit itself is
  // allowed.
  json fourHundred = many;
  fourHundred.erase(fourHundred.size() - 1);
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // All seven weekdays off would leave no working day to divide a salary by. The last case pairs
  // good off days with a date that lacks its zeros, so the unchanged tables prove that neither
  // list is written unless both pass.
  const std::vector<Case> cases = {
      {"401 holidays", {{"holidays", many}}, "payroll.holidays_invalid"},
      {"no such day", {{"holidays", {"2026-02-30"}}}, "payroll.holidays_invalid"},
      {"not a day", {{"holidays", {"soon"}}}, "payroll.holidays_invalid"},
      {"all seven days", {{"offWeekdays", {0, 1, 2, 3, 4, 5, 6}}}, "payroll.off_days_invalid"},
      {"day 7", {{"offWeekdays", {7}}}, "payroll.off_days_invalid"},
      {"good off days, bad holidays", {{"offWeekdays", {1}}, {"holidays", {"2026-1-1"}}}, "payroll.holidays_invalid"},
  };
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("payrollDaysSave", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  shop.command("payrollDaysSave", {{"holidays", fourHundred}});
  EXPECT_EQ(settings::readSettings(shop.db(), shop.orgId())["payrollHolidays"].size(), 400u);
}

TEST_F(Payroll, ThePreviewOfJuneWithLeaveAbsenceAndAHalfDay) {
  // One paid leave day, so of the two leave days marked below one is paid and one is deducted.
  const std::string ann = add("Ann", {{"rate", 30000}, {"paidLeaveDays", 1}});
  mark(ann, "2023-06-05", "leave");
  mark(ann, "2023-06-06", "leave");
  mark(ann, "2023-06-07", "absent");
  mark(ann, "2023-06-08", "half");
  const json preview =
      shop.query("payrollPreview", {{"workerId", ann}, {"period", {{"from", "2023-06-01"}, {"to", "2023-06-30"}}}});
  // June 2023 has 30 days and 4 Sundays, so 26 working days at 30000 / 26 = 1153.85. Unpaid are
  // one leave day, one absence and half a day: 2.5 x 1153.85 = 2884.6, rounded to 2885.
  EXPECT_EQ(preview["pay"]["deduction"], 2885);
  EXPECT_EQ(preview["pay"]["net"], 27115);
  // The shop's own cash method is preselected before the bank method added here.
  EXPECT_NE(preview["defaultMethodId"], "till");
  // The preselected id must also be one of the methods offered, or the dialog would start with a
  // choice that is not in its list.
  EXPECT_NE(std::find_if(preview["methods"].begin(), preview["methods"].end(),
                         [&](const json& m) { return m["id"] == preview["defaultMethodId"]; }),
            preview["methods"].end());
  EXPECT_EQ(preview["paymentModeEnabled"], true);
  // Title, rows and footer are joined into one string, so a single comparison checks wording,
  // order and the absence of further lines.
  std::string lines = preview["lines"]["title"].get<std::string>() + " | " + preview["lines"]["subtitle"].get<std::string>() + "\n";
  for (const json& row : preview["lines"]["rows"]) lines += row["kind"].get<std::string>() + " " + row["cells"][0].get<std::string>() + " " + row["cells"][1].get<std::string>() + "\n";
  for (const json& line : preview["lines"]["footer"]) lines += line.get<std::string>() + "\n";
  // Amounts are in hundredths, so 30000 reads 300.00. The advance line is present at zero, without
  // the (-) that a real deduction carries. Present is what is left over: 26 - 2 - 1 - 1 = 22.
  EXPECT_EQ(lines,
            "Ann - Payslip | June 2023\n"
            "row Salary 300.00\n"
            "row Absent / Leave deduction (-) 28.85\n"
            "row Advance deducted 0.00\n"
            "total Net 271.15\n"
            "Working days 26: present 22, half day 1, leave 2, absent 1\n");

  // A Monday to Sunday week is a sound period for weekly pay but not for Ann, who is paid by the
  // month.
  EXPECT_EQ(errorKey([&] {
              shop.query("payrollPreview", {{"workerId", ann}, {"period", {{"from", "2023-06-05"}, {"to", "2023-06-11"}}}});
            }),
            "payroll.period_invalid");
}

TEST_F(Payroll, PayLinesShowWhatIsOnAndWhatWasPaid) {
  // payLines is called directly with figures made up by hand, so nothing here depends on stored
  // rows or on the pay calculation.
  WorkerRecord worker;
  worker.name = "Bob";
  worker.payType = "daily";
  // Overtime is on while its amount is 0: the line is expected as "OT 0.00", because being
  // switched on is enough to show it.
  worker.otOn = true;
  worker.commissionOn = true;  // no staff member linked: no commission line
  PayFigures pay;
  pay.base = 6750;
  // bonusOn is left alone, yet the bonus line is expected, so an amount in the figures shows the
  // line as well.
  pay.bonus = 100;
  pay.gross = 6850;
  // The advance takes the whole gross, 6750 + 100 = 6850, which agrees with the net of 0 left at
  // its default. A further 150 is carried.
  pay.advanceDeducted = 6850;
  pay.advanceCarried = 150;
  const data::ReportDoc doc = payLines(worker, {"2023-06-05", "2023-06-11"}, pay, PaidNote{"2023-06-12", "cash", true});
  std::string lines = doc.subtitle + "\n";
  for (const data::ReportRow& row : doc.rows) lines += row.cells[0] + " " + row.cells[1] + "\n";
  for (const std::string& line : doc.footer) lines += line + "\n";
  // The week is not a calendar month, so the subtitle gives both dates instead of a month name.
  // The day counts were never set and print as 0.
  EXPECT_EQ(lines,
            "05-06-2023 to 11-06-2023\n"
            "Salary 67.50\n"
            "OT 0.00\n"
            "Bonus / allowance 1.00\n"
            "Advance deducted (-) 68.50\n"
            "Carried to next pay 1.50\n"
            "Net 0.00\n"
            "Working days 0: present 0, half day 0, leave 0, absent 0\n"
            "Paid on 12-06-2023 by cash\n"
            "This pay is void\n");
}

TEST_F(Payroll, ThePayTabShowsEachWorkersPeriodSomePeriodsBack) {
  const std::string ann = add("Ann", {{"rate", 2600}});
  const std::string bob = add("Bob", {{"payType", "daily"}, {"payPeriod", "weekly"}, {"rate", 100}});
  const std::string cy = add("Cy", {{"rate", 2600}, {"startedOn", "2023-07-01"}});
  // Two live runs for the same June, paid a day apart, to see which one the tab picks and whether
  // it reports both.
  const std::string first = paid(ann, "2023-06-01", "2023-06-30", 2600, 0, "2023-07-01");
  const std::string second = paid(ann, "2023-06-01", "2023-06-30", 2600, 0, "2023-07-02");
  // This period is the week of Wednesday 2023-07-05 for Bob, July for the others.
  const json now = shop.query("payrollPay", {{"on", "2023-07-05"}});
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[1]["period"], json({{"from", "2023-07-03"}, {"to", "2023-07-09"}}));
  // The week from Monday the 3rd to Sunday the 9th has six working days: 6 x 100 = 600. Weeks
  // start on Monday.
  EXPECT_EQ(now[1]["pay"]["base"], 600);
  EXPECT_EQ(now[2]["worker"]["id"], cy);

  // Marks and bonuses within July but outside Bob's week count for the month's workers
  // alone, as the pay dialog (which reads one worker) counts them.
  shop.command("workerSave", {{"id", bob}, {"input", {{"bonusOn", true}}}});
  mark(bob, "2023-07-04", "absent");
  // 12 July is in the month but after Bob's week, so it must not be added to his absences.
  mark(bob, "2023-07-12", "absent");
  mark(ann, "2023-07-12", "half", "1.5");
  for (const auto& [who, on, amount] : {std::tuple{bob, "2023-07-06", 200}, std::tuple{bob, "2023-07-20", 300},
                                        std::tuple{ann, "2023-07-20", 400}}) {
    shop.command("payItemAdd", {{"workerId", who}, {"kind", "bonus"}, {"amount", amount}, {"on", on}});
  }
  shop.command("payItemAdd", {{"workerId", bob}, {"kind", "advance"}, {"amount", 50}, {"on", "2023-07-03"}});
  const json marked = shop.query("payrollPay", {{"on", "2023-07-05"}});
  ASSERT_EQ(marked.size(), 3u);
  // Only the absence on the 4th counts, and below only the bonus of 200 on the 6th. Reading the
  // whole of July for everybody would have given 2 absences and a bonus of 500.
  EXPECT_EQ(marked[1]["pay"]["absent"], 1);
  EXPECT_EQ(marked[1]["pay"]["bonus"], 200);
  EXPECT_EQ(marked[1]["pay"]["advanceDeducted"], 50);
  EXPECT_EQ(marked[0]["pay"]["half"], 1);
  // The tab handles all workers together and the preview handles one. Comparing the complete
  // figures row by row keeps the two paths from drifting apart.
  for (const json& row : marked) {
    const json alone = shop.query("payrollPreview", {{"workerId", row["worker"]["id"]}, {"period", row["period"]}});
    EXPECT_EQ(row["pay"], alone["pay"]) << row["worker"]["name"];
  }

  // back counts in the worker's own periods: one step is a month for Ann and a week for Bob.
  const json back = shop.query("payrollPay", {{"on", "2023-07-05"}, {"back", 1}});
  ASSERT_EQ(back.size(), 2u);  // Cy had not started in June
  EXPECT_EQ(back[0]["period"], json({{"from", "2023-06-01"}, {"to", "2023-06-30"}}));
  EXPECT_EQ(back[0]["runs"].size(), 2u);  // paid twice
  // Of several live runs the one paid last is shown, here the one paid on 2 July.
  EXPECT_EQ(back[0]["run"]["id"], second);
  // A period that is already paid carries its run and no freshly calculated figures.
  EXPECT_EQ(back[0]["pay"], nullptr);
  // Bob's previous week crosses the month end, so it is a week back from 3 July and not a part of
  // June.
  EXPECT_EQ(back[1]["period"], json({{"from", "2023-06-26"}, {"to", "2023-07-02"}}));

  voidRun(second);
  const json once = shop.query("payrollPay", {{"on", "2023-07-05"}, {"back", 1}});
  // With the later run void, the earlier one takes its place, and the void run is no longer
  // counted in runs.
  EXPECT_EQ(once[0]["run"]["id"], first);
  EXPECT_EQ(once[0]["runs"].size(), 1u);
  // A run of another period that overlaps is shown when none is exact.
  shop.command("workerSave", {{"id", ann}, {"input", {{"payType", "daily"}, {"payPeriod", "weekly"}}}});
  const json weekly = shop.query("payrollPay", {{"on", "2023-07-05"}, {"back", 1}});
  // Ann's previous week is now 26 June to 2 July. The June run ends on the 30th and so overlaps
  // it, but it is not a run of that exact week, which is why runs is empty below.
  EXPECT_EQ(weekly[0]["run"]["id"], first);
  EXPECT_TRUE(weekly[0]["runs"].empty());

  // Archived with nothing to pay: not listed.
  shop.command("workerArchive", {{"id", bob}, {"leftOn", "2023-06-30"}});
  // Bob's last day is before the week of 3 July, which leaves Ann and Cy.
  EXPECT_EQ(shop.query("payrollPay", {{"on", "2023-07-05"}}).size(), 2u);
}

TEST_F(Payroll, EveryPayrollOperationNeedsPayrollManage) {
  // Ann is added before the rule is replaced, because workerSave would be refused afterwards.
  const std::string ann = add("Ann");
  // Only payroll.manage is refused and any other permission passes, so an operation that asked for
  // a different one would not give the expected error.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "payroll.manage") throw data::DomainError("permission.denied", "Not allowed: payroll.manage");
  };
  // Several ids are just "x", which belongs to nothing. The expected error is still
  // permission.denied, so the permission has to be checked before any lookup. A new payroll
  // operation needs a line here to be covered.
  const std::vector<std::pair<const char*, json>> calls = {
      {"payrollDay", {{"on", "2023-06-01"}}},
      {"payrollWorkers", json::object()},
      {"payrollWorker", {{"id", ann}}},
      {"payrollWorkerForm", json::object()},
      {"payrollPay", {{"on", "2023-06-01"}}},
      {"payrollPreview", {{"workerId", ann}, {"period", {{"from", "2023-06-01"}, {"to", "2023-06-30"}}}}},
      {"payrollMark", {{"workerId", ann}, {"on", "2023-06-01"}, {"status", "absent"}}},
      {"workerSave", {{"input", {{"name", "Bob"}}}}},
      {"workerArchive", {{"id", ann}}},
      {"workerRestore", {{"id", ann}}},
      {"payItemAdd", {{"workerId", ann}, {"kind", "advance"}, {"amount", 1}, {"on", "2023-06-01"}}},
      {"payItemVoid", {{"id", "x"}}},
      {"payrollDaysSave", {{"offWeekdays", {1}}}},
      {"payrollPayWorker", {{"workerId", ann}, {"period", {{"from", "2023-06-01"}, {"to", "2023-06-30"}}}, {"paidOn", "2023-07-01"}}},
      {"payRunVoid", {{"id", "x"}}},
      {"payslip", {{"id", "x"}, {"paper", "A4"}}},
      {"payslipBlocks", {{"id", "x"}, {"roll", 58}}},
  };
  const std::string before = everyTable(shop);
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(errorKey([&] { shop.call(name, args); }), "permission.denied") << name;
  }
  // Compared once after all the calls, since the list includes commands that would have written if
  // they had got through.
  EXPECT_EQ(everyTable(shop), before);
}

}  // namespace
}  // namespace vorn::areas::staff
