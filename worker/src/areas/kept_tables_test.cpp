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
#include "areas/expenses/expense_keys.hpp"
#include "areas/inventory/serial_keys.hpp"
#include "areas/parties/party_figures.hpp"
#include "areas/partner_stock/owner_holdings.hpp"
#include "areas/payments/voucher_rows.hpp"
#include "areas/products/product_keys.hpp"
#include "areas/warranty/cover_keys.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"
#include "data/safety_copy.hpp"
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
  out["products"] = query("productList", {{"limit", 50}});
  out["products found"] = query("productList", {{"search", "gem"}, {"limit", 50}});
  out["product options"] = query("productOptions", {{"search", "or"}, {"limit", 50}});
  out["serial"] = query("serialLookup", {{"text", "SN-002"}});
  out["serials by name"] = query("serialLookup", {{"text", "scanner"}});
  out["owners"] = query("productOwner", {{"id", "gem"}});
  out["expenses found"] = query("expenseList", {{"search", "É"}, {"limit", 50}});
  out["covers found"] = query("claimFind", {{"day", "2026-02-01"}, {"search", "GEM"}});
  return out;
}

// A small shop that has rows in every kept table: clients with invoices and receipts (with
// numbers and one old receipt without), products (two with a warranty, so that the invoices
// write covers), serials and partner-owned stock.
void stockUp(test::TestShop& shop) {
  shop.load(
      "party alice client\nparty bob client\nparty cora client\nparty acme supplier\n"
      "product gem stock\nproduct ore stock\nproduct zinc stock\nproduct scanner stock serials\n");
  shop.db().run("UPDATE product SET warranty_value = 6, warranty_unit = 'months' WHERE id IN ('gem', 'ore')");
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
  for (const char* note : {"Café", "tea", "CAFÉ au lait"}) {
    shop.clock.ms += 1;
    shop.command("expenseSave",
                 {{"expenseDate", "2026-01-07"},
                  {"note", note},
                  {"lines", {{{"categoryName", "Électricité"}, {"amount", 100}}}}});
  }
}

// Writes, between two steps of a fill, to a row of every record a kept table is made from:
// every party and product renamed, a serial re-keyed and put in or out of stock, a receipt
// without a number added, an owner move voided while one is live.
void writeWhileFilling(data::OperationContext& ctx, std::int64_t round) {
  data::Database& db = ctx.db();
  const std::int64_t now = ctx.now();
  db.transaction([&] {
    db.run("UPDATE party SET name = name || '.'");
    db.run("UPDATE product SET name = name || '.'");
    db.run("UPDATE product_serial SET serial_key = serial_key || 'x', status = CASE status WHEN "
           "'in_stock' THEN 'faulty' ELSE 'in_stock' END WHERE id = (SELECT min(id) FROM "
           "product_serial)");
    db.run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, "
           "created_at) VALUES (?1, ?2, 'cora', 'in', 'receipt', 10, '2026-01-07', "
           "(SELECT max(created_at) + 1 FROM payment))",
           "written" + std::to_string(round), ctx.orgId());
    db.run("UPDATE stock_owner_move SET voided_at = ?1 WHERE id = (SELECT min(id) FROM "
           "stock_owner_move WHERE voided_at IS NULL)",
           now);
    db.run("UPDATE expense_category SET name = name || 'é'");
    db.run("UPDATE expense SET note = note || '.' WHERE id = (SELECT min(id) FROM expense)");
  });
}

// Answers which kept tables are filling on the worker's connection and how many batches
// have been taken: a query as trivial as any the page sends. Its command writes.
data::Area probeArea() {
  return data::Area{"keptProbeTest",
                    {{"testKeptFilling", data::OperationKind::kQuery, {"organization"}, false, "",
                      "the kept tables still filling",
                      data::SyncRun([](data::OperationContext& ctx, const json&) -> json {
                        return {{"filling", data::keptFilling(ctx.db())},
                                {"batches", data::keptBatchesTaken()}};
                      }),
                      true, ""},
                     {"testKeptWrite", data::OperationKind::kCommand, {"organization"}, false, "",
                      "writes to the records the kept tables are made from",
                      data::SyncRun([](data::OperationContext& ctx, const json& args) -> json {
                        writeWhileFilling(ctx, args.at("round").get<std::int64_t>());
                        return nullptr;
                      }),
                      true, ""}},
                    nullptr,
                    nullptr,
                    nullptr,
                    std::nullopt};
}

// How many rows of `a` are not in `b`, and of `b` not in `a`.
std::int64_t differing(data::Database& db, const std::string& a, const std::string& b) {
  return db.get("SELECT (SELECT count(*) FROM (SELECT * FROM (" + a + ") EXCEPT SELECT * FROM (" +
                b + "))) + (SELECT count(*) FROM (SELECT * FROM (" + b + ") EXCEPT SELECT * FROM (" +
                a + ")))")
      ->get<std::int64_t>(0);
}

// Every kept table holds exactly the rows its plain query computes from the records now.
void expectKeptAsRecords(data::Database& db) {
  parties::refreshPartyFigures(db);
  EXPECT_EQ(payments::voucherRowsDrift(db), "");
  const std::string productKeyColumns =
      "product_id, org_id, active, sort_key, name_key, code_key, barcode_key, search_text, name, "
      "code, barcode, brand, model";
  const struct {
    const char* what;
    std::string kept;
    std::string plain;
  } tables[] = {
      {"party figures",
       "SELECT party_id, org_id, kind, active, sort_key, lower_name, contact_key, balance, unpaid, "
       "documents, folded_name FROM main.party_figures",
       parties::partyFiguresTable().plain()},
      {"owner holdings",
       "SELECT product_id, partner_id, org_id, qty, value, moves, since FROM main.owner_holdings "
       "WHERE moves > 0",
       partner_stock::ownerHoldingsTable().plain()},
      {"serial counts", "SELECT product_id, in_stock FROM main.serial_keys_stock",
       inventory::serialKeysTable().plain()},
      {"serial keys", "SELECT serial_id, serial_key FROM main.serial_keys",
       "SELECT id, serial_key FROM main.product_serial"},
      {"product keys", "SELECT " + productKeyColumns + " FROM main.product_keys",
       "SELECT " + productKeyColumns + " FROM (" + products::productKeysTable().plain() + ")"},
      {"expense keys",
       "SELECT expense_id, org_id, expense_date, created_at, search_text FROM main.expense_keys",
       expenses::expenseKeysTable().plain()},
      {"cover keys",
       "SELECT cover_id, org_id, start_on, product_id, search_text FROM main.warranty_cover_keys",
       warranty::coverKeysTable().plain()},
      {"product text index", "SELECT key_id, search_text FROM main.product_keys",
       "SELECT rowid, search_text FROM main.product_keys_text"},
  };
  for (const auto& table : tables) {
    EXPECT_EQ(differing(db, table.kept, table.plain), 0) << table.what;
  }
  EXPECT_NO_THROW(db.exec("INSERT INTO serial_keys_text (serial_keys_text, rank) VALUES "
                          "('integrity-check', 1)"));
}

TEST(KeptTables, FillInStepsBetweenQueriesWhileReadsAnswerAsBefore) {
  const std::vector<std::string> tables = {"expense_keys", "owner_holdings", "party_figures",
                                           "payment_vouchers", "product_keys", "serial_keys",
                                           "warranty_cover_keys"};
  struct Case {
    const char* what;
    const char* damage;
    // Whether the records are written between the steps (the reads then answer otherwise).
    bool write;
  };
  const Case cases[] = {
      {"stamped by another rule",
       "UPDATE party_figures_meta SET stamp = x'00'; UPDATE payment_vouchers_meta SET stamp = x'00'; "
       "UPDATE owner_holdings_meta SET stamp = x'00'; UPDATE serial_keys_meta SET stamp = x'00'; "
       "UPDATE product_keys_meta SET stamp = x'00'; UPDATE party_figures SET balance = 1; "
       "UPDATE expense_keys_meta SET stamp = x'00'; UPDATE expense_keys SET search_text = ''; "
       "UPDATE warranty_cover_keys_meta SET stamp = x'00'; UPDATE warranty_cover_keys SET search_text = ''",
       false},
      {"dropped",
       "DROP TABLE party_figures; DROP TABLE payment_vouchers; DROP TABLE owner_holdings; "
       "DROP TABLE serial_keys_text; DROP TABLE serial_keys; DROP TABLE serial_keys_stock; "
       "DROP TABLE product_keys_text; DROP TABLE product_keys; DROP TABLE expense_keys; "
       "DROP TABLE warranty_cover_keys",
       false},
      {"stamped by another rule and written while filling",
       "UPDATE party_figures_meta SET stamp = x'00'; UPDATE payment_vouchers_meta SET stamp = x'00'; "
       "UPDATE owner_holdings_meta SET stamp = x'00'; UPDATE serial_keys_meta SET stamp = x'00'; "
       "UPDATE product_keys_meta SET stamp = x'00'; UPDATE expense_keys_meta SET stamp = x'00'; "
       "UPDATE warranty_cover_keys_meta SET stamp = x'00'",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestShop shop;
    stockUp(shop);
    const json expected = reads([&](const std::string& name, json args) { return shop.query(name, args); });
    // The three clients and the shop's walk-in customer.
    ASSERT_EQ(expected["parties orgName"]["rows"].size(), 4u) << expected["parties orgName"].dump();
    ASSERT_EQ(expected["vouchers amount"]["rows"].size(), 4u);
    ASSERT_EQ(expected["serial"]["rows"].size(), 1u);
    ASSERT_EQ(expected["serials by name"]["rows"].size(), 3u);
    ASSERT_EQ(expected["products found"]["rows"].size(), 1u);
    ASSERT_EQ(expected["documents by client"]["rows"].size(), 2u);
    ASSERT_EQ(expected["covers found"]["rows"].size(), 1u) << expected["covers found"].dump();
    for (const auto& [name, answer] : expected.items()) {
      ASSERT_FALSE(answer.contains("error")) << name << ": " << answer.dump();
    }
    const std::filesystem::path file = shop.release();
    {
      auto raw = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
      raw->exec(c.damage);
    }

    // One key a batch, one batch a step, each lasting 20 ms as a large shop's would: this
    // shop's fill takes some thirty steps, and the test's operations meet it under way.
    data::shapeKeptStepsForTests(1, 1, std::chrono::milliseconds(20));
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
        if (c.write) {
          EXPECT_EQ(worker.command("testKeptWrite", {{"round", rounds}}), nullptr);
        } else {
          EXPECT_EQ(reads(query), expected) << "round " << rounds << " while " << state["filling"].dump();
        }
        // Each read waited for one step at most: the next probe, asked after them, meets a
        // fill that advanced by no more batches than the queries asked since the last one,
        // give or take the few steps taken while this thread waited for a core on a loaded
        // machine. A read that waited for the rest of the fill, or for two steps each time,
        // passes that by far.
        constexpr std::uint64_t kSchedulingSlack = 3;
        const std::uint64_t before = state["batches"];
        state = worker.query("testKeptFilling");
        EXPECT_LE(state["batches"].get<std::uint64_t>() - before, expected.size() + 1 + kSchedulingSlack);
      }
      EXPECT_GE(rounds, 2) << "the fill did not take steps between the reads";
      EXPECT_TRUE(state["filling"].empty()) << state.dump();
      if (!c.write) {
        EXPECT_EQ(reads(query), expected);
      }
    }
    data::shapeKeptStepsForTests(0, 0);

    // Whole and stamped: a new attach trusts every table and takes no step.
    const std::uint64_t batches = data::keptBatchesTaken();
    shop.reopen();
    EXPECT_EQ(data::keptBatchesTaken(), batches);
    EXPECT_TRUE(data::keptFilling(shop.db()).empty());
    for (const std::string& table : tables) {
      EXPECT_TRUE(data::keptWhole(shop.db(), table)) << table;
    }
    expectKeptAsRecords(shop.db());
    if (!c.write) {
      EXPECT_EQ(reads([&](const std::string& name, json args) { return shop.query(name, args); }), expected);
    }
  }
}

// Every kept table's stamp spoilt, so that each fills again at the next start.
constexpr const char* kAllStale =
    "UPDATE party_figures_meta SET stamp = x'00'; UPDATE payment_vouchers_meta SET stamp = x'00'; "
    "UPDATE owner_holdings_meta SET stamp = x'00'; UPDATE serial_keys_meta SET stamp = x'00'; "
    "UPDATE product_keys_meta SET stamp = x'00'; UPDATE expense_keys_meta SET stamp = x'00'; "
    "UPDATE warranty_cover_keys_meta SET stamp = x'00'";

// Starts a worker over the file and waits for its fills to end, writing `writes` rounds
// first. Answers the batches it took.
std::uint64_t fillToTheEnd(const std::filesystem::path& file, int firstRound, int writes) {
  const std::uint64_t before = data::keptBatchesTaken();
  test::ShopWorker worker(file, nullptr, nullptr, {probeArea()});
  for (int round = firstRound; round < firstRound + writes; ++round) {
    EXPECT_EQ(worker.command("testKeptWrite", {{"round", round}}), nullptr);
  }
  json state = worker.query("testKeptFilling");
  for (int probes = 0; !state["filling"].empty() && probes < 400; ++probes) state = worker.query("testKeptFilling");
  EXPECT_TRUE(state["filling"].empty()) << state.dump();
  return data::keptBatchesTaken() - before;
}

TEST(KeptTables, AFillStoppedByACloseGoesOnAtTheNextStartWithTheWritesOfBoth) {
  test::TestShop shop;
  stockUp(shop);
  const std::filesystem::path file = shop.release();
  data::Database::open(file.string(), SQLITE_OPEN_READWRITE)->exec(kAllStale);

  data::shapeKeptStepsForTests(1, 1, std::chrono::milliseconds(20));
  {
    test::ShopWorker worker(file, nullptr, nullptr, {probeArea()});
    for (int round = 1; round <= 4; ++round) {
      EXPECT_EQ(worker.command("testKeptWrite", {{"round", round}}), nullptr);
    }
    EXPECT_FALSE(worker.query("testKeptFilling")["filling"].empty()) << "the fill ended before the close";
  }
  EXPECT_GT(data::Database::open(file.string(), SQLITE_OPEN_READONLY)
                ->get("SELECT count(*) FROM kept_fill WHERE after IS NOT NULL")
                ->get<std::int64_t>(0),
            0);
  const std::uint64_t resumed = fillToTheEnd(file, 5, 3);
  data::shapeKeptStepsForTests(0, 0);

  // The next start trusts every table, and each holds what the records give.
  const std::uint64_t batches = data::keptBatchesTaken();
  shop.reopen();
  EXPECT_EQ(data::keptBatchesTaken(), batches);
  expectKeptAsRecords(shop.db());

  // The same file filled from the first key: the start that went on took fewer batches by
  // at least one for each table the first start reached.
  const std::filesystem::path again = shop.release();
  data::Database::open(again.string(), SQLITE_OPEN_READWRITE)->exec(kAllStale);
  data::shapeKeptStepsForTests(1, 1);
  const std::uint64_t whole = fillToTheEnd(again, 8, 0);
  data::shapeKeptStepsForTests(0, 0);
  EXPECT_LE(resumed + 7, whole);
  shop.reopen();
}

// A backup taken while the party figures were filling brings where the fill stood: the
// import's attach goes on from that party, and a fill left under another stamp starts again.
// The figures the fill had not reached are wrong in the image, as are the reached ones when
// the stamp differs; at the end every party's figures are its records'.
TEST(KeptTables, AnImportedFillUnderWayGoesOnOrStartsAgain) {
  for (const bool sameStamp : {true, false}) {
    SCOPED_TRACE(sameStamp ? "same stamp" : "another stamp");
    test::TestShop source;
    stockUp(source);
    const json expected = reads([&](const std::string& name, json args) { return source.query(name, args); });
    const data::KeptTable& figures = parties::partyFiguresTable();
    data::Bytes backup;
    {
      auto image = data::Database::open(source.release().string(), SQLITE_OPEN_READWRITE);
      data::registerNameRules(image->raw());
      // The fill stood at the third of the five parties.
      const std::string reached =
          image->get("SELECT party_id FROM party_figures ORDER BY party_id LIMIT 1 OFFSET 2")->get<std::string>(0);
      image->exec("DELETE FROM party_figures_meta");
      image->run("UPDATE party_figures SET balance = -1 WHERE party_id > ?1 OR ?2", reached, !sameStamp);
      const std::string stamp = sameStamp ? data::keptStamp(*image, figures) : std::string("\x01");
      image->run("INSERT INTO kept_fill (name, after, stamp) VALUES ('party_figures', ?1, ?2)", reached,
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()));
      backup = data::exportDatabaseBytes(*image);
    }
    test::TestFolder folder;
    auto calls = std::make_shared<data::HostCalls>();
    auto copies = calls->serve("mirror.write", [](json, data::HostReply reply) {
      reply.resolve({{"name", "vorn-1.db"}, {"seq", 1}});
    });
    {
      test::ShopWorker worker(folder.file("vorn.db"), calls, nullptr, {probeArea()});
      json done = worker.command("importDb", {{"bytes", json::binary(backup)}});
      ASSERT_FALSE(done.contains("error")) << done;
      json state = worker.query("testKeptFilling");
      for (int probes = 0; !state["filling"].empty() && probes < 400; ++probes) state = worker.query("testKeptFilling");
      EXPECT_TRUE(state["filling"].empty()) << state.dump();
      EXPECT_EQ(reads([&](const std::string& name, json args) { return worker.query(name, std::move(args)); }),
                expected);
    }
    auto db = data::Database::open(folder.file("vorn.db").string(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db->get("SELECT count(*) FROM kept_fill")->get<std::int64_t>(0), 0);
  }
}

}  // namespace
}  // namespace vorn::areas
