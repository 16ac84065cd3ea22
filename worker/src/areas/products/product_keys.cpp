#include "areas/products/product_keys.hpp"

#include "data/collation.hpp"

namespace vorn::areas::products {

using data::Database;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TEMP TABLE IF NOT EXISTS product_keys (
  product_id TEXT PRIMARY KEY NOT NULL,
  org_id TEXT NOT NULL,
  active INTEGER NOT NULL,
  sort_key BLOB NOT NULL,
  name_key TEXT NOT NULL,
  code_key TEXT,
  barcode_key TEXT,
  search_text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS temp.product_keys_order_text
  ON product_keys (org_id, active, sort_key, product_id, search_text);
CREATE INDEX IF NOT EXISTS temp.product_keys_name ON product_keys (org_id, name_key);
CREATE INDEX IF NOT EXISTS temp.product_keys_code ON product_keys (org_id, code_key);
CREATE TEMP TABLE IF NOT EXISTS product_keys_dirty (product_id TEXT PRIMARY KEY NOT NULL);
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_insert AFTER INSERT ON main.product
BEGIN INSERT OR IGNORE INTO product_keys_dirty (product_id) VALUES (NEW.id); END;
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_update
AFTER UPDATE OF id, org_id, name, code, barcode, brand, model, archived_at ON main.product
BEGIN
  INSERT OR IGNORE INTO product_keys_dirty (product_id) VALUES (OLD.id);
  INSERT OR IGNORE INTO product_keys_dirty (product_id) VALUES (NEW.id);
END;
CREATE TEMP TRIGGER IF NOT EXISTS product_keys_delete AFTER DELETE ON main.product
BEGIN INSERT OR IGNORE INTO product_keys_dirty (product_id) VALUES (OLD.id); END;
INSERT OR IGNORE INTO product_keys_dirty (product_id) SELECT id FROM main.product;
)sql";

std::optional<std::string> codeKey(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string folded = data::foldName(*text);
  if (folded.empty()) return std::nullopt;
  return folded;
}

void keyProduct(Database& db, const data::Row& row) {
  const auto id = row.get<std::string>("id");
  const auto name = row.get<std::string>("name");
  const auto code = row.get<std::optional<std::string>>("code");
  const auto barcode = row.get<std::optional<std::string>>("barcode");
  const std::string sortKey = data::nameSortKey(name);
  const std::span<const std::uint8_t> keyBytes(reinterpret_cast<const std::uint8_t*>(sortKey.data()),
                                               sortKey.size());
  db.run(
      "INSERT OR REPLACE INTO temp.product_keys (product_id, org_id, active, sort_key, name_key, "
      "code_key, barcode_key, search_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      id, row.get<std::string>("org_id"), row.isNull(row.size() - 1) ? 1 : 0, keyBytes,
      data::foldName(name), codeKey(code), codeKey(barcode),
      searchText(name, row.get<std::optional<std::string>>("brand").value_or(""),
                 row.get<std::optional<std::string>>("model").value_or(""),
                 barcode.value_or(""), code.value_or("")));
}

}  // namespace

std::string searchText(const std::string& name, const std::string& brand, const std::string& model,
                       const std::string& barcode, const std::string& code) {
  return data::foldName(name) + "\n" + data::foldName(brand) + "\n" + data::foldName(model) +
         "\n" + data::foldName(barcode) + "\n" + data::foldName(code);
}

void syncProductKeys(Database& db) {
  if (!db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'product_keys_delete'")) {
    db.transaction([&] { db.exec(kSchema); });
  }
  if (!db.get("SELECT 1 FROM temp.product_keys_dirty LIMIT 1")) return;
  db.transaction([&] {
    for (const data::Row& row : db.all(
             "SELECT d.product_id AS dirty_id, p.id, p.org_id, p.name, p.code, p.barcode, p.brand, "
             "p.model, p.archived_at FROM temp.product_keys_dirty d "
             "LEFT JOIN main.product p ON p.id = d.product_id")) {
      if (row.isNull(1)) {
        db.run("DELETE FROM temp.product_keys WHERE product_id = ?1",
               row.get<std::string>("dirty_id"));
      } else {
        keyProduct(db, row);
      }
    }
    db.run("DELETE FROM temp.product_keys_dirty");
  });
}

}  // namespace vorn::areas::products
