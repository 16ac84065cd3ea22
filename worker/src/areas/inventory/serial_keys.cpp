#include "areas/inventory/serial_keys.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "areas/inventory/operations.generated.hpp"
#include "data/kept_table.hpp"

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

// The keys a trigram's probe reads, and the share of all keys from which a leading trigram
// of the text is left out of its phrase.
constexpr std::int64_t kProbeKeys = 64;
constexpr double kCommonShare = 1.0 / 2;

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

// A fill counts the products' serials first, by product through the serials' list index,
// then keys every serial by its id: a serial written meanwhile is kept by the triggers once
// its product or its id is behind the cursor, and computed by its step otherwise. The cursor
// is ["p", product] or ["s", serial].
std::optional<std::string> fillCounts(Database& db, const std::string& after, std::int64_t limit) {
  auto last = db.get(
      "SELECT max(product_id) FROM (SELECT DISTINCT product_id FROM main.product_serial "
      "WHERE product_id > ?1 ORDER BY product_id LIMIT ?2)",
      after, limit);
  if (!last || last->isNull(0)) return nlohmann::json::array({"s", ""}).dump();
  const std::string upTo = last->get<std::string>(0);
  db.run("DELETE FROM main.serial_keys_stock WHERE product_id > ?1 AND product_id <= ?2", after, upTo);
  db.run("INSERT INTO main.serial_keys_stock (product_id, in_stock) SELECT product_id, "
         "sum(status = 'in_stock') FROM main.product_serial WHERE product_id > ?1 AND "
         "product_id <= ?2 GROUP BY product_id",
         after, upTo);
  return nlohmann::json::array({"p", upTo}).dump();
}

std::optional<std::string> fillKeys(Database& db, const std::string& after, std::int64_t limit) {
  auto last = db.get(
      "SELECT max(id) FROM (SELECT id FROM main.product_serial WHERE id > ?1 ORDER BY id LIMIT ?2)",
      after, limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  db.run("DELETE FROM main.serial_keys WHERE serial_id > ?1 AND serial_id <= ?2", after, upTo);
  db.run("INSERT INTO main.serial_keys (serial_id, serial_key) SELECT id, serial_key FROM "
         "main.product_serial WHERE id > ?1 AND id <= ?2 ORDER BY id",
         after, upTo);
  return nlohmann::json::array({"s", upTo}).dump();
}

std::optional<std::string> fillSerials(Database& db, const std::string& after, std::int64_t limit) {
  if (after.empty()) return fillCounts(db, "", limit);
  const nlohmann::json at = nlohmann::json::parse(after);
  if (at[0] == "p") return fillCounts(db, at[1].get<std::string>(), limit);
  return fillKeys(db, at[1].get<std::string>(), limit);
}

std::vector<std::string> serialTables(Database& db) {
  std::vector<std::string> tables;
  if (trigramAvailable(db)) tables.push_back("serial_keys_text");
  tables.push_back("serial_keys");
  tables.push_back("serial_keys_stock");
  return tables;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "serial_keys";
  table.rule = kRule;
  table.stampMore = [](Database& db) {
    return std::string(trigramAvailable(db) ? "text index 1;" : "text index 0;");
  };
  table.tables = serialTables;
  table.make = [](Database& db) {
    db.exec(kTables);
    if (trigramAvailable(db)) db.exec(kTextTable);
  };
  table.watch = [](Database& db) {
    if (db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'serial_keys_text'")) {
      db.exec(kTextTriggers);
    }
    db.exec(kSerialTriggers);
  };
  table.marker = "serial_keys_serial_delete";
  table.fill = fillSerials;
  table.end = [](Database& db, const std::string& last) {
    const nlohmann::json at = nlohmann::json::parse(last);
    if (at[0] == "s") db.run("DELETE FROM main.serial_keys WHERE serial_id > ?1", at[1].get<std::string>());
  };
  // What readers read while it fills: the counts (the text index is then not used).
  table.plain = [] {
    return std::string("SELECT product_id, sum(status = 'in_stock') AS in_stock FROM "
                       "main.product_serial GROUP BY product_id");
  };
  return table;
}

}  // namespace

const data::KeptTable& serialKeysTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

void onAttach(Database& db) { data::ensureKept(db, serialKeysTable(), true); }

void ensureSerialKeys(Database& db) { data::ensureKept(db, serialKeysTable()); }

bool serialKeysWhole(Database& db) { return data::keptWhole(db, serialKeysTable()); }

std::string serialCountsFrom(Database& db) {
  if (serialKeysWhole(db)) return "main.serial_keys_stock";
  return "(" + serialKeysTable().plain() + ")";
}

std::int64_t serialsInStock(Database& db, const std::string& productId) {
  if (!serialKeysWhole(db)) {
    return db.get("SELECT count(*) FROM main.product_serial WHERE product_id = ?1 AND "
                  "status = 'in_stock'",
                  productId)
        ->get<std::int64_t>(0);
  }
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
  // A text index still filling holds only some keys.
  if (!serialKeysWhole(db)) return std::nullopt;
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'serial_keys_text_delete'")) return std::nullopt;
  auto quoted = [](const std::string& text) {
    std::string phrase = "\"";
    for (char c : text) {
      if (c == '"') phrase += '"';
      phrase += c;
    }
    return phrase + '"';
  };
  // The key's trigrams, each a token of the index.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(key.size());
  const std::size_t trigrams = starts.size() - 3;
  if (trigrams == 1) return quoted(key);
  // Serials of one make or batch share their start: its trigrams ("sn0" of every "SN0…") are
  // held by most keys, and a phrase naming them reads their whole lists, tens of milliseconds
  // among a million serials. Leading trigrams held by most keys (their first few keys, numbered
  // as they come, lie close together) are left out: every key holding the text holds the rest
  // of it, and the caller tests the key itself. (The ends of the keys in two subqueries:
  // SQLite reads only an end of the table for a lone min or max.)
  const auto range = db.get(
      "SELECT (SELECT min(key_id) FROM main.serial_keys), (SELECT max(key_id) FROM main.serial_keys)");
  if (!range || range->isNull(0)) return quoted(key);
  const std::int64_t first = range->get<std::int64_t>(0);
  const double keys = static_cast<double>(range->get<std::int64_t>(1) - first + 1);
  std::size_t from = 0;
  for (; from < trigrams; ++from) {
    const std::string trigram = key.substr(starts[from], starts[from + 3] - starts[from]);
    const auto probe = db.get(
        "SELECT count(*), max(rowid) FROM (SELECT rowid FROM main.serial_keys_text WHERE "
        "serial_keys_text MATCH ?1 LIMIT ?2)",
        quoted(trigram), kProbeKeys);
    const std::int64_t found = probe->get<std::int64_t>(0);
    if (found == 0) return quoted(trigram);
    const double share =
        found < kProbeKeys
            ? static_cast<double>(found) / keys
            : static_cast<double>(found) / static_cast<double>(probe->get<std::int64_t>(1) - first + 1);
    if (share < kCommonShare) break;
  }
  return from == 0 || from == trigrams ? quoted(key) : quoted(key.substr(starts[from]));
}

}  // namespace vorn::areas::inventory
