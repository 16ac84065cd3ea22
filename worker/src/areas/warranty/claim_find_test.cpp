// Finding warranty covers on a real shop file: every search field and filter, the order
// (newest start first, then id descending), the limit, void covers left out, and each row's
// open claim and claim count.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::warranty {
namespace {

using nlohmann::json;
using test::dated;
using test::issued;
using test::line;
using test::TestShop;

// Each test gets a fresh fixture and so a fresh shop, which lets a test rename or delete rows
// without touching the next one. SetUp leaves six covers that can be found, two from each of the
// three standing invoices, and the void cover of a cancelled one.
class ClaimFind : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.clock.ms = test::kNewYear2026 + 59LL * 86400000;  // 1 March 2026
    shop.load("party alice client\n"
              "party bob client\n"
              "party acme supplier\n"
              "product phone stock serials\n"
              "product cable stock\n"
              "product fan stock\n");
    // The terms must be set before the invoices, because covers are written when an invoice is
    // issued.
    shop.db().run("UPDATE product SET allow_fraction = 0, warranty_value = 12, warranty_unit = 'months' "
                  "WHERE id IN ('phone', 'fan')");
    shop.db().run("UPDATE product SET allow_fraction = 0, warranty_value = 1, warranty_unit = 'months' "
                  "WHERE id = 'cable'");
    // Brings in the serials that the invoices sell, so it has to come first: P1 goes to the first
    // invoice, P2 to the second and P3 to the cancelled one.
    issued(shop, "purchase", "acme",
           {line("phone", 3, 500, {{"serials", {"P1", "P2", "P3"}}}), line("cable", 10, 40), line("fan", 5, 30)});
    first = issued(shop, "invoice", "alice", {line("phone", 1, 900, {{"serialIds", {serial("P1")}}}), line("cable", 1, 90)},
                   dated("2026-01-05"));
    second = issued(shop, "invoice", "bob", {line("phone", 1, 900, {{"serialIds", {serial("P2")}}}), line("cable", 2, 90)},
                    dated("2026-02-10"));
    // Cancelled: its covers are void and never found.
    const std::string cancelled =
        issued(shop, "invoice", "alice", {line("phone", 1, 900, {{"serialIds", {serial("P3")}}})}, dated("2026-02-10"));
    shop.clock.ms += 1;
    // If void covers were not left out, this sale would show up as "2026-02-10 phone P3 alice
    // 346".
    shop.command("docCancel", {{"id", cancelled}, {"purpose", "cancel"}, {"mode", nullptr}});
    // A build sold to alice today: its build cover and its part's own cover.
    shop.clock.ms += 1;
    const std::string build =
        shop.command("buildSave", {{"id", nullptr},
                                   {"input",
                                    {{"name", "Quiet Rig"},
                                     {"partyId", "alice"},
                                     {"builtOn", "2026-03-01"},
                                     {"parts", {{{"productId", "fan"}, {"qty", 1000}, {"unitPrice", 50}}}}}}})["id"];
    shop.clock.ms += 1;
    // Selling the build yields a document that still has to be issued; the covers are written on
    // issue, not here.
    buildInvoice = shop.command("buildSell", {{"id", build}})["documentId"];
    shop.clock.ms += 1;
    shop.command("docIssue", {{"id", buildInvoice}});
  }

  // The id behind a serial's current text. The serial must exist, since the result is read without
  // a check, and after a rename only the new text works.
  std::string serial(const char* text) {
    return shop.db().get("SELECT id FROM product_serial WHERE serial = ?1", std::string(text))->get<std::string>(0);
  }
  // The shop assigns invoice numbers itself, so the tests read them back instead of writing them
  // out.
  std::string number(const std::string& documentId) {
    return shop.db().get("SELECT number FROM document WHERE id = ?1", documentId)->get<std::string>(0);
  }

  // The rows found as "start what customer days-left [claims n] [open]" lines, after checking
  // they come newest start first and then by id descending.
  std::string find(json args) {
    // The day is fixed here, so the days left do not depend on the shop's clock.
    args["day"] = "2026-03-01";
    const json rows = shop.query("claimFind", args)["rows"];
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const json& r = rows[i];
      if (i > 0) {
        const json& before = rows[i - 1];
        // ISO dates compare correctly as text. The check runs on the rows as answered, so
        // findSorted, which calls this method, verifies the real order too before it rearranges
        // the lines.
        EXPECT_TRUE(before["startOn"] > r["startOn"] || (before["startOn"] == r["startOn"] && before["id"] > r["id"]))
            << "out of order at row " << i;
      }
      const std::string what = r["kind"] == "build" ? "build " + r["buildName"].get<std::string>()
                                                    : r["productName"].get<std::string>() +
                                                          (r["serial"].is_null() ? "" : " " + r["serial"].get<std::string>());
      out += r["startOn"].get<std::string>() + " " + what + " " + r["partyName"].get<std::string>() + " " +
             std::to_string(r["daysLeft"].get<int>());
      // Printed only when there are claims, so an expected line without the word also asserts a
      // count of zero.
      if (r["claimCount"] != 0) out += " claims " + std::to_string(r["claimCount"].get<int>());
      if (!r["openClaim"].is_null()) out += " open";
      out += "\n";
    }
    return out;
  }
  // The same rows with lines of one start date sorted, for cases where ids decide the order.
  std::string findSorted(json args) {
    const std::string text = find(std::move(args));
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Every line from find ends in a newline, so the search for one always succeeds; empty text
    // gives no lines.
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // The first 10 characters are the start date, newest first; within a date the text ascends,
    // which puts "cable bob" before "phone P2 bob" whatever their ids are.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, 10) != b.substr(0, 10) ? a.substr(0, 10) > b.substr(0, 10) : a < b;
    });
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }

  TestShop shop;
  std::string first, second, buildInvoice;
};

TEST_F(ClaimFind, SearchesEachNameAndFiltersNewestFirst) {
  // Days left run from 2026-03-01 to the end of the cover. The cable sold on 2026-01-05 for one
  // month ended on 2026-02-05, hence -24; the one sold on 2026-02-10 ends on 2026-03-10, hence 9.
  // The phone sold on 2026-01-05 for twelve months has 365 - 55 = 310 left. The build's 92 days
  // reach 2026-06-01, a term this fixture does not set.
  const std::string all =
      "2026-03-01 build Quiet Rig alice 92\n"
      "2026-03-01 fan alice 365\n"
      "2026-02-10 cable bob 9\n"
      "2026-02-10 phone P2 bob 346\n"
      "2026-01-05 cable alice -24\n"
      "2026-01-05 phone P1 alice 310\n";
  struct Case {
    const char* name;
    json args;
    std::string expected;
  };
  // The "under" and "ended" cases split the full list between them: five covers and one.
  const std::vector<Case> cases = {
      {"everything not void", {{"state", "any"}}, all},
      {"under warranty on the day", {{"state", "under"}},
       "2026-03-01 build Quiet Rig alice 92\n2026-03-01 fan alice 365\n2026-02-10 cable bob 9\n"
       "2026-02-10 phone P2 bob 346\n2026-01-05 phone P1 alice 310\n"},
      {"ended before the day", {{"state", "ended"}}, "2026-01-05 cable alice -24\n"},
      {"a serial number, any case", {{"search", "p2"}}, "2026-02-10 phone P2 bob 346\n"},
      {"a product name", {{"search", "CAB"}}, "2026-02-10 cable bob 9\n2026-01-05 cable alice -24\n"},
      {"a customer name", {{"search", "Bob"}}, "2026-02-10 cable bob 9\n2026-02-10 phone P2 bob 346\n"},
      // The part's own cover covers the fan, not the build: the build's name finds the build's.
      {"a build name", {{"search", "quiet"}}, "2026-03-01 build Quiet Rig alice 92\n"},
      {"an invoice number", {{"search", number(second)}}, "2026-02-10 cable bob 9\n2026-02-10 phone P2 bob 346\n"},
      {"a percent sign is no wildcard", {{"search", "%"}}, ""},
      {"an underscore is no wildcard", {{"search", "p_"}}, ""},
      {"a product", {{"productId", "phone"}}, "2026-02-10 phone P2 bob 346\n2026-01-05 phone P1 alice 310\n"},
      {"a customer", {{"partyId", "bob"}}, "2026-02-10 cable bob 9\n2026-02-10 phone P2 bob 346\n"},
      {"an invoice", {{"documentId", first}}, "2026-01-05 cable alice -24\n2026-01-05 phone P1 alice 310\n"},
      {"a customer and a search", {{"partyId", "alice"}, {"search", "phone"}}, "2026-01-05 phone P1 alice 310\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(findSorted(c.args), c.expected) << c.name;
  // The limit keeps the newest.
  EXPECT_EQ(findSorted({{"limit", 2}}), "2026-03-01 build Quiet Rig alice 92\n2026-03-01 fan alice 365\n");
  // The limit counts matches, not covers read. Of the two covers from 2026-02-10 only the cable
  // holds an "a", so the third row does not hang on which id is higher.
  EXPECT_EQ(findSorted({{"limit", 3}, {"search", "a"}}),
            "2026-03-01 build Quiet Rig alice 92\n2026-03-01 fan alice 365\n2026-02-10 cable bob 9\n");
}

// A search reads the covers' kept keys: every name and number it matches is the one the
// cover names now, after renames of each and a cover moved to another line, and a search
// folds case beyond ASCII.
TEST_F(ClaimFind, SearchesFollowRenamesAndMovedCovers) {
  // The changes are plain SQL rather than commands, so the kept keys have to follow the rows
  // themselves. The build update needs no WHERE because the shop has a single build.
  auto& db = shop.db();
  db.run("UPDATE party SET name = 'Éloïse Ångström' WHERE id = 'bob'");
  db.run("UPDATE product SET name = 'Ceiling fan' WHERE id = 'fan'");
  db.run("UPDATE product_serial SET serial = 'QX-9' WHERE serial = 'P2'");
  db.run("UPDATE pc_build SET name = 'Silent Tower'");
  db.run("UPDATE document SET number = 'ZZ-77' WHERE id = ?1", first);
  struct Case {
    const char* name;
    const char* search;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the customer's new name, folded", "ÉLOÏSE ÅNG",
       "2026-02-10 cable Éloïse Ångström 9\n2026-02-10 phone QX-9 Éloïse Ångström 346\n"},
      {"the customer's old name", "bob", ""},
      {"the product's new name", "ceiling", "2026-03-01 Ceiling fan alice 365\n"},
      {"the serial's new text", "qx-9", "2026-02-10 phone QX-9 Éloïse Ångström 346\n"},
      {"the serial's old text", "p2", ""},
      {"the build's new name", "silent", "2026-03-01 build Silent Tower alice 92\n"},
      {"the build's old name", "quiet", ""},
      {"the invoice's new number", "zz-77", "2026-01-05 cable alice -24\n2026-01-05 phone P1 alice 310\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(findSorted({{"search", c.search}}), c.expected) << c.name;

  // A cover moved to another product and customer, and one deleted, are found as they are now.
  db.run("UPDATE warranty_cover SET product_id = 'fan', party_id = 'alice' WHERE serial_id = ?1", serial("QX-9"));
  EXPECT_EQ(findSorted({{"search", "ceiling"}}),
            "2026-03-01 Ceiling fan alice 365\n2026-02-10 Ceiling fan QX-9 alice 346\n");
  db.run("DELETE FROM warranty_cover WHERE document_id = ?1", first);
  EXPECT_EQ(findSorted({{"search", "zz-77"}}), "");
  // The empty search above cannot prove that the keys were deleted, because the join drops a key
  // whose cover is gone. Equal counts can, and they take in the void cover as well.
  EXPECT_EQ(db.get("SELECT count(*) FROM warranty_cover_keys")->get<std::int64_t>(0),
            db.get("SELECT count(*) FROM warranty_cover")->get<std::int64_t>(0));
}

TEST_F(ClaimFind, EachCoverCarriesItsOpenClaimAndItsClaimCount) {
  // The invoice alone would match its cable cover too, so the serial picks out the phone's.
  const std::string cover = shop.db()
                                .get("SELECT id FROM warranty_cover WHERE document_id = ?1 AND serial_id = ?2", second,
                                     serial("P2"))
                                ->get<std::string>(0);
  shop.clock.ms += 1;
  const json claim = shop.command("claimOpen", {{"coverId", cover}, {"issue", "No sound"}, {"on", "2026-02-20"}})["id"];
  shop.clock.ms += 1;
  shop.command("claimResolve", {{"id", claim}, {"resolution", {{"outcome", "repaired"}, {"on", "2026-02-25"}}}});
  // A resolved claim still counts but is no longer open, so the line ends at "claims 1".
  EXPECT_EQ(find({{"search", "p2"}}), "2026-02-10 phone P2 bob 346 claims 1\n");
  shop.clock.ms += 1;
  shop.command("claimOpen", {{"coverId", cover}, {"issue", "No sound again"}, {"on", "2026-02-28"}});
  // Asks for the raw row because find reduces the open claim to a single word, and the point here
  // is that it is the second claim, not the repaired one.
  const json row = shop.query("claimFind", {{"day", "2026-03-01"}, {"search", "p2"}})["rows"][0];
  EXPECT_EQ(row["openClaim"]["issue"], "No sound again");
  EXPECT_EQ(row["openClaim"]["claimedOn"], "2026-02-28");
  // A claimed cover stays in the results, since the list leaves out only void ones.
  EXPECT_EQ(row["status"], "claimed");
  EXPECT_EQ(find({{"search", "p2"}}), "2026-02-10 phone P2 bob 346 claims 2 open\n");
}

}  // namespace
}  // namespace vorn::areas::warranty
