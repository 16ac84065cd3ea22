// A party's statement as files, through the real worker: every entry of a statement longer
// than one step of reading is in the page and the spreadsheet with the balances the paged
// statement gives, the queue runs between the steps, and a bad range or a missing party is
// refused.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorCode;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A client with `invoices` invoices and a receipt on each, two a day back from 31 December
// 2026, so that the file is read in more than one step.
std::string longStandingClient(test::TestShop& shop, int invoices) {
  const std::string id = shop.command("partyCreate", {{"kind", "client"}, {"name", "Ann"}, {"openingBalance", 5000}})["id"];
  shop.db().transaction([&] {
    for (int i = 0; i < invoices; ++i) {
      const std::string day = shop.db().get("SELECT date('2026-12-31', ?1)", "-" + std::to_string(i / 2) + " days")
                                  ->get<std::string>(0);
      const std::string docId = "d" + std::to_string(i);
      shop.db().run("INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
                    "created_at, updated_at) VALUES (?1, ?2, 'invoice', ?3, 'issued', ?4, ?5, ?6, ?7, ?7)",
                    docId, shop.orgId(), "INV-" + std::to_string(i), id, day, 10000 + i % 977, 1000 + i);
      shop.db().run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
                    "voucher_no, created_at) VALUES (?1, ?2, ?3, ?4, 'in', 'receipt', ?5, ?6, ?7, ?8)",
                    "p" + std::to_string(i), shop.orgId(), docId, id, 5000 + i % 311, day,
                    "RV-" + std::to_string(i), 1000 + i);
    }
  });
  return id;
}

TEST(PartyStatementFile, HoldsEveryEntryOfAStatementLongerThanAStepAndLetsTheQueueRunMeanwhile) {
  test::TestShop shop;
  const std::string ann = longStandingClient(shop, 1300);
  test::ShopWorker worker(shop.release());

  // The paged statement's figures: sums in SQL, not the walk the file makes.
  const json page = worker.query("partyStatement", {{"kind", "client"}, {"id", ann}, {"limit", 1}});
  ASSERT_EQ(errorCode(page), "") << page.dump();
  const std::string closing = page["doc"]["rows"].back()["cells"][3];
  const std::string firstEntry = page["rows"][0]["cells"][0];
  const json lastDay = worker.query(
      "partyStatement", {{"kind", "client"}, {"id", ann}, {"range", {{"from", "2026-12-31"}}}, {"limit", 10}});
  ASSERT_EQ(lastDay["rows"].size(), 4u);
  const std::string lastEntry = lastDay["rows"].back()["cells"][0];

  const json file = worker.query("partyStatementFile", {{"kind", "client"}, {"id", ann}});
  ASSERT_EQ(errorCode(file), "") << file.dump().substr(0, 500);
  for (const char* form : {"html", "excel"}) {
    const std::string text = file[form];
    // The opening row and one row per entry, then the total and the balance.
    EXPECT_EQ(count(text, "<tr class=\"row\">"), 1u + 2600u) << form;
    EXPECT_EQ(count(text, "<tr class=\"total\">"), 1u) << form;
    const std::size_t balance = text.find("<tr class=\"summary\">");
    ASSERT_NE(balance, std::string::npos) << form;
    EXPECT_NE(text.find(closing, balance), std::string::npos) << form << ": the balance " << closing;
    // The first and last entries.
    EXPECT_NE(text.find(firstEntry), std::string::npos) << form << ": " << firstEntry;
    EXPECT_NE(text.find(lastEntry), std::string::npos) << form << ": " << lastEntry;
  }
  EXPECT_NE(file["excel"].get<std::string>().find("xmlns:x"), std::string::npos);
  EXPECT_NE(file["excel"].get<std::string>().find("Balance Receivables"), std::string::npos);
  EXPECT_EQ(file["fileBase"].get<std::string>().rfind("Ann-Transaction-History-Ledger-", 0), 0u) << file["fileBase"];

  // Asked first, the file answers last: the query asked after it ran between its steps.
  EXPECT_EQ(worker.replyOrder({{"partyStatementFile", {{"kind", "client"}, {"id", ann}}},
                               {"partyHasArchived", {{"kind", "client"}}}}),
            (std::vector<std::string>{"partyHasArchived", "partyStatementFile"}));
}

TEST(PartyStatementFile, RefusesABadRangeAndAMissingParty) {
  test::TestShop shop;
  const std::string ann = shop.command("partyCreate", {{"kind", "client"}, {"name", "Ann"}})["id"];
  test::ShopWorker worker(shop.release());
  const auto file = [&](const std::string& kind, const std::string& id, const json& range) {
    json args = {{"kind", kind}, {"id", id}};
    if (!range.is_null()) args["range"] = range;
    return errorCode(worker.query("partyStatementFile", args));
  };
  EXPECT_EQ(file("client", ann, {{"from", "2026-02-30"}}), "date.invalid");
  EXPECT_EQ(file("client", ann, {{"from", "2026-03-02"}, {"to", "2026-03-01"}}), "date.invalid");
  EXPECT_EQ(file("supplier", ann, nullptr), "party.not_found");
  EXPECT_EQ(file("client", "nobody", nullptr), "party.not_found");
}

}  // namespace
}  // namespace vorn::areas::parties
