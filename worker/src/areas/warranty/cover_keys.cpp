#include "areas/warranty/cover_keys.hpp"

#include <optional>
#include <vector>

namespace vorn::areas::warranty {

using data::Database;

namespace {

// The table and its indexes, in the main schema but outside the migrations: made when
// missing, at every attach. The order index leads with the list's order and holds the search
// text, so a search walks the index alone until it has a page; the product index finds the
// keys a product's rename reaches (the covers have no index of their own on it).
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.warranty_cover_keys (
  key_id INTEGER PRIMARY KEY,
  cover_id TEXT NOT NULL UNIQUE,
  org_id TEXT NOT NULL,
  start_on TEXT NOT NULL,
  product_id TEXT,
  search_text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS main.warranty_cover_keys_order_text
  ON warranty_cover_keys (org_id, start_on, cover_id, search_text);
CREATE INDEX IF NOT EXISTS main.warranty_cover_keys_product
  ON warranty_cover_keys (product_id);
)sql";

constexpr const char* kKeyColumns = "cover_id, org_id, start_on, product_id, search_text";

// The folded search text of the cover `c`. Trigger bodies name tables without a schema (no
// TEMP table shares these names), so neither does this.
std::string searchTextSql(const std::string& c) {
  auto name = [&](const char* column, const char* table, const std::string& id) {
    return std::string("coalesce((SELECT fold_name(") + column + ") FROM " + table + " WHERE id = " + c + "." + id +
           "), '')";
  };
  return name("number", "document", "document_id") + " || char(10) || " + name("name", "product", "product_id") +
         " || char(10) || " + name("serial", "product_serial", "serial_id") + " || char(10) || " +
         name("name", "party", "party_id") + " || char(10) || " + name("name", "pc_build", "build_id");
}

std::string keyValues(const std::string& c) {
  return c + ".id, " + c + ".org_id, " + c + ".start_on, " + c + ".product_id, " + searchTextSql(c);
}

// Writes the keys of the covers `c` the condition names; nothing for one that is gone.
std::string upsertWhere(const std::string& condition) {
  return std::string("INSERT INTO warranty_cover_keys (") + kKeyColumns + ") SELECT " + keyValues("c") +
         " FROM warranty_cover c WHERE " + condition +
         " ON CONFLICT (cover_id) DO UPDATE SET org_id = excluded.org_id, start_on = excluded.start_on, "
         "product_id = excluded.product_id, search_text = excluded.search_text;";
}

// A trigger writing again the keys of the covers that name the changed row of `table`.
std::string renameTrigger(const std::string& suffix, const std::string& table, const std::string& column,
                          const std::string& condition) {
  return "CREATE TEMP TRIGGER IF NOT EXISTS warranty_cover_keys_" + suffix + " AFTER UPDATE OF " + column +
         " ON main." + table + " WHEN OLD." + column + " IS NOT NEW." + column + " BEGIN " + upsertWhere(condition) +
         " END;";
}

std::string triggerSql() {
  return "CREATE TEMP TRIGGER IF NOT EXISTS warranty_cover_keys_insert AFTER INSERT ON main.warranty_cover "
         "BEGIN " +
         upsertWhere("c.id = NEW.id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS warranty_cover_keys_update AFTER UPDATE OF id, org_id, start_on, "
         "document_id, product_id, serial_id, party_id, build_id ON main.warranty_cover BEGIN "
         "DELETE FROM warranty_cover_keys WHERE cover_id = OLD.id AND OLD.id IS NOT NEW.id; " +
         upsertWhere("c.id = NEW.id") + " END;" +
         renameTrigger("document", "document", "number", "c.document_id = NEW.id") +
         renameTrigger("product", "product", "name",
                       "c.id IN (SELECT cover_id FROM warranty_cover_keys WHERE product_id = NEW.id)") +
         renameTrigger("serial", "product_serial", "serial", "c.serial_id = NEW.id") +
         renameTrigger("party", "party", "name", "c.party_id = NEW.id") +
         renameTrigger("build", "pc_build", "name", "c.build_id = NEW.id") +
         "CREATE TEMP TRIGGER IF NOT EXISTS warranty_cover_keys_delete AFTER DELETE ON main.warranty_cover "
         "BEGIN DELETE FROM warranty_cover_keys WHERE cover_id = OLD.id; END;";
}

// The covers after `after` up to `limit` of them, in id order.
std::optional<std::string> fillKeys(Database& db, const std::string& after, std::int64_t limit) {
  auto last = db.get("SELECT max(id) FROM (SELECT id FROM main.warranty_cover WHERE id > ?1 ORDER BY id LIMIT ?2)",
                     after, limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  db.run("DELETE FROM main.warranty_cover_keys WHERE cover_id > ?1 AND cover_id <= ?2", after, upTo);
  db.run(std::string("INSERT INTO main.warranty_cover_keys (") + kKeyColumns + ") SELECT " + keyValues("c") +
             " FROM main.warranty_cover c WHERE c.id > ?1 AND c.id <= ?2 ORDER BY c.id",
         after, upTo);
  return upTo;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "warranty_cover_keys";
  table.tables = [](Database&) { return std::vector<std::string>{"warranty_cover_keys"}; };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = [](Database& db) { db.exec(triggerSql()); };
  table.marker = "warranty_cover_keys_delete";
  table.fill = fillKeys;
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.warranty_cover_keys WHERE cover_id > ?1", last);
  };
  table.plain = [] {
    return "SELECT c.id AS cover_id, c.org_id AS org_id, c.start_on AS start_on, c.product_id AS product_id, " +
           searchTextSql("c") + " AS search_text FROM main.warranty_cover c";
  };
  return table;
}

}  // namespace

const data::KeptTable& coverKeysTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

std::string coverKeysFrom(Database& db) { return data::keptFrom(db, coverKeysTable()); }

}  // namespace vorn::areas::warranty
