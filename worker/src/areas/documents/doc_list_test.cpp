// The list tabs on a real shop file: order and paging across the two kinds of a tab, the
// sorts, the group totals, the search and the client order.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "data/kept_table.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorKey;

// One document per line: id, type, party, issue date, total, then optional words:
// draft, void, number=<text> (default the id), due=<date>, created=<ms>.
void loadDocuments(test::TestShop& shop, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::int64_t created = 1000;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id, type, party, date;
    std::int64_t total = 0;
    if (!(words >> id >> type >> party >> date >> total)) continue;
    std::string status = "issued", number = id, due, word;
    std::int64_t at = ++created;
    while (words >> word) {
      if (word == "draft" || word == "void") status = word;
      if (word.starts_with("number=")) number = word.substr(7);
      if (word.starts_with("due=")) due = word.substr(4);
      if (word.starts_with("created=")) at = std::stoll(word.substr(8));
    }
    shop.db().run(
        "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, due_date, total, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
        id, shop.orgId(), type, status == "draft" ? data::Param(nullptr) : data::Param(std::string_view(number)),
        status, party, date, due.empty() ? data::Param(nullptr) : data::Param(std::string_view(due)), total, at);
  }
}

json page(test::TestShop& shop, const std::string& tab, const json& inputs, const json& after = nullptr,
          int limit = 50) {
  return shop.query("docList", {{"tab", tab}, {"inputs", inputs}, {"after", after}, {"limit", limit}});
}

// The rows as the page sends them for their groups: each one's party and date.
json groupRows(const json& rows) {
  json sent = json::array();
  for (const json& row : rows) sent.push_back({{"partyId", row["partyId"]}, {"issueDate", row["issueDate"]}});
  return sent;
}

std::vector<std::string> idsOf(const json& rows) {
  std::vector<std::string> ids;
  for (const json& row : rows) ids.push_back(row["id"]);
  return ids;
}

// Every row of a list read a page of `limit` at a time; fails the test on a row seen twice.
std::vector<std::string> walk(test::TestShop& shop, const std::string& tab, const json& inputs, int limit) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  json after = nullptr;
  for (int guard = 0; guard < 1000; ++guard) {
    const json answer = page(shop, tab, inputs, after, limit);
    for (const json& row : answer["rows"]) {
      EXPECT_TRUE(seen.insert(row["id"].get<std::string>()).second) << "twice: " << row["id"];
      ids.push_back(row["id"]);
    }
    if (!answer["more"].get<bool>()) break;
    after = answer["rows"].back()["cursor"];
  }
  return ids;
}

TEST(DocList, ReturnsInterleaveByDateAndCountNegativeInAmountsAndMonthTotals) {
  test::TestShop shop;
  shop.load("party ann client\nparty bob client\n");
  loadDocuments(shop,
                "i1 invoice ann 2026-02-05 5000\n"
                "r1 sales_return ann 2026-02-04 700\n"
                "i2 invoice bob 2026-02-03 3000\n"
                "r2 sales_return bob 2026-02-03 400\n"
                "i3 invoice ann 2026-01-20 1000\n"
                "i4 invoice bob 2026-01-10 9000 draft\n"
                "i5 invoice bob 2026-01-09 8000 void\n");
  shop.load("payment p1 ann 5000 doc=i1\n");

  // A return of the same date as an invoice comes before it; one row a page gives the same.
  const std::vector<std::string> byDate = {"i1", "r1", "r2", "i2", "i3", "i4", "i5"};
  EXPECT_EQ(idsOf(page(shop, "invoices", json::object())["rows"]), byDate);
  EXPECT_EQ(walk(shop, "invoices", json::object(), 1), byDate);
  EXPECT_EQ(walk(shop, "invoices", json::object(), 2), byDate);

  const json first = page(shop, "invoices", json::object())["rows"];
  EXPECT_EQ(first[1]["extra"], true);
  EXPECT_EQ(first[0]["paymentStatus"], "paid");
  EXPECT_EQ(first[0]["balance"], 0);

  // Largest first with returns negative; the paid invoice i1 has no balance left.
  EXPECT_EQ(walk(shop, "invoices", {{"sort", "amount"}}, 2),
            (std::vector<std::string>{"i4", "i5", "i1", "i2", "i3", "r2", "r1"}));
  EXPECT_EQ(walk(shop, "invoices", {{"sort", "balance"}}, 3),
            (std::vector<std::string>{"i4", "i5", "i2", "i3", "i1", "r2", "r1"}));

  // Paid shows invoices only; unpaid the issued ones still owed.
  EXPECT_EQ(idsOf(page(shop, "invoices", {{"status", "paid"}})["rows"]), std::vector<std::string>{"i1"});
  EXPECT_EQ(idsOf(page(shop, "invoices", {{"status", "unpaid"}})["rows"]), (std::vector<std::string>{"i2", "i3"}));

  // Month totals of issued documents from the month of the last row on: returns subtract,
  // the draft and the void add nothing.
  const json rows = page(shop, "invoices", json::object())["rows"];
  const json groups = shop.query("docListGroups", {{"tab", "invoices"}, {"inputs", json::object()},
                                                   {"rows", groupRows(rows)}, {"through", rows.back()}});
  EXPECT_EQ(groups["keys"], json({"2026-02", "2026-02", "2026-02", "2026-02", "2026-01", "2026-01", "2026-01"}));
  EXPECT_EQ(groups["totals"], json({{"2026-02", 5000 - 700 - 400 + 3000}, {"2026-01", 1000}}));
  // Through a February row only February is summed.
  const json some = shop.query("docListGroups", {{"tab", "invoices"}, {"inputs", json::object()},
                                                 {"rows", json::array()}, {"through", rows[0]}});
  EXPECT_EQ(some["totals"], json({{"2026-02", 6900}}));

  // A tab the lists do not have is refused as an argument of another shape.
  EXPECT_EQ(errorKey([&] { page(shop, "bills", json::object()); }), "worker.bad_args");
}

TEST(DocList, PagesOfFiftySayWhetherMoreFollowAndNeverRepeatARow) {
  for (int count : {50, 51, 120}) {
    SCOPED_TRACE(count);
    test::TestShop shop;
    shop.load("party ann client\nparty bob client\nparty cat client\n");
    std::string text;
    // Few dates, equal creation times and alike totals: the later sort terms decide.
    for (int i = 0; i < count; ++i) {
      const char* party = i % 3 == 0 ? "ann" : i % 3 == 1 ? "bob" : "cat";
      text += "e" + std::to_string(100 + i) + " estimate " + party + " 2026-01-0" + std::to_string(1 + i % 4) + " " +
              std::to_string(100 * (i % 5)) + " due=2026-02-0" + std::to_string(1 + i % 3) + " created=7\n";
    }
    loadDocuments(shop, text);
    EXPECT_EQ(page(shop, "estimates", json::object())["more"], count > 50);
    for (const char* sort : {"date", "amount", "validUpto", "client"}) {
      SCOPED_TRACE(sort);
      EXPECT_EQ(walk(shop, "estimates", {{"sort", sort}}, 50).size(), static_cast<std::size_t>(count));
      EXPECT_EQ(walk(shop, "estimates", {{"sort", sort}}, 7).size(), static_cast<std::size_t>(count));
    }
  }
}

TEST(DocList, SearchTakesItsTextLiterally) {
  test::TestShop shop;
  shop.load("party ann client\nparty percent client\n");
  shop.db().run("UPDATE party SET name = 'Shop 50% Off' WHERE id = 'percent'");
  loadDocuments(shop,
                "a invoice ann 2026-01-01 100 number=INV-50%\n"
                "b invoice ann 2026-01-02 100 number=INV-500\n"
                "c invoice ann 2026-01-03 100 number=INV_1\n"
                "d invoice ann 2026-01-04 100 number=INVX1\n"
                "e invoice percent 2026-01-05 100 number=S-1\n"
                "f invoice ann 2026-01-06 100 number=A!B\n");
  const struct {
    const char* search;
    std::vector<std::string> ids;
  } cases[] = {
      {"50%", {"e", "a"}},  // a literal percent sign, in a number or a party name
      {"inv_", {"c"}},      // an underscore is no wildcard
      {" inv-50", {"b", "a"}},
      {"SHOP 50", {"e"}},  // the party's name, in any case
      {"a!b", {"f"}},      // the escape character itself
      {"", {"f", "e", "d", "c", "b", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(idsOf(page(shop, "invoices", {{"search", c.search}})["rows"]), c.ids);
  }
}

// The client order reads the parties' kept sort keys; parties renamed or added since they were
// last computed are read apart and merged in. Each case runs with the keys stale (names written
// straight to the file) and again after the party list computed them.
TEST(DocList, ClientOrderSharesARankAmongEqualNamesAndSurvivesANewParty) {
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "kept keys computed" : "kept keys stale");
    test::TestShop shop;
    auto refresh = [&] {
      if (refreshed) shop.query("partyPage", {{"kind", "client"}, {"after", nullptr}, {"limit", 50}});
    };
    shop.load("party p1 client\nparty p2 client\nparty p3 client\nparty s1 supplier\n");
    shop.db().run("UPDATE party SET name = 'Émile' WHERE id = 'p1'");
    shop.db().run("UPDATE party SET name = 'emile' WHERE id = 'p2'");
    shop.db().run("UPDATE party SET name = 'Zoë' WHERE id = 'p3'");
    shop.db().run("UPDATE party SET name = 'Aaron' WHERE id = 's1'");
    loadDocuments(shop,
                  "z1 invoice p3 2026-01-09 100\n"
                  "a1 invoice p1 2026-01-05 100\n"
                  "a2 invoice p2 2026-01-04 200\n"
                  "a3 invoice p1 2026-01-03 300\n"
                  "a4 invoice p2 2026-01-02 400 draft\n"
                  "a5 sales_return p2 2026-01-04 50\n"
                  "s9 purchase s1 2026-01-09 700\n");
    refresh();
    // The two names compare equal: their rows interleave by date (a return before the invoice
    // of its date), before Zoë's.
    const std::vector<std::string> order = {"a1", "a5", "a2", "a3", "a4", "z1"};
    EXPECT_EQ(walk(shop, "invoices", {{"sort", "client"}}, 2), order);
    EXPECT_EQ(walk(shop, "invoices", {{"sort", "client"}, {"status", "unpaid"}}, 2),
              (std::vector<std::string>{"a1", "a2", "a3", "z1"}));

    const json first = page(shop, "invoices", {{"sort", "client"}}, nullptr, 3);
    EXPECT_EQ(first["rows"][0]["cursor"]["k"], first["rows"][2]["cursor"]["k"]);
    // A party added between pages whose name sorts before the cursor moves nothing after it,
    // and one renamed from after the cursor to before it leaves the rest.
    shop.load("party p0 client\n");
    shop.db().run("UPDATE party SET name = 'Adam' WHERE id = 'p0'");
    loadDocuments(shop, "b1 invoice p0 2026-01-08 100\n");
    refresh();
    const json rest = page(shop, "invoices", {{"sort", "client"}}, first["rows"].back()["cursor"], 3);
    EXPECT_EQ(idsOf(rest["rows"]), (std::vector<std::string>{"a3", "a4", "z1"}));
    shop.db().run("UPDATE party SET name = 'Abel' WHERE id = 'p3'");
    refresh();
    EXPECT_EQ(idsOf(page(shop, "invoices", {{"sort", "client"}}, first["rows"].back()["cursor"], 3)["rows"]),
              (std::vector<std::string>{"a3", "a4"}));
    shop.db().run("UPDATE party SET name = 'Zoë' WHERE id = 'p3'");
    refresh();

    // Runs of one party: each change of party starts a group, totalled over issued rows.
    const json rows = page(shop, "invoices", {{"sort", "client"}})["rows"];
    EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"b1", "a1", "a5", "a2", "a3", "a4", "z1"}));
    const json groups = shop.query("docListGroups", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}},
                                                     {"rows", groupRows(rows)}, {"through", rows.back()}});
    EXPECT_EQ(groups["keys"], json({"p0#0", "p1#1", "p2#2", "p2#2", "p1#3", "p2#3", "p3#6"}));
    EXPECT_EQ(groups["totals"], json({{"p0#0", 100}, {"p1#1", 100}, {"p2#2", 150}, {"p1#3", 300}, {"p2#3", 0},
                                      {"p3#6", 100}}));
    // Through an earlier row, only the runs up to its party's key are totalled.
    const json early = shop.query("docListGroups", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}},
                                                    {"rows", groupRows(rows)}, {"through", rows[0]}});
    EXPECT_EQ(early["totals"], json({{"p0#0", 100}}));
  }
}

// A search's month totals find the party by its folded name, kept with the party figures: a
// party renamed or made since they were computed is found by its name now. Each case runs
// before the party list computed the figures and again after.
TEST(DocList, SearchedMonthTotalsFindFoldedNamesAndRenamedParties) {
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "kept names computed" : "kept names not computed");
    test::TestShop shop;
    auto refresh = [&] {
      if (refreshed) shop.query("partyPage", {{"kind", "client"}, {"after", nullptr}, {"limit", 50}});
    };
    auto totals = [&](const std::string& search) {
      const json rows = page(shop, "invoices", {{"search", search}})["rows"];
      if (rows.empty()) return json::object();
      return shop.query("docListGroups", {{"tab", "invoices"},
                                          {"inputs", {{"search", search}}},
                                          {"rows", groupRows(rows)},
                                          {"through", rows.back()}})["totals"];
    };
    shop.load("party el client\nparty ra client\nparty nu client\n");
    shop.db().run("UPDATE party SET name = 'Élodie Perera' WHERE id = 'el'");
    shop.db().run("UPDATE party SET name = 'Ravi' WHERE id = 'ra'");
    shop.db().run("UPDATE party SET name = 'Nuwan' WHERE id = 'nu'");
    loadDocuments(shop,
                  "e1 invoice el 2026-02-03 1000 number=INV-1\n"
                  "e2 sales_return el 2026-02-02 200 number=CRN-1\n"
                  "r1 invoice ra 2026-02-01 300 number=PERERA-7\n"
                  "n1 invoice nu 2026-01-20 5000 number=INV-3\n"
                  "e3 invoice el 2026-01-10 700 number=PERERA-8\n"
                  "e4 invoice el 2026-01-05 900 draft\n");
    refresh();
    if (refreshed) {
      ASSERT_TRUE(data::keptWhole(shop.db(), std::string("party_figures")));
    }
    // A number or a name holding the text; a document matching both counts once, a draft not.
    EXPECT_EQ(totals("perera"), json({{"2026-02", 1000 - 200 + 300}, {"2026-01", 700}}));
    EXPECT_EQ(totals(" ÉLODIE "), json({{"2026-02", 800}, {"2026-01", 700}}));
    EXPECT_EQ(totals("elodie"), json::object());  // folding keeps the accent

    // Renamed and made after the figures were computed, before any list computed them again.
    shop.db().run("UPDATE party SET name = 'Élodie Silva' WHERE id = 'el'");
    shop.db().run("UPDATE party SET name = 'Nuwan Perera' WHERE id = 'nu'");
    shop.load("party np client\n");
    shop.db().run("UPDATE party SET name = 'perera & sons' WHERE id = 'np'");
    loadDocuments(shop, "p1 invoice np 2026-01-15 40\n");
    const json renamed = {{"2026-02", 300}, {"2026-01", 5000 + 700 + 40}};
    EXPECT_EQ(totals("PERERA"), renamed);
    refresh();
    EXPECT_EQ(totals("PERERA"), renamed);
  }
}

}  // namespace
}  // namespace vorn::areas::documents
