#include "areas/expenses/expense_keys.hpp"

#include <optional>
#include <vector>

#include "areas/expenses/operations.generated.hpp"

namespace vorn::areas::expenses {

using data::Database;

namespace {

// The table and its index, in the main schema but outside the migrations: made when
// missing, at every attach. The index leads with the list's date order and holds the search
// text, so a search walks the index alone until it has a page.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.expense_keys (
  key_id INTEGER PRIMARY KEY,
  expense_id TEXT NOT NULL UNIQUE,
  org_id TEXT NOT NULL,
  expense_date TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  search_text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS main.expense_keys_order_text
  ON expense_keys (org_id, expense_date, created_at, expense_id, search_text);
)sql";

constexpr const char* kKeyColumns = "expense_id, org_id, expense_date, created_at, search_text";

// The folded search text of the expense `e`. Trigger bodies name tables without a schema
// (no TEMP table shares these names), so neither does this.
std::string searchTextSql(const std::string& e) {
  return "fold_name(" + e + ".number) || char(10) || coalesce(fold_name(" + e +
         ".note), '') || char(10) || coalesce((SELECT group_concat(fold_name(c.name), char(10)) "
         "FROM expense_line l JOIN expense_category c ON c.id = l.category_id WHERE l.expense_id "
         "= " +
         e + ".id), '')";
}

std::string keyValues(const std::string& e) {
  return e + ".id, " + e + ".org_id, " + e + ".expense_date, " + e + ".created_at, " +
         searchTextSql(e);
}

// Writes the keys of the expenses `e` the condition names; nothing for one that is gone.
std::string upsertWhere(const std::string& condition) {
  return std::string("INSERT INTO expense_keys (") + kKeyColumns + ") SELECT " + keyValues("e") +
         " FROM expense e WHERE " + condition +
         " ON CONFLICT (expense_id) DO UPDATE SET org_id = excluded.org_id, expense_date = "
         "excluded.expense_date, created_at = excluded.created_at, search_text = "
         "excluded.search_text;";
}

std::string upsertOf(const std::string& idSql) { return upsertWhere("e.id = " + idSql); }

std::string triggerSql() {
  return "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_insert AFTER INSERT ON main.expense "
         "BEGIN " +
         upsertOf("NEW.id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_update AFTER UPDATE OF id, org_id, "
         "number, note, expense_date, created_at ON main.expense BEGIN "
         "DELETE FROM expense_keys WHERE expense_id = OLD.id AND OLD.id IS NOT NEW.id; " +
         upsertOf("NEW.id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_line_insert AFTER INSERT ON "
         "main.expense_line BEGIN " +
         upsertOf("NEW.expense_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_line_update AFTER UPDATE OF expense_id, "
         "category_id ON main.expense_line BEGIN " +
         upsertOf("OLD.expense_id") + " " + upsertOf("NEW.expense_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_line_delete AFTER DELETE ON "
         "main.expense_line BEGIN " +
         upsertOf("OLD.expense_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_rename AFTER UPDATE OF name ON "
         "main.expense_category BEGIN " +
         upsertWhere("e.id IN (SELECT expense_id FROM expense_line WHERE category_id = NEW.id)") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_delete AFTER DELETE ON main.expense "
         "BEGIN DELETE FROM expense_keys WHERE expense_id = OLD.id; END;";
}

// The expenses after `after` up to `limit` of them, in id order.
std::optional<std::string> fillKeys(Database& db, const std::string& after, std::int64_t limit) {
  auto last =
      db.get("SELECT max(id) FROM (SELECT id FROM main.expense WHERE id > ?1 ORDER BY id LIMIT ?2)",
             after, limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  db.run("DELETE FROM main.expense_keys WHERE expense_id > ?1 AND expense_id <= ?2", after, upTo);
  db.run(std::string("INSERT INTO main.expense_keys (") + kKeyColumns + ") SELECT " +
             keyValues("e") + " FROM main.expense e WHERE e.id > ?1 AND e.id <= ?2 ORDER BY e.id",
         after, upTo);
  return upTo;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "expense_keys";
  table.tables = [](Database&) { return std::vector<std::string>{"expense_keys"}; };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = [](Database& db) { db.exec(triggerSql()); };
  table.marker = "expense_keys_delete";
  table.fill = fillKeys;
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.expense_keys WHERE expense_id > ?1", last);
  };
  table.plain = [] {
    return "SELECT e.id AS expense_id, e.org_id AS org_id, e.expense_date AS expense_date, "
           "e.created_at AS created_at, " +
           searchTextSql("e") + " AS search_text FROM main.expense e";
  };
  return table;
}

}  // namespace

const data::KeptTable& expenseKeysTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

std::string expenseKeysFrom(Database& db) { return data::keptFrom(db, expenseKeysTable()); }

void onAttach(Database& db) { data::ensureKept(db, expenseKeysTable(), true); }

}  // namespace vorn::areas::expenses
