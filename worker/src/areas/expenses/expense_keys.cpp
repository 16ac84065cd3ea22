/*
 * Describes two derived tables to the kept-table facility, one row per expense for searching and
 * one per expense and type for filtering, each with its schema, triggers, stepwise filling and an
 * equivalent plain select. SQL fragments built by small string helpers are shared between the
 * triggers and the fill steps, so a row comes out the same whichever wrote it. A change to what a
 * row holds must therefore reach the schema, the column list, the row select, the columns the
 * triggers watch and the plain select together. Readers get their FROM source from the two
 * functions near the end, while attaching ensures both tables.
 */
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

// The inserts match values to columns by position, so this order must stay that of keyValues.
constexpr const char* kKeyColumns = "expense_id, org_id, expense_date, created_at, search_text";

// The folded search text of the expense `e`. Trigger bodies name tables without a schema
// (no TEMP table shares these names), so neither does this.
std::string searchTextSql(const std::string& e) {
  // Joining NULL with || gives NULL, which the NOT NULL search_text would refuse, so a missing
  // note and an expense without lines each become an empty text. Folding aside, number 7 with no
  // note and lines of types A and B gives 7, an empty line, then A and B on a line each. The line
  // breaks keep a search without one from matching across the end of one part and the start of the
  // next.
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
  // The conflict target rests on the UNIQUE expense_id, and an existing row is updated in place,
  // keeping its key_id. The WHERE also has a syntactic role: without one, SQLite can read the ON
  // of ON CONFLICT as a join condition of the select. The closing semicolon lets the text stand as
  // a statement in a trigger body.
  return std::string("INSERT INTO expense_keys (") + kKeyColumns + ") SELECT " + keyValues("e") +
         " FROM expense e WHERE " + condition +
         " ON CONFLICT (expense_id) DO UPDATE SET org_id = excluded.org_id, expense_date = "
         "excluded.expense_date, created_at = excluded.created_at, search_text = "
         "excluded.search_text;";
}

// `idSql` is pasted in as SQL, such as NEW.id, so it must be an expression and not an id's value.
std::string upsertOf(const std::string& idSql) { return upsertWhere("e.id = " + idSql); }

std::string triggerSql() {
  // Each trigger computes the whole row again instead of patching the text. A changed expense id
  // first drops the row under the old id, which the upsert would otherwise leave behind. A line
  // moved between expenses rewrites both, as the old one may lose a type name and the new one gain
  // it. Line amounts are not watched because the keys hold none. IF NOT EXISTS leaves a trigger
  // already on the connection as it is.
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
  // The step's upper bound: with ids a, b, c, d and a limit of 2, the steps end at b and then d.
  auto last =
      db.get("SELECT max(id) FROM (SELECT id FROM main.expense WHERE id > ?1 ORDER BY id LIMIT ?2)",
             after, limit);
  // max() answers one row even over nothing, so a NULL in it is what tells that no expense is
  // left.
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  // Clearing the range first removes rows of expenses that are gone and keeps the plain insert
  // below from meeting the UNIQUE expense_id of a row a trigger has written.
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
  // This is the last trigger triggerSql creates, so the others come before it; a rename there must
  // be repeated here.
  table.marker = "expense_keys_delete";
  table.fill = fillKeys;
  // The fill steps clear only up to the highest expense id, so rows beyond it, left by expenses
  // since gone, are removed here.
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.expense_keys WHERE expense_id > ?1", last);
  };
  // The column names must equal the table's, since readers use the same names on either source.
  table.plain = [] {
    return "SELECT e.id AS expense_id, e.org_id AS org_id, e.expense_date AS expense_date, "
           "e.created_at AS created_at, " +
           searchTextSql("e") + " AS search_text FROM main.expense e";
  };
  return table;
}

// The type rows and their two orders, beside the keys.
constexpr const char* kTypeTables = R"sql(
CREATE TABLE IF NOT EXISTS main.expense_keys_type (
  expense_id TEXT NOT NULL,
  category_id TEXT NOT NULL,
  org_id TEXT NOT NULL,
  expense_date TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  shown INTEGER NOT NULL,
  PRIMARY KEY (expense_id, category_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS main.expense_keys_type_amount
  ON expense_keys_type (org_id, category_id, shown, expense_date, created_at, expense_id);
CREATE INDEX IF NOT EXISTS main.expense_keys_type_date
  ON expense_keys_type (org_id, category_id, expense_date, created_at, expense_id);
)sql";

constexpr const char* kTypeColumns =
    "expense_id, category_id, org_id, expense_date, created_at, shown";

// The type rows of the expenses `e` the condition keeps: per expense and type, the sum of
// its lines `l` of that type, with the expense's own keys.
std::string typeRowsWhere(const std::string& condition) {
  // Lines of 300 and 200 of one type and 1000 of another give two rows, 500 and 1000. The inner
  // join leaves an expense without lines with no row, and the grouping matches the table's primary
  // key.
  return std::string("SELECT e.id, l.category_id, e.org_id, e.expense_date, e.created_at, "
                     "sum(l.amount) FROM expense e JOIN expense_line l ON l.expense_id = e.id "
                     "WHERE ") +
         condition + " GROUP BY e.id, l.category_id";
}

// Writes again the type rows of the expense `expenseIdSql`: of the type `categoryIdSql`, or
// of every type.
std::string typeRowsOf(const std::string& expenseIdSql,
                       const std::optional<std::string>& categoryIdSql = std::nullopt) {
  // The same type must limit both the delete and the insert; a wider insert would collide with
  // rows still there. Deleting before inserting also makes a type's row vanish with its last line,
  // where an update would have to leave a sum of 0.
  const std::string one = categoryIdSql ? " AND category_id = " + *categoryIdSql : "";
  const std::string oneLine = categoryIdSql ? " AND l.category_id = " + *categoryIdSql : "";
  return "DELETE FROM expense_keys_type WHERE expense_id = " + expenseIdSql + one +
         "; INSERT INTO expense_keys_type (" + kTypeColumns + ") " +
         typeRowsWhere("e.id = " + expenseIdSql + oneLine) + ";";
}

std::string typeTriggerSql() {
  // Inserting an expense needs no trigger here, as rows arise only from its lines. Changing its
  // keys rewrites the rows of every type, since each carries copies of them. A line of 200 moved
  // from a type summing to 500 leaves 300 there and adds 200 to the new type; when the type stays
  // the same, the second rewrite repeats the first harmlessly.
  return "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_expense_update AFTER UPDATE OF "
         "id, org_id, expense_date, created_at ON main.expense BEGIN "
         "DELETE FROM expense_keys_type WHERE expense_id = OLD.id; " +
         typeRowsOf("NEW.id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_line_insert AFTER INSERT ON "
         "main.expense_line BEGIN " +
         typeRowsOf("NEW.expense_id", "NEW.category_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_line_update AFTER UPDATE OF "
         "expense_id, category_id, amount ON main.expense_line BEGIN " +
         typeRowsOf("OLD.expense_id", "OLD.category_id") + " " +
         typeRowsOf("NEW.expense_id", "NEW.category_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_line_delete AFTER DELETE ON "
         "main.expense_line BEGIN " +
         typeRowsOf("OLD.expense_id", "OLD.category_id") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS expense_keys_type_delete AFTER DELETE ON main.expense "
         "BEGIN DELETE FROM expense_keys_type WHERE expense_id = OLD.id; END;";
}

// The type rows of the expenses after `after` up to `limit` of them, in id order.
std::optional<std::string> fillTypeRows(Database& db, const std::string& after,
                                        std::int64_t limit) {
  // The limit counts expenses, not type rows, so one expense's rows are never split between steps,
  // and expenses without lines still move the bound on.
  auto last =
      db.get("SELECT max(id) FROM (SELECT id FROM main.expense WHERE id > ?1 ORDER BY id LIMIT ?2)",
             after, limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  // Rows already in the range would break the primary key on insert.
  db.run("DELETE FROM main.expense_keys_type WHERE expense_id > ?1 AND expense_id <= ?2", after,
         upTo);
  db.run(std::string("INSERT INTO main.expense_keys_type (") + kTypeColumns + ") " +
             typeRowsWhere("e.id > ?1 AND e.id <= ?2"),
         after, upTo);
  return upTo;
}

data::KeptTable makeTypeTable() {
  data::KeptTable table;
  table.name = "expense_keys_type";
  table.tables = [](Database&) { return std::vector<std::string>{"expense_keys_type"}; };
  table.make = [](Database& db) { db.exec(kTypeTables); };
  table.watch = [](Database& db) { db.exec(typeTriggerSql()); };
  // As with the other table, the last trigger its SQL creates.
  table.marker = "expense_keys_type_delete";
  table.fill = fillTypeRows;
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.expense_keys_type WHERE expense_id > ?1", last);
  };
  // Must group and sum as typeRowsWhere does, or a filter's amounts would change once the table
  // takes over.
  table.plain = [] {
    return "SELECT e.id AS expense_id, l.category_id AS category_id, e.org_id AS org_id, "
           "e.expense_date AS expense_date, e.created_at AS created_at, sum(l.amount) AS shown "
           "FROM main.expense e JOIN main.expense_line l ON l.expense_id = e.id GROUP BY e.id, "
           "l.category_id";
  };
  return table;
}

}  // namespace

// Built on the first call and kept for the life of the process, so the reference stays valid.
const data::KeptTable& expenseKeysTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

const data::KeptTable& expenseTypeRowsTable() {
  static const data::KeptTable table = makeTypeTable();
  return table;
}

// The answer depends on whether the table is whole at this moment, so it should be asked for with
// each query and not stored.
std::string expenseKeysFrom(Database& db) { return data::keptFrom(db, expenseKeysTable()); }

std::string expenseTypeRowsFrom(Database& db) {
  return data::keptFrom(db, expenseTypeRowsTable());
}

// The order of the two calls carries no dependency: each table is derived from the expenses and
// lines, not from the other.
void onAttach(Database& db) {
  data::ensureKept(db, expenseKeysTable(), true);
  data::ensureKept(db, expenseTypeRowsTable(), true);
}

}  // namespace vorn::areas::expenses
