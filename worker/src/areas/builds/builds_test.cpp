// Builds on a real shop file: saving and its refusals, the status a build takes from the
// invoices and estimates made from it (through the document hooks, whoever issues), selling,
// voiding the sale, returning with the sale's leftover adjustment, and who may do what.
#include <gtest/gtest.h>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::builds {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;

// Quantities are in thousandths, so 2 units become 2000, and prices are in hundredths. `extra` is
// merged last, so it adds keys such as taxIds or discount and would replace one of the three set
// here.
json part(const char* product, std::int64_t units, std::int64_t unitPrice, json extra = json::object()) {
  json p = {{"productId", product}, {"qty", units * 1000}, {"unitPrice", unitPrice}};
  p.update(extra);
  return p;
}

// The helpers run the same commands a user would and return ids, so a test reads as a chain:
// save() gives a build, sell() a draft invoice from it, issue() makes that invoice count, and
// state() shows what the build row became.
class Builds : public ::testing::Test {
 protected:
  // The ssd gets no purchase here, so it has no stock until a test registers serial numbers for
  // it. The service has none to buy.
  void SetUp() override {
    shop.load("party alice client\n"
              "party acme supplier\n"
              "product cpu stock\n"
              "product ram stock\n"
              "product ssd stock serials\n"
              "product fitting kind=service\n"
              "tax vat 1000\n");
    // Whole units only for the ssd, which the refused quantity of 1500 relies on.
    shop.db().run("UPDATE product SET allow_fraction = 0 WHERE id = 'ssd'");
    // Ten units each, at costs of 400.00 and 100.00. Later tests count on both figures: 10000 of
    // cpu on hand after a voided sale, and 40000 as the cost of the cpu part.
    issued(shop, "purchase", "acme", {line("cpu", 10, 40000), line("ram", 10, 10000)});
  }
  // A key in `extra` replaces the whole value of the same key, so a test can swap the name or the
  // date, or send a wrong one, without building the rest again.
  json input(json parts, json extra = json::object()) {
    json in = {{"name", "Gaming PC"}, {"builtOn", "2026-01-02"}, {"parts", std::move(parts)}};
    in.update(extra);
    return in;
  }
  // Without an id the command gets null and makes a new build; with one it saves over that build.
  // The clock moves on by 1 ms first, so two saves in a row do not happen at the same time.
  std::string save(json in, std::optional<std::string> id = std::nullopt) {
    shop.clock.ms += 1;
    return shop.command("buildSave", {{"id", id ? json(*id) : json()}, {"input", std::move(in)}})["id"]
        .get<std::string>();
  }
  // Gives the id of a draft invoice, so the build is not sold until issue() is called with it.
  // `extra` carries the customer or the serial picks of the sale.
  std::string sell(const std::string& id, json extra = json::object()) {
    json args = {{"id", id}};
    args.update(extra);
    shop.clock.ms += 1;
    return shop.command("buildSell", args)["documentId"].get<std::string>();
  }
  // Serves invoices and estimates alike, since both are issued by the same command.
  std::string issue(const std::string& documentId) {
    shop.clock.ms += 1;
    return shop.command("docIssue", {{"id", documentId}}).get<std::string>();
  }
  // "status sold_document sold_price" of a build.
  std::string state(const std::string& id) {
    // A missing document reads as "-" and a missing price as -1, so a build with no sale gives
    // "draft - -1" or "estimated - -1". The build must exist, because the row is read without a
    // test.
    auto row = shop.db().get("SELECT status, coalesce(sold_document_id, '-'), coalesce(sold_price, -1) FROM pc_build "
                             "WHERE id = ?1",
                             id);
    return row->get<std::string>(0) + " " + row->get<std::string>(1) + " " + std::to_string(row->get<std::int64_t>(2));
  }
  // "product qty rate discount build?" per line of a document.
  std::string lines(const std::string& documentId) {
    // Lines come in line order, with quantities in thousandths and money in hundredths: one cpu at
    // 10,000.00 less 1,000.00 reads "cpu 1000 1000000 100000 build". The last word is there when
    // the line points back at a build.
    std::string out;
    for (const data::Row& row : shop.db().all(
             "SELECT product_id, qty, rate, discount, build_id IS NOT NULL FROM document_line WHERE document_id = ?1 "
             "ORDER BY line_no",
             documentId)) {
      out += row.get<std::string>(0) + " " + std::to_string(row.get<std::int64_t>(1)) + " " +
             std::to_string(row.get<std::int64_t>(2)) + " " + std::to_string(row.get<std::int64_t>(3)) +
             (row.get<bool>(4) ? " build" : "") + "\n";
    }
    return out;
  }
  // Registers the serial numbers and receives them into stock at 50.00 each in one command. The
  // ids come back in the order of the serials given, so serials[0] is the id of "S1" in the tests
  // below.
  std::vector<std::string> registerSerials(const char* product, std::vector<std::string> serials) {
    shop.clock.ms += 1;
    shop.command("serialRegister", {{"productId", product}, {"serials", serials}, {"receive", {{"unitCost", 5000}}}});
    std::vector<std::string> ids;
    for (const std::string& s : serials) {
      ids.push_back(shop.db()
                        .get("SELECT id FROM product_serial WHERE product_id = ?1 AND serial = ?2", product, s)
                        ->get<std::string>(0));
    }
    return ids;
  }

  // Googletest makes a new fixture object for each test, so numbers start again at PC1 and no
  // build is left from another test.
  TestShop shop;
};

// A save over a build replaces its list of parts. Positions follow the order sent, and a part
// stays the same row when its id is sent with it.
TEST_F(Builds, SaveNumbersTheBuildAndReplacesItsPartsKeepingTheirIds) {
  const std::string id = save(input({part("cpu", 1, 1000000), part("ram", 2, 250000)}, {{"manualTotal", 1800000}}));
  // The warranty was not sent, so 3 months is what a build gets by default. The version starts at
  // 1.
  EXPECT_EQ(shop.db().get("SELECT number || ' ' || status || ' ' || version || ' ' || warranty_value || ' ' || "
                          "warranty_unit FROM pc_build WHERE id = ?1",
                          id)
                ->get<std::string>(0),
            "PC1 draft 1 3 months");
  // Positions count from 1, so the ram, sent second, is at position 2.
  const std::string ram =
      shop.db().get("SELECT id FROM pc_build_part WHERE build_id = ?1 AND position = 2", id)->get<std::string>(0);

  // Saved again with the parts in another order: the ram part keeps its id, the cpu part
  // sent without one is new.
  save(input({part("ram", 1, 250000, {{"id", ram}}), part("cpu", 1, 900000)}), id);
  // Each row is marked "kept" if its id is the one the ram part had before the second save.
  std::string parts;
  for (const data::Row& row :
       shop.db().all("SELECT position, product_id, qty, id = ?2 FROM pc_build_part WHERE build_id = ?1 ORDER BY "
                     "position",
                     id, ram)) {
    parts += std::to_string(row.get<std::int64_t>(0)) + " " + row.get<std::string>(1) + " " +
             std::to_string(row.get<std::int64_t>(2)) + (row.get<bool>(3) ? " kept" : "") + "\n";
  }
  // The ram moved from position 2 to 1 and went from two units to one, and is still the same row.
  // The cpu has a new id although the product is the same.
  EXPECT_EQ(parts, "1 ram 1000 kept\n2 cpu 1000\n");
  // One save raises the version by one, however many parts it changes.
  EXPECT_EQ(shop.db().get("SELECT version FROM pc_build WHERE id = ?1", id)->get<std::int64_t>(0), 2);
  // Saving the first build again used up no number, so the second build is PC2 and not PC3.
  const std::string second = save(input({part("cpu", 1, 1)}));
  EXPECT_EQ(shop.db().get("SELECT number FROM pc_build WHERE id = ?1", second)->get<std::string>(0), "PC2");
}

// Each bad input is sent twice, as a new build and over a saved one, and both must fail with the
// same key and leave the tables as they were.
TEST_F(Builds, RefusedSavesWriteNothing) {
  shop.load("product old\n");
  // Archived after loading, so the product is known but may not be added to a build.
  shop.db().run("UPDATE product SET archived_at = 1 WHERE id = 'old'");
  const std::string id = save(input({part("cpu", 1, 100)}));
  struct Case {
    // A label for the failure message, not the id of a build.
    const char* id;
    json input;
    const char* key;
  };
  // Most cases sit just past a limit: a name of 201 characters, a discount of 101 on a part of
  // 100. In the 64-bit case quantity and price each pass the part checks, but their product is
  // about 9 × 10^25, while 64 bits end near 9.2 × 10^18.
  const std::vector<Case> cases = {
      {"blank name", input(json::array(), {{"name", "   "}}), "build.name_required"},
      {"name of 201 characters", input(json::array(), {{"name", std::string(201, 'x')}}), "build.name_too_long"},
      {"bad date", input(json::array(), {{"builtOn", "2026-02-30"}}), "date.invalid"},
      {"warranty past its unit", input(json::array(), {{"warranty", {{"value", 11}, {"unit", "years"}}}}), "warranty.invalid"},
      {"a supplier as customer", input(json::array(), {{"partyId", "acme"}}), "build.party_not_found"},
      {"unknown builder", input(json::array(), {{"builtBy", "nobody"}}), "build.builder_not_found"},
      {"price above the limit", input({part("cpu", 1, 10000000000)}), "build.invalid_part"},
      {"quantity 0", input({part("cpu", 0, 100)}), "build.invalid_part"},
      {"unknown product", input({part("nope", 1, 100)}), "build.part_product_not_found"},
      {"archived product newly added", input({part("old", 1, 100)}), "build.part_product_archived"},
      {"half a unit of a whole-unit product", input({{{"productId", "ssd"}, {"qty", 1500}, {"unitPrice", 100}}}),
       "build.invalid_qty"},
      {"unknown tax", input({part("cpu", 1, 100, {{"taxIds", {"gst"}}})}), "build.part_tax_not_found"},
      {"qty x price past 64 bits",
       input({{{"productId", "cpu"}, {"qty", 9007199254740991}, {"unitPrice", 9999999999}}}), "build.invalid_total"},
      {"a price with no parts", input(json::array(), {{"manualTotal", 100}}), "build.no_parts"},
      {"discount above the part", input({part("cpu", 1, 100, {{"discount", {{"kind", "amount"}, {"minor", 101}}}})}),
       "document.discount_exceeds"},
  };
  // Taken after the valid save, so that build is part of what must stay the same.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { save(c.input); }), c.key) << c.id;
    // Here the saved build already has parts, so a refusal that came after the old ones were
    // deleted would show in the table comparison below.
    EXPECT_EQ(errorKey([&] { save(c.input, id); }), c.key) << c.id << " (saved again)";
  }
  // The build is still at version 1, since the refused saves did not raise it. The input itself is
  // valid, so the wrong expected version is what stops the save.
  EXPECT_EQ(errorKey([&] {
              shop.command("buildSave", {{"id", id}, {"input", input({part("cpu", 1, 100)})}, {"expectedVersion", 7}});
            }),
            "build.changed");
  EXPECT_EQ(everyTable(shop), before);
}

// One build goes through its whole life: draft, estimated, sold, sale voided, cancelled, restored
// and sold again by another invoice. The steps build on each other, so their order matters.
TEST_F(Builds, StatusFollowsTheEstimatesAndInvoicesMadeFromIt) {
  // The parts come to 20,000.00 and the asked price is 18,000.00, which leaves 2,000.00 to spread
  // over the lines.
  const std::string id = save(input({part("cpu", 1, 1000000), part("ram", 1, 500000), part("fitting", 1, 500000)},
                                    {{"manualTotal", 1800000}}));
  // No customer: an invoice is refused, an estimate goes to the walk-in client.
  const std::string before = everyTable(shop);
  // Refused before a document is made, as the comparison below shows.
  EXPECT_EQ(errorKey([&] { sell(id); }), "build.no_customer");
  EXPECT_EQ(everyTable(shop), before);
  shop.clock.ms += 1;
  const json estimate = shop.command("buildEstimate", {{"id", id}});
  // The walk-in client is the party created first, with the id deciding between equal times.
  EXPECT_EQ(shop.db().get("SELECT party_id FROM document WHERE id = ?1", estimate["docId"].get<std::string>())
                ->get<std::string>(0),
            shop.db().get("SELECT id FROM party ORDER BY created_at, id LIMIT 1")->get<std::string>(0))
      << "the walk-in client";
  EXPECT_EQ(state(id), "draft - -1") << "a draft estimate does not count";
  issue(estimate["docId"].get<std::string>());
  EXPECT_EQ(state(id), "estimated - -1");
  // An issued estimate locks the parts, so what the customer was quoted cannot change under it.
  EXPECT_EQ(errorKey([&] { save(input({part("cpu", 1, 1)}), id); }), "build.locked");

  // The invoice carries the spread prices: the 2,000.00 shortfall as discounts.
  const std::string invoice = sell(id, {{"partyId", "alice"}});
  // The discount is shared by price: the cpu is half of the 20,000.00 and takes 1,000.00, and the
  // other two are a quarter each and take 500.00.
  EXPECT_EQ(lines(invoice), "cpu 1000 1000000 100000 build\nram 1000 500000 50000 build\nfitting 1000 500000 50000 build\n");
  EXPECT_EQ(shop.db().get("SELECT party_id FROM pc_build WHERE id = ?1", id)->get<std::string>(0), "alice")
      << "the customer given is kept on a build that had none";
  // A second invoice made while the first is a draft cannot be issued once the first is.
  const std::string second = sell(id);
  // Both invoices could be made because the build stays unsold while they are drafts. The second
  // needed no customer, as the build has kept alice.
  issue(invoice);
  // The sold price is the 18,000.00 asked, after the discounts, and not the 20,000.00 of the
  // parts.
  EXPECT_EQ(state(id), "sold " + invoice + " 1800000");
  EXPECT_EQ(errorKey([&] { sell(id); }), "build.already_sold");
  const std::string beforeSecond = everyTable(shop);
  // The check runs again at issue, since the draft was made when the build could still be sold.
  EXPECT_EQ(errorKey([&] { issue(second); }), "build.already_sold");
  EXPECT_EQ(everyTable(shop), beforeSecond);
  // A sold build cannot be cancelled directly; its invoice has to be voided first.
  EXPECT_EQ(errorKey([&] { shop.command("buildVoid", {{"id", id}}); }), "build.has_live_invoice");

  // Voiding the sale puts the parts back and leaves the issued estimate deciding.
  shop.clock.ms += 1;
  // The command takes the id of the invoice and finds the build by the sale stored on it.
  shop.command("buildVoidSale", {{"documentId", invoice}});
  EXPECT_EQ(state(id), "estimated - -1");
  // Ten were bought and one was sold. With the movements of the voided invoice left out, all ten
  // count again.
  EXPECT_EQ(shop.db().get("SELECT sum(qty) FROM stock_movement WHERE product_id = 'cpu' AND voided_at IS NULL")
                ->get<std::int64_t>(0),
            10000);
  // The build no longer names this invoice as its sale, so the lookup by document finds nothing.
  EXPECT_EQ(errorKey([&] { shop.command("buildVoidSale", {{"documentId", invoice}}); }), "build.not_found");

  // A cancelled build cannot be sold by the invoice still waiting; restored, it can.
  shop.command("buildVoid", {{"id", id}});
  // A draft invoice outlives the cancelling of its build, so the refusal has to come when it is
  // issued.
  EXPECT_EQ(errorKey([&] { issue(second); }), "build.void");
  EXPECT_EQ(errorKey([&] { shop.command("buildVoid", {{"id", id}}); }), "build.void");
  shop.command("buildRestore", {{"id", id}});
  // Restoring first sets the status to draft and then works it out from the documents, and the
  // issued estimate makes it estimated again.
  EXPECT_EQ(state(id), "estimated - -1");
  // The same draft that was refused twice is accepted now, as the build is neither sold nor
  // cancelled.
  issue(second);
  EXPECT_EQ(state(id), "sold " + second + " 1800000");
  // Restoring clears the stored sale, so it must not run on a sold build.
  EXPECT_EQ(errorKey([&] { shop.command("buildRestore", {{"id", id}}); }), "build.not_void");
  EXPECT_EQ(errorKey([&] { shop.command("buildDelete", {{"id", id}}); }), "build.locked");
}

TEST_F(Builds, DeleteOnlyADraftWithNoDocuments) {
  // With no document made from it, this build can go, although it has a customer.
  const std::string bare = save(input({part("cpu", 1, 100)}, {{"partyId", "alice"}}));
  shop.command("buildDelete", {{"id", bare}});
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM pc_build WHERE id = ?1", bare));
  // The parts have to go with the build, or rows without an owner would be left.
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM pc_build_part WHERE build_id = ?1", bare));
  const std::string made = save(input({part("cpu", 1, 100)}, {{"partyId", "alice"}}));
  // The invoice stays a draft, so the build's status is still draft too. It is the document that
  // blocks the delete, not the status.
  sell(made);
  EXPECT_EQ(errorKey([&] { shop.command("buildDelete", {{"id", made}}); }), "build.has_documents");
}

// Rounding leaves a remainder on the invoice. It must be given back once, with the return that
// empties the sale, so that the refunds add up to what was paid.
TEST_F(Builds, TheLastReturnCarriesTheLeftoverAdjustment) {
  // 3 + 3 units at 1.00 sold for 10.00: rates of 1.66 leave 0.04 that no line can carry.
  const std::string id =
      save(input({part("cpu", 3, 100), part("ram", 3, 100)}, {{"manualTotal", 1000}, {"partyId", "alice"}}));
  const std::string invoice = sell(id);
  // 1000 over 6 units gives 166 each, rounded down. 6 × 166 is 996, and the missing 4 go on the
  // invoice as its adjustment.
  EXPECT_EQ(shop.db().get("SELECT adjustment FROM document WHERE id = ?1", invoice)->get<std::int64_t>(0), 4);
  issue(invoice);
  const std::string cpuLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1 AND product_id = 'cpu'", invoice)
          ->get<std::string>(0);

  shop.clock.ms += 1;
  // One of three cpus goes back. The extra braces around the line make `mode` a list with one
  // entry, which is how a partial return is asked for.
  const json first = shop.command("buildReturn",
                                  {{"id", id}, {"mode", {{{"lineId", cpuLine}, {"qty", 1000}}}}, {"issue", true}});
  // Units are still out after this return, so it carries none of the 4.
  EXPECT_EQ(shop.db().get("SELECT adjustment FROM document WHERE id = ?1", first["returnId"].get<std::string>())
                ->get<std::int64_t>(0),
            0);
  // The price is that of all six units, 6 × 166. The returned unit does not lower it, which would
  // give 830.
  EXPECT_EQ(state(id), "sold " + invoice + " 996");
  shop.clock.ms += 1;
  // "all" means what is still out: two cpus and three rams, not the three and three first sold.
  const json rest = shop.command("buildReturn", {{"id", id}, {"mode", "all"}, {"issue", true}});
  EXPECT_EQ(lines(rest["returnId"].get<std::string>()), "cpu 2000 166 0\nram 3000 166 0\n");
  // The refunds now add up: 166 for the first cpu, 332 and 498 for the rest, and the 4 make 1000.
  EXPECT_EQ(shop.db().get("SELECT adjustment FROM document WHERE id = ?1", rest["returnId"].get<std::string>())
                ->get<std::int64_t>(0),
            4);
  EXPECT_EQ(state(id), "draft - -1") << "everything returned hands the build back";
  // With its sale cleared the build has nothing left to return.
  EXPECT_EQ(errorKey([&] { shop.command("buildReturn", {{"id", id}, {"mode", "all"}}); }), "build.not_sold");

  // Voiding the last return sells the build again on its invoice.
  shop.clock.ms += 1;
  // The return is cancelled as an ordinary document, not through a build command, and the status
  // follows all the same.
  shop.command("docCancel", {{"id", rest["returnId"]}, {"purpose", "cancel"}});
  EXPECT_EQ(state(id), "sold " + invoice + " 996");
}

// Serial numbers are followed from the picks saved on a part, through the sale, to a faulty
// return. Each refusal is checked to leave the tables as they were.
TEST_F(Builds, SerialNumbersOfASaleAndOfItsReturn) {
  const std::vector<std::string> serials = registerSerials("ssd", {"S1", "S2", "S3"});
  // Three picks for two units, to see which are kept.
  const std::string id = save(input({part("ssd", 2, 20000, {{"serialIds", {serials[0], serials[1], serials[2]}}})},
                                    {{"partyId", "alice"}}));
  // The first two are kept, in the order sent. The column holds the list as JSON text, so the
  // comparison is exact.
  EXPECT_EQ(shop.db().get("SELECT serial_picks FROM pc_build_part WHERE build_id = ?1", id)->get<std::string>(0),
            json({serials[0], serials[1]}).dump())
      << "one pick per whole unit; extra picks dropped";
  // Picks for a sale are keyed by the id of the part, as one product may be in several parts.
  const std::string partId = shop.db().get("SELECT id FROM pc_build_part WHERE build_id = ?1", id)->get<std::string>(0);
  const std::string before = everyTable(shop);
  // Three ways to pick wrongly: one serial twice, three serials for two units, and a part id the
  // build does not have.
  EXPECT_EQ(errorKey([&] { sell(id, {{"serialPicks", {{partId, {serials[0], serials[0]}}}}}); }), "serial.duplicate");
  EXPECT_EQ(errorKey([&] { sell(id, {{"serialPicks", {{partId, serials}}}}); }), "serial.too_many");
  EXPECT_EQ(errorKey([&] { sell(id, {{"serialPicks", {{"other", {serials[0]}}}}}); }), "build.part_not_found");
  EXPECT_EQ(everyTable(shop), before);

  // The picks sent with the sale replace those saved on the part: S2 and S3 are sold, and S1 stays
  // in stock though it was saved as a pick.
  const std::string invoice = sell(id, {{"serialPicks", {{partId, {serials[1], serials[2]}}}}});
  issue(invoice);
  // The build has one part, so the invoice has one line and no product filter is needed.
  const std::string ssdLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", invoice)->get<std::string>(0);
  // A new snapshot, since the issued sale has changed the tables.
  const std::string sold = everyTable(shop);
  EXPECT_EQ(errorKey([&] {
              // Two units come back with one serial number named; a tracked product needs one for
              // each unit.
              shop.command("buildReturn", {{"id", id}, {"mode", {{{"lineId", ssdLine}, {"qty", 2000}, {"serialIds", {serials[1]}}}}}});
            }),
            "return.serial_required");
  EXPECT_EQ(errorKey([&] {
              // S1 belongs to the product but was not sold on this line, so it cannot come back on
              // it.
              shop.command("buildReturn", {{"id", id}, {"mode", {{{"lineId", ssdLine}, {"qty", 1000}, {"serialIds", {serials[0]}}}}}});
            }),
            "serial.not_sold_on_line");
  EXPECT_EQ(errorKey([&] {
              shop.command("buildReturn", {{"id", id}, {"mode", {{{"lineId", "nope"}, {"qty", 1000}}}}});
            }),
            "return.unknown_line");
  // An empty list is an error and is not read as "all".
  EXPECT_EQ(errorKey([&] { shop.command("buildReturn", {{"id", id}, {"mode", json::array()}}); }), "return.no_lines");
  EXPECT_EQ(everyTable(shop), sold);

  // Returned faulty: issued at once, the serial marked faulty and written off.
  shop.clock.ms += 1;
  // No `issue` flag is sent here, unlike the other returns that are issued.
  const json faulty = shop.command(
      "buildReturn", {{"id", id},
                      {"mode", {{{"lineId", ssdLine}, {"qty", 1000}, {"serialIds", {serials[2]}}}}},
                      {"faulty", {{"writeOff", true}}}});
  // The return has a number, which shows that it was issued.
  EXPECT_TRUE(faulty["number"].is_string());
  // Both figures are in thousandths: the one unit returned is faulty, and that same unit is
  // written off.
  EXPECT_EQ(faulty["faulty"], 1000);
  EXPECT_EQ(faulty["writtenOff"], 1000);
  // Written off, the serial ends as void, so it does not count among those in stock.
  EXPECT_EQ(shop.db().get("SELECT status FROM product_serial WHERE id = ?1", serials[2])->get<std::string>(0), "void");
  // The three events are read in the order they were written: back from the customer, marked
  // faulty, taken out of stock. An empty note is turned into empty text, because joining NULL
  // would lose the event's kind as well.
  EXPECT_EQ(shop.db().get("SELECT group_concat(kind || ':' || coalesce(note, ''), ', ') FROM (SELECT kind, note FROM "
                          "serial_event WHERE serial_id = ?1 AND document_id = ?2 ORDER BY rowid)",
                          serials[2], faulty["returnId"].get<std::string>())
                ->get<std::string>(0),
            "returned:, faulty:Returned faulty, adjusted_out:Returned faulty, written off");
}

TEST_F(Builds, ExtrasAreStoredTrimmedAndTheirPictureKeepsItsFile) {
  const std::string picture = "vpos-desktop:images/case.png";
  // Blank terms are dropped, the note loses its outer spaces, and the first of the two pictures is
  // kept.
  const std::string id = save(input(
      {part("cpu", 1, 100)},
      {{"extras", {{"terms", "  "}, {"headNote", " Hello "}, {"images", {picture, "vpos-desktop:images/b.png"}}}}}));
  // The two picture settings were not sent, so they are filled in on saving. Parsing the text
  // first keeps the order of the keys out of the comparison.
  EXPECT_EQ(json::parse(shop.db().get("SELECT extras FROM pc_build WHERE id = ?1", id)->get<std::string>(0)),
            json({{"headNote", "Hello"}, {"images", {picture}}, {"imageShowOnPdf", true}, {"imageSize", "small"}}));
  // Taking the picture out of the invoice settings must not free its file while a build still uses
  // it.
  EXPECT_EQ(shop.command("imageRemove", {{"tab", "invoice"}, {"uri", picture}})["fileUnused"], false);
  // When trimming leaves nothing, the column is NULL and not an empty object.
  const std::string blank = save(input({part("cpu", 1, 100)}, {{"extras", {{"terms", " "}}}}));
  EXPECT_TRUE(shop.db().get("SELECT 1 FROM pc_build WHERE id = ?1 AND extras IS NULL", blank)) << "nothing set";
}

// The preview looks like an estimate made from the build, yet no document may remain after it.
TEST_F(Builds, TheBillPreviewIsTheEstimateAndWritesNothing) {
  // The parts come to 15,000.00 and the asked price is 12,000.00, so the amount looked for below
  // can only come from the asked price.
  const std::string id = save(input({part("cpu", 1, 1000000), part("ram", 1, 500000)}, {{"manualTotal", 1200000}}));
  const json detail = shop.query("buildDetail", {{"id", id}});
  // The key is the build's id behind "b:", and the bill query takes it in place of a document id.
  ASSERT_EQ(detail["billKey"], "b:" + id);
  const std::string before = everyTable(shop);
  const std::string html = shop.query("billHtml", {{"id", detail["billKey"]}})["html"].get<std::string>();
  EXPECT_NE(html.find("Estimate"), std::string::npos);
  EXPECT_NE(html.find("12,000.00"), std::string::npos) << "the build's price";
  EXPECT_EQ(everyTable(shop), before);
  shop.command("buildVoid", {{"id", id}});
  // A cancelled build has no key, so the page has no bill to open.
  EXPECT_TRUE(shop.query("buildDetail", {{"id", id}})["billKey"].is_null());
}

// Each operation is called with just one permission refused. It must fail, on that very
// permission, and write nothing.
TEST_F(Builds, PermissionsOfEachCommand) {
  const std::string id = save(input({part("cpu", 1, 100)}, {{"partyId", "alice"}}));
  const std::string invoice = sell(id);
  // The build is really sold, so the return and the voiding of the sale have something to work on.
  issue(invoice);
  struct Case {
    const char* operation;
    json args;
    const char* permission;
  };
  // buildReturn is listed twice: an ordinary return needs the right to sell, and a faulty one also
  // needs the right to manage stock. The rule lets sales.create through in that last case, so the
  // second check is reached.
  const std::vector<Case> cases = {
      {"buildSave", {{"id", nullptr}, {"input", input(json::array())}}, "sales.create"},
      {"buildDuplicate", {{"id", id}}, "sales.create"},
      {"buildFormLoad", {{"id", id}}, "sales.create"},
      {"buildPartPick", json::object(), "sales.create"},
      {"buildPartInfo", {{"productId", "cpu"}}, "sales.create"},
      {"buildSellForm", {{"id", id}}, "sales.create"},
      {"buildReturnable", {{"id", id}}, "sales.create"},
      {"buildDelete", {{"id", id}}, "sales.create"},
      {"buildEstimate", {{"id", id}}, "sales.create"},
      {"buildSell", {{"id", id}}, "sales.create"},
      {"buildVoid", {{"id", id}}, "sales.void"},
      {"buildRestore", {{"id", id}}, "sales.void"},
      {"buildVoidSale", {{"documentId", invoice}}, "sales.void"},
      {"buildReturn", {{"id", id}, {"mode", "all"}}, "sales.create"},
      {"buildReturn", {{"id", id}, {"mode", "all"}, {"faulty", {{"writeOff", false}}}}, "inventory.manage"},
  };
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    std::string refused;
    // The rule refuses the permission of this case, lets the others pass, and notes what it
    // refused. It holds references to variables of this turn of the loop, so another rule must be
    // set before the shop is called again.
    shop.accessRule = [&](std::string_view permission) {
      if (permission == c.permission) {
        refused = permission;
        throw data::DomainError("permission.denied", "Not allowed");
      }
    };
    EXPECT_EQ(errorKey([&] { shop.call(c.operation, c.args); }), "permission.denied") << c.operation;
    // Without this, a refusal for some other permission would go unseen, as the error key is the
    // same.
    EXPECT_EQ(refused, c.permission) << c.operation;
  }
  EXPECT_EQ(everyTable(shop), before);

  // Cost and margin only for those who may see reports.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "Not allowed");
  };
  // The page still opens without the right to see reports; the cost and profit keys are left out,
  // not set to zero.
  const json hidden = shop.query("buildDetail", {{"id", id}});
  EXPECT_FALSE(hidden["parts"][0].contains("cost"));
  EXPECT_FALSE(hidden["totals"].contains("profit"));
  // Lifts the rule, so the same query now shows what was held back.
  shop.accessRule = nullptr;
  const json shown = shop.query("buildDetail", {{"id", id}});
  EXPECT_EQ(shown["parts"][0]["cost"], 40000);
  // The cpu cost 400.00 and is sold for 1.00, so the profit is negative: 100 - 40000 = -39900.
  EXPECT_EQ(shown["totals"]["profit"], 100 - 40000);
}

TEST_F(Builds, PartPickerFiltersBySlotAndStock) {
  // Two stocked products and a service, all put in the graphics category below, so that category
  // alone cannot explain which ones are listed.
  shop.load("product gpu1 stock\n"
            "product gpu2 stock\n"
            "product tuning kind=service\n");
  // The organisation is copied from a product already there, so the category belongs to the same
  // shop.
  shop.db().run("INSERT INTO product_category (id, org_id, name) SELECT 'cg', org_id, 'Graphics Cards' FROM product "
                "WHERE id = 'cpu'");
  shop.db().run("INSERT INTO product_category (id, org_id, name) SELECT 'cp', org_id, 'Processors' FROM product "
                "WHERE id = 'cpu'");
  shop.db().run("UPDATE product SET category_id = 'cg' WHERE id IN ('gpu1', 'gpu2', 'tuning')");
  shop.db().run("UPDATE product SET category_id = 'cp' WHERE id = 'cpu'");
  // Stock for gpu1 alone; gpu2 stays at 0, which is what `pick` is tested on.
  issued(shop, "purchase", "acme", {line("gpu1", 2, 30000)});
  // Joins the ids in the order they are returned, so the checks below cover the order as well as
  // the choice.
  auto ids = [&](json args) {
    std::string out;
    for (const json& row : shop.query("buildPartPick", args)) out += row["id"].get<std::string>() + " ";
    return out;
  };
  // A slot keeps its own products that are not services; `pick` leaves out stock kept at 0.
  EXPECT_EQ(ids({{"slot", "gpu"}}), "gpu1 gpu2 ");
  EXPECT_EQ(ids({{"slot", "gpu"}, {"pick", true}}), "gpu1 ");
  // The search ignores case: "GPU" finds products named in small letters. The service does not
  // match, as its name has no "gpu" in it.
  EXPECT_EQ(ids({{"text", "GPU"}}), "gpu1 gpu2 ");
  EXPECT_EQ(ids({{"text", "gpu"}, {"limit", 1}}), "gpu1 ");
  EXPECT_EQ(ids({{"slot", "cpu"}}), "cpu ");
  // Without the slot filter a row still tells its slot, worked out from its category: "graphics"
  // stands whole in "Graphics Cards".
  const json gpu = shop.query("buildPartPick", {{"text", "gpu1"}})[0];
  EXPECT_EQ(gpu["onHand"], 2000);
  EXPECT_EQ(gpu["slot"], "gpu");
  // The cost is that of the one purchase above, 300.00 a unit.
  EXPECT_EQ(gpu["cost"], 30000);

  // Cost only for those who may see reports; the product lookup answers with its taxes.
  shop.db().run("INSERT INTO product_tax (product_id, tax_id, rate_bp) VALUES ('gpu1', 'vat', 1000)");
  // Set after the first cost check, so the same product is seen with and without the right to see
  // reports.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "Not allowed");
  };
  const json info = shop.query("buildPartInfo", {{"productId", "gpu1"}});
  EXPECT_FALSE(info["product"].contains("cost"));
  EXPECT_EQ(info["product"]["taxIds"], json({"vat"}));
  // Rates are in basis points, so 1000 is 10 %.
  EXPECT_EQ(info["taxes"][0]["rateBp"], 1000);
  EXPECT_EQ(errorKey([&] { shop.query("buildPartInfo", {{"productId", "nope"}}); }), "build.part_product_not_found");
}

// The copy takes today's sale prices and not the saved ones, drops the asked price, and keeps the
// customer, the notes and the quantities.
TEST_F(Builds, DuplicateIsADraftAtTodaysPrices) {
  const std::vector<std::string> serials = registerSerials("ssd", {"S1", "S2"});
  // The new prices differ from those saved on the parts below: 450.00 against 500.00 for the cpu,
  // and 1.00 against 90.00 for the ram.
  shop.db().run("UPDATE product SET sale_rate = 45000 WHERE id = 'cpu'");
  shop.db().run("UPDATE product SET sale_rate = 100 WHERE id = 'ram'");
  // The 50.00 discount fits the ram's 90.00 here but not its later price of 1.00.
  const std::string id = save(input({part("cpu", 1, 50000), part("ram", 1, 9000, {{"discount", {{"kind", "amount"}, {"minor", 5000}}}}),
                                     part("ssd", 2, 20000, {{"serialIds", serials}, {"note", "boot"}})},
                                    {{"manualTotal", 60000}, {"partyId", "alice"}, {"note", "rush"}}));
  shop.clock.ms += 1;
  // The original is locked from here on, and a locked build can still be duplicated.
  issue(shop.command("buildEstimate", {{"id", id}})["docId"].get<std::string>());
  EXPECT_EQ(errorKey([&] { save(input({part("cpu", 1, 1)}), id); }), "build.locked");
  // One of the picked serial numbers is sold meanwhile.
  issued(shop, "invoice", "alice", {line("ssd", 1, 20000, {{"serialIds", {serials[0]}}})});

  shop.clock.ms += 1;
  const std::string copy = shop.command("buildDuplicate", {{"id", id}})["id"].get<std::string>();
  // The asked price belonged to the old part prices, so the copy has none and shows "-". Name,
  // customer and note come along.
  EXPECT_EQ(shop.db().get("SELECT number || ' ' || status || ' ' || name || ' ' || party_id || ' ' || note || ' ' || "
                          "coalesce(manual_total, '-') FROM pc_build WHERE id = ?1",
                          copy)
                ->get<std::string>(0),
            "PC2 draft Gaming PC alice rush -");
  // Each line gives product, quantity, price, discount, note and picks, with "-" for a missing
  // note or missing picks.
  std::string parts;
  for (const data::Row& row : shop.db().all("SELECT product_id, qty, rate, discount_value, coalesce(note, '-'), "
                                            "coalesce(serial_picks, '-') FROM pc_build_part WHERE build_id = ?1 ORDER "
                                            "BY position",
                                            copy)) {
    parts += row.get<std::string>(0) + " " + std::to_string(row.get<std::int64_t>(1)) + " " +
             std::to_string(row.get<std::int64_t>(2)) + " " + std::to_string(row.get<std::int64_t>(3)) + " " +
             row.get<std::string>(4) + " " + row.get<std::string>(5) + "\n";
  }
  // cpu and ram at their sale prices, ram's 50.00 discount lowered to its 1.00; the ssd has
  // no sale price set (0) and keeps only the pick still in stock.
  EXPECT_EQ(parts, "cpu 1000 45000 0 - -\nram 1000 100 100 - -\nssd 2000 0 0 boot " + json({serials[1]}).dump() + "\n");
  // Neither the copy nor the sale of one picked serial changes the status of the build copied
  // from.
  EXPECT_EQ(state(id), "estimated - -1") << "the original is untouched";
}

// A discount on the whole build is dropped when it is more than the new price. A discount on a
// part is lowered instead, as the test above shows.
TEST_F(Builds, DuplicateDropsABuildDiscountThatNoLongerFits) {
  // The cpu falls from 500.00 to 1.00, so the 400.00 discount saved below is too large for the
  // copy.
  shop.db().run("UPDATE product SET sale_rate = 100 WHERE id = 'cpu'");
  const std::string id =
      save(input({part("cpu", 1, 50000)}, {{"discount", {{"kind", "amount"}, {"minor", 40000}}}}));
  shop.clock.ms += 1;
  // A date sent with the command becomes the date of the copy, in place of the original's.
  const std::string copy = shop.command("buildDuplicate", {{"id", id}, {"builtOn", "2026-03-04"}})["id"].get<std::string>();
  // Kind and value are cleared together, so no amount is left without a kind.
  EXPECT_EQ(shop.db().get("SELECT coalesce(discount_kind, '-') || ' ' || discount_value || ' ' || built_on FROM "
                          "pc_build WHERE id = ?1",
                          copy)
                ->get<std::string>(0),
            "- 0 2026-03-04");
  // 1000 basis points are 10 %. A percentage goes down with the price, so it still fits after the
  // drop to 1.00.
  const std::string kept =
      save(input({part("cpu", 1, 50000)}, {{"discount", {{"kind", "percent"}, {"bp", 1000}}}}));
  shop.clock.ms += 1;
  const std::string keptCopy = shop.command("buildDuplicate", {{"id", kept}})["id"].get<std::string>();
  EXPECT_EQ(shop.db().get("SELECT discount_kind || ' ' || discount_value FROM pc_build WHERE id = ?1", keptCopy)
                ->get<std::string>(0),
            "percent 1000");
}

// Two parts share one product, so what must come from serial numbers is worked out once for the
// product and then handed out part by part.
TEST_F(Builds, SaleFormHandsSerialNeedsToPartsInOrder) {
  // 3 serial numbers in stock and nothing else of the ssd: every unit the build takes must
  // be a serial number. With 2 more units of stock that carry none, only what the build
  // takes beyond them must.
  const std::vector<std::string> serials = registerSerials("ssd", {"S1", "S2", "S3"});
  // The cpu between the two ssd parts keeps no serials and must not appear in the form.
  const std::string id = save(input({part("ssd", 2, 100, {{"serialIds", {serials[0]}}}), part("cpu", 1, 100), part("ssd", 2, 100)},
                                    {{"partyId", "alice"}}));
  // One group for each part: units / serials in stock / units that must be serial numbers.
  auto needs = [&] {
    std::string out;
    const json form = shop.query("buildSellForm", {{"id", id}});
    for (const json& row : form["serialParts"]) {
      out += std::to_string(row["units"].get<int>()) + "/" + std::to_string(row["serialsInStock"].get<int>()) + "/" +
             std::to_string(row["required"].get<int>()) + " ";
    }
    return out;
  };
  // 3 units on hand less the 4 the build takes is -1, and 3 serials less -1 makes 4 to hand out,
  // two to each part. That is more than the 3 in stock, so the form shows the shortage.
  EXPECT_EQ(needs(), "2/3/2 2/3/2 ");
  // Tracking is off for the length of the purchase, so two units come in without serial numbers.
  shop.db().run("UPDATE product SET track_serials = 0 WHERE id = 'ssd'");
  issued(shop, "purchase", "acme", {line("ssd", 2, 100)});
  shop.db().run("UPDATE product SET track_serials = 1 WHERE id = 'ssd'");
  // 5 on hand less 4 leaves 1 unit outside the build, and 3 serials less 1 leaves 2 to hand out.
  // The first part takes both.
  EXPECT_EQ(needs(), "2/3/2 2/3/0 ") << "5 on hand, 2 of them without serial numbers, 4 taken: two units must be "
                                       "serial numbers, both from the first part";

  // A stored pick that left stock is announced.
  issued(shop, "invoice", "alice", {line("ssd", 1, 100, {{"serialIds", {serials[0]}}})});
  const json form = shop.query("buildSellForm", {{"id", id}});
  // Only the first part had a stored pick, so there is one entry. It gives the serial's text,
  // "S1", and not its id, for the user to read.
  EXPECT_EQ(form["stale"], json::parse(R"([{"partId": ")" + form["serialParts"][0]["partId"].get<std::string>() +
                                       R"(", "serials": ["S1"]}])"));
  EXPECT_EQ(form["build"]["partyName"], "alice");
}

// What can come back is the quantity sold less what issued returns have taken.
TEST_F(Builds, ReturnableLinesAreWhatIssuedReturnsLeft) {
  const std::string id =
      save(input({part("cpu", 3, 100), part("ram", 3, 100)}, {{"manualTotal", 1000}, {"partyId", "alice"}}));
  // There are no lines to offer before the sale, and the query says so with an error, not with an
  // empty list.
  EXPECT_EQ(errorKey([&] { shop.query("buildReturnable", {{"id", id}}); }), "build.not_sold");
  const std::string invoice = sell(id);
  issue(invoice);
  const std::string cpuLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1 AND product_id = 'cpu'", invoice)
          ->get<std::string>(0);
  shop.clock.ms += 1;
  // This return is issued, so one cpu counts as returned.
  shop.command("buildReturn", {{"id", id}, {"mode", {{{"lineId", cpuLine}, {"qty", 1000}}}}, {"issue", true}});
  // A draft return takes nothing back yet.
  shop.clock.ms += 1;
  // The same request without `issue` stays a draft. If it counted, the cpu line would show 2000
  // returned and 1000 left.
  shop.command("buildReturn", {{"id", id}, {"mode", {{{"lineId", cpuLine}, {"qty", 1000}}}}});
  const json returnable = shop.query("buildReturnable", {{"id", id}});
  std::string out;
  for (const json& l : returnable["lines"]) {
    // Sold, returned and returnable are in thousandths; the price is the refund for what is still
    // returnable.
    out += l["productId"].get<std::string>() + " " + l["sold"].dump() + " " + l["returned"].dump() + " " +
           l["returnable"].dump() + " " + l["price"].dump() + "\n";
  }
  // Rates of 1.66 on 3 units: 4.98 a line; two units of the cpu line refund 3.32.
  EXPECT_EQ(out, "cpu 3000 1000 2000 332\nram 3000 0 3000 498\n");
  EXPECT_EQ(returnable["saleDocumentId"], invoice);
}

TEST_F(Builds, PaymentsOfTheSalePageNewestFirst) {
  const std::string id = save(input({part("cpu", 1, 100000)}, {{"partyId", "alice"}}));
  // A build without a sale gives an empty page, not an error, unlike the query for returnable
  // lines.
  EXPECT_EQ(shop.query("buildPaymentPage", {{"id", id}, {"limit", 10}})["rows"].size(), 0u) << "not sold";
  const std::string invoice = sell(id);
  issue(invoice);
  // Methods of their own: the shop's default Cash and Bank may be there already.
  shop.load("method drawer\nmethod wire kind=bank\n"
            "payment p1 alice 3000 doc=" + invoice + " method=drawer on=2026-01-03\n"
            "payment p2 alice 2000 doc=" + invoice + " method=wire on=2026-01-05\n"
            "payment p3 alice 1000 doc=" + invoice + " method=drawer on=2026-01-04 reversed\n"
            "payment p4 alice 9000 method=drawer on=2026-01-06\n");
  // By date the order is p2 on the 5th, p3 on the 4th and p1 on the 3rd, which is not the order
  // they were entered in. p4 is the latest but is not tied to the invoice, so it is left out.
  const json first = shop.query("buildPaymentPage", {{"id", id}, {"limit", 2}});
  ASSERT_EQ(first["rows"].size(), 2u);
  EXPECT_EQ(first["rows"][0]["id"], "p2");
  EXPECT_EQ(first["rows"][1]["id"], "p3");
  // A reversed payment stays in the list and is marked.
  EXPECT_EQ(first["rows"][1]["reversed"], true);
  EXPECT_TRUE(first["more"].get<bool>());
  // The cursor of the last row shown is sent back, and the next page starts after that row.
  const json second = shop.query("buildPaymentPage", {{"id", id}, {"limit", 2}, {"after", first["rows"][1]["cursor"]}});
  ASSERT_EQ(second["rows"].size(), 1u);
  EXPECT_EQ(second["rows"][0]["id"], "p1");
  EXPECT_FALSE(second["more"].get<bool>());
  // Part of a method's name is enough: "wir" finds "wire", the method of p2.
  const json bank = shop.query("buildPaymentPage", {{"id", id}, {"limit", 10}, {"search", "wir"}});
  ASSERT_EQ(bank["rows"].size(), 1u);
  EXPECT_EQ(bank["rows"][0]["id"], "p2");
}

TEST_F(Builds, ExportWritesTheFilteredListWithItsStates) {
  // The name begins with "=", which a spreadsheet would run as a formula if it were written as it
  // is.
  save(input({part("cpu", 1, 150000)}, {{"name", "=HYPERLINK(\"x\")"}, {"partyId", "alice"}}));
  const std::string sold = save(input({part("ram", 1, 20000)}, {{"name", "Office PC"}, {"partyId", "alice"}}));
  // The second build alone is sold, so the sale filter below has one to keep and one to leave out.
  issue(sell(sold));
  const json all = shop.query("buildExport", json::object());
  const std::string csv = all["csv"].get<std::string>();
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark";
  EXPECT_NE(csv.find("PC Builds"), std::string::npos);
  // An apostrophe in front makes a spreadsheet show the name as text.
  EXPECT_NE(csv.find("'=HYPERLINK"), std::string::npos) << "a formula is made text";
  EXPECT_NE(csv.find("Office PC"), std::string::npos);
  // 1,500.00 and 200.00. The total covers sold and unsold builds when no filter is set.
  EXPECT_NE(csv.find("1,700.00"), std::string::npos) << "the total of both prices";
  EXPECT_FALSE(all["xlsx"].empty());
  // Both filters have to hold for a build to be listed. The number of days is free and turns up in
  // the heading.
  const json filtered =
      shop.query("buildExport", {{"filters", {{"sale", "sold"}, {"warranty", "expiring"}, {"expiringDays", 400}}}});
  const std::string text = filtered["csv"].get<std::string>();
  // The heading spells out the filters, so the file tells which list it holds.
  EXPECT_NE(text.find("Sold, Warranty expiring within 400 days"), std::string::npos);
  EXPECT_NE(text.find("Office PC"), std::string::npos);
  EXPECT_EQ(text.find("HYPERLINK"), std::string::npos);
}

// A part's own rate for a tax chosen item by item: kept with the taxes the part ticks, handed
// back to the form, saved again unchanged, and carried to the line of the invoice the sale makes.
TEST_F(Builds, APartsOwnTaxRateIsKeptAndInvoiced) {
  // Two taxes of item level, at 10 % and 5 %.
  shop.load("tax itax 1000 level=item\ntax gst 500 level=item\n");
  // The cpu at 12.5 % (its own rate), the ram at the tax's 10 %; a rate for a tax the part
  // does not tick is not kept.
  const std::string id =
      save(input({part("cpu", 1, 100000, {{"taxIds", {"itax"}}, {"taxRates", {{"itax", 1250}, {"gst", 800}}}}),
                  part("ram", 2, 50000, {{"taxIds", {"itax"}}})},
                 {{"partyId", "alice"}}));
  // Read twice, once after the first save and again after the build is saved back from the form.
  const auto storedTaxes = [&] {
    std::string out;
    for (const data::Row& row :
         shop.db().all("SELECT taxes FROM pc_build_part WHERE build_id = ?1 ORDER BY position", id)) {
      out += row.get<std::string>(0) + "\n";
    }
    return out;
  };
  const std::string stored = storedTaxes();
  // The 8 % for gst is gone, since the cpu does not tick that tax. The ram has no rate of its own,
  // so `rates` is left out and not stored empty.
  EXPECT_EQ(stored, "{\"ids\":[\"itax\"],\"rates\":{\"itax\":1250}}\n{\"ids\":[\"itax\"]}\n");

  const json loaded = shop.query("buildFormLoad", {{"id", id}})["build"]["parts"];
  EXPECT_EQ(loaded[0]["taxRates"], json({{"itax", 1250}}));
  // The form gets an empty object for a part without rates of its own, so it need not deal with a
  // missing key.
  EXPECT_EQ(loaded[1]["taxRates"], json::object());

  // Saved back as the form loaded it: the same taxes and rates.
  json parts = json::array();
  // Copies the fields the form sends back, with the id of each part so that the rows are kept.
  for (const json& p : loaded) {
    parts.push_back({{"id", p["id"]},
                     {"productId", p["productId"]},
                     {"qty", p["qty"]},
                     {"unitPrice", p["unitPrice"]},
                     {"taxIds", p["taxIds"]},
                     {"taxRates", p["taxRates"]}});
  }
  save(input(parts, {{"partyId", "alice"}}), id);
  // The ram's empty `taxRates` must not turn into a stored empty `rates`, or the text would
  // differ.
  EXPECT_EQ(storedTaxes(), stored);
  // 12.5 % of 1,000.00 is 125.00, and 10 % of two rams at 500.00 is 100.00.
  EXPECT_EQ(shop.query("buildDetail", {{"id", id}})["totals"]["taxTotal"], 12500 + 10000);

  const std::string invoice = sell(id);
  std::string taxes;
  for (const data::Row& row :
       shop.db().all("SELECT l.product_id, t.tax_id, coalesce(t.rate_bp, -1), t.amount FROM document_line_tax t "
                     "JOIN document_line l ON l.id = t.line_id WHERE l.document_id = ?1 ORDER BY l.line_no",
                     invoice)) {
    taxes += row.get<std::string>(0) + " " + row.get<std::string>(1) + " " +
             std::to_string(row.get<std::int64_t>(2)) + " " + std::to_string(row.get<std::int64_t>(3)) + "\n";
  }
  // -1 stands for a rate of NULL: the ram line follows the tax's own 10 %, while the cpu line
  // stores its 1250.
  EXPECT_EQ(taxes, "cpu itax 1250 12500\nram itax -1 10000\n");
  // Taxes are added on top: 2,000.00 of parts and 225.00 of tax.
  EXPECT_EQ(shop.db().get("SELECT total FROM document WHERE id = ?1", invoice)->get<std::int64_t>(0),
            200000 + 22500);
}

// A tax chosen item by item takes any rate from 0 to 100 %; one chosen for the whole invoice
// (vat) only its own rate or one it lists, as the invoice the sale makes would.
TEST_F(Builds, APartsTaxRateItsInvoiceWouldRefuseIsRefused) {
  // `listed` is 10 % and also allows 15 %, while vat lists no other rate.
  shop.load("tax itax 1000 level=item\ntax listed 1000 rates=1500\n");
  const std::string id = save(input({part("cpu", 1, 100)}));
  struct Case {
    const char* id;
    const char* tax;
    json rate;
    const char* key;
  };
  // An empty key means the save must succeed. The limits are tried from both sides: -1 and 10001
  // are refused, 0 and 10000 pass.
  const std::vector<Case> cases = {
      {"below 0", "itax", -1, "document.invalid_tax_rate"},
      {"above 100 %", "itax", 10001, "document.invalid_tax_rate"},
      {"a fraction of a basis point", "itax", 12.5, "worker.bad_args"},
      {"the ends of the range", "itax", 0, ""},
      {"the ends of the range", "itax", 10000, ""},
      {"an invoice tax at a rate it does not list", "vat", 1500, "tax.rate_not_listed"},
      {"an invoice tax at its own rate", "vat", 1000, ""},
      {"an invoice tax at a listed rate", "listed", 1500, ""},
  };
  for (const Case& c : cases) {
    const json in = input({part("cpu", 1, 100, {{"taxIds", {c.tax}}, {"taxRates", {{c.tax, c.rate}}}})});
    // Taken anew for each case, because the accepted ones change the build.
    const std::string before = everyTable(shop);
    EXPECT_EQ(errorKey([&] { save(in, id); }), c.key) << c.id;
    // A refused rate is also tried on a new build. Accepted ones are not, as they would add a
    // build each time.
    if (*c.key != '\0') {
      EXPECT_EQ(errorKey([&] { save(in); }), c.key) << c.id << " (new)";
      EXPECT_EQ(everyTable(shop), before) << c.id;
    }
  }
  // An invoice tax on one part and an item tax on another: the sale's bill could not hold
  // both, so the save refuses them as the sale would.
  const json mixed = input({part("cpu", 1, 100, {{"taxIds", {"vat"}}}), part("ram", 1, 100, {{"taxIds", {"itax"}}})});
  const std::string before = everyTable(shop);
  // Each tax is fine by itself; it is the two levels on one build that are refused, for a saved
  // build and for a new one.
  EXPECT_EQ(errorKey([&] { save(mixed, id); }), "document.tax_levels_mixed");
  EXPECT_EQ(errorKey([&] { save(mixed); }), "document.tax_levels_mixed");
  EXPECT_EQ(everyTable(shop), before);
  // The same item tax on both parts passes, so it is the mix of levels that counts and not taxes
  // on several parts.
  EXPECT_EQ(errorKey([&] {
              save(input({part("cpu", 1, 100, {{"taxIds", {"itax"}}}), part("ram", 1, 100, {{"taxIds", {"itax"}}})}),
                   id);
            }),
            "");
}

TEST_F(Builds, FormLoadOpensNewAndSavedBuilds) {
  // The setting is plain text; the form gets it split into a value and a unit.
  shop.setSetting("buildWarranty", "2 years");
  // A null id opens an empty form with the defaults and no build.
  const json fresh = shop.query("buildFormLoad", {{"id", nullptr}});
  EXPECT_TRUE(fresh["build"].is_null());
  // The number is shown but not taken: the save below makes PC1, and the form then offers PC2.
  EXPECT_EQ(fresh["nextNumber"], "PC1");
  EXPECT_EQ(fresh["defaults"]["warranty"], json({{"value", 2}, {"unit", "years"}}));
  EXPECT_EQ(fresh["discountLevel"], "overall");
  EXPECT_FALSE(fresh["locked"].get<bool>());

  const std::vector<std::string> serials = registerSerials("ssd", {"S1", "S2"});
  const std::string id = save(input({part("ssd", 2, 100, {{"serialIds", serials}, {"taxIds", {"vat"}}})},
                                    {{"partyId", "alice"}, {"manualTotal", 150}}));
  // S2 is sold on an invoice of its own, so a pick saved on the build is no longer in stock.
  issued(shop, "invoice", "alice", {line("ssd", 1, 100, {{"serialIds", {serials[1]}}})});
  const json saved = shop.query("buildFormLoad", {{"id", id}});
  EXPECT_EQ(saved["build"]["partyName"], "alice");
  EXPECT_EQ(saved["build"]["manualTotal"], 150);
  // The form shows the pick that can still be sold, with its id and its text. S2 is left out here
  // and named in `stale` below.
  EXPECT_EQ(saved["build"]["parts"][0]["serials"], json::parse(R"([{"id": ")" + serials[0] + R"(", "serial": "S1"}])"));
  EXPECT_EQ(saved["build"]["parts"][0]["taxIds"], json({"vat"}));
  EXPECT_EQ(saved["stale"][0]["serials"], json({"S2"}));
  // Products are keyed by id, so the form can look up those its parts use.
  EXPECT_TRUE(saved["products"].contains("ssd"));
  EXPECT_EQ(saved["nextNumber"], "PC2");
  shop.clock.ms += 1;
  // Issuing the estimate locks the build. The form still loads and says so, and it is the save
  // that would be refused.
  issue(shop.command("buildEstimate", {{"id", id}})["docId"].get<std::string>());
  EXPECT_TRUE(shop.query("buildFormLoad", {{"id", id}})["locked"].get<bool>());
}

}  // namespace
}  // namespace vorn::areas::builds
