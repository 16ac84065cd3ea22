/*
 * Runs the party and category operations by name against a test shop and compares the JSON they
 * return, or the error key they refuse with. Commands go through the same argument and domain
 * checks a caller would meet, while documents and payments are inserted straight into the tables
 * so that a test can pick exact totals, dates and states. The list query is then read back to see
 * balances, counts, order, paging and search, and the export query to see the page made from that
 * list. Steps inside a test build on each other: versions, archived states and earlier patches
 * carry over to later expectations.
 */
#include <gtest/gtest.h>

#include <set>

#include "areas/parties/services.hpp"
#include "data/display_format.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorKey;

// GoogleTest builds a new fixture object for each test, so every test has its own shop and ids
// such as "i1" or "p1" can be used again in another one.
class Parties : public ::testing::Test {
 protected:
  // The export test expects 123456 to read 1,234.56, so its result depends on the amount format
  // chosen here.
  void SetUp() override { data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY"); }

  // Goes through partyCreate, so a refused party throws out of here. That lets tests wrap this
  // call in errorKey to read the key.
  std::string add(json fields) { return shop.command("partyCreate", std::move(fields))["id"]; }
  json page(json args) { return shop.query("partyPage", std::move(args)); }
  // An issued document of `total` for a party, as issuing leaves it.
  void issued(const std::string& id, const std::string& type, const std::string& party,
              std::int64_t total, const std::string& date = "2026-01-01") {
    // Writes the row directly, so none of the issuing operation's own steps run. The number is
    // made from the id, so distinct ids give distinct numbers, and one timestamp fills both
    // created_at and updated_at.
    shop.db().run(
        "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
        "created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'issued', ?5, ?6, ?7, ?8, ?8)",
        id, shop.orgId(), type, "N-" + id, party, date, total, shop.now());
  }
  // A null `doc` stores a payment tied to no document, which counts as an advance. The party is
  // still set, so the amount reaches its balance.
  void paid(const std::string& id, const std::string& party, std::int64_t amount, const char* doc,
            const char* voucher = nullptr, const char* direction = "in") {
    // The null checks must come before the string_view is built, because making one from a null
    // pointer is undefined. A null becomes SQL NULL instead.
    shop.db().run(
        "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
        "voucher_no, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'receipt', ?6, '2026-01-02', ?7, ?8)",
        id, shop.orgId(), doc ? data::Param(std::string_view(doc)) : data::Param(nullptr), party,
        direction, amount, voucher ? data::Param(std::string_view(voucher)) : data::Param(nullptr),
        shop.now());
  }
  // Keeps the rows' order, so comparing the result checks the sorting as well as which parties
  // were found.
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const json& row : list["rows"]) out.push_back(row["name"]);
    return out;
  }

  test::TestShop shop;
};

// Follows one name through create, rename, archive and restore. Both sides of a comparison are
// trimmed and case-folded, and only active parties of the same kind compete for a name.
TEST_F(Parties, NamesAreUniquePerKindAmongActivePartiesUnderTheNameRule) {
  const std::string acme = add({{"kind", "client"}, {"name", "  Acme  "}});
  EXPECT_EQ(shop.query("partyForm", {{"kind", "client"}, {"id", acme}})["party"]["name"], "Acme");
  EXPECT_EQ(errorKey([&] { add({{"kind", "client"}, {"name", "ACME"}}); }), "party.duplicate_name");
  add({{"kind", "supplier"}, {"name", "Acme"}});  // the other kind may share it
  // Case folding beyond ASCII, which SQL's lower() leaves alone.
  add({{"kind", "client"}, {"name", "Éclair"}});
  // Only the case of the first letter and the rest differs here, so a comparison that folded ASCII
  // alone would see É and é as two names and let this through.
  EXPECT_EQ(errorKey([&] {
              add({{"kind", "client"}, {"name", "éCLAIR"}});
            }),
            "party.duplicate_name");
  // The rule holds for renames too, but a party does not collide with itself: Bravo may become
  // BRAVO, and that one successful patch takes its version from 1 to 2.
  const std::string bravo = add({{"kind", "client"}, {"name", "Bravo"}});
  EXPECT_EQ(errorKey([&] {
              shop.command("partyUpdate", {{"id", bravo}, {"patch", {{"name", "acme"}}}});
            }),
            "party.duplicate_name");
  EXPECT_EQ(shop.command("partyUpdate", {{"id", bravo}, {"patch", {{"name", "BRAVO"}}}})["version"],
            2);

  // An archived party frees its name; restoring it while the name is taken fails.
  shop.command("partyArchive", {{"id", acme}});
  // The archived acme is a client, so the answer is true for that kind alone.
  EXPECT_TRUE(shop.query("partyHasArchived", {{"kind", "client"}}).get<bool>());
  EXPECT_FALSE(shop.query("partyHasArchived", {{"kind", "supplier"}}).get<bool>());
  const std::string second = add({{"kind", "client"}, {"name", "acme"}});
  // The restore checks the name before it updates the row, so this refusal leaves acme archived
  // with its version unchanged.
  EXPECT_EQ(errorKey([&] {
              shop.command("partyRestore", {{"id", acme}});
            }),
            "party.duplicate_name");
  // Archiving the second holder frees the name again, which is what lets the first one come back.
  shop.command("partyArchive", {{"id", second}});
  shop.command("partyRestore", {{"id", acme}});
  // Created at 1, archived to 2, restored to 3. The refused restore in between added nothing.
  EXPECT_EQ(shop.query("partyForm", {{"kind", "client"}, {"id", acme}})["party"]["version"], 3);
}

// Sends one bad or borderline field at a time and expects the matching key, then checks how
// accepted values are stored and how categories are validated.
TEST_F(Parties, FieldChecksRefuseWithTheirKeys) {
  const std::string acme = add({{"kind", "client"}, {"name", "Acme"}});
  // Belongs to suppliers, so giving it to the client acme must fail just as an unknown category id
  // does.
  const std::string supplierCategory =
      shop.command("categoryCreate", {{"name", "Wholesale"}, {"kind", "supplier"}})["id"];
  struct Case {
    const char* id;
    json fields;
    const char* key;  // "" when the fields pass
  };
  const std::string long500(500, 'x');
  // The pairs sit on either side of a limit: 6 digits fail and 7 pass once the signs and spaces
  // are ignored, 500 characters pass and 501 fail, and 9007199254740992 is 2^53, one above the
  // largest integer a double-based client can hold safely. All cases patch the same party in this
  // order, so the fields that pass stay on it.
  const std::vector<Case> cases = {
      {"blank name", {{"name", "   "}}, "party.name_required"},
      {"email without dot", {{"email", "a@b"}}, "party.invalid_email"},
      {"email with two at signs", {{"email", "a@b@c.lk"}}, "party.invalid_email"},
      {"email with a space", {{"email", "a b@c.lk"}}, "party.invalid_email"},
      {"email nothing before at", {{"email", "@c.lk"}}, "party.invalid_email"},
      {"email", {{"email", "a@c.lk"}}, ""},
      {"empty email", {{"email", ""}}, ""},
      {"six digits dressed up", {{"phone", "+(12) 34-56"}}, "party.invalid_phone"},
      {"seven digits dressed up", {{"phone", "+(12) 34-567"}}, ""},
      {"letters in phone", {{"phone", "0771234abc"}}, "party.invalid_phone"},
      {"negative credit limit", {{"creditLimit", -1}}, "party.invalid_credit_limit"},
      // Not a whole amount within the safe range: refused before the checks, naming the field.
      {"fractional credit limit", {{"creditLimit", 1.5}}, "worker.bad_args"},
      {"credit limit as text", {{"creditLimit", "100"}}, "worker.bad_args"},
      {"credit limit beyond safe", {{"creditLimit", 9007199254740992LL}}, "worker.bad_args"},
      {"501 characters", {{"contactName", long500 + "y"}}, "party.text_too_long"},
      {"500 characters", {{"businessDetail", long500}}, ""},
      {"opening balance as text", {{"openingBalance", "1,000"}}, "worker.bad_args"},
      {"fractional opening balance", {{"openingBalance", 10.5}}, "worker.bad_args"},
      {"null name", {{"name", nullptr}}, "party.name_required"},
      {"null opening balance", {{"openingBalance", nullptr}}, ""},
      {"negative opening balance", {{"openingBalance", -2500}}, ""},
      {"unknown category", {{"categoryId", "nope"}}, "category.not_found"},
      {"category of the other kind", {{"categoryId", supplierCategory}}, "category.not_found"},
  };
  // errorKey gives an empty string when nothing is thrown, which is how the passing cases are
  // matched. The case label is printed on failure, since the loop would otherwise hide which entry
  // broke.
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] {
                shop.command("partyUpdate", {{"id", acme}, {"patch", c.fields}});
              }),
              c.key)
        << c.id;
  }
  EXPECT_EQ(errorKey([&] {
              shop.command("partyUpdate", {{"id", "gone"}, {"patch", {{"name", "X"}}}});
            }),
            "party.not_found");
  EXPECT_EQ(errorKey([&] { shop.command("partyArchive", {{"id", "gone"}}); }), "party.not_found");
  // The separate credit limit command refuses a negative value with the same key as the general
  // patch.
  EXPECT_EQ(errorKey([&] {
              shop.command("partyCreditLimit", {{"id", acme}, {"creditLimit", -5}});
            }),
            "party.invalid_credit_limit");

  // Free texts are trimmed and an empty one is stored as null; suppliers keep no credit limit.
  json row = shop.command(
      "partyUpdate",
      {{"id", acme}, {"patch", {{"contactName", "  Ann  "}, {"shippingAddress", "  "}}}});
  EXPECT_EQ(row["contactName"], "Ann");
  EXPECT_TRUE(row["shippingAddress"].is_null());
  // Left by the last accepted case in the table. Neither the refused patches after it nor this
  // one, which does not name the field, changed it.
  EXPECT_EQ(row["openingBalance"], -2500);
  const json supplier =
      shop.command("partyCreate", {{"kind", "supplier"}, {"name", "Mill"}, {"creditLimit", 5000}});
  EXPECT_EQ(supplier["creditLimit"], 0);

  // Categories: names unique across both kinds, a kind required.
  EXPECT_EQ(errorKey([&] {
              // Trimming and case folding make this equal to the supplier category Wholesale, and
              // the differing kind does not help as it would for party names.
              shop.command("categoryCreate", {{"name", " wholesale "}, {"kind", "client"}});
            }),
            "category.duplicate_name");
  EXPECT_EQ(errorKey([&] {
              shop.command("categoryCreate", {{"name", " "}, {"kind", "client"}});
            }),
            "category.name_required");
  EXPECT_EQ(errorKey([&] {
              shop.command("categoryCreate", {{"name", "Retail"}});
            }),
            "category.kind_required");
  shop.command("categoryCreate", {{"name", "retail"}, {"kind", "client"}});
  shop.command("categoryCreate", {{"name", "Agents"}, {"kind", "client"}});
  // The form offers only categories of its own kind: retail and Agents count, the supplier's
  // Wholesale does not.
  EXPECT_EQ(shop.query("partyForm", {{"kind", "client"}, {"id", nullptr}})["categories"].size(),
            2u);
  // Agents was created after retail, so its first place shows the list is sorted by name and not
  // by creation.
  EXPECT_EQ(shop.query("partyForm", {{"kind", "client"}, {"id", nullptr}})["categories"][0]["name"],
            "Agents");
}

TEST_F(Parties, CommandsNeedTheRightToManageClients) {
  // Has to be created before the access rule is installed, since afterwards partyCreate is refused
  // too.
  const std::string acme = add({{"kind", "client"}, {"name", "Acme"}});
  // Refuses every operation that names a permission and lets those with an empty one pass.
  shop.accessRule = [](std::string_view permission) {
    if (!permission.empty())
      throw data::DomainError("permission.denied", "Not allowed: " + std::string(permission));
  };
  // Each entry has arguments that would otherwise be accepted, so a refusal can come only from the
  // access rule. Restoring a party that is not archived, for one, normally returns without an
  // error.
  const std::vector<std::pair<const char*, json>> commands = {
      {"partyCreate", {{"kind", "client"}, {"name", "New"}}},
      {"partyUpdate", {{"id", acme}, {"patch", {{"name", "Other"}}}}},
      {"partyArchive", {{"id", acme}}},
      {"partyRestore", {{"id", acme}}},
      {"partyCreditLimit", {{"id", acme}, {"creditLimit", 100}}},
      {"categoryCreate", {{"name", "Retail"}, {"kind", "client"}}},
  };
  for (const auto& [name, args] : commands)
    EXPECT_EQ(errorKey([&] { shop.command(name, args); }), "permission.denied") << name;
  // Finding acme under its old name in the active list also shows that the refused rename and
  // archive changed nothing.
  EXPECT_EQ(page({{"kind", "client"}, {"search", "acme"}})["rows"].size(),
            1u);  // reading needs nothing
}

// Builds parties whose figures each depend on a different rule, then reads them from the list and
// from the hub.
TEST_F(Parties, BalancesAreOpeningPlusOwedLessAdvances) {
  const std::string ann = add({{"kind", "client"}, {"name", "Ann"}});
  issued("i1", "invoice", ann, 50000);
  paid("p1", ann, 20000, "i1", "R-1");
  paid("p2", ann, 5000, nullptr, "R-2");  // an advance
  paid("p3", ann, 9999, "i1", "R-3");
  // A reversed payment stops counting, so these 9999 must not lower the balance.
  shop.db().run("UPDATE payment SET reversed_at = 1 WHERE id = 'p3'");
  // A draft is neither owed nor counted: with it, Ann's balance would be 70000 higher and her
  // document count 2.
  shop.db().run(
      "INSERT INTO document (id, org_id, type, status, party_id, issue_date, total, created_at, "
      "updated_at) "
      "VALUES ('d1', ?1, 'invoice', 'draft', ?2, '2026-01-01', 70000, 1, 1)",
      shop.orgId(), ann);

  const std::string ben = add({{"kind", "client"}, {"name", "Ben"}, {"openingBalance", 1000}});
  issued("i2", "invoice", ben, 30000);
  paid("p4", ben, 30500, "i2", "R-4");  // overpaid: lowers the balance, not unpaid

  // "To Give" 1,000.00 to a supplier is +100000 before any purchase.
  const std::string mill =
      add({{"kind", "supplier"}, {"name", "Mill"}, {"openingBalance", 100000}});
  const std::string gone = add({{"kind", "client"}, {"name", "Gone"}, {"openingBalance", -700}});
  issued("i3", "invoice", gone, 4000);
  shop.command("partyArchive", {{"id", gone}});

  // Joins the figures as "balance unpaid/documents", so one string comparison covers all three. A
  // party absent from the chosen list gives "(missing)" instead of an exception.
  auto figures = [&](const std::string& kind, const std::string& name, bool archived = false) {
    const json list = page({{"kind", kind}, {"archived", archived}, {"limit", 50}});
    for (const json& row : list["rows"]) {
      if (row["name"] == name) {
        return std::to_string(row["balance"].get<std::int64_t>()) + " " +
               std::to_string(row["unpaid"].get<int>()) + "/" +
               std::to_string(row["documents"].get<int>());
      }
    }
    return std::string("(missing)");
  };
  // 50000 invoiced, less 20000 paid on it, less the 5000 advance, is 25000. The invoice still has
  // 30000 open, so it is the one unpaid of one document.
  EXPECT_EQ(figures("client", "Ann"), "25000 1/1");
  // 1000 opening plus 30000 invoiced less 30500 paid is 500. The invoice is more than covered,
  // hence 0 unpaid of 1.
  EXPECT_EQ(figures("client", "Ben"), "500 0/1");
  EXPECT_EQ(figures("supplier", "Mill"), "100000 0/0");
  EXPECT_EQ(figures("client", "Gone"), "(missing)");
  // The archived list is expected to give the opening balance alone, with the 4000 invoice in
  // neither the balance nor the counts.
  EXPECT_EQ(figures("client", "Gone", true), "-700 0/0");
  const json hub = shop.query("partyHub", {{"kind", "client"}, {"id", ann}});
  EXPECT_EQ(hub["figures"], (json{{"balance", 25000}, {"unpaid", 1}, {"total", 1}}));
  // The kind has to match as well as the id: Ann exists, but not as a supplier.
  EXPECT_TRUE(shop.query("partyHub", {{"kind", "supplier"}, {"id", ann}}).is_null());
  // This is the literal text "gone", which no party has as its id, not the id held in the variable
  // of that name.
  EXPECT_TRUE(shop.query("partyHub", {{"kind", "client"}, {"id", "gone"}}).is_null());
}

// Six parties with ties, accents and wildcard characters in their names are sorted five ways, then
// paged, searched and read with odd limits.
TEST_F(Parties, FiveOrdersPageByCursorAndSearchTakesWildcardsAsText) {
  // A shop starts with a walk-in client, which would otherwise show up in every expected order.
  shop.db().exec("DELETE FROM party");
  // name, contact, opening balance, documents (each unpaid)
  const std::vector<std::tuple<const char*, const char*, int, int>> parties = {
      {"beta", "Zed", 310, 0},      {"Alpha", nullptr, 100, 2},       {"Éclair", "amy", 300, 1},
      {"100% Cotton", "Bob", 0, 3}, {"under_score", nullptr, -50, 0}, {"Álpha", "bob", 200, 1}};
  // Runs on across parties, so the seven documents get the distinct ids d0 to d6.
  int n = 0;
  for (const auto& [name, contact, opening, documents] : parties) {
    json fields = {{"kind", "client"}, {"name", name}, {"openingBalance", opening}};
    if (contact) fields["contactName"] = contact;
    const std::string id = add(fields);
    for (int d = 0; d < documents; ++d) issued("d" + std::to_string(n++), "invoice", id, 10);
  }
  struct Case {
    const char* sort;
    std::vector<std::string> order;
  };
  // With 10 added per document the balances are beta 310, Éclair 310, Álpha 210, Alpha 120, 100%
  // Cotton 30 and under_score -50. The document counts run 3, 2, 1, 1, 0, 0, with ties in name
  // order. Contacts run downwards from Zed, and the two parties without one come last.
  const std::vector<Case> cases = {
      {"orgName", {"100% Cotton", "Alpha", "Álpha", "beta", "Éclair", "under_score"}},
      {"clientName", {"beta", "Álpha", "100% Cotton", "Éclair", "under_score", "Alpha"}},
      {"balance", {"beta", "Éclair", "Álpha", "Alpha", "100% Cotton", "under_score"}},
      {"total", {"100% Cotton", "Alpha", "Álpha", "Éclair", "beta", "under_score"}},
      {"unpaid", {"100% Cotton", "Alpha", "Álpha", "Éclair", "beta", "under_score"}},
  };
  for (const Case& c : cases) {
    // Pages of four rows, then of two: every row once, in order.
    std::vector<std::string> seen;
    json after = nullptr;
    // Four and two rows cover all six parties, so the second page should report no more and end
    // the loop. The third limit is reached only if `more` stays true, and any row repeated then
    // shows up in `seen`.
    for (int limit : {4, 2, 2}) {
      const json p =
          page({{"kind", "client"}, {"sort", c.sort}, {"limit", limit}, {"after", after}});
      for (const std::string& name : names(p)) seen.push_back(name);
      if (!p["more"].get<bool>()) break;
      // The last row's cursor marks where the next page begins, after that row.
      after = p["rows"].back()["cursor"];
    }
    EXPECT_EQ(seen, c.order) << c.sort;
  }
  // beta and Éclair tie on 3.10: the name order decides.
  const json first = page({{"kind", "client"}, {"sort", "balance"}, {"limit", 2}});
  // Positions count from 0, so the second row holds 1. The id goes with it so the place can be
  // found again after the list has changed.
  EXPECT_EQ(first["rows"][1]["cursor"], (json{{"pos", 1}, {"id", first["rows"][1]["id"]}}));
  EXPECT_TRUE(first["more"].get<bool>());

  // The cursor's party left the list (archived): the next page starts at the place it held.
  shop.command("partyArchive", {{"id", first["rows"][1]["id"]}});
  const json next = page({{"kind", "client"},
                          {"sort", "balance"},
                          {"limit", 2},
                          {"after", first["rows"][1]["cursor"]}});
  EXPECT_EQ(names(next), (std::vector<std::string>{"Álpha", "Alpha"}));
  // Éclair held position 1. With it gone, Álpha moves up into that place and is not skipped.
  EXPECT_EQ(next["rows"][0]["cursor"]["pos"], 1);

  struct Search {
    const char* text;
    std::vector<std::string> found;
  };
  // Percent and underscore find only names that contain them, and "a%c" finds nothing. " ALP " is
  // trimmed and case-folded but keeps accents apart, so Álpha is not found. The empty search
  // returns every active party, without the archived Éclair.
  for (const Search& s :
       std::vector<Search>{{"%", {"100% Cotton"}},
                           {"_", {"under_score"}},
                           {" ALP ", {"Alpha"}},
                           {"a%c", {}},
                           {"", {"100% Cotton", "Alpha", "Álpha", "beta", "under_score"}}}) {
    EXPECT_EQ(names(page({{"kind", "client"}, {"search", s.text}, {"limit", 50}})), s.found)
        << s.text;
  }
  EXPECT_EQ(
      names(page({{"kind", "client"}, {"archived", true}, {"search", "clair"}, {"limit", 50}})),
      std::vector<std::string>{"Éclair"});
  // A fractional limit is cut down, not rounded: 2.9 gives 2 rows.
  EXPECT_EQ(page({{"kind", "client"}, {"limit", 2.9}})["rows"].size(), 2u);
  // A negative limit acts as zero. The page is empty, yet `more` is true because parties remain.
  EXPECT_EQ(page({{"kind", "client"}, {"limit", -3}}),
            (json{{"rows", json::array()}, {"more", true}}));
}

TEST_F(Parties, ExportWritesTheFilteredListAsASpreadsheetPage) {
  const std::string ann =
      add({{"kind", "client"}, {"name", "Ann & Co"}, {"phone", "0771234567"}, {"email", "a@b.lk"}});
  add({{"kind", "client"}, {"name", "Bob"}});
  issued("i1", "invoice", ann, 123456);
  // Takes the list's own search and sort, so Bob is expected to be left out of the file.
  const json file =
      shop.query("partyExport", {{"kind", "client"}, {"search", "ann"}, {"sort", "balance"}});
  EXPECT_TRUE(file["fileName"].get<std::string>().starts_with("Client-List-")) << file["fileName"];
  EXPECT_TRUE(file["fileName"].get<std::string>().ends_with(".xls"));
  const std::string html = file["excel"];
  EXPECT_NE(html.find("xmlns:x=\"urn:schemas-microsoft-com:office:excel\""), std::string::npos);
  EXPECT_NE(html.find("Unpaid / Total"), std::string::npos);
  // The ampersand must be escaped, as the file is HTML under an .xls name.
  EXPECT_NE(html.find("Ann &amp; Co"), std::string::npos);
  EXPECT_NE(html.find("1/1"), std::string::npos);
  EXPECT_NE(html.find("1,234.56"), std::string::npos);
  EXPECT_EQ(html.find("Bob"), std::string::npos);
}

// Names a spreadsheet program would run as formulas are written as text, as in the CSV
// files; a name that is a plain number, or that only holds such a sign later, is kept as it is.
TEST_F(Parties, ExportWritesFormulaLikeNamesAsText) {
  // -2+3 and -12 start with the same sign, but only the second is a plain number, so it alone goes
  // without the leading apostrophe.
  struct Case {
    std::string name;
    std::string cell;  // the cell's text, read back from the page
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"@SUM(1+1)", "'@SUM(1+1)"},
      {"-2+3", "'-2+3"},
      {"-12", "-12"},
      {"Sara = Sales", "Sara = Sales"},
  };
  for (const Case& c : cases) add({{"kind", "client"}, {"name", c.name}});
  const std::string html = shop.query("partyExport", {{"kind", "client"}, {"sort", "name"}})["excel"];
  // The first cell of every body row, unescaped.
  std::set<std::string> names;
  // Starts at the table body so that heading cells are not taken for names.
  const std::string body = html.substr(html.find("<tbody>"));
  for (std::size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at + 1)) {
    // Looks for the end of the opening tag instead of a fixed length, so attributes on the cell do
    // not matter.
    const std::size_t open = body.find('>', body.find("<td", at)) + 1;
    std::string cell = body.substr(open, body.find("</td>", open) - open);
    // The ampersand entity comes last. Decoded first, an escaped "&amp;lt;" would turn into "&lt;"
    // and then wrongly into "<".
    for (const auto& [entity, text] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
      for (std::size_t e = cell.find(entity); e != std::string::npos; e = cell.find(entity, e + 1)) {
        cell.replace(e, entity.size(), text);
      }
    }
    names.insert(cell);
  }
  // Rows of other parties may be in the set too, so each expected cell is looked up by itself.
  for (const Case& c : cases) EXPECT_EQ(names.count(c.cell), 1u) << c.name << " in " << html;
}

// Shows that the walk-in client is picked by creation time: renaming it does not lose it, and
// giving another party its usual name does not replace it.
TEST_F(Parties, TheWalkInClientIsTheFirstPartyWhateverItsName) {
  const std::string walkIn = walkInClient(shop);
  ASSERT_FALSE(walkIn.empty());
  shop.db().run("UPDATE party SET name = 'Counter sale' WHERE id = ?1", walkIn);
  // Moves the clock on so the next party is clearly younger than the walk-in client.
  shop.clock.ms += 1000;
  add({{"kind", "client"}, {"name", "Walk-In-Customer"}});
  EXPECT_EQ(walkInClient(shop), walkIn);
  // An older party, even one with a larger id, comes first.
  shop.db().run(
      "UPDATE party SET created_at = (SELECT MIN(created_at) FROM party) - 1 WHERE name = "
      "'Walk-In-Customer'");
  // One less than the smallest created_at makes the renamed-alike party the oldest, so it now
  // takes the role.
  EXPECT_NE(walkInClient(shop), walkIn);
}

}  // namespace
}  // namespace vorn::areas::parties
