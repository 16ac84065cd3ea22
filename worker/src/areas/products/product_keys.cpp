#include "areas/products/product_keys.hpp"

#include <sqlite3.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "areas/products/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"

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
CREATE TABLE IF NOT EXISTS main.product_keys_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  migration INTEGER NOT NULL,
  collation BLOB NOT NULL,
  text_index INTEGER NOT NULL DEFAULT 0
);
)sql";

// text_index is 1 while product_keys_text holds exactly the search texts of the key rows:
// set when the text index is made from them, kept by every connection with the text
// triggers, and put back to 0 by a connection that writes keys without them. A build that
// knew no such column writes the meta row without it, and so leaves the 0 of its default.
// A meta table from before the column gets it here.
constexpr const char* kTextIndexColumn =
    "SELECT 1 FROM pragma_table_info('product_keys_meta', 'main') WHERE name = 'text_index'";

// What a product's key row holds, from the product row `p`.
constexpr const char* kKeyColumns =
    "product_id, org_id, active, sort_key, name_key, code_key, barcode_key, search_text, name, "
    "code, barcode, brand, model";
constexpr const char* kUpsertTail =
    " ON CONFLICT (product_id) DO UPDATE SET org_id = excluded.org_id, active = excluded.active, "
    "sort_key = excluded.sort_key, name_key = excluded.name_key, code_key = excluded.code_key, "
    "barcode_key = excluded.barcode_key, search_text = excluded.search_text, name = "
    "excluded.name, code = excluded.code, barcode = excluded.barcode, brand = excluded.brand, "
    "model = excluded.model";

std::string keyValues(const std::string& p) {
  return p + ".id, " + p + ".org_id, " + p + ".archived_at IS NULL, product_sort_key(" + p +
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

std::string textArg(sqlite3_value* value) {
  const auto* text = sqlite3_value_text(value);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string();
}

void sortKeyFunction(sqlite3_context* context, int, sqlite3_value** args) {
  try {
    const std::string key = data::nameSortKey(textArg(args[0]));
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

void searchTextFunction(sqlite3_context* context, int, sqlite3_value** args) {
  try {
    const std::string text = searchText(textArg(args[0]), textArg(args[1]), textArg(args[2]),
                                        textArg(args[3]), textArg(args[4]));
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

void registerFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "product_sort_key", 1, flags, nullptr, &sortKeyFunction,
                                      nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "product_search_text", 5, flags, nullptr,
                                    &searchTextFunction, nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    throw std::runtime_error(std::string("the product key functions could not be registered: ") +
                             sqlite3_errmsg(db));
  }
}

// Whether this SQLite can make the trigram text index.
bool trigramAvailable(Database& db) {
  try {
    db.exec("CREATE VIRTUAL TABLE temp.product_keys_probe USING fts5(x, tokenize = 'trigram');"
            "DROP TABLE temp.product_keys_probe;");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Sort keys of a few names: they change when the collation rules of the ICU in use do.
std::string collationStamp() {
  std::string stamp;
  for (const char* name : {"a", "B", "é", "Z 10", "ß", "中"}) stamp += data::nameSortKey(name) + '\x01';
  return stamp;
}

// The meta row: the migration number and collation the keys were made under, and whether
// the text index is in step with them.
struct KeysMeta {
  bool migration = false;
  bool collation = false;
  bool textIndex = false;
};

KeysMeta metaOf(Database& db, const std::string& stamp) {
  auto meta =
      db.get("SELECT migration, collation, text_index FROM main.product_keys_meta WHERE id = 1");
  if (!meta) return {};
  const auto number = data::migrationNumber(db.raw());
  const auto stored = meta->get<std::vector<std::uint8_t>>(1);
  return {number && meta->get<std::int64_t>(0) == *number,
          std::string(stored.begin(), stored.end()) == stamp, meta->get<std::int64_t>(2) == 1};
}

// Keys every product whose key row is missing or made from other fields, and drops the
// rows of products that are gone.
void rekeyStale(Database& db) {
  db.run(std::string("INSERT INTO main.product_keys (") + kKeyColumns + ") SELECT " +
         keyValues("p") +
         " FROM main.product p LEFT JOIN main.product_keys k ON k.product_id = p.id "
         "WHERE k.product_id IS NULL OR k.org_id IS NOT p.org_id OR k.active IS NOT "
         "(p.archived_at IS NULL) OR k.name IS NOT p.name OR k.code IS NOT p.code OR k.barcode "
         "IS NOT p.barcode OR k.brand IS NOT p.brand OR k.model IS NOT p.model" +
         kUpsertTail);
  db.run("DELETE FROM main.product_keys WHERE product_id NOT IN (SELECT id FROM main.product)");
}

void ensure(Database& db, bool attaching) {
  if (db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'product_keys_delete'")) return;
  registerFunctions(db.raw());
  const bool trigram = trigramAvailable(db);
  db.transaction([&] {
    const bool existed =
        db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'product_keys'").has_value();
    const bool textExisted =
        db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'product_keys_text'").has_value();
    db.exec(kTables);
    if (!db.get(kTextIndexColumn)) {
      db.exec(
          "ALTER TABLE main.product_keys_meta ADD COLUMN text_index INTEGER NOT NULL DEFAULT 0");
    }
    if (trigram) {
      db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS main.product_keys_text USING "
              "fts5(search_text, tokenize = 'trigram')");
    }
    db.exec(triggerSql());
    if (trigram) db.exec(kTextTriggers);
    const std::string stamp = collationStamp();
    const KeysMeta meta = metaOf(db, stamp);
    // The text index is trusted only when the meta row says so and both tables were there:
    // a key table made again leaves the old texts under key ids that no longer hold them.
    const bool textInStep = existed && textExisted && meta.textIndex;
    // Keyed on this connection from here on: with the triggers, the text index follows the
    // keys; without trigram, nothing keeps it.
    const int textIndex = trigram ? 1 : 0;
    // At an attach nothing has written to this file on this connection yet: a file whose
    // keys this build kept under the same migrations and collation is current. Otherwise
    // (a new table, a migration since, another ICU, or a connection that may have written
    // products before its first read) every product is checked.
    const bool rekey = !existed || !attaching || !meta.migration || !meta.collation;
    if (trigram && !textInStep) {
      // Made again before the keys are checked, so that what the check writes reaches it
      // through the triggers.
      db.exec("DELETE FROM main.product_keys_text;"
              "INSERT INTO main.product_keys_text (rowid, search_text) "
              "SELECT key_id, search_text FROM main.product_keys;");
    }
    if (rekey) {
      rekeyStale(db);
      if (!meta.collation) db.run("UPDATE main.product_keys SET sort_key = product_sort_key(name)");
      const std::span<const std::uint8_t> stampBytes(
          reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size());
      db.run("INSERT OR REPLACE INTO main.product_keys_meta (id, migration, collation, "
             "text_index) VALUES (1, ?1, ?2, ?3)",
             data::migrationNumber(db.raw()).value_or(0), stampBytes, textIndex);
    } else if (meta.textIndex != (textIndex == 1)) {
      db.run("UPDATE main.product_keys_meta SET text_index = ?1 WHERE id = 1", textIndex);
    }
  });
}

}  // namespace

std::string searchText(const std::string& name, const std::string& brand, const std::string& model,
                       const std::string& barcode, const std::string& code) {
  return data::foldName(name) + "\n" + data::foldName(brand) + "\n" + data::foldName(model) +
         "\n" + data::foldName(barcode) + "\n" + data::foldName(code);
}

void ensureProductKeys(Database& db) { ensure(db, false); }

void onAttach(Database& db) { ensure(db, true); }

std::optional<std::string> textIndexMatch(Database& db, const std::string& search) {
  // Three characters, not bytes: the trigram index counts characters.
  std::size_t characters = 0;
  for (unsigned char c : search) characters += (c & 0xC0) != 0x80;
  if (characters < 3) return std::nullopt;
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'product_keys_text_delete'")) {
    return std::nullopt;
  }
  // One quoted phrase: the trigram index reads it as a substring.
  std::string phrase = "\"";
  for (char c : search) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return phrase;
}

}  // namespace vorn::areas::products
