/*
 * Runs the product operations by name with JSON arguments, as a caller of the worker would, and
 * checks the JSON they return or the error key they refuse with. Where an answer alone would not
 * prove enough, the tests read or change the shop's SQLite tables directly, for example to count
 * stock movements or to damage the search index before the file is opened again. Quantities are
 * whole numbers in thousandths, so 1500 means 1.5 units, and a stock value is quantity times cost
 * divided by 1000. The fixture owns the shop and its settable clock, and a test builds on the rows
 * it saved earlier, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_keys.hpp"
#include "areas/products/product_rules.hpp"
#include "testing/test_shop.hpp"
#include "areas/inventory/services.hpp"

namespace vorn::areas::products {
namespace {

using nlohmann::json;
using test::errorKey;

class Products : public ::testing::Test {
 protected:
  json run(std::string_view name, json args = json::object()) {
    return shop.call(name, std::move(args));
  }
  // Creates a product when the id is null and changes that product otherwise. "Pcs" is filled in
  // on changes too, so a test that gave a product another unit has to pass that unit again.
  std::string save(json input, json id = nullptr) {
    if (!input.contains("unit")) input["unit"] = "Pcs";
    return run("productSave", {{"id", id}, {"input", input}})["id"].get<std::string>();
  }
  // Gives the error key of a refused save, or an empty string when the save goes through. In that
  // case the product really is written and can clash with later saves.
  std::string saveError(json input, json id = nullptr) {
    if (!input.contains("unit")) input["unit"] = "Pcs";
    return errorKey([&] { run("productSave", {{"id", id}, {"input", input}}); });
  }
  // Returns the names of one page only, 50 rows unless the arguments set a limit, and does not
  // follow "more".
  std::vector<std::string> listNames(json args) {
    // Calling with {} makes a null JSON value, not an empty object, and json::value on the next
    // line throws on null.
    if (args.is_null()) args = json::object();
    args["limit"] = args.value("limit", 50);
    std::vector<std::string> names;
    const json page = run("productList", args);
    for (const json& row : page["rows"]) names.push_back(row["name"]);
    return names;
  }
  // Counts in the table itself, so a movement written twice shows up. A count query gives one row
  // even when nothing matches, so the result is dereferenced without a check.
  int movements(const std::string& id) {
    return static_cast<int>(shop.db()
                                .get("SELECT count(*) FROM stock_movement WHERE product_id = ?1", id)
                                ->get<std::int64_t>(0));
  }

  test::TestShop shop;
};

TEST_F(Products, RefusesBadProducts) {
  // Gives the duplicate name and duplicate barcode cases something to clash with.
  save({{"name", "Shirt"}, {"barcode", "ABC123"}});
  // Several inputs set more than the field under test so that they reach the intended rule.
  // Serials with batches also needs allowFraction false, because a product allows fractions by
  // default and would be refused for that first. A rate of 1.5 fails as an argument of the wrong
  // type, before the product rules see it, while an opening quantity of 1500 is a valid number
  // refused because it means 1.5 pieces.
  struct Case {
    const char* id;
    json input;
    const char* key;
  } cases[] = {
      {"blank-name", {{"name", "   "}}, "product.name_required"},
      {"same-name-other-case-and-spaces", {{"name", "  sHIRT "}}, "product.duplicate_name"},
      // Barcodes are found trimmed and ignoring case, so a clash that way is refused too.
      {"barcode-other-case", {{"name", "Cap"}, {"barcode", " abc123 "}}, "product.duplicate_barcode"},
      {"negative-rate", {{"name", "Cap"}, {"saleRate", -1}}, "product.invalid_number"},
      {"fraction-rate", {{"name", "Cap"}, {"saleRate", 1.5}}, "worker.bad_args"},
      {"no-unit", {{"name", "Cap"}, {"unit", " "}}, "product.unit_required"},
      {"serials-with-fractions", {{"name", "Cap"}, {"trackSerials", true}},
       "product.serial_needs_whole_qty"},
      {"serials-and-batches",
       {{"name", "Cap"}, {"trackSerials", true}, {"allowFraction", false}, {"batchMode", "track"}},
       "product.serial_or_batch"},
      {"bad-batch-mode", {{"name", "Cap"}, {"batchMode", "lots"}}, "product.invalid_batch_mode"},
      {"bad-kind", {{"name", "Cap"}, {"kind", "bundle"}}, "product.invalid_kind"},
      {"commission-over", {{"name", "Fix"}, {"kind", "service"}, {"commissionBp", 10001}},
       "product.invalid_commission"},
      {"service-with-batches", {{"name", "Fix"}, {"kind", "service"}, {"batchMode", "track"}},
       "product.service_tracking"},
      {"fraction-opening",
       {{"name", "Cap"}, {"allowFraction", false}, {"inventoryEnabled", true}, {"openingQty", 1500}},
       "product.fraction_not_allowed"},
      {"minimum-over-opening",
       {{"name", "Cap"}, {"inventoryEnabled", true}, {"openingQty", 1000}, {"minStock", 2000}},
       "product.min_stock_exceeds_opening"},
      {"long-brand", {{"name", "Cap"}, {"brand", std::string(81, 'b')}}, "product.text_too_long"},
      {"warranty-over", {{"name", "Cap"}, {"warrantyValue", 11}, {"warrantyUnit", "years"}},
       "warranty.invalid"},
      {"batch-without-opening", {{"name", "Cap"}, {"openingBatch", {{"batchNo", "B1"}}}},
       "batch.no_opening_stock"},
      {"good", {{"name", "Cap"}, {"barcode", "XYZ"}}, ""},
  };
  // The last case saves "Cap", the name many refused cases used, so it also proves that none of
  // them left a product behind: a leftover would make it product.duplicate_name.
  for (const Case& c : cases) EXPECT_EQ(saveError(c.input), c.key) << c.id;
}

TEST_F(Products, ArchivingFreesNameAndBarcode) {
  const std::string first = save({{"name", "Éclair"}, {"barcode", "111"}});
  // Letter case is folded by the worker's rule beyond ASCII too.
  EXPECT_EQ(saveError({{"name", "ÉCLAIR"}}), "product.duplicate_name");
  // Before this the name is refused even in another letter case; afterwards both the name and the
  // barcode can be used again, though the archived row still has them.
  run("productArchive", {{"id", first}, {"disableInventory", false}});
  EXPECT_EQ(saveError({{"name", "éclair"}, {"barcode", "111"}}), "");
}

TEST_F(Products, OpeningStockWritesOneMovementAndThenLocks) {
  const std::string id = save({{"name", "Rice"},
                               {"inventoryEnabled", true},
                               {"openingQty", 10000},
                               {"openingCost", 120},
                               {"openingDate", "2025-01-01"}});
  EXPECT_EQ(movements(id), 1);
  // Once the opening movement exists, another opening quantity or date is refused. A save that
  // leaves the opening fields out, like the one with only a sale rate, still goes through.
  EXPECT_EQ(saveError({{"openingQty", 12000}}, id), "product.opening_locked");
  EXPECT_EQ(saveError({{"openingDate", "2025-01-02"}}, id), "product.opening_locked");
  EXPECT_EQ(saveError({{"saleRate", 150}}, id), "");
  json position = run("productStock", {{"id", id}});
  EXPECT_EQ(position["onHand"], 10000);
  // 10000 thousandths are 10 units, at 120 each: 1200.
  EXPECT_EQ(position["value"], 1200);

  // Saved without opening stock and never moved: a later save takes it and writes it.
  const std::string later = save({{"name", "Beans"}, {"inventoryEnabled", true}});
  EXPECT_EQ(movements(later), 0);
  save({{"openingQty", 3000}, {"openingCost", 10}, {"openingDate", "2025-02-01"}}, later);
  EXPECT_EQ(movements(later), 1);
}

// The opening movement without a date is dated the PC's local day, not the UTC day.
TEST_F(Products, OpeningDateIsTheLocalDay) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the text getenv returned. After that, the pointer is only
  // tested for null.
  const std::string before = saved ? saved : "";
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
  // Makes the C library read the changed TZ; without it local time could still use the old zone.
  tzset();
  shop.clock.ms = 1'750'000'000'000;  // 2025-06-15 15:06 UTC, 2025-06-16 in Kiritimati
  const std::string id = save({{"name", "Tea"}, {"inventoryEnabled", true}, {"openingQty", 1000}});
  const auto date = shop.db()
                        .get("SELECT occurred_on FROM stock_movement WHERE product_id = ?1", id)
                        ->get<std::string>(0);
  // The zone belongs to the whole process, so it is put back before the check and later tests run
  // in the old one. A TZ that was not set is removed, not set to empty text, because an empty TZ
  // is a setting of its own and does not mean the system's zone.
  if (saved) setenv("TZ", before.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(date, "2025-06-16");
}

TEST_F(Products, VariantsAreMadeOnceAndComeBackWithTheirIds) {
  const std::string shirt = save({{"name", "Shirt"}, {"saleRate", 900}});
  // Two sizes times two colours make four variants. " Blue " is stored trimmed, as the name
  // checked below shows.
  EXPECT_EQ(run("variantMake", {{"productId", shirt}, {"sizes", {"S", "M"}},
                                {"colours", {"Red", " Blue "}}})["made"],
            4);
  // "s" and "RED" are the existing S and Red in another letter case, so nothing is made.
  EXPECT_EQ(run("variantMake", {{"productId", shirt}, {"sizes", {"s"}}, {"colours", {"RED"}}})["made"],
            0);
  json variants = run("variantList", {{"productId", shirt}});
  ASSERT_EQ(variants.size(), 4u);
  // The list goes by size and then colour in the order given, which puts (S, Red) at 0 and (M,
  // Blue) at 3.
  EXPECT_EQ(variants[3]["name"], "Shirt (M, Blue)");
  EXPECT_EQ(variants[3]["saleRate"], 900);
  const std::string red = variants[0]["id"];
  run("productArchive", {{"id", red}, {"disableInventory", false}});
  // The archived variant is brought back and counted as made. The id check below proves it is the
  // same row, so whatever refers to that id still fits.
  EXPECT_EQ(run("variantMake", {{"productId", shirt}, {"sizes", {"S"}}, {"colours", {"Red"}}})["made"],
            1);
  EXPECT_EQ(run("variantList", {{"productId", shirt}})[0]["id"], red);
  // Variants go one level deep: a variant cannot have variants of its own.
  EXPECT_EQ(errorKey([&] { run("variantMake", {{"productId", red}, {"sizes", {"X"}}}); }),
            "product.variant_depth");
  // A blank size counts as no size, and with no colours either there is nothing to make.
  EXPECT_EQ(errorKey([&] { run("variantMake", {{"productId", shirt}, {"sizes", {" "}}}); }),
            "product.variant_options_required");
  // Renaming the parent renames the variants that follow its pattern.
  save({{"name", "Tee"}}, shirt);
  EXPECT_EQ(run("variantList", {{"productId", shirt}})[3]["name"], "Tee (M, Blue)");
}

// The picked sizes and colours take new rates, each rate left out keeps its own; the shared
// fields and taxes of the parent go to every live variant and to no archived one. A refusal
// changes nothing.
TEST_F(Products, PickedVariantsTakeRatesAndLiveOnesTheSharedFields) {
  // Puts the tax "vat" in the shop, for the product_tax row added further down.
  shop.load("tax vat 1500\n");
  const std::string shirt = save({{"name", "Shirt"}, {"saleRate", 900}, {"buyRate", 500}});
  run("variantMake", {{"productId", shirt}, {"sizes", {"S", "M"}}});
  // Variant ids by name, so the calls below can pick a variant without relying on list order.
  std::map<std::string, std::string> id;
  for (const json& v : run("variantList", {{"productId", shirt}})) id[v["name"]] = v["id"];
  const std::string other = save({{"name", "Cap"}});
  // One line per variant, archived ones included: name, sale rate/buy rate, unit, brand, warranty
  // value and tax ids, with "-" for no brand or no taxes. It reads the table directly, so one
  // comparison shows both what changed and what stayed. Ordered by name, M comes before S.
  auto variants = [&] {
    std::string out;
    for (const data::Row& row : shop.db().all(
             "SELECT name, sale_rate, buy_rate, unit, coalesce(brand, '-'), warranty_value, "
             "coalesce((SELECT group_concat(tax_id) FROM product_tax t WHERE t.product_id = p.id), '-') "
             "FROM product p WHERE parent_product_id = ?1 ORDER BY name",
             shirt)) {
      out += row.get<std::string>(0) + " " + std::to_string(row.get<std::int64_t>(1)) + "/" +
             std::to_string(row.get<std::int64_t>(2)) + " " + row.get<std::string>(3) + " " +
             row.get<std::string>(4) + " " + std::to_string(row.get<std::int64_t>(5)) + " " +
             row.get<std::string>(6) + "\n";
    }
    return out;
  };

  // The null buy rate means "keep", so Shirt (M) goes from 900/500 to 1200/500, and Shirt (S),
  // which was not picked, stays as it was.
  run("variantSetRates", {{"productId", shirt}, {"ids", {id["Shirt (M)"]}}, {"saleRate", 1200}, {"buyRate", nullptr}});
  EXPECT_EQ(variants(), "Shirt (M) 1200/500 Pcs - 0 -\nShirt (S) 900/500 Pcs - 0 -\n");

  const std::string before = variants();
  struct Case {
    const char* what;
    json args;
    const char* key;
  };
  // The first case lists a valid variant before the foreign product. Shirt (S) must still have its
  // old rate afterwards, so a single bad id refuses the whole call and not just its own part.
  const Case refusals[] = {
      {"a product of another parent", {{"productId", shirt}, {"ids", {id["Shirt (S)"], other}}, {"saleRate", 1}},
       "product.not_variant"},
      {"a negative rate", {{"productId", shirt}, {"ids", {id["Shirt (S)"]}}, {"buyRate", -1}}, "product.invalid_number"},
      // A fraction is not a whole amount: refused as an argument of the wrong type.
      {"a fraction", {{"productId", shirt}, {"ids", {id["Shirt (S)"]}}, {"saleRate", 1.5}}, "worker.bad_args"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorKey([&] { run("variantSetRates", c.args); }), c.key);
    EXPECT_EQ(variants(), before);
  }

  // The parent is changed by plain SQL, not by productSave, so only variantCopyShared can carry
  // the new values to the variants.
  shop.db().run("UPDATE product SET unit = 'Box', brand = 'Acme', warranty_value = 6 WHERE id = ?1", shirt);
  shop.db().run("INSERT INTO product_tax (product_id, tax_id, rate_bp) VALUES (?1, 'vat', 1500)", shirt);
  run("productArchive", {{"id", id["Shirt (S)"]}, {"disableInventory", false}});
  EXPECT_EQ(run("variantCopyShared", {{"productId", shirt}}), (json{{"copied", 1}}));
  // Shirt (M) takes the unit, brand, warranty and tax of the parent but keeps its own 1200,
  // although the parent sells at 900: rates are not shared fields. The archived Shirt (S) keeps
  // all its old values.
  EXPECT_EQ(variants(), "Shirt (M) 1200/500 Box Acme 6 vat\nShirt (S) 900/500 Pcs - 0 -\n");
  EXPECT_EQ(errorKey([&] { run("variantCopyShared", {{"productId", "nope"}}); }), "product.not_found");
}

TEST_F(Products, ScanFindsByBarcodeCodeAndTheOtherBarcodeForm) {
  const std::string ean = save({{"name", "Milk"}, {"barcode", "0123456789012"}});
  const std::string coded = save({{"name", "Bread"}, {"code", "BR-1"}});
  // Product codes may repeat, even when they differ only by case, while barcodes may not. Scanning
  // "bun" therefore has two candidates and must not pick one.
  save({{"name", "Bun A"}, {"code", "BUN"}});
  save({{"name", "Bun B"}, {"code", "bun"}});
  const std::string parent = save({{"name", "Sock"}, {"barcode", "SOCK"}});
  // Having a variant does not change the scan of the parent's own barcode: "sock" below still
  // opens the parent.
  run("variantMake", {{"productId", parent}, {"sizes", {"S"}}});
  struct Case {
    const char* code;
    const char* kind;
    std::string id;
  } cases[] = {
      {"0123456789012", "open", ean},
      {"123456789012", "open", ean},  // 12 digits: tried again with a leading 0
      {" br-1 ", "open", coded},
      {"bun", "ambiguous", ""},
      {"sock", "open", parent},
      {"999", "unknown", ""},
      {"  ", "empty", ""},
  };
  for (const Case& c : cases) {
    json hit = run("productScan", {{"code", c.code}});
    EXPECT_EQ(hit["kind"], c.kind) << c.code;
    // The kinds without a single product have an empty id in the table, and for them only the kind
    // is compared.
    if (!c.id.empty()) { EXPECT_EQ(hit["id"], c.id) << c.code; }
  }
  // An ambiguous scan hands back the text to search for, so the caller can show the candidates.
  EXPECT_EQ(run("productScan", {{"code", "bun"}})["search"], "bun");
  EXPECT_EQ(run("productByBarcode", {{"code", "sock"}})["id"], parent);
}

TEST(Ean13, CheckDigit) {
  // EAN-13 weighs the first 12 digits 1, 3, 1, 3 and so on, and the check digit fills the sum up
  // to a multiple of ten. Here that is 20 + 3 * 23 = 89, so 1; for the next code it is 17 + 3 * 22
  // = 83, so 7.
  EXPECT_EQ(ean13CheckDigit("400638133393"), '1');
  EXPECT_EQ(ean13CheckDigit("590123412345"), '7');
}

TEST_F(Products, NewBarcodeIsAFreeEan13) {
  const std::string code = run("productNewBarcode").get<std::string>();
  // An ASSERT, because the checks below index into the code and must not run on a shorter one.
  ASSERT_EQ(code.size(), 13u);
  // EAN-13 numbers that begin with 2 are set aside for use inside a shop, so a made code does not
  // collide with a manufacturer's.
  EXPECT_EQ(code[0], '2');
  EXPECT_EQ(code[12], ean13CheckDigit(code.substr(0, 12)));
}

TEST_F(Products, ListOrdersByNameIgnoringCaseAndAccentsAndPagesThrough) {
  for (const char* name : {"banana", "Apple", "éclair", "Zebra", "apricot", "Ecru"}) {
    save({{"name", name}});
  }
  // "éclair" comes before "Ecru" because accents are ignored in the order and "ecl" sorts before
  // "ecr". By plain bytes, "éclair" would come last.
  const std::vector<std::string> expected = {"Apple", "apricot", "banana", "éclair", "Ecru",
                                             "Zebra"};
  EXPECT_EQ(listNames({}), expected);
  std::vector<std::string> paged;
  json after = nullptr;
  // With six products and a limit of 4 this takes two pages, of 4 and 2 rows. The cursor of the
  // last row starts the next page, so a row skipped or repeated at the border would make the list
  // differ from the expected one.
  for (;;) {
    json page = run("productList", {{"limit", 4}, {"after", after}});
    for (const json& row : page["rows"]) paged.push_back(row["name"]);
    // Tested before the cursor is taken, so back() is not called on a last page that could be
    // empty.
    if (!page["more"].get<bool>()) break;
    after = page["rows"].back()["cursor"];
  }
  EXPECT_EQ(paged, expected);
}

// The search text is matched literally: "%" and "_" are not wildcards.
TEST_F(Products, ListSearchIsLiteral) {
  save({{"name", "100% cotton"}});
  save({{"name", "1000 cotton"}});
  save({{"name", "Cotton_x"}, {"brand", "Weave"}});
  save({{"name", "Cottonax"}});
  // As a wildcard, "100%" would find "1000 cotton" too, and "N_X" would find "Cottonax" through
  // "nax".
  EXPECT_EQ(listNames({{"search", "100%"}}), std::vector<std::string>{"100% cotton"});
  EXPECT_EQ(listNames({{"search", "N_X"}}), std::vector<std::string>{"Cotton_x"});
  // The brand is searched as well as the name.
  EXPECT_EQ(listNames({{"search", "weave"}}), std::vector<std::string>{"Cotton_x"});
}

// The text index narrows searches of three characters and more; shorter ones, and every
// rule of the match (literal "%" and "_", folded case, accents that count), stay those of
// the plain search. The keys follow a product's changes in the same write, and a file
// without the key table gets it again when it is opened.
TEST_F(Products, ListSearchThroughTheTextIndexKeepsTheRules) {
  save({{"name", "100% cotton"}});
  const std::string cotton = save({{"name", "Cotton_x"}, {"brand", "Weave"}});
  save({{"name", "Cottonax"}, {"code", "CX-9"}});
  save({{"name", "Éclair"}});
  save({{"name", "Eclipse"}});
  // Archived, so "rope" finds nothing in the cases and turns up only when archived products are
  // asked for.
  const std::string old = save({{"name", "Old rope"}});
  run("productArchive", {{"id", old}, {"disableInventory", false}});
  struct Case {
    const char* search;
    std::vector<std::string> names;
  };
  // Unlike in the list order, accents count in the search: "ecla" does not find "Éclair", and
  // "ecl" finds only "Eclipse". "éc" is two characters but three bytes in UTF-8, so it tells a
  // length counted in characters from one counted in bytes. The text with a double quote must
  // simply find nothing and not fail as a malformed index query.
  const std::vector<Case> cases = {
      {"%", {"100% cotton"}},
      {"0% c", {"100% cotton"}},
      {"n_x", {"Cotton_x"}},
      {"_", {"Cotton_x"}},
      {"ot", {"100% cotton", "Cotton_x", "Cottonax"}},
      {"COTTONAX", {"Cottonax"}},
      {"cx-9", {"Cottonax"}},
      {"éc", {"Éclair"}},
      {"ÉCLA", {"Éclair"}},
      {"ecla", {}},
      {"ecl", {"Eclipse"}},
      {"rope", {}},
      {"x\"y", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listNames({{"search", c.search}}), c.names) << c.search;
  }
  EXPECT_EQ(listNames({{"search", "rope"}, {"archived", true}}),
            std::vector<std::string>{"Old rope"});

  // The same product gets a new name: its old text must stop matching and its new text must match,
  // with no reopening in between.
  save({{"name", "Linen"}, {"brand", "Weave"}}, cotton);
  EXPECT_EQ(listNames({{"search", "cotton_"}}), std::vector<std::string>{});
  EXPECT_EQ(listNames({{"search", "line"}}), std::vector<std::string>{"Linen"});

  // Takes away the keys, their text index and the meta row together. Opening the file has to build
  // them again from the products, with the brand "Weave" searchable as before.
  shop.db().exec("DROP TABLE product_keys_text; DROP TABLE product_keys; DROP TABLE product_keys_meta");
  shop.reopen();
  EXPECT_EQ(listNames({{"search", "weave"}}), std::vector<std::string>{"Linen"});
  EXPECT_EQ(listNames({}), (std::vector<std::string>{"100% cotton", "Cottonax", "Éclair",
                                                      "Eclipse", "Linen"}));
}

// A file's text index is trusted at open only on the meta row's word; one that may be out
// of step with the keys (changed by a connection that did not keep it, from a build before
// the meta row said so, left behind by a key table made again, or gone) is made again, and
// a file in step is opened without a write.
TEST_F(Products, TextIndexOutOfStepIsMadeAgainAtOpen) {
  // Reads the whole file as raw bytes, so that even a write that leaves the rows the same can be
  // noticed.
  auto fileBytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  save({{"name", "Cotton"}});
  const std::string linen = save({{"name", "Linen"}, {"brand", "Weave"}});
  // The text index uses the key id as its rowid, so this number lets a case delete the entry of
  // Linen alone. It is read before the loop and used before the cases that drop tables, after
  // which the ids might differ.
  const std::string linenKey =
      std::to_string(shop.db()
                         .get("SELECT key_id FROM product_keys WHERE product_id = ?1", linen)
                         ->get<std::int64_t>(0));
  struct Case {
    const char* what;
    std::string sql;  // run where no trigger of the worker keeps the keys
  };
  // The cases run on one file, so each starts from what the reopening in the case before it left.
  // Where index entries are deleted while the keys stay, a reopening that trusted the index would
  // lose "weave", and the search below would show it.
  const std::vector<Case> cases = {
      {"in step", ""},
      {"marked out of step",
       "UPDATE product_keys_meta SET stamp = x'00'; "
       "DELETE FROM product_keys_text WHERE rowid = " +
           linenKey},
      {"meta of an earlier shape",
       "DROP TABLE product_keys_meta; CREATE TABLE product_keys_meta (id INTEGER PRIMARY KEY, "
       "migration INTEGER, collation BLOB, text_index INTEGER); "
       "INSERT INTO product_keys_meta VALUES (1, 0, x'00', 1); DELETE FROM product_keys_text"},
      {"text index gone", "DROP TABLE product_keys_text"},
      {"key table made again", "DROP TABLE product_keys"},
  };
  for (const Case& c : cases) {
    // The shop lets go of the file first, so the change is made while the worker does not have it
    // open.
    const std::filesystem::path file = shop.release();
    {
      // Without the create flag a wrong path is an error instead of a new empty database. The
      // inner block closes this connection before the bytes are read and the shop opens the file
      // again.
      auto raw = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
      raw->exec(c.sql);
    }
    const std::string before = fileBytes(file);
    shop.reopen();
    // Only the case that changed nothing must leave the file byte for byte the same; the others
    // have to be repaired, which writes.
    if (c.sql.empty()) { EXPECT_EQ(fileBytes(file), before) << c.what; }
    const auto stamp = shop.db().get("SELECT stamp FROM product_keys_meta")->get<std::vector<std::uint8_t>>(0);
    // After every case the stored stamp has to equal the one worked out for the current database,
    // or the next opening would take the index as out of step again.
    EXPECT_EQ(std::string(stamp.begin(), stamp.end()), data::keptStamp(shop.db(), productKeysTable()))
        << c.what;
    // Both texts have more than two characters, so they go through the text index and not the
    // plain search. "otto" lies inside "Cotton", which shows that matches within a word survive
    // the rebuild.
    EXPECT_EQ(listNames({{"search", "weave"}}), std::vector<std::string>{"Linen"}) << c.what;
    EXPECT_EQ(listNames({{"search", "otto"}}), std::vector<std::string>{"Cotton"}) << c.what;
  }
}
TEST_F(Products, ListFiltersStockAndHeaderSums) {
  // Holds exactly its minimum, 2000 of 2000, and is still expected as low: the limit itself
  // counts.
  const std::string low = save({{"name", "Low"},
                                {"inventoryEnabled", true},
                                {"openingQty", 2000},
                                {"openingCost", 50},
                                {"minStock", 2000},
                                {"openingDate", "2025-01-01"}});
  save({{"name", "Out"}, {"inventoryEnabled", true}});
  save({{"name", "Plenty"},
        {"inventoryEnabled", true},
        {"openingQty", 9000},
        {"openingCost", 10},
        {"openingDate", "2025-01-01"}});
  EXPECT_EQ(listNames({{"stock", "low"}}), std::vector<std::string>{"Low"});
  EXPECT_EQ(listNames({{"stock", "out"}}), std::vector<std::string>{"Out"});
  json header = run("productListHeader");
  // The value is 2 * 50 for Low plus 9 * 10 for Plenty: 190. The product without stock counts as
  // out and not as low as well.
  EXPECT_EQ(header["summary"],
            json({{"items", 3}, {"inStock", 2}, {"value", 190}, {"low", 1}, {"out", 1}}));
  // Stock put in before the opening date and taken out after it: the header reads each
  // product's last position, which holds every movement whatever its date.
  shop.clock.ms += 1;
  run("adjustStockSave", {{"occurredOn", "2024-12-01"},
                          {"lines", {{{"productId", low}, {"qty", 3000}, {"unitCost", 50}}}}});
  // Gives the second adjustment a later clock time than the first.
  shop.clock.ms += 1;
  run("adjustStockSave", {{"occurredOn", "2025-02-01"},
                          {"lines", {{{"productId", low}, {"qty", -1000}, {"unitCost", nullptr}}}}});
  header = run("productListHeader");
  // Low now holds 2000 + 3000 - 1000 = 4000, above its minimum of 2000, so nothing is low any
  // more. At 50 each that is 200, and with the 90 of Plenty the value is 290.
  EXPECT_EQ(header["summary"],
            json({{"items", 3}, {"inStock", 2}, {"value", 290}, {"low", 0}, {"out", 1}}));
  // Sorting by rate must not drop rows: all three products were saved without a sale rate.
  EXPECT_EQ(run("productList", {{"limit", 5}, {"sort", "rate"}})["rows"].size(), 3u);
}

}  // namespace
}  // namespace vorn::areas::products
