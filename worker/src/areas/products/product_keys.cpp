/*
 * Keeps one row of folded, sortable keys per product, and a trigram index of the rows' search
 * texts where SQLite can make one. makeTable hands the kept-table facility the steps that create,
 * watch, fill and finish the table. Once watched, a write to product fires a trigger that upserts
 * its key row, and that row's change fires a second trigger that updates the text index. keyValues
 * supplies the same expressions to the triggers, the stepwise fill and the computed fallback, so
 * all three give equal keys. Readers get their FROM source from productKeysFrom and ask
 * textIndexMatch whether the index may narrow a search.
 */
#include "areas/products/product_keys.hpp"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "areas/products/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::products {

using data::Database;

namespace {

// The table and its indexes, in the main schema but outside the migrations: made when
// missing, at every attach.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.product_keys (
  key_id INTEGER PRIMARY KEY,
  product_id TEXT NOT NULL UNIQUE,
  org_id TEXT NOT NULL,
  active INTEGER NOT NULL,
  sort_key BLOB NOT NULL,
  name_key TEXT NOT NULL,
  code_key TEXT,
  barcode_key TEXT,
  search_text TEXT NOT NULL,
  name TEXT NOT NULL,
  code TEXT,
  barcode TEXT,
  brand TEXT,
  model TEXT
);
CREATE INDEX IF NOT EXISTS main.product_keys_order_text
  ON product_keys (org_id, active, sort_key, product_id, search_text);
CREATE INDEX IF NOT EXISTS main.product_keys_name ON product_keys (org_id, name_key);
CREATE INDEX IF NOT EXISTS main.product_keys_code ON product_keys (org_id, code_key);
)sql";

// What a product's key row holds, from the product row `p`.
constexpr const char* kKeyColumns =
    "product_id, org_id, active, sort_key, name_key, code_key, barcode_key, search_text, name, "
    "code, barcode, brand, model";
// Updating in place keeps the row's key_id, which is also its rowid in the text index. A column
// added to kKeyColumns must be added here too, or it goes stale on the second write of a product.
constexpr const char* kUpsertTail =
    " ON CONFLICT (product_id) DO UPDATE SET org_id = excluded.org_id, active = excluded.active, "
    "sort_key = excluded.sort_key, name_key = excluded.name_key, code_key = excluded.code_key, "
    "barcode_key = excluded.barcode_key, search_text = excluded.search_text, name = "
    "excluded.name, code = excluded.code, barcode = excluded.barcode, brand = excluded.brand, "
    "model = excluded.model";

// The values follow the order of kKeyColumns, and `p` is the row's name in the statement: "NEW" in
// a trigger, "p" in a SELECT. A code or barcode that folds to nothing becomes NULL, so it never
// equals a searched code.
std::string keyValues(const std::string& p) {
  return p + ".id, " + p + ".org_id, " + p + ".archived_at IS NULL, name_sort_key(" + p +
         ".name), fold_name(" + p + ".name), nullif(fold_name(" + p + ".code), ''), nullif(" +
         "fold_name(" + p + ".barcode), ''), product_search_text(" + p + ".name, " + p +
         ".brand, " + p + ".model, " + p + ".barcode, " + p + ".code), " + p + ".name, " + p +
         ".code, " + p + ".barcode, " + p + ".brand, " + p + ".model";
}

// The connection's triggers: a product's keys are written by the statement that writes it.
// (A trigger's statements name tables without their schema; no TEMP table shares these
// names, so they are the main schema's.)
std::string triggerSql() {
  const std::string upsertNew = std::string("INSERT INTO product_keys (") + kKeyColumns +
                                ") VALUES (" + keyValues("NEW") + ")" + kUpsertTail + ";";
  // The update trigger fires only for the listed columns, so a change of rate leaves the keys
  // alone; a column newly used by keyValues must join the list. Its DELETE matters only when the
  // id itself changes, since the upsert finds its row by the new id and would leave the old one
  // behind.
  return "CREATE TEMP TRIGGER IF NOT EXISTS product_keys_insert AFTER INSERT ON main.product "
         "BEGIN " + upsertNew + " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS product_keys_update AFTER UPDATE OF id, org_id, "
         "name, code, barcode, brand, model, archived_at ON main.product BEGIN "
         "DELETE FROM product_keys WHERE product_id = OLD.id AND OLD.id IS NOT NEW.id; " +
         upsertNew + " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS product_keys_delete AFTER DELETE ON main.product "
         "BEGIN DELETE FROM product_keys WHERE product_id = OLD.id; END;";
}

// The text index follows the key rows.
constexpr const char* kTextTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_text_insert AFTER INSERT ON main.product_keys
BEGIN INSERT INTO product_keys_text (rowid, search_text) VALUES (NEW.key_id, NEW.search_text); END;
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_text_update
AFTER UPDATE OF key_id, search_text ON main.product_keys
BEGIN
  DELETE FROM product_keys_text WHERE rowid = OLD.key_id;
  INSERT INTO product_keys_text (rowid, search_text) VALUES (NEW.key_id, NEW.search_text);
END;
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_text_delete AFTER DELETE ON main.product_keys
BEGIN DELETE FROM product_keys_text WHERE rowid = OLD.key_id; END;
)sql";

// SQL NULL becomes an empty string. The text is fetched before its byte count because fetching may
// convert the value and change its length.
std::string textArg(sqlite3_value* value) {
  const auto* text = sqlite3_value_text(value);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string();
}

// A C++ exception must not pass through SQLite's C frames, so a failure is reported as an SQL
// error and fails the calling statement.
void searchTextFunction(sqlite3_context* context, int, sqlite3_value** args) {
  try {
    const std::string text = searchText(textArg(args[0]), textArg(args[1]), textArg(args[2]),
                                        textArg(args[3]), textArg(args[4]));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as `text` is gone once the function returns.
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

void registerFunctions(sqlite3* db) {
  // SQLITE_DETERMINISTIC promises equal results for equal arguments, so searchText must not come
  // to depend on other state.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, "product_search_text", 5, flags, nullptr, &searchTextFunction,
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("the product search text could not be registered: ") +
                             sqlite3_errmsg(db));
  }
}

// Whether this SQLite can make the trigram text index.
bool trigramAvailable(Database& db) {
  // The probe table is made in the temp schema, which leaves the shop's file untouched. Any error
  // counts as no tokenizer.
  try {
    db.exec("CREATE VIRTUAL TABLE temp.product_keys_probe USING fts5(x, tokenize = 'trigram');"
            "DROP TABLE temp.product_keys_probe;");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The products after ?1 up to ?2, in id order; the text index follows through its triggers.
std::optional<std::string> fillKeys(Database& db, const std::string& after, std::int64_t limit) {
  // The inner query takes one step of ids and the outer one its last. With ids a, b, c, d, after
  // "a" and a limit of 2, the step ends at "c", which is returned as the next starting point.
  // max() over no rows still gives one row holding NULL, which ends the fill.
  auto last = db.get(
      "SELECT max(id) FROM (SELECT id FROM main.product WHERE id > ?1 ORDER BY id LIMIT ?2)", after,
      limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  // Rows already in the range go first: the plain INSERT below would fail on the UNIQUE
  // product_id, and keys of products that no longer exist would stay.
  db.run("DELETE FROM main.product_keys WHERE product_id > ?1 AND product_id <= ?2", after, upTo);
  db.run(std::string("INSERT INTO main.product_keys (") + kKeyColumns + ") SELECT " +
             keyValues("p") + " FROM main.product p WHERE p.id > ?1 AND p.id <= ?2 ORDER BY p.id",
         after, upTo);
  return upTo;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "product_keys";
  table.collation = true;
  // The stamp differs with and without the tokenizer, so keys kept without a text index are not
  // taken for keys kept with one.
  table.stampMore = [](Database& db) {
    return std::string(trigramAvailable(db) ? "text index 1;" : "text index 0;");
  };
  table.tables = [](Database& db) {
    std::vector<std::string> tables;
    if (trigramAvailable(db)) tables.push_back("product_keys_text");
    tables.push_back("product_keys");
    return tables;
  };
  table.make = [](Database& db) {
    db.exec(kTables);
    if (trigramAvailable(db)) {
      db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS main.product_keys_text USING "
              "fts5(search_text, tokenize = 'trigram')");
    }
  };
  table.watch = [](Database& db) {
    // The function comes before the triggers, since the product triggers call product_search_text
    // when they fire.
    registerFunctions(db.raw());
    // The text triggers need the index table itself; without it they would make each write of a
    // key row fail.
    if (db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'product_keys_text'")) {
      db.exec(kTextTriggers);
    }
    db.exec(triggerSql());
  };
  // This is the last trigger the watch step creates, so finding it means the others were created
  // before it.
  table.marker = "product_keys_delete";
  table.fill = fillKeys;
  // Each fill step clears only its own id range, so keys beyond the last product are removed here.
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.product_keys WHERE product_id > ?1", last);
  };
  // The column names match the kept table's, but key_id is here the product's rowid and must not
  // be matched with rowids of the text index. textIndexMatch gives none unless the table is whole,
  // which keeps the two apart.
  table.plain = [] {
    return std::string("WITH keys (key_id, ") + kKeyColumns + ") AS (SELECT p.rowid, " +
           keyValues("p") + " FROM main.product p) SELECT * FROM keys";
  };
  return table;
}

}  // namespace

const data::KeptTable& productKeysTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

// The line breaks stop a match from running across two fields: brand "ab" and model "cd" are not
// found by "bc".
std::string searchText(const std::string& name, const std::string& brand, const std::string& model,
                       const std::string& barcode, const std::string& code) {
  return data::foldName(name) + "\n" + data::foldName(brand) + "\n" + data::foldName(model) +
         "\n" + data::foldName(barcode) + "\n" + data::foldName(code);
}

void ensureProductKeys(Database& db) { data::ensureKept(db, productKeysTable()); }

std::string productKeysFrom(Database& db) { return data::keptFrom(db, productKeysTable()); }

void onAttach(Database& db) { data::ensureKept(db, productKeysTable(), true); }

std::optional<std::string> textIndexMatch(Database& db, const std::string& search) {
  // Three characters, not bytes: the trigram index counts characters.
  std::size_t characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é1" is three bytes but
  // two characters, so it gets no index.
  for (unsigned char c : search) characters += (c & 0xC0) != 0x80;
  if (characters < 3) return std::nullopt;
  // A text index still filling holds only some products.
  if (!data::keptWhole(db, productKeysTable())) return std::nullopt;
  // The last of the text triggers stands for all three: without them on this connection, the index
  // would not follow its writes.
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'product_keys_text_delete'")) {
    return std::nullopt;
  }
  // One quoted phrase: the trigram index reads it as a substring.
  std::string phrase = "\"";
  for (char c : search) {
    // A quote inside the phrase is doubled, so 5"x becomes "5""x" and is not cut short.
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return phrase;
}

}  // namespace vorn::areas::products
