#include "areas/inventory/serial_keys.hpp"

#include <stdexcept>

#include "areas/inventory/operations.generated.hpp"
#include "data/migrations.hpp"

namespace vorn::areas::inventory {

using data::Database;

namespace {

// Raised whenever what the tables hold or how it is counted changes: a file stamped by
// another rule is counted and keyed again.
constexpr int kRule = 1;

// In the main schema but outside the migrations: made when missing, at every attach. A
// product keeps its count row once it has had a serial, at 0 when none is in stock.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.serial_keys_stock (
  product_id TEXT PRIMARY KEY,
  in_stock INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS main.serial_keys (
  key_id INTEGER PRIMARY KEY,
  serial_id TEXT NOT NULL UNIQUE,
  serial_key TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS main.serial_keys_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  rule INTEGER NOT NULL,
  migration INTEGER NOT NULL,
  text_index INTEGER NOT NULL
);
)sql";

// The text index reads the keys from serial_keys (external content): it holds only the
// trigrams, not a second copy of every key.
constexpr const char* kTextTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS main.serial_keys_text USING fts5(serial_key, "
    "content = 'serial_keys', content_rowid = 'key_id', tokenize = 'trigram')";

// The connection's triggers: a serial's key and its product's count are written by the
// statement that writes the serial. (A trigger's statements name tables without their
// schema; no TEMP table shares these names, so they are the main schema's.) The delete
// trigger is made last: its presence says the connection has them all.
constexpr const char* kTextTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_text_insert AFTER INSERT ON main.serial_keys
BEGIN INSERT INTO serial_keys_text (rowid, serial_key) VALUES (NEW.key_id, NEW.serial_key); END;
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_text_update
AFTER UPDATE OF key_id, serial_key ON main.serial_keys
BEGIN
  INSERT INTO serial_keys_text (serial_keys_text, rowid, serial_key)
    VALUES ('delete', OLD.key_id, OLD.serial_key);
  INSERT INTO serial_keys_text (rowid, serial_key) VALUES (NEW.key_id, NEW.serial_key);
END;
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_text_delete AFTER DELETE ON main.serial_keys
BEGIN
  INSERT INTO serial_keys_text (serial_keys_text, rowid, serial_key)
    VALUES ('delete', OLD.key_id, OLD.serial_key);
END;
)sql";

constexpr const char* kSerialTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_serial_insert AFTER INSERT ON main.product_serial
BEGIN
  INSERT INTO serial_keys (serial_id, serial_key) VALUES (NEW.id, NEW.serial_key);
  INSERT INTO serial_keys_stock (product_id, in_stock) VALUES (NEW.product_id, NEW.status = 'in_stock')
    ON CONFLICT (product_id) DO UPDATE SET in_stock = in_stock + excluded.in_stock;
END;
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_serial_update
AFTER UPDATE OF id, product_id, serial_key, status ON main.product_serial
BEGIN
  UPDATE serial_keys SET serial_id = NEW.id, serial_key = NEW.serial_key
    WHERE serial_id = OLD.id AND (OLD.id IS NOT NEW.id OR OLD.serial_key IS NOT NEW.serial_key);
  UPDATE serial_keys_stock SET in_stock = in_stock - 1
    WHERE product_id = OLD.product_id AND OLD.status = 'in_stock';
  INSERT INTO serial_keys_stock (product_id, in_stock) VALUES (NEW.product_id, NEW.status = 'in_stock')
    ON CONFLICT (product_id) DO UPDATE SET in_stock = in_stock + excluded.in_stock;
END;
CREATE TEMP TRIGGER IF NOT EXISTS serial_keys_serial_delete AFTER DELETE ON main.product_serial
BEGIN
  DELETE FROM serial_keys WHERE serial_id = OLD.id;
  UPDATE serial_keys_stock SET in_stock = in_stock - 1
    WHERE product_id = OLD.product_id AND OLD.status = 'in_stock';
END;
)sql";

constexpr const char* kMarker =
    "SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = 'serial_keys_serial_delete'";

// Whether this SQLite can make the trigram text index.
bool trigramAvailable(Database& db) {
  try {
    db.exec("CREATE VIRTUAL TABLE temp.serial_keys_probe USING fts5(x, tokenize = 'trigram');"
            "DROP TABLE temp.serial_keys_probe;");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool hasTable(Database& db, const char* name) {
  return db.get("SELECT 1 FROM main.sqlite_master WHERE name = ?1", std::string(name)).has_value();
}

// Counts and keys every serial from the serial rows themselves.
void rebuild(Database& db, bool trigram) {
  db.exec("DELETE FROM main.serial_keys_stock;"
          "INSERT INTO main.serial_keys_stock (product_id, in_stock) "
          "SELECT product_id, sum(status = 'in_stock') FROM main.product_serial GROUP BY product_id;"
          "DELETE FROM main.serial_keys;"
          "INSERT INTO main.serial_keys (serial_id, serial_key) SELECT id, serial_key FROM main.product_serial;");
  if (trigram) db.exec("INSERT INTO main.serial_keys_text (serial_keys_text) VALUES ('rebuild')");
}

void ensure(Database& db, bool attaching) {
  if (db.get(kMarker)) return;
  const bool trigram = trigramAvailable(db);
  db.transaction([&] {
    const bool existed = hasTable(db, "serial_keys") && hasTable(db, "serial_keys_stock") &&
                         hasTable(db, "serial_keys_meta") && (!trigram || hasTable(db, "serial_keys_text"));
    db.exec(kTables);
    if (trigram) db.exec(kTextTable);
    const std::int64_t migration = data::migrationNumber(db.raw()).value_or(0);
    auto meta = db.get("SELECT rule, migration, text_index FROM main.serial_keys_meta WHERE id = 1");
    // At an attach nothing has written to this file on this connection yet: tables this
    // build kept under the same migrations are current. A connection that may have written
    // serials before its first read, a migration since, or a text index made without the
    // tokenizer is counted and keyed again.
    const bool inStep = attaching && existed && meta && meta->get<std::int64_t>(0) == kRule &&
                        meta->get<std::int64_t>(1) == migration &&
                        meta->get<std::int64_t>(2) == (trigram ? 1 : 0);
    if (!inStep) {
      rebuild(db, trigram);
      db.run("INSERT OR REPLACE INTO main.serial_keys_meta (id, rule, migration, text_index) "
             "VALUES (1, ?1, ?2, ?3)",
             std::int64_t{kRule}, migration, std::int64_t{trigram ? 1 : 0});
    }
    if (trigram) db.exec(kTextTriggers);
    db.exec(kSerialTriggers);
  });
}

}  // namespace

void onAttach(Database& db) { ensure(db, true); }

void ensureSerialKeys(Database& db) { ensure(db, false); }

std::int64_t serialsInStock(Database& db, const std::string& productId) {
  ensureSerialKeys(db);
  auto row = db.get("SELECT in_stock FROM main.serial_keys_stock WHERE product_id = ?1", productId);
  return row ? row->get<std::int64_t>(0) : 0;
}

std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::optional<std::string> serialTextMatch(Database& db, const std::string& key) {
  if (characterCount(key) < 3) return std::nullopt;
  ensureSerialKeys(db);
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'serial_keys_text_delete'")) return std::nullopt;
  auto quoted = [](const std::string& text) {
    std::string phrase = "\"";
    for (char c : text) {
      if (c == '"') phrase += '"';
      phrase += c;
    }
    return phrase + '"';
  };
  return quoted(key);
}

}  // namespace vorn::areas::inventory
