// The kept tables of every area, left stale or dropped in a shop's file, fill again in steps
// on a real worker: while they fill every read answers what the whole tables answered (the
// plain queries stand in), a query asked between two steps is answered before the next
// step, and at the end the tables are whole and stamped again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "areas/all_areas.hpp"
#include "data/kept_table.hpp"
#include "testing/document_drafts.hpp"
#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas {
namespace {

using nlohmann::json;

// What the kept tables serve, read through the operations the pages call.
json reads(const std::function<json(const std::string&, json)>& query) {
  json out = json::object();
  for (const char* sort : {"orgName", "balance", "unpaid"}) {
    out[std::string("parties ") + sort] =
        query("partyPage", {{"kind", "client"}, {"sort", sort}, {"limit", 50}});
  }
  out["documents by client"] =
      query("docList", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}}, {"limit", 50}});
  for (const char* sort : {"date", "amount", "client", "voucher"}) {
    out[std::string("vouchers ") + sort] =
        query("paymentPage", {{"direction", "in"}, {"sort", sort}, {"limit", 50}});
  }
  out["voucher totals"] = query("paymentTotals", {{"direction", "in"}});
  out["products"] = query("productList", json::object());
  out["products found"] = query("productList", {{"search", "gem"}});
  out["product options"] = query("productOptions", {{"search", "or"}});
  out["serial"] = query("serialLookup", {{"text", "SN-002"}});
  out["serials by name"] = query("serialLookup", {{"text", "scanner"}});
  out["owners"] = query("productOwner", {{"productId", "gem"}});
  return out;
}

// A small shop that has rows in every kept table: clients with invoices and receipts (with
// numbers and one old receipt without), products, serials and partner-owned stock.
void stockUp(test::TestShop& shop) {
  shop.load(
      "party alice client\nparty bob client\nparty cora client\nparty acme supplier\n"
      "product gem stock\nproduct ore stock\nproduct zinc stock\nproduct scanner stock serials\n");
  auto issue = [&](const char* type, const char* party, json lines) {
    shop.clock.ms += 1;
    const std::string id =
        test::makeDraft(shop, type, party, std::move(lines), {{"issueDate", "2026-01-05"}});
    shop.clock.ms += 1;
    shop.command("docIssue", {{"id", id}});
  };
  shop.clock.ms += 1;
  const std::string partner =
      shop.command("partnerSave",
                   {{"existingId", nullptr},
                    {"partner",
                     {{"name", "Pat"},
                      {"phone", "0771234567"},
                      {"note", ""},
                      {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                    {"opening", nullptr},
                    {"previous", nullptr}})
          .get<std::string>();
  issue("purchase", "acme",
        {{{"productId", "gem"}, {"description", "gem"}, {"qty", 4000}, {"rate", 100},
          {"partnerId", partner}},
         {{"productId", "ore"}, {"description", "ore"}, {"qty", 2000}, {"rate", 300},
          {"partnerId", partner}},
         {{"productId", "zinc"}, {"description", "zinc"}, {"qty", 1000}, {"rate", 200},
          {"partnerId", partner}}});
  issue("invoice", "alice", {{{"productId", "gem"}, {"description", "gem"}, {"qty", 1000}, {"rate", 900}}});
  issue("invoice", "bob", {{{"productId", "ore"}, {"description", "ore"}, {"qty", 1000}, {"rate", 700}}});
  shop.clock.ms += 1;
  shop.command("serialRegister", {{"productId", "scanner"},
                                  {"serials", {"SN-001", "SN-002", "SN-003"}},
                                  {"receive", {{"unitCost", 500}}}});
  for (const char* party : {"alice", "cora", "alice"}) {
    shop.clock.ms += 1;
    shop.command("paymentRecord", {{"partyId", party},
                                   {"direction", "in"},
                                   {"input", {{"amount", 250}, {"paidOn", "2026-01-06"}}}});
  }
  shop.db().run(
      "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
      "VALUES ('old1', ?1, 'bob', 'in', 'receipt', 120, '2026-01-02', ?2)",
      shop.orgId(), shop.clock.ms.load());
}

// Answers which kept tables are filling on the worker's connection and how many batches
// have been taken: a query as trivial as any the page sends.
data::Area probeArea() {
  return data::Area{"keptProbeTest",
                    {{"testKeptFilling", data::OperationKind::kQuery, {"organization"}, false, "",
                      "the kept tables still filling",
                      data::SyncRun([](data::OperationContext& ctx, const json&) -> json {
                        return {{"filling", data::keptFilling(ctx.db())},
                                {"batches", data::keptBatchesTaken()}};
                      }),
                      true, ""}},
                    nullptr,
                    nullptr,
                    nullptr,
                    std::nullopt};
}

TEST(KeptTables, FillInStepsBetweenQueriesWhileReadsAnswerAsBefore) {
  const std::vector<std::string> tables = {"owner_holdings", "party_figures", "payment_vouchers",
                                           "product_keys", "serial_keys"};
  struct Case {
    const char* what;
    const char* damage;
  };
  const Case cases[] = {
      {"stamped by another rule",
       "UPDATE party_figures_meta SET stamp = x'00'; UPDATE payment_vouchers_meta SET stamp = x'00'; "
       "UPDATE owner_holdings_meta SET stamp = x'00'; UPDATE serial_keys_meta SET stamp = x'00'; "
       "UPDATE product_keys_meta SET stamp = x'00'; UPDATE party_figures SET balance = 1"},
      {"dropped",
       "DROP TABLE party_figures; DROP TABLE payment_vouchers; DROP TABLE owner_holdings; "
       "DROP TABLE serial_keys_text; DROP TABLE serial_keys; DROP TABLE serial_keys_stock; "
       "DROP TABLE product_keys_text; DROP TABLE product_keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestShop shop;
    stockUp(shop);
    const json expected = reads([&](const std::string& name, json args) { return shop.query(name, args); });
    ASSERT_EQ(expected["parties orgName"]["rows"].size(), 3u);
    ASSERT_EQ(expected["vouchers amount"]["rows"].size(), 4u);
    ASSERT_EQ(expected["serial"]["rows"].size(), 1u);
    ASSERT_EQ(expected["serials by name"]["rows"].size(), 3u);
    ASSERT_EQ(expected["products found"]["rows"].size(), 1u);
    ASSERT_EQ(expected["documents by client"]["rows"].size(), 2u);
    for (const auto& [name, answer] : expected.items()) {
      ASSERT_FALSE(answer.contains("error")) << name << ": " << answer.dump();
    }
    const std::filesystem::path file = shop.release();
    {
      auto raw = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
      raw->exec(c.damage);
    }

    // One key a batch, one batch a step: this shop's fill takes some twenty steps.
    data::shapeKeptStepsForTests(1, 1);
    {
      test::ShopWorker worker(file, nullptr, nullptr, {probeArea()});
      auto query = [&](const std::string& name, json args) { return worker.query(name, std::move(args)); };
      json state = worker.query("testKeptFilling");
      std::vector<std::string> first = state["filling"];
      std::sort(first.begin(), first.end());
      EXPECT_EQ(first, tables) << "the attach's first step filled a whole table";
      int rounds = 0;
      while (!state["filling"].empty() && rounds < 200) {
        ++rounds;
        EXPECT_EQ(reads(query), expected) << "round " << rounds << " while " << state["filling"].dump();
        // Each read waited for one step at most: the next probe, asked after them, meets a
        // fill that advanced by no more batches than the queries asked since the last one.
        const std::uint64_t before = state["batches"];
        state = worker.query("testKeptFilling");
        EXPECT_LE(state["batches"].get<std::uint64_t>() - before, expected.size() + 1);
      }
      EXPECT_GT(rounds, 3) << "the fill did not take steps";
      EXPECT_TRUE(state["filling"].empty()) << state.dump();
      EXPECT_EQ(reads(query), expected);
    }
    data::shapeKeptStepsForTests(0, 0);

    // Whole and stamped: a new attach trusts every table.
    shop.reopen();
    EXPECT_TRUE(data::keptFilling(shop.db()).empty());
    for (const std::string& table : tables) {
      EXPECT_TRUE(data::keptWhole(shop.db(), table)) << table;
    }
    EXPECT_EQ(reads([&](const std::string& name, json args) { return shop.query(name, args); }), expected);
  }
}

}  // namespace
}  // namespace vorn::areas
