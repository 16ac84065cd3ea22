// Expenses on a real shop file: types found or made by name, numbers, the checks (each
// refusal writes nothing anywhere), the list's type filter, search and keyset pages, the
// salary expense a live pay run holds, and the partner account's expense lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "areas/documents/services.hpp"
#include "areas/expenses/services.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::expenses {
namespace {

using nlohmann::json;
using test::errorKey;

// A line that names its type by text, leaving the id null so that the save has to find or make the
// type. The amount is raw JSON so that a test can also pass 1.5 or null.
json line(const std::string& type, json amount, json note = nullptr) {
  return {{"categoryId", nullptr}, {"categoryName", type}, {"amount", amount}, {"note", note}};
}

// GoogleTest builds this fixture anew for each test, so the shop, its clock and its expense
// numbers start over and no test sees another's rows.
class Expenses : public ::testing::Test {
 protected:
  // The clock moves one second before each save, so two expenses of one day differ in creation
  // time and their place in the list is certain. Keys in `more` are added to the arguments or
  // replace the ones already there.
  json save(const std::string& date, json lines, json more = json::object()) {
    shop.clock.ms += 1000;
    json args = {{"expenseDate", date}, {"lines", lines}};
    for (const auto& [key, value] : more.items()) args[key] = value;
    return shop.command("expenseSave", args);
  }
  // Saves a new partner with the plainest rule these tests need; the command answers with the bare
  // id, not an object.
  std::string partner(const std::string& name) {
    shop.clock.ms += 1;
    return shop
        .command("partnerSave",
                 {{"existingId", nullptr},
                  {"partner", {{"name", name}, {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                  {"opening", nullptr},
                  {"previous", nullptr}})
        .get<std::string>();
  }
  // The ids of a whole list, page after page.
  std::vector<std::string> ids(json args) {
    std::vector<std::string> out;
    // Asks for 500 rows at once, far more than the tests calling this save, so no cursor is
    // followed here.
    args["limit"] = 500;
    const json page = shop.query("expenseList", args);
    for (const json& row : page["rows"]) out.push_back(row["id"]);
    return out;
  }

  test::TestShop shop;
};

// Two lines written "Fuel" and " fuel" have one key once trimmed and folded, so a single type is
// made under the first spelling. The same save shows that notes are trimmed and that a blank one
// is stored as null.
TEST_F(Expenses, LinesNamingOneTypeInAnyCaseMakeOneTypeAndTheNextNumber) {
  // The form only previews the number: reading it takes nothing, which is why the save below is
  // expected to get this very one.
  const std::string next =
      shop.query("expenseForm", {{"id", nullptr}})["nextNumber"].get<std::string>();
  EXPECT_TRUE(next.starts_with("EXP")) << next;
  const json saved = save("2026-01-03", {line("Fuel", 500, "  diesel "), line(" fuel", 300, "  ")},
                          {{"note", "  trip  "}});
  EXPECT_EQ(saved["number"], next);
  // Both id and name must agree, since the whole line objects are compared.
  EXPECT_EQ(saved["lines"][0], saved["lines"][1]);
  EXPECT_EQ(saved["lines"][0]["categoryName"], "Fuel");

  const json detail = shop.query("expenseDetail", {{"id", saved["id"]}});
  // The total is the sum the save worked out from the lines, 500 + 300; the caller sends none.
  EXPECT_EQ(detail["total"], 800);
  EXPECT_EQ(detail["note"], "trip");
  EXPECT_EQ(detail["lines"][0]["note"], "diesel");
  EXPECT_TRUE(detail["lines"][1]["note"].is_null());
  EXPECT_TRUE(detail["payroll"].is_null());
  EXPECT_EQ(shop.query("expenseFilterOptions")["types"],
            json::array({{{"id", saved["lines"][0]["categoryId"]}, {"name", "Fuel"}}}));

  // The number was taken: the form now offers the one after it, and a second expense gets it.
  const std::string after = shop.query("expenseForm")["nextNumber"];
  EXPECT_NE(after, next);
  EXPECT_EQ(save("2026-01-04", {line("FUEL", 100)})["number"], after);
  // Three lines in two saves, in three spellings, still leave one type row.
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM expense_category")->get<std::int64_t>(0), 1);
}

// Follows one expense through three changes: lines are replaced as a whole, while a partner or
// slip that is left out stays and one given as null is removed.
TEST_F(Expenses, AnUpdateReplacesTheLinesAndKeepsWhatItIsNotGiven) {
  const std::string pat = partner("Pat");
  const json saved =
      save("2026-01-03", {line("Fuel", 500)},
           {{"partner", {{"partnerId", pat}, {"way", "paid_by"}}}, {"slipUri", "slip://1"}});
  // "Other" is archived and on no expense, so the form's partner choices further down must leave
  // it out.
  shop.command("partnerArchive", {{"id", partner("Other")}});
  // An archived partner the expense already has is kept.
  shop.db().run("UPDATE partner SET archived_at = 1 WHERE id = ?1", pat);
  // Pat is archived by now, yet the save passes because the expense already has Pat. Only the way
  // changes, and slipUri is left out on purpose.
  shop.command("expenseSave", {{"id", saved["id"]},
                               {"expenseDate", "2026-01-05"},
                               {"lines", {line("Rent", 1000), line("Fuel", 20)}},
                               {"partner", {{"partnerId", pat}, {"way", "charged_to"}}}});
  json form = shop.query("expenseForm", {{"id", saved["id"]}});
  EXPECT_EQ(form["expense"]["total"], 1020);
  // A new expense starts at version 1 and the single change so far adds 1. The total beside it is
  // 1000 + 20, with nothing left of the first save's 500.
  EXPECT_EQ(form["expense"]["version"], 2);
  EXPECT_EQ(form["expense"]["slipUri"], "slip://1");
  EXPECT_EQ(form["expense"]["partner"]["way"], "charged_to");
  EXPECT_EQ(form["expense"]["lines"].size(), 2u);
  // Pat is offered although archived, because this expense still holds Pat; without that the form
  // could not show its own partner.
  EXPECT_EQ(form["partners"], json::array({{{"id", pat}, {"name", "Pat"}}}));
  // Without a partner key the partner stays; null removes it.
  shop.command("expenseSave",
               {{"id", saved["id"]}, {"expenseDate", "2026-01-05"}, {"lines", {line("Rent", 5)}}});
  EXPECT_EQ(shop.query("expenseDetail", {{"id", saved["id"]}})["partner"]["partnerId"], pat);
  shop.command("expenseSave", {{"id", saved["id"]},
                               {"expenseDate", "2026-01-05"},
                               {"lines", {line("Rent", 5)}},
                               {"partner", nullptr},
                               {"slipUri", nullptr}});
  const json detail = shop.query("expenseDetail", {{"id", saved["id"]}});
  // Null clears the partner and the slip, unlike the save before it, which left both keys out and
  // kept them.
  EXPECT_TRUE(detail["partner"].is_null());
  EXPECT_TRUE(detail["slipUri"].is_null());
  // Reading an expense that does not exist answers null, where changing or deleting one is an
  // error.
  EXPECT_TRUE(shop.query("expenseForm", {{"id", "missing"}}).is_null());
  EXPECT_TRUE(shop.query("expenseDetail", {{"id", "missing"}}).is_null());
}

// Runs each bad command against one shop and checks two things: the error key, and that the shop's
// tables read the same as before the first case.
TEST_F(Expenses, RefusalsWriteNothing) {
  shop.load("method till\n");
  const std::string pat = partner("Pat");
  const std::string gone = partner("Gone");
  shop.command("partnerArchive", {{"id", gone}});
  const json fuel = save("2026-01-03", {line("Fuel", 500)});
  const std::string fuelId = fuel["lines"][0]["categoryId"];
  // Valid arguments that each case spoils in one place, so the expected key can come only from
  // that one fault.
  const json good = {{"expenseDate", "2026-01-04"}, {"lines", {line("Fuel", 100)}}};
  // Copies the valid arguments and sets one key, which may be a new one such as "id" or "partner".
  auto with = [&](const char* key, json value) {
    json args = good;
    args[key] = value;
    return args;
  };
  // Two cases pin an order rather than a single check. "the date before the lines" has a bad date
  // and no lines, and the date must be reported. "a new type before a bad partner" names a type
  // the shop lacks, which must not be left behind when the partner is refused. In the total case
  // the first line passes alone and the second, of 1, takes the sum past the range.
  const struct {
    const char* what;
    const char* name;
    json args;
    const char* key;
  } cases[] = {
      {"no lines", "expenseSave", with("lines", json::array()), "expense.empty"},
      {"amount 0", "expenseSave", with("lines", {line("Fuel", 0)}), "expense.invalid_amount"},
      {"amount below 0", "expenseSave", with("lines", {line("Fuel", -5)}),
       "expense.invalid_amount"},
      {"a fraction", "expenseSave", with("lines", {line("Fuel", 1.5)}), "expense.invalid_amount"},
      {"no amount", "expenseSave", with("lines", {line("Fuel", nullptr)}),
       "expense.invalid_amount"},
      {"total past the money range", "expenseSave",
       with("lines", {line("Fuel", 9007199254740991), line("Fuel", 1)}), "expense.invalid_amount"},
      {"not a day", "expenseSave", with("expenseDate", "2026-02-30"), "date.invalid"},
      {"no date", "expenseSave", with("expenseDate", ""), "date.invalid"},
      {"the date before the lines",
       "expenseSave",
       {{"expenseDate", "soon"}, {"lines", json::array()}},
       "date.invalid"},
      {"a type of no shop", "expenseSave",
       with("lines", {{{"categoryId", "nope"}, {"categoryName", "Fuel"}, {"amount", 5}}}),
       "expense.invalid_category"},
      {"no type", "expenseSave", with("lines", {line("  ", 5)}), "category.name_required"},
      {"a new type before a bad partner",
       "expenseSave",
       {{"expenseDate", "2026-01-04"},
        {"lines", {line("Brand new", 5)}},
        {"partner", {{"partnerId", gone}, {"way", "paid_by"}}}},
       "partner.not_found"},
      {"no such partner", "expenseSave",
       with("partner", {{"partnerId", "nobody"}, {"way", "charged_to"}}), "partner.not_found"},
      {"an expense gone", "expenseSave", with("id", "nope"), "expense.not_found"},
      {"deleting an expense gone", "expenseDelete", {{"id", "nope"}}, "expense.not_found"},
      {"an expense entry without a type",
       "expensePartnerEntry",
       {{"partnerId", pat}, {"kind", "paid_by"}, {"amount", 100}, {"on", "2026-01-04"}},
       "expense.invalid_category"},
      {"an expense entry for an archived partner",
       "expensePartnerEntry",
       {{"partnerId", gone},
        {"kind", "charged_to"},
        {"amount", 100},
        {"on", "2026-01-04"},
        {"categoryId", fuelId}},
       "partner.not_found"},
      {"an entry of no kind",
       "expensePartnerEntry",
       {{"partnerId", pat}, {"kind", "gift"}, {"amount", 100}, {"on", "2026-01-04"}},
       "payment.invalid_amount"},
      {"money of 0",
       "expensePartnerEntry",
       {{"partnerId", pat}, {"kind", "paid_to"}, {"amount", 0}, {"on", "2026-01-04"}},
       "payment.invalid_amount"},
      {"money with a mode of no shop",
       "expensePartnerEntry",
       {{"partnerId", pat},
        {"kind", "received_from"},
        {"amount", 10},
        {"on", "2026-01-04"},
        {"methodId", "nope"}},
       "payment.method_not_found"},
  };
  // One snapshot serves the whole table: as each case must leave the shop as it was, nothing is
  // reset between them, and `what` tells which case failed.
  const std::string before = everyTable(shop);
  for (const auto& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command(c.name, c.args); }), c.key) << c.what;
    EXPECT_EQ(everyTable(shop), before) << c.what;
  }
}

// Under a type filter a row shows and sorts by what it spent on that type, not by its total. The
// mixed expense has the larger total, 1450 against 700, but only 500 + 50 of Fuel, so it must come
// second.
TEST_F(Expenses, ATypeFilterShowsAndSortsByThatTypesAmount) {
  const json mixed = save("2026-01-05", {line("Fuel", 500), line("Food", 900), line("Fuel", 50)});
  const json fuel = save("2026-01-02", {line("Fuel", 700)});
  const json food = save("2026-01-09", {line("Food", 100)});
  const std::string fuelId = fuel["lines"][0]["categoryId"];

  json page =
      shop.query("expenseList", {{"sort", "amount"}, {"categoryId", fuelId}, {"limit", 10}});
  ASSERT_EQ(page["rows"].size(), 2u) << page.dump();
  EXPECT_EQ(page["rows"][0]["id"], fuel["id"]);
  EXPECT_EQ(page["rows"][0]["shownAmount"], 700);
  EXPECT_EQ(page["rows"][1]["id"], mixed["id"]);
  // The two Fuel lines are summed into one amount and one row; the expense must not appear once
  // per line.
  EXPECT_EQ(page["rows"][1]["shownAmount"], 550);
  EXPECT_EQ(page["rows"][1]["total"], 1450);
  // The count takes in the Food line too, since the filter picks expenses and does not hide their
  // other lines.
  EXPECT_EQ(page["rows"][1]["lineCount"], 3);

  // Without the filter the totals order them, and by date the newest comes first.
  EXPECT_EQ(ids({{"sort", "amount"}}),
            (std::vector<std::string>{mixed["id"], fuel["id"], food["id"]}));
  EXPECT_EQ(ids({{"sort", "date"}}),
            (std::vector<std::string>{food["id"], mixed["id"], fuel["id"]}));
  // Both ends of the range count: the mixed expense lies on the last day itself, while the ones of
  // the 2nd and the 9th fall outside.
  EXPECT_EQ(ids({{"from", "2026-01-03"}, {"to", "2026-01-05"}}),
            (std::vector<std::string>{mixed["id"]}));

  const json summary = shop.query(
      "expenseListSummary", {{"sort", "date"}, {"categoryId", fuelId}, {"through", "2026-01-02"}});
  // The summary adds the shown amounts, 700 + 550, and so leaves out the 900 of Food in the mixed
  // expense.
  EXPECT_EQ(summary["sum"], json({{"count", 2}, {"total", 1250}}));
  EXPECT_EQ(summary["months"], json({{"2026-01", 1250}}));
}

// The sums per expense and type as the lines give them, and as the list's type rows hold them.
std::string typeSums(test::TestShop& shop, bool kept) {
  // Both queries give the same column names in the same order and sort alike, so their rows can be
  // compared as plain text. One reads the stored sums, the other works them out afresh from the
  // lines.
  const std::string sql =
      kept ? "SELECT expense_id, category_id, org_id, expense_date, created_at, shown FROM "
             "main.expense_keys_type ORDER BY expense_id, category_id"
           : "SELECT e.id AS expense_id, l.category_id, e.org_id, e.expense_date, e.created_at, "
             "sum(l.amount) AS shown "
             "FROM expense e JOIN expense_line l ON l.expense_id = e.id GROUP BY e.id, "
             "l.category_id ORDER BY e.id, l.category_id";
  std::string out;
  for (const data::Row& row : shop.db().all(sql)) out += row.toJson().dump() + "\n";
  return out;
}

// Walks the type filter by amount two rows at a time while expenses are saved between pages, then
// changes expenses in several ways and checks that the stored type sums still match the lines.
TEST_F(Expenses, ATypesPagesByAmountFollowEveryWriteWithoutSkipOrRepeat) {
  // Equal Fuel amounts on one day and on others, two Fuel lines summed, a Food one between.
  std::set<std::string> fuel;
  // Four expenses end up with 300 of Fuel, three from this table and one summed from 200 + 100, so
  // a page must break inside a run of equal amounts and date and creation have to decide.
  const struct {
    const char* day;
    std::int64_t amount;
  } rows[] = {{"2026-01-08", 300}, {"2026-01-08", 300}, {"2026-01-05", 300},
              {"2026-01-09", 120}, {"2026-01-02", 900}, {"2026-01-03", 50}};
  for (const auto& r : rows) fuel.insert(save(r.day, {line("Fuel", r.amount)})["id"]);
  const json twoLines = save("2026-01-04", {line("Fuel", 200), line("Food", 999), line("Fuel", 100)});
  fuel.insert(twoLines["id"]);
  save("2026-01-06", {line("Food", 5000)});
  const std::string fuelId = twoLines["lines"][0]["categoryId"];

  std::vector<std::string> seen;
  std::vector<std::int64_t> shown;
  json after = nullptr;
  // The bound keeps a cursor that fails to move on from looping forever; a sound walk breaks out
  // earlier, when `more` is false.
  for (int round = 0; round < 10; ++round) {
    json args = {{"sort", "amount"}, {"categoryId", fuelId}, {"limit", 2}};
    if (!after.is_null()) args["after"] = after;
    const json page = shop.query("expenseList", args);
    for (const json& row : page["rows"]) {
      seen.push_back(row["id"]);
      shown.push_back(row["shownAmount"]);
      // Every line of the row is listed, not only the type's.
      if (row["id"] == twoLines["id"]) {
        EXPECT_EQ(row["lineCount"], 3) << row.dump();
      }
    }
    if (!page["more"].get<bool>()) break;
    // The last row's cursor marks where the next page begins, so the walk depends on a position in
    // the order and not on a count of rows passed.
    after = page["rows"].back()["cursor"];
    // Between pages: a larger one, one equal to the last shown, one of another type.
    save("2026-01-07", {line("Fuel", 5000 + round)});
    // Whether this one turns up later depends on its date. After the first page the last shown is
    // a 300 of the 8th, and a newer 300 of that day sorts ahead of it and is not met. After the
    // third page the last shown is the 120 of the 9th, so a 120 of the 8th comes behind it and
    // appears on the next page.
    save("2026-01-08", {line("Fuel", shown.back())});
    save("2026-01-08", {line("Food", 300)});
  }
  std::map<std::string, int> times;
  for (const std::string& id : seen) ++times[id];
  // Expenses saved during the walk may or may not be met, but none twice; those saved before it
  // must each be met once.
  for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << id;
  for (const std::string& id : fuel) EXPECT_EQ(times.count(id), 1u) << id;
  // Read backwards the amounts must rise, which means that they never grow from one row to the
  // next across page breaks.
  EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << json(shown).dump();

  // Lines moved to another type, a new date, a changed amount and a removal are followed.
  shop.command("expenseSave", {{"id", twoLines["id"]},
                               {"expenseDate", "2026-01-04"},
                               {"lines", {line("Food", 300)}}});
  // With only a Food line left, the expense must lose its Fuel row altogether, not keep one with
  // an old or zero amount.
  const std::vector<std::string> withoutIt = ids({{"sort", "amount"}, {"categoryId", fuelId}});
  EXPECT_EQ(std::find(withoutIt.begin(), withoutIt.end(), twoLines["id"]), withoutIt.end());
  // The set sorts by id, so this may be whichever expense, even the one just moved to Food. That
  // does no harm, because the save below gives it a Fuel line and a date of its own.
  const std::string moved = *fuel.begin();
  shop.command("expenseSave",
               {{"id", moved}, {"expenseDate", "2030-01-01"}, {"lines", {line("Fuel", 1)}}});
  // A date in 2030 puts it first by date and an amount of 1 puts it last by amount, so both orders
  // must have picked up the change.
  EXPECT_EQ(ids({{"sort", "date"}, {"categoryId", fuelId}}).front(), moved);
  EXPECT_EQ(ids({{"sort", "amount"}, {"categoryId", fuelId}}).back(), moved);
  // Written straight to the table, past writeExpense, to show that the type rows follow the stored
  // lines themselves and not just the save command.
  shop.db().run("UPDATE expense_line SET amount = 999999 WHERE expense_id = ?1", moved);
  EXPECT_EQ(ids({{"sort", "amount"}, {"categoryId", fuelId}}).front(), moved);
  shop.command("expenseDelete", {{"id", moved}});
  const std::vector<std::string> left = ids({{"sort", "amount"}, {"categoryId", fuelId}});
  EXPECT_EQ(std::find(left.begin(), left.end(), moved), left.end());
  // After the saves, the direct update and the removal, the kept sums must equal a fresh sum over
  // the lines, row for row.
  EXPECT_EQ(typeSums(shop, true), typeSums(shop, false));

  const json summary = shop.query("expenseListSummary", {{"sort", "amount"}, {"categoryId", fuelId}});
  // The list and its summary share one filter, so they must agree on the number of expenses.
  EXPECT_EQ(summary["sum"]["count"], static_cast<std::int64_t>(left.size()));
}

// One expense for each state: paid by Pat, charged to Kim, and without a partner. Each filter
// should then single out exactly one.
TEST_F(Expenses, PartnerAndWayFilters) {
  const std::string pat = partner("Pat");
  const std::string kim = partner("Kim");
  const json paid = save("2026-01-05", {line("Fuel", 5)},
                         {{"partner", {{"partnerId", pat}, {"way", "paid_by"}}}});
  const json charged = save("2026-01-04", {line("Fuel", 5)},
                            {{"partner", {{"partnerId", kim}, {"way", "charged_to"}}}});
  const json none = save("2026-01-03", {line("Fuel", 5)});
  EXPECT_EQ(ids({{"partnerId", pat}}), (std::vector<std::string>{paid["id"]}));
  EXPECT_EQ(ids({{"partnerWay", "charged_to"}}), (std::vector<std::string>{charged["id"]}));
  // "none" asks for expenses that have no partner, which is not the same as leaving the filter
  // empty.
  EXPECT_EQ(ids({{"partnerWay", "none"}}), (std::vector<std::string>{none["id"]}));
  // The two filters must hold together: Pat's only expense is paid_by, so nothing is left.
  EXPECT_EQ(ids({{"partnerId", pat}, {"partnerWay", "charged_to"}}), std::vector<std::string>{});
  const json row = shop.query("expenseList", {{"partnerId", kim}, {"limit", 5}})["rows"][0];
  EXPECT_EQ(row["partnerName"], "Kim");
  EXPECT_EQ(row["partnerWay"], "charged_to");
}

// Folding levels case beyond ASCII but keeps accents: "É" finds "café" and "CAFÉ", while the note
// "cafe" is saved as a decoy that must not match. The search covers notes, type names and numbers.
TEST_F(Expenses, ASearchFoldsEveryLetterAndFollowsTheTexts) {
  const json lower = save("2026-01-05", {line("Fuel", 5)}, {{"note", "café"}});
  const json upper = save("2026-01-04", {line("Fuel", 5)}, {{"note", "CAFÉ au lait"}});
  save("2026-01-03", {line("Fuel", 5)}, {{"note", "cafe"}});
  const json typed = save("2026-01-02", {line("Électricité", 5)});
  // The third hit has no note and matches through its type, "Électricité".
  EXPECT_EQ(ids({{"search", "É"}}),
            (std::vector<std::string>{lower["id"], upper["id"], typed["id"]}));
  // Spaces around the search are dropped before matching; otherwise neither note would contain it.
  EXPECT_EQ(ids({{"search", " CAFÉ "}}), (std::vector<std::string>{lower["id"], upper["id"]}));
  EXPECT_EQ(ids({{"search", "électr"}}), (std::vector<std::string>{typed["id"]}));
  // The expense's own number is searchable text as well, and it leads to that one expense alone.
  EXPECT_EQ(ids({{"search", upper["number"].get<std::string>().substr(0, 99)}}),
            (std::vector<std::string>{upper["id"]}));
  EXPECT_EQ(shop.query("expenseListSummary", {{"search", "é"}})["sum"]["count"], 3);

  // The texts follow a renamed type, a changed note and removed lines.
  shop.db().run("UPDATE expense_category SET name = 'Power' WHERE name = 'Électricité'");
  // The rename touched only the type's row, yet the expenses using it must stop matching the old
  // name and start matching the new one.
  EXPECT_EQ(ids({{"search", "électr"}}), std::vector<std::string>{});
  EXPECT_EQ(ids({{"search", "POWER"}}), (std::vector<std::string>{typed["id"]}));
  shop.command("expenseSave", {{"id", lower["id"]},
                               {"expenseDate", "2026-01-05"},
                               {"lines", {line("Fuel", 5)}},
                               {"note", "tea"}});
  // One hit remains: the first expense now says "tea", and the renamed type no longer has the
  // letter.
  EXPECT_EQ(ids({{"search", "é"}}), (std::vector<std::string>{upper["id"]}));
  shop.command("expenseDelete", {{"id", upper["id"]}});
  EXPECT_EQ(ids({{"search", "é"}}), std::vector<std::string>{});
}

// Pages through a search in both orders while matching expenses are added ahead of the cursor and
// behind it, and checks that the seven first ones are each met exactly once.
TEST_F(Expenses, PagesNeitherSkipNorRepeatWhileExpensesAreAdded) {
  // Seven matching expenses, some on one day; a non-matching one between them.
  std::set<std::string> matching;
  const char* days[] = {"2026-01-09", "2026-01-08", "2026-01-08", "2026-01-08",
                        "2026-01-05", "2026-01-03", "2026-01-01"};
  std::int64_t amount = 10;
  // The amounts run 17, 24 and so on up to 59, so these seven never tie by amount, while three of
  // them share the 8th and tie by date.
  for (const char* day : days) {
    matching.insert(save(day, {line("Fuel", amount += 7)}, {{"note", "Éclair"}})["id"]);
  }
  // Lies in the middle of both orders, on the 8th and between 38 and 45, but its note does not
  // match and it must not take up a place.
  save("2026-01-08", {line("Fuel", 40)}, {{"note", "bread"}});

  // The second pass runs on the shop as the first left it, so the expenses added then take part in
  // the amount order as well.
  for (const char* sort : {"date", "amount"}) {
    SCOPED_TRACE(sort);
    std::vector<std::string> seen;
    json after = nullptr;
    int round = 0;
    // Each pass adds expenses behind the cursor, so the list can keep growing at its end; the
    // bound of 10 rounds stops the walk even then.
    do {
      json args = {{"search", "é"}, {"sort", sort}, {"limit", 3}};
      if (!after.is_null()) args["after"] = after;
      const json page = shop.query("expenseList", args);
      for (const json& row : page["rows"]) seen.push_back(row["id"]);
      if (!page["more"].get<bool>()) break;
      after = page["rows"].back()["cursor"];
      // Between pages: a newer one, an older one and one on a day already shown.
      ++round;
      // Newest and dearest, so it sorts ahead of a cursor already past the first page and must not
      // push rows shown before onto the next page.
      save("2026-01-10", {line("Fuel", 1000 + round)}, {{"note", "éclair new"}});
      // Older and cheaper than the seven, so it lands behind the cursor and may rightly appear on
      // a later page.
      save("2025-12-01", {line("Fuel", round)}, {{"note", "éclair old"}});
      // Shares its day with three of the seven and its amount with the first of them, so only the
      // remaining sort terms keep its place apart from theirs.
      save("2026-01-08", {line("Fuel", 17)}, {{"note", "éclair same"}});
    } while (round < 10);
    std::map<std::string, int> times;
    for (const std::string& id : seen) ++times[id];
    for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << id;
    for (const std::string& id : matching) EXPECT_EQ(times.count(id), 1u) << id;
  }
}

// A live pay run blocks saving and deleting its salary expense by the ordinary commands, while
// payroll's own removal works. Once the run is voided the expense can be deleted like others.
TEST_F(Expenses, ALivePayRunsSalaryRefusesChangesUntilTheRunIsVoided) {
  // Both orders of voiding a run and removing its expense get past the pay run's guard.
  for (const bool voidFirst : {true, false}) {
    SCOPED_TRACE(voidFirst ? "void first" : "remove first");
    // Hides the fixture's shop, so each of the two orders starts from an empty one and can reuse
    // the ids 'w1' and 'run1'.
    test::TestShop shop;
    const WrittenSalary salary = writeSalaryExpense(shop, {"2026-01-31", 27115, "Salary of Nimal"});
    const std::string expected =
        documents::previewDocumentNumber(shop.db(), shop.orgId(), "expense");
    // The preview is read after the salary was written, so a different number shows that the
    // salary took one from the same series.
    EXPECT_NE(salary.number, expected);
    shop.db().run(
        "INSERT INTO worker (id, org_id, name, created_at, updated_at) VALUES ('w1', ?1, 'Nimal', "
        "1, 1)",
        shop.orgId());
    // The run is put in by hand with voided_at left out, hence null, which is what makes it live;
    // its expense_id ties it to the salary.
    shop.db().run(
        "INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, "
        "bonus, commission, gross, advance_deducted, advance_carried, net, paid_on, expense_id, "
        "created_at) VALUES ('run1', ?1, 'w1', '2026-01-01', '2026-01-31', 27115, 0, 0, 0, 0, "
        "27115, 0, 0, 27115, '2026-01-31', ?2, 1)",
        shop.orgId(), salary.id);
    const json detail = shop.query("expenseDetail", {{"id", salary.id}});
    EXPECT_EQ(detail["lines"][0]["categoryName"], "Salary");
    EXPECT_EQ(
        detail["payroll"],
        json({{"workerName", "Nimal"}, {"periodFrom", "2026-01-01"}, {"periodTo", "2026-01-31"}}));

    const std::string before = everyTable(shop);
    EXPECT_EQ(errorKey([&] {
                // The arguments are valid in themselves, so the refusal can come only from the
                // link to the run.
                shop.command("expenseSave", {{"id", salary.id},
                                             {"expenseDate", "2026-01-31"},
                                             {"lines", {line("Salary", 1)}}});
              }),
              "payroll.expense_linked");
    EXPECT_EQ(errorKey([&] {
                shop.command("expenseDelete", {{"id", salary.id}});
              }),
              "payroll.expense_linked");
    EXPECT_EQ(everyTable(shop), before);

    // Sets just the column the guard looks at, standing in for a void of the run.
    const auto voidRun = [&] {
      shop.db().run("UPDATE pay_run SET voided_at = 5 WHERE id = 'run1'");
    };
    if (voidFirst) voidRun();
    // In the second round the run is still live here, and the removal must succeed where
    // expenseDelete was refused.
    removeSalaryExpense(shop, salary.id);
    if (!voidFirst) voidRun();
    EXPECT_TRUE(shop.query("expenseDetail", {{"id", salary.id}}).is_null());
    EXPECT_EQ(shop.db().get("SELECT count(*) FROM expense_line")->get<std::int64_t>(0), 0);
    // The run's row outlives its expense, with the link emptied so that it does not point at a
    // missing expense.
    EXPECT_TRUE(shop.db().get("SELECT expense_id FROM pay_run")->isNull(0));
  }
  // An expense of a voided run is the shop's own again.
  const WrittenSalary salary = writeSalaryExpense(shop, {"2026-01-31", 100, std::nullopt});
  shop.db().run(
      "INSERT INTO worker (id, org_id, name, created_at, updated_at) VALUES ('w1', ?1, 'Nimal', 1, "
      "1)",
      shop.orgId());
  // voided_at is set from the start, so the expense is still linked to a run but no longer held by
  // a live one.
  shop.db().run(
      "INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, "
      "bonus, commission, gross, advance_deducted, advance_carried, net, paid_on, expense_id, "
      "voided_at, created_at) VALUES ('run1', ?1, 'w1', '2026-01-01', '2026-01-31', 100, 0, 0, 0, "
      "0, "
      "100, 0, 0, 100, '2026-01-31', ?2, 3, 1)",
      shop.orgId(), salary.id);
  EXPECT_TRUE(shop.query("expenseDetail", {{"id", salary.id}})["payroll"].is_null());
  // The delete that was refused in the loop now goes through, because the guard counts only runs
  // that are not voided.
  shop.command("expenseDelete", {{"id", salary.id}});
  EXPECT_TRUE(shop.query("expenseDetail", {{"id", salary.id}}).is_null());
}

// The partner's account as text: one line per account line, then the figures.
std::string accountText(const json& account) {
  // The id behind `ref` differs from run to run, so only its presence is written; that lets a
  // whole account be compared with one fixed text.
  std::string out;
  for (const json& l : account["lines"]) {
    out += l["on"].get<std::string>() + " " + l["kind"].get<std::string>() + " " +
           (l["ref"].is_null() ? "-" : "ref") + " \"" + l["text"].get<std::string>() + "\" +" +
           std::to_string(l["dueToPartner"].get<std::int64_t>()) + " -" +
           std::to_string(l["owedByPartner"].get<std::int64_t>()) + "\n";
  }
  out += "expenses " + std::to_string(account["expenses"].get<std::int64_t>()) + " paid " +
         std::to_string(account["paid"].get<std::int64_t>()) + " balance " +
         std::to_string(account["balance"].get<std::int64_t>()) + "\n";
  return out;
}

// The kind decides what is made: charged_to and paid_by become expenses with one line, while
// paid_to becomes an entry in the partner's ledger and leaves the expenses alone.
TEST_F(Expenses, PartnerEntriesMakeExpensesOrLedgerEntries) {
  shop.load("method till\n");
  const std::string pat = partner("Pat");
  const std::string fuel = save("2026-01-01", {line("Fuel", 1)})["lines"][0]["categoryId"];
  // Moves the clock for each entry, as save does, and adds the optional keys that only some kinds
  // use.
  auto entry = [&](const char* kind, std::int64_t amount, const char* on,
                   json more = json::object()) {
    shop.clock.ms += 1000;
    json args = {{"partnerId", pat}, {"kind", kind}, {"amount", amount}, {"on", on}};
    for (const auto& [key, value] : more.items()) args[key] = value;
    return shop.command("expensePartnerEntry", args);
  };
  const std::int64_t expensesBefore =
      shop.db().get("SELECT count(*) FROM expense")->get<std::int64_t>(0);
  const json charged =
      entry("charged_to", 300, "2026-01-02", {{"categoryId", fuel}, {"note", " van "}});
  EXPECT_EQ(charged["kind"], "expense");
  const json paid =
      entry("paid_by", 120, "2026-01-03", {{"categoryId", fuel}, {"slipUri", "slip://9"}});
  EXPECT_EQ(paid["kind"], "expense");
  const json money = entry("paid_to", 50, "2026-01-04", {{"methodId", "till"}, {"note", "cash"}});
  EXPECT_EQ(money["kind"], "entry");
  // Two more, not three: the money handed over on the 4th is no expense.
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM expense")->get<std::int64_t>(0),
            expensesBefore + 2);
  const json detail = shop.query("expenseDetail", {{"id", charged["id"]}});
  EXPECT_EQ(detail["lines"].size(), 1u);
  EXPECT_EQ(detail["partner"]["way"], "charged_to");

  const json page = shop.query("expensePartnerPage", {{"id", pat}});
  // Plus is what the shop owes the partner, minus what the partner owes. The expenses figure is
  // 300 - 120 = 180, and the balance is 120 - 300 - 50 = -230. The second line shows the type name
  // "Fuel" because that entry was given no note.
  EXPECT_EQ(accountText(page["account"]),
            "2026-01-02 expense_charged ref \"van\" +0 -300\n"
            "2026-01-03 expense_paid_by ref \"Fuel\" +120 -0\n"
            "2026-01-04 paid_to_partner - \"cash\" +0 -50\n"
            "expenses 180 paid 50 balance -230\n");
  EXPECT_EQ(page["account"]["lines"][1]["slipUri"], "slip://9");
  EXPECT_EQ(page["partner"], json({{"id", pat}, {"name", "Pat"}, {"archived", false}}));
  EXPECT_FALSE(page["defaultMethodId"].is_null());
  EXPECT_NE(std::find_if(page["methods"].begin(), page["methods"].end(),
                         [](const json& m) { return m["id"] == "till"; }),
            page["methods"].end());
  // Both expense entries named the existing type by its id, so no second type appeared.
  EXPECT_EQ(page["types"].size(), 1u);
  EXPECT_TRUE(shop.query("expensePartnerPage", {{"id", "nobody"}}).is_null());
}

// The two expense kinds ask for expenses.manage and the two money kinds for partners.manage. Each
// kind gets the same arguments, so nothing but the kind can decide which is asked.
TEST_F(Expenses, EachEntryKindAsksItsOwnPermission) {
  const std::string pat = partner("Pat");
  const std::string fuel = save("2026-01-01", {line("Fuel", 1)})["lines"][0]["categoryId"];
  const struct {
    const char* kind;
    const char* permission;
  } cases[] = {{"paid_by", "expenses.manage"},
               {"charged_to", "expenses.manage"},
               {"paid_to", "partners.manage"},
               {"received_from", "partners.manage"}};
  const std::string before = everyTable(shop);
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // Refuses the one permission under test and lets others through. If a kind asked for a
    // different one, the command would not end in permission.denied.
    shop.accessRule = [&](std::string_view wanted) {
      asked.emplace_back(wanted);
      if (wanted == c.permission) throw data::DomainError("permission.denied", "Not allowed");
    };
    EXPECT_EQ(errorKey([&] {
                shop.command("expensePartnerEntry", {{"partnerId", pat},
                                                     {"kind", c.kind},
                                                     {"amount", 10},
                                                     {"on", "2026-01-02"},
                                                     {"categoryId", fuel}});
              }),
              "permission.denied")
        << c.kind;
    // Confirms that the refusal came from this permission being asked for.
    EXPECT_NE(std::find(asked.begin(), asked.end(), c.permission), asked.end()) << c.kind;
  }
  // Compared once after the loop: four refused entries together must have changed nothing.
  EXPECT_EQ(everyTable(shop), before);
}

}  // namespace
}  // namespace vorn::areas::expenses
