// Recurring invoices on a real shop file: the schedule's dates, queueing up to today and
// never twice, the limits of extending, and a queued run that makes exactly one invoice.
#include <gtest/gtest.h>

#include "areas/recurring/schedule.hpp"
#include "areas/recurring/templates.hpp"
#include "testing/document_drafts.hpp"
#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::recurring {
namespace {

using nlohmann::json;
using test::errorKey;
using test::line;
using test::TestShop;

// Tests the calendar functions first, with tables of schedules and the dates or error keys they
// must give, and then the stored templates through a fixture. The fixture's tests save and
// schedule a template by command, move the shop's clock by hand, queue, and read the runs back
// with SQL. Where a call must change nothing, the whole database is compared before and after. The
// last test hands the shop file to a running worker, and takes it back to look at the result.
ScheduleRule rule(const char* unit, std::int64_t day, const char* start, json end) {
  return ScheduleRule::fromJson({{"unit", unit}, {"day", day}, {"start", start}, {"end", std::move(end)}});
}
json until(const char* date) { return {{"kind", "date"}, {"date", date}}; }
json count(std::int64_t n) { return {{"kind", "count"}, {"count", n}}; }

// Puts the dates in one line with spaces between, so a table can hold its expected dates as plain
// text; no dates give an empty text.
std::string joined(const std::vector<std::string>& dates) {
  std::string out;
  for (const std::string& date : dates) out += (out.empty() ? "" : " ") + date;
  return out;
}

// Covers where the first date falls, how month lengths bend the day, and what ends a schedule. A
// negative day counts from the month's end: -3 in a February of 28 days is 28 - 3 + 1 = 26.
TEST(RecurringSchedule, DatesFallOnTheScheduledDays) {
  struct Case {
    const char* name;
    ScheduleRule schedule;
    const char* expected;
  };
  const Case cases[] = {
      {"day 31 clamps to each month's end", rule("month", 31, "2026-01-15", until("2026-12-31")),
       "2026-01-31 2026-02-28 2026-03-31 2026-04-30"},
      {"day 31 in a leap year", rule("month", 31, "2028-01-15", until("2028-12-31")),
       "2028-01-31 2028-02-29 2028-03-31 2028-04-30"},
      {"last day", rule("month", -1, "2026-01-01", until("2026-12-31")), "2026-01-31 2026-02-28 2026-03-31 2026-04-30"},
      {"third last in a plain February", rule("month", -3, "2026-02-01", until("2026-12-31")),
       "2026-02-26 2026-03-29 2026-04-28 2026-05-29"},
      {"a day before the start waits for the next month", rule("month", 10, "2026-01-15", until("2026-12-31")),
       "2026-02-10 2026-03-10 2026-04-10 2026-05-10"},
      {"Monday from a Wednesday", rule("week", 1, "2026-01-07", until("2026-12-31")),
       "2026-01-12 2026-01-19 2026-01-26 2026-02-02"},
      {"the start's own weekday", rule("week", 3, "2026-01-07", until("2026-12-31")),
       "2026-01-07 2026-01-14 2026-01-21 2026-01-28"},
      {"an end date stops it", rule("week", 1, "2026-01-07", until("2026-01-19")), "2026-01-12 2026-01-19"},
      {"a count stops it", rule("month", 1, "2026-01-01", count(2)), "2026-01-01 2026-02-01"},
  };
  // The far date leaves the stopping to the schedule's own end or to the cap of four, so a shorter
  // list shows that the end did its work.
  for (const Case& c : cases) {
    EXPECT_EQ(joined(datesUntil(c.schedule, "2999-12-31", 4)), c.expected) << c.name;
  }
  // For a count end the last date has to be walked to: January 31, February 28, March 31.
  EXPECT_EQ(lastDate(rule("month", -1, "2026-01-01", count(3))), "2026-03-31");
  // 2029 has no February 29, so the day is cut to the month's length and does not run over into
  // March.
  EXPECT_EQ(yearsLater("2028-02-29", 1), "2029-02-28");
}

// Dates up to and including the mark are not handed out, but they still use up a count. Weekly
// with count 4 and the mark on 2026-01-19, the dates 01-12 and 01-19 are gone and two are left.
TEST(RecurringSchedule, AWalkFromAMarkCountsTheDatesBeforeIt) {
  struct Case {
    const char* name;
    ScheduleRule schedule;
    const char* after;
    const char* expected;
    const char* next;  // the first date after `after`
  };
  // Marks lie on a scheduled day, between two, before the start and on the end date, since the
  // weekly walk jumps over passed dates by division and an error of one would show at these
  // places.
  const Case cases[] = {
      {"weekly, from a scheduled day", rule("week", 1, "2026-01-07", until("2026-12-31")), "2026-01-19",
       "2026-01-26 2026-02-02 2026-02-09", "2026-01-26"},
      {"weekly, from between two days", rule("week", 1, "2026-01-07", until("2026-12-31")), "2026-01-22",
       "2026-01-26 2026-02-02 2026-02-09", "2026-01-26"},
      {"weekly, from before the start", rule("week", 1, "2026-01-07", until("2026-12-31")), "2025-06-01",
       "2026-01-12 2026-01-19 2026-01-26", "2026-01-12"},
      {"weekly count 4 with two passed", rule("week", 1, "2026-01-07", count(4)), "2026-01-19",
       "2026-01-26 2026-02-02", "2026-01-26"},
      {"weekly count 2, both passed", rule("week", 1, "2026-01-07", count(2)), "2026-01-19", "", ""},
      {"monthly count 3 with one passed", rule("month", -1, "2026-01-01", count(3)), "2026-02-01",
       "2026-02-28 2026-03-31", "2026-02-28"},
      {"past the end date", rule("month", 1, "2026-01-01", until("2026-03-01")), "2026-03-01", "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> dates;
    walkDates(
        c.schedule, "2999-12-31",
        [&](const std::string& date) {
          // Stops after three dates, so a result with fewer means that the schedule itself ran
          // out.
          dates.push_back(date);
          return dates.size() < 3;
        },
        c.after);
    EXPECT_EQ(joined(dates), c.expected) << c.name;
    // Must agree with the first date of the walk; a schedule with nothing left gives no value,
    // written here as an empty text.
    EXPECT_EQ(firstDateAfter(c.schedule, c.after).value_or(""), c.next) << c.name;
  }
  // Stepping back from March 1 in a leap year must land on the 29th.
  EXPECT_EQ(dayBefore("2028-03-01"), "2028-02-29");
}

// Pins the key for each kind of fault and the edges of the allowed ranges: a count of 400 passes
// and 401 does not, an end equal to the start fails and one a day later passes.
TEST(RecurringSchedule, ValidationNamesTheFault) {
  const std::pair<ScheduleRule, const char*> cases[] = {
      {rule("week", 7, "2026-01-01", until("2026-06-01")), "recurring.day_invalid"},
      {rule("week", -1, "2026-01-01", until("2026-06-01")), "recurring.day_invalid"},
      {rule("month", 0, "2026-01-01", until("2026-06-01")), "recurring.day_invalid"},
      {rule("month", -4, "2026-01-01", until("2026-06-01")), "recurring.day_invalid"},
      {rule("month", 32, "2026-01-01", until("2026-06-01")), "recurring.day_invalid"},
      {rule("month", 1, "2026-02-30", until("2026-06-01")), "date.invalid"},
      {rule("month", 1, "2026-01-01", count(0)), "recurring.count_invalid"},
      {rule("month", 1, "2026-01-01", count(401)), "recurring.count_invalid"},
      {rule("month", 1, "2026-01-01", until("2026-01-01")), "recurring.end_before_start"},
      {rule("month", 1, "2026-01-01", until("someday")), "recurring.end_before_start"},
      {rule("month", -3, "2026-01-01", count(400)), ""},
      {rule("week", 0, "2026-01-01", until("2026-01-02")), ""},
  };
  // An empty key means that validate threw nothing. The last case passes although no Sunday lies
  // between Thursday 2026-01-01 and its end on Friday: a schedule without dates is still valid.
  for (const auto& [schedule, key] : cases) {
    EXPECT_EQ(errorKey([&] { validate(schedule); }), key) << schedule.toJson().dump();
  }
}

// Gives each test a fresh shop with one client, one supplier and two products, and helpers to make
// a template and read its runs.
class Recurring : public ::testing::Test {
 protected:
  // The names double as ids in the tests. The supplier is there to be refused as the party of a
  // template.
  void SetUp() override {
    shop.load("party alice client\n"
              "party acme supplier\n"
              "product pen\n"
              "product fix kind=service\n");
  }

  // A template of two pens at 1,250 and one service at 4,000 for alice, scheduled as given
  // and active.
  std::string active(json schedule) {
    // The template has to be saved first, as the schedule is stored under the id that this
    // returns.
    const std::string id = shop.command("recurringSaveTemplate", {{"input", input()}})["id"];
    // Activating queues at once, so the runs due by the shop's today exist when the helper
    // returns.
    shop.command("recurringSaveSchedule", {{"id", id}, {"schedule", std::move(schedule)}, {"activate", true}});
    return id;
  }
  // Two pens and a service come to 2 x 1250 + 4000 = 6500, the total the tests expect. The date
  // and the planned number are given so that a test can see them dropped.
  static json input() {
    return {{"partyId", "alice"},
            {"issueDate", "2025-03-03"},
            {"plannedNumber", "INV-77"},
            {"discountLevel", "overall"},
            {"lines", json::array({line("pen", 2, 1250), line("fix", 1, 4000)})}};
  }
  // One line per run, date and status, sorted by due date so that the result doesn't hang on the
  // order of insertion.
  std::string runs(const std::string& id) {
    std::string out;
    for (const data::Row& row : shop.db().all(
             "SELECT due_date, status FROM recurring_run WHERE recurring_id = ?1 ORDER BY due_date", id)) {
      out += row.get<std::string>(0) + " " + row.get<std::string>(1) + "\n";
    }
    return out;
  }
  // The template must already have a run on that date, since the row found is read directly.
  std::string runId(const std::string& id, const std::string& due) {
    return shop.db()
        .get("SELECT id FROM recurring_run WHERE recurring_id = ?1 AND due_date = ?2", id, due)
        ->get<std::string>(0);
  }

  TestShop shop;  // 2026-01-01, a Thursday
};

// Follows a template from its first save, with no schedule given, through the schedule page, the
// editor and the list.
TEST_F(Recurring, ANewTemplateWaitsStoppedForAWeeklyYear) {
  const json saved = shop.command("recurringSaveTemplate", {{"input", input()}});
  EXPECT_EQ(saved["created"], true);
  // The defaults in numbers: today is a Thursday, so the day is 4, and the end is the same date a
  // year on.
  EXPECT_EQ(shop.query("recurringSchedule", {{"id", saved["id"]}}),
            json({{"schedule", {{"unit", "week"}, {"day", 4}, {"start", "2026-01-01"},
                                {"end", {{"kind", "date"}, {"date", "2027-01-01"}}}}},
                  {"status", "stopped"},
                  {"partyName", "alice"}}));
  // Today is one of its dates, yet no run is there, because the template is stopped.
  EXPECT_EQ(runs(saved["id"]), "");
  // The editor opens it with its lines and party, dated today; the invoice's own date and
  // number were not kept.
  const json view = shop.query("recurringLoad", {{"id", saved["id"]}});
  // No document stands behind a template yet, so the editor gets its contents as initial values
  // only.
  EXPECT_EQ(view["doc"], nullptr);
  EXPECT_EQ(view["initial"]["partyId"], "alice");
  EXPECT_EQ(view["initial"]["issueDate"], "2026-01-01");
  ASSERT_EQ(view["initial"]["lines"].size(), 2u);
  EXPECT_EQ(view["initial"]["lines"][1]["service"], true);
  // A quantity of 2 comes back as 2000, while the rate keeps the 1250 it was given.
  EXPECT_EQ(view["initial"]["lines"][0]["qty"], 2000);
  EXPECT_EQ(view["initial"]["lines"][0]["rate"], 1250);
  // Searches the stored text itself, since the view alone could not tell a dropped number from a
  // hidden one.
  EXPECT_EQ(shop.db().get("SELECT template FROM recurring_invoice")->get<std::string>(0).find("INV-77"), std::string::npos);

  const json list = shop.query("recurringList", {{"status", "stopped"}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["total"], 6500);
  // Today is still ahead for it, as nothing has been queued.
  EXPECT_EQ(list[0]["nextDate"], "2026-01-01");
}

// Tries saves with no lines, a supplier, an unknown product, an unknown template and a bad
// weekday, and expects none of them to leave a trace.
TEST_F(Recurring, SavesRefuseWhatCouldNotBecomeAnInvoice) {
  // A good template, needed as the target of the refused updates.
  const std::string id = active(rule("week", 4, "2026-01-01", until("2026-06-01")).toJson());
  json noLines = input();
  noLines["lines"] = json::array();
  json supplier = input();
  supplier["partyId"] = "acme";
  json unknownProduct = input();
  unknownProduct["lines"][0]["productId"] = "ghost";
  // Taken after the good template is in place, so the comparison at the end covers just the
  // refused commands.
  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] { shop.command("recurringSaveTemplate", {{"input", noLines}}); }), "document.no_lines");
  EXPECT_EQ(errorKey([&] { shop.command("recurringSaveTemplate", {{"id", id}, {"input", noLines}}); }),
            "document.no_lines");
  EXPECT_EQ(errorKey([&] { shop.command("recurringSaveTemplate", {{"input", supplier}}); }), "document.invalid_party");
  // Asks for an error of some kind and leaves its key open.
  EXPECT_NE(errorKey([&] { shop.command("recurringSaveTemplate", {{"input", unknownProduct}}); }), "");
  // The input is good here, so the save gets past its checks and fails on looking up the id.
  EXPECT_EQ(errorKey([&] { shop.command("recurringSaveTemplate", {{"id", "gone"}, {"input", input()}}); }),
            "recurring.not_found");
  // The weekday is checked before the schedule is stored, so the template keeps its old schedule
  // and its runs.
  EXPECT_EQ(errorKey([&] {
              shop.command("recurringSaveSchedule",
                           {{"id", id}, {"schedule", rule("week", 9, "2026-01-01", count(2)).toJson()}, {"activate", true}});
            }),
            "recurring.day_invalid");
  EXPECT_EQ(everyTable(shop), before);
}

// The limit of 400 belongs to a count end; a schedule that ends by date may queue more than that
// in one go.
TEST_F(Recurring, QueueingWalksToTodayOnceEvenPastFourHundredDates) {
  // Weekly on Monday, begun ten years ago: every Monday up to today is queued.
  const std::string id = active(rule("week", 1, "2016-01-01", until("2027-06-01")).toJson());
  const auto queued = shop.db().get(
      "SELECT count(*), min(due_date), max(due_date) FROM recurring_run WHERE recurring_id = ?1 AND status = 'queued'",
      id);
  // From Monday 2016-01-04 to Monday 2025-12-29 is 3647 days or 521 weeks, which makes 522 dates
  // with both ends counted.
  EXPECT_EQ(queued->get<std::int64_t>(0), 522);
  EXPECT_EQ(queued->get<std::string>(1), "2016-01-04");
  EXPECT_EQ(queued->get<std::string>(2), "2025-12-29");
  EXPECT_EQ(shop.query("recurringList", {{"status", "active"}})[0]["nextDate"], "2026-01-05");

  const std::string before = everyTable(shop);
  // With nothing new due, a second queueing must add no runs and also leave the template's row
  // untouched.
  EXPECT_EQ(queueDue(shop), 0);
  EXPECT_EQ(everyTable(shop), before);

  // The next Monday comes.
  shop.clock.ms += 4 * 86400000LL;
  // Four days on from Thursday 2026-01-01 is Monday 2026-01-05, one more date.
  EXPECT_EQ(queueDue(shop), 1);
  // Nothing counts as expiring, as the end in June 2027 is far more than 30 days away.
  EXPECT_EQ(shop.query("recurringCounts"), json({{"queued", 523}, {"expiring", 0}, {"queues", true}}));
}

// Stops one queueing after five runs and lets the next one finish, for a schedule with a date end
// and for one with a count end. The count end matters because the five runs already made must not
// be counted twice.
TEST_F(Recurring, AQueueingStoppedMidwayGoesOnFromWhereItStopped) {
  // Weekly on Monday from 2025-10-01: thirteen Mondays by 2026-01-01, or the first eight.
  for (const auto& [end, due] : {std::pair{until("2027-06-01"), 13}, std::pair{count(8), 8}}) {
    SCOPED_TRACE(end.dump());
    const std::string id = shop.command("recurringSaveTemplate", {{"input", input()}})["id"];
    // Saved without activating, so that no run is queued before the steps below.
    shop.command("recurringSaveSchedule",
                 {{"id", id}, {"schedule", rule("week", 1, "2025-10-01", end).toJson()}, {"activate", false}});
    // Set by SQL because the status command would queue what is due by itself and leave nothing to
    // interrupt.
    shop.db().run("UPDATE recurring_invoice SET status = 'active' WHERE id = ?1", id);
    // Reads how far the template is recorded as queued; it has no value while that column is null.
    const auto mark = [&] {
      return shop.db().get("SELECT queued_through FROM recurring_invoice WHERE id = ?1", id)
          ->get<std::optional<std::string>>(0);
    };
    const auto before = mark();

    // Its time is up after five runs: they stay, the mark does not move.
    int asked = 0;
    bool whole = true;
    // The callback says yes four times and no the fifth time, and five runs are expected: it is
    // asked after a run is added, not before.
    EXPECT_EQ(queueTemplate(shop, readTemplate(shop, id), "2026-01-01", [&] { return ++asked < 5; }, &whole), 5);
    EXPECT_FALSE(whole);
    // Had the mark moved to today, the dates still left would be taken for queued and lost.
    EXPECT_EQ(mark(), before);

    // The next step goes on with the dates left, each once, and moves the mark.
    EXPECT_EQ(queueTemplate(shop, readTemplate(shop, id), "2026-01-01", [] { return true; }, &whole), due - 5);
    // The second call adds the rest, 13 - 5 = 8 runs for the date end and 8 - 5 = 3 for the count
    // end, and reports that it got through.
    EXPECT_TRUE(whole);
    EXPECT_NE(mark(), before);
    const auto queued = shop.db().get(
        "SELECT count(*), count(DISTINCT due_date), min(due_date) FROM recurring_run WHERE recurring_id = ?1", id);
    // The count and the distinct count are both checked, since equal numbers show that no date was
    // queued twice.
    EXPECT_EQ(queued->get<std::int64_t>(0), due);
    EXPECT_EQ(queued->get<std::int64_t>(1), due);
    EXPECT_EQ(queued->get<std::string>(2), "2025-10-06");
    EXPECT_EQ(queueTemplate(shop, readTemplate(shop, id), "2026-01-01"), 0);
  }
}

// A count end limits the template's runs as a whole, whatever schedule made them and whether they
// were skipped or not.
TEST_F(Recurring, ACountEndCountsEveryRunItAlreadyHas) {
  // Two runs of an earlier schedule were skipped: of three invoices one is left.
  const std::string id = shop.command("recurringSaveTemplate", {{"input", input()}})["id"];
  // Put in by SQL before the schedule is saved, to stand for runs that an earlier schedule left
  // behind.
  for (const char* due : {"2025-05-15", "2025-05-20"}) {
    shop.db().run("INSERT INTO recurring_run (id, recurring_id, due_date, status, created_at) "
                  "VALUES (?1, ?2, ?3, 'skipped', 0)",
                  std::string("old-") + due, id, due);
  }
  shop.command("recurringSaveSchedule",
               {{"id", id}, {"schedule", rule("month", 1, "2025-06-01", count(3)).toJson()}, {"activate", true}});
  // Of three, two are used, so 2025-06-01 takes the last place and the later months stay out
  // although they are due.
  EXPECT_EQ(runs(id), "2025-05-15 skipped\n2025-05-20 skipped\n2025-06-01 queued\n");
  // With the count used up there is no next date, though the template stays active.
  EXPECT_EQ(shop.query("recurringList", {{"status", "active"}})[0]["nextDate"], nullptr);
  EXPECT_EQ(queueDue(shop), 0);
}

// Takes two templates through changes to their end, weekday, runs and status, and checks that
// queueing then adds just the dates that are missing. The steps build on one another, so their
// order matters.
TEST_F(Recurring, QueueingAgainFollowsWhatChangedTheSchedule) {
  // Monthly on the 1st, ended in January; queued on 2026-01-01.
  const std::string monthly = active(rule("month", 1, "2025-11-01", until("2026-01-31")).toJson());
  // Weekly on Monday, three invoices, one skipped.
  const std::string weekly = active(rule("week", 1, "2025-12-01", count(3)).toJson());
  EXPECT_EQ(runs(monthly), "2025-11-01 queued\n2025-12-01 queued\n2026-01-01 queued\n");
  EXPECT_EQ(runs(weekly), "2025-12-01 queued\n2025-12-08 queued\n2025-12-15 queued\n");
  // The skipped run keeps its row and its date; it must neither be queued again nor free a place
  // in the count.
  skipRun(shop, runId(weekly, "2025-12-08"));

  // Two months later nothing is due: both schedules have run out.
  shop.clock.ms += 63LL * 86400000;  // 2026-03-05
  const std::string before = everyTable(shop);
  // One schedule ended on January 31 and the other has its three runs, so the two months bring
  // nothing.
  EXPECT_EQ(queueDue(shop), 0);
  EXPECT_EQ(everyTable(shop), before);

  // Extending a date end queues the dates it opens up to today.
  shop.command("recurringExtend", {{"id", monthly}, {"end", until("2026-12-31")}});
  // The new end opens February 1 and March 1; April is still ahead on 2026-03-05.
  EXPECT_EQ(runs(monthly), "2025-11-01 queued\n2025-12-01 queued\n2026-01-01 queued\n2026-02-01 queued\n"
                           "2026-03-01 queued\n");
  // So does a longer count, the skipped run counted among the three it had.
  shop.command("recurringExtend", {{"id", weekly}, {"end", count(5)}});
  // Five less the three it had leaves two, 12-22 and 12-29; the Mondays after that are past too
  // but get no place.
  EXPECT_EQ(runs(weekly), "2025-12-01 queued\n2025-12-08 skipped\n2025-12-15 queued\n2025-12-22 queued\n"
                          "2025-12-29 queued\n");

  // A new weekday from a peer's sync: the template is walked from its start again, the
  // runs it had kept (and counted).
  shop.db().run("UPDATE recurring_invoice SET day = 2, end_count = 7 WHERE id = ?1", weekly);
  // Five runs are held and the count is now 7, so two Tuesdays fit. They are 12-02 and 12-09,
  // which lie before runs it already has: going on from the old mark would have missed them.
  EXPECT_EQ(queueDue(shop), 2);
  EXPECT_EQ(runs(weekly), "2025-12-01 queued\n2025-12-02 queued\n2025-12-08 skipped\n2025-12-09 queued\n"
                          "2025-12-15 queued\n2025-12-22 queued\n2025-12-29 queued\n");

  // A run taken away (a restore, a peer) is queued again; the rest stay as they were.
  shop.db().run("DELETE FROM recurring_run WHERE recurring_id = ?1 AND due_date = '2026-02-01'", monthly);
  // Just the missing date comes back, although later dates of the template are already queued.
  EXPECT_EQ(queueDue(shop), 1);
  EXPECT_EQ(runs(monthly), "2025-11-01 queued\n2025-12-01 queued\n2026-01-01 queued\n2026-02-01 queued\n"
                           "2026-03-01 queued\n");

  // Stopped over a month, then active again: the dates it missed are queued.
  shop.command("recurringSetStatus", {{"id", monthly}, {"status", "stopped"}});
  shop.clock.ms += 31LL * 86400000;  // 2026-04-05
  // The clock has passed April 1, but a stopped template is left out of queueing.
  EXPECT_EQ(queueDue(shop), 0);
  shop.command("recurringSetStatus", {{"id", monthly}, {"status", "active"}});
  // Activating queues by itself, so April 1 is there before queueDue is called again.
  EXPECT_EQ(runs(monthly), "2025-11-01 queued\n2025-12-01 queued\n2026-01-01 queued\n2026-02-01 queued\n"
                           "2026-03-01 queued\n2026-04-01 queued\n");
  EXPECT_EQ(queueDue(shop), 0);
}

// A new end must lie after the current one, and not too far after it: five years for a monthly
// schedule and two for a weekly one.
TEST_F(Recurring, ExtendingIsBoundedByTheCurrentEnd) {
  const std::string monthly = active(rule("month", 31, "2026-01-15", until("2026-12-31")).toJson());
  const std::string before = everyTable(shop);
  struct Case {
    json end;
    const char* key;
  };
  // The current end is 2026-12-31, so the first case lies one month past the five years. A count
  // is compared by the date it would reach.
  const Case refused[] = {
      {until("2032-01-31"), "recurring.extend_too_far"},
      {until("2026-12-31"), "recurring.not_extended"},
      {until("2026-06-30"), "recurring.not_extended"},
      {count(11), "recurring.not_extended"},  // its 11th date is 2026-11-30
      {count(401), "recurring.count_invalid"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(errorKey([&] { shop.command("recurringExtend", {{"id", monthly}, {"end", c.end}}); }), c.key)
        << c.end.dump();
  }
  // Compared before the one extension that is allowed, which does write.
  EXPECT_EQ(everyTable(shop), before);
  EXPECT_EQ(shop.command("recurringExtend", {{"id", monthly}, {"end", until("2031-12-31")}})["end"],
            until("2031-12-31"));

  // Weekly: two years at most; a count end measured by its last date.
  const std::string weekly = active(rule("week", 4, "2026-01-01", count(10)).toJson());  // last 2026-03-05
  // Ten Thursdays from 2026-01-01 end on 2026-03-05, and this date is one day more than two years
  // after that.
  EXPECT_EQ(errorKey([&] { shop.command("recurringExtend", {{"id", weekly}, {"end", until("2028-03-06")}}); }),
            "recurring.extend_too_far");
  // Twenty Thursdays reach 2026-05-14, later than the current last date and well within two years.
  EXPECT_EQ(shop.command("recurringExtend", {{"id", weekly}, {"end", count(20)}})["end"], count(20));
}

// The question is open while the end is near, closes when acknowledged and opens again when the
// end is changed.
TEST_F(Recurring, EndingSoonAsksUntilAcknowledged) {
  shop.clock.ms += 200LL * 86400000;  // 2026-07-20
  const std::string id = active(rule("month", 1, "2026-07-01", until("2026-08-10")).toJson());
  // On 2026-07-20 the end on 2026-08-10 is 21 days off, inside the 30 that count as soon.
  EXPECT_EQ(shop.query("recurringCounts")["expiring"], 1);
  const json queued = shop.query("recurringQueued");
  ASSERT_EQ(queued.size(), 1u);
  // This is the schedule's end date as set, not its last monthly date, which would be 2026-08-01.
  EXPECT_EQ(queued[0]["expiringOn"], "2026-08-10");
  EXPECT_EQ(queued[0]["total"], 6500);
  shop.command("recurringAcknowledge", {{"id", id}});
  EXPECT_EQ(shop.query("recurringCounts")["expiring"], 0);
  // Acknowledging doesn't take the run out of the list; the flag in its row tells the page that
  // the question was answered.
  EXPECT_EQ(shop.query("recurringQueued")[0]["expiryAcked"], true);
  // A new end asks again.
  shop.command("recurringExtend", {{"id", id}, {"end", until("2026-08-15")}});
  // The new end is 26 days off, still soon, so the count of 1 shows that the old answer was
  // dropped.
  EXPECT_EQ(shop.query("recurringCounts")["expiring"], 1);
}

// A run can be generated once. After that it can't be generated again or skipped, and its template
// can't be deleted.
TEST_F(Recurring, AGeneratedRunMakesOneIssuedInvoice) {
  const std::string id = active(rule("week", 4, "2025-12-20", until("2026-06-01")).toJson());
  EXPECT_EQ(runs(id), "2025-12-25 queued\n2026-01-01 queued\n");
  shop.clock.ms += 1000;
  const std::string invoiceId = generateRun(shop, runId(id, "2025-12-25"));
  const auto doc = shop.db().get("SELECT type, status, number, party_id, issue_date, total FROM document WHERE id = ?1",
                                 invoiceId);
  // The invoice carries the day it is made, 2026-01-01, and not the run's due date a week earlier.
  // Its number comes from the shop, not from the template's input.
  EXPECT_EQ(doc->toJson(), json({{"type", "invoice"},
                                  {"status", "issued"},
                                  {"number", "INV1"},
                                  {"party_id", "alice"},
                                  {"issue_date", "2026-01-01"},
                                  {"total", 6500}}));
  // The other run of the same template stays queued.
  EXPECT_EQ(runs(id), "2025-12-25 generated\n2026-01-01 queued\n");
  EXPECT_EQ(shop.query("recurringList", {{"status", "active"}})[0]["generated"], 1);

  const std::string before = everyTable(shop);
  EXPECT_EQ(errorKey([&] { generateRun(shop, runId(id, "2025-12-25")); }), "recurring.run_done");
  EXPECT_EQ(errorKey([&] { skipRun(shop, runId(id, "2025-12-25")); }), "recurring.run_done");
  EXPECT_EQ(errorKey([&] { generateRun(shop, "no-such-run"); }), "recurring.not_found");
  EXPECT_EQ(errorKey([&] { shop.command("recurringDelete", {{"id", id}}); }), "recurring.has_generated");
  // The four refused calls must not leave a second invoice or a half deleted template behind.
  EXPECT_EQ(everyTable(shop), before);

  skipRun(shop, runId(id, "2026-01-01"));
  EXPECT_EQ(runs(id), "2025-12-25 generated\n2026-01-01 skipped\n");
}

TEST_F(Recurring, DeletingTakesQueuedAndSkippedRunsAlong) {
  const std::string id = active(rule("week", 4, "2025-12-20", until("2026-06-01")).toJson());
  // Leaves one skipped and one queued run, so the delete meets both kinds.
  skipRun(shop, runId(id, "2025-12-25"));
  shop.command("recurringDelete", {{"id", id}});
  // Counts over the whole table, so a run left without its template would show as well.
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM recurring_run")->get<std::int64_t>(0), 0);
  EXPECT_EQ(errorKey([&] { shop.query("recurringSchedule", {{"id", id}}); }), "recurring.not_found");
}

// Queueing on such a device quietly adds nothing, while requireMainDevice throws.
TEST_F(Recurring, APCThatIsNotTheMainOneNeitherQueuesNorGenerates) {
  active(rule("week", 4, "2025-12-20", until("2026-06-01")).toJson());
  // Done after the template is active, because its first runs have to be queued while the shop
  // still counts as the main device.
  shop.db().run("UPDATE sync_state SET series = 'B'");
  // A week on, Thursday 2026-01-08 is due, so the 0 below comes from the device and not from a
  // lack of dates.
  shop.clock.ms += 7LL * 86400000;
  const std::string before = everyTable(shop);
  EXPECT_EQ(queueDue(shop), 0);
  EXPECT_EQ(shop.query("recurringCounts")["queues"], false);
  EXPECT_EQ(errorKey([&] { requireMainDevice(shop); }), "recurring.sync_needed");
  EXPECT_EQ(everyTable(shop), before);
}

TEST_F(Recurring, EveryCommandAsksForSalesCreate) {
  const std::string id = active(rule("week", 4, "2025-12-20", until("2026-06-01")).toJson());
  // Refuses this one permission and lets the others pass, so a denied command must have asked for
  // it. It is set after the template is made, which needs the same permission.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "sales.create") throw data::DomainError("permission.denied", "no");
  };
  const std::string before = everyTable(shop);
  // The arguments are complete and within the limits, so that the error expected is about the
  // permission and not about the input.
  const std::pair<const char*, json> commands[] = {
      {"recurringSaveTemplate", {{"input", input()}}},
      {"recurringSaveSchedule", {{"id", id}, {"schedule", rule("week", 1, "2026-01-01", count(2)).toJson()},
                                 {"activate", true}}},
      {"recurringSetStatus", {{"id", id}, {"status", "stopped"}}},
      {"recurringDelete", {{"id", id}}},
      {"recurringAcknowledge", {{"id", id}}},
      {"recurringExtend", {{"id", id}, {"end", until("2026-07-01")}}},
  };
  for (const auto& [name, args] : commands) {
    EXPECT_EQ(errorKey([&] { shop.command(name, args); }), "permission.denied") << name;
  }
  // The permission has to be asked for before a command writes.
  EXPECT_EQ(everyTable(shop), before);
}

// The worker's own loop: two requests for one run, sent before either is answered, as a
// double click sends them.
TEST_F(Recurring, TwoGenerateRequestsForOneRunMakeOneInvoice) {
  const std::string id = active(rule("week", 4, "2025-12-20", until("2026-06-01")).toJson());
  const std::string run = runId(id, "2026-01-01");
  // The shop lets go of its file so that the worker can open it; the fixture's database isn't used
  // again until reopen.
  const auto file = shop.release();
  // Declared outside the block, as the replies are read after the worker is gone.
  std::vector<json> replies;
  {
    test::ShopWorker worker(file);
    // The worker starts at the shop's time, so both have the same today.
    worker.clock.ms = shop.clock.ms.load();
    replies = worker.callTogether(true, "recurringGenerate", {{{"runId", run}}, {{"runId", run}}});
    // A skip after it finds the run done as well.
    EXPECT_EQ(test::errorCode(worker.command("recurringSkip", {{"runId", run}})), "recurring.run_done");
    // A week later the queueing command adds the next Thursday, and only once.
    worker.clock.ms += 7LL * 86400000;
    // The date it adds is Thursday 2026-01-08.
    EXPECT_EQ(worker.command("recurringQueueDue"), json({{"added", 1}}));
    EXPECT_EQ(worker.command("recurringQueueDue"), json({{"added", 0}}));
  }
  shop.reopen();
  ASSERT_EQ(replies.size(), 2u);
  // The request sent first gets the invoice and the second finds the run done.
  EXPECT_TRUE(replies[0].contains("invoiceId")) << replies[0].dump();
  EXPECT_EQ(test::errorCode(replies[1]), "recurring.run_done");
  // Counted in the file itself, since the replies alone would not show an extra invoice.
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM document WHERE type = 'invoice'")->get<std::int64_t>(0), 1);
  EXPECT_EQ(runs(id), "2025-12-25 queued\n2026-01-01 generated\n2026-01-08 queued\n");
}

}  // namespace
}  // namespace vorn::areas::recurring
