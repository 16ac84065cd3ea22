#include "areas/parties/party_figures.hpp"

#include <sqlite3.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "areas/parties/operations.generated.hpp"
#include "areas/parties/services.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"

namespace vorn::areas::parties {

using data::Database;

namespace {

// Raised whenever the figures' rule or the table's shape changes: a file stamped by another
// rule is computed again.
constexpr int kRule = 1;

constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.party_figures (
  party_id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  active INTEGER NOT NULL,
  sort_key BLOB NOT NULL,
  lower_name TEXT NOT NULL,
  contact_key BLOB NOT NULL,
  balance INTEGER NOT NULL,
  unpaid INTEGER NOT NULL,
  documents INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS main.party_figures_name
  ON party_figures (org_id, kind, sort_key, lower_name, party_id);
CREATE INDEX IF NOT EXISTS main.party_figures_contact
  ON party_figures (org_id, kind, contact_key DESC, sort_key DESC, lower_name, party_id);
CREATE INDEX IF NOT EXISTS main.party_figures_balance
  ON party_figures (org_id, kind, balance DESC, sort_key, lower_name, party_id);
CREATE INDEX IF NOT EXISTS main.party_figures_unpaid
  ON party_figures (org_id, kind, unpaid DESC, sort_key, lower_name, party_id);
CREATE INDEX IF NOT EXISTS main.party_figures_documents
  ON party_figures (org_id, kind, documents DESC, sort_key, lower_name, party_id);
CREATE TABLE IF NOT EXISTS main.party_figures_dirty (party_id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS main.party_figures_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  stamp BLOB NOT NULL
);
)sql";

// The connection's triggers: every write to a row the figures read marks the parties whose
// figures it may move. (A trigger's statements name tables without their schema; no TEMP
// table shares these names, so they are the main schema's.)
constexpr const char* kTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_party_insert AFTER INSERT ON main.party
BEGIN INSERT OR IGNORE INTO party_figures_dirty VALUES (NEW.id); END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_party_update
AFTER UPDATE OF id, org_id, kind, name, contact_name, opening_balance, archived_at ON main.party
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty VALUES (OLD.id);
  INSERT OR IGNORE INTO party_figures_dirty VALUES (NEW.id);
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_party_delete AFTER DELETE ON main.party
BEGIN INSERT OR IGNORE INTO party_figures_dirty VALUES (OLD.id); END;

CREATE TEMP TRIGGER IF NOT EXISTS party_figures_document_insert AFTER INSERT ON main.document
WHEN NEW.party_id IS NOT NULL
BEGIN INSERT OR IGNORE INTO party_figures_dirty VALUES (NEW.party_id); END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_document_update
AFTER UPDATE OF id, org_id, party_id, type, status, deleted_at, total ON main.document
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty SELECT OLD.party_id WHERE OLD.party_id IS NOT NULL;
  INSERT OR IGNORE INTO party_figures_dirty SELECT NEW.party_id WHERE NEW.party_id IS NOT NULL;
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_document_delete AFTER DELETE ON main.document
WHEN OLD.party_id IS NOT NULL
BEGIN INSERT OR IGNORE INTO party_figures_dirty VALUES (OLD.party_id); END;

CREATE TEMP TRIGGER IF NOT EXISTS party_figures_payment_insert AFTER INSERT ON main.payment
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty SELECT NEW.party_id WHERE NEW.party_id IS NOT NULL;
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id = NEW.document_id AND party_id IS NOT NULL;
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_payment_update
AFTER UPDATE OF org_id, party_id, document_id, kind, amount, reversed_at ON main.payment
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty SELECT OLD.party_id WHERE OLD.party_id IS NOT NULL;
  INSERT OR IGNORE INTO party_figures_dirty SELECT NEW.party_id WHERE NEW.party_id IS NOT NULL;
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id IN (OLD.document_id, NEW.document_id)
      AND party_id IS NOT NULL;
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_payment_delete AFTER DELETE ON main.payment
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty SELECT OLD.party_id WHERE OLD.party_id IS NOT NULL;
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id = OLD.document_id AND party_id IS NOT NULL;
END;

CREATE TEMP TRIGGER IF NOT EXISTS party_figures_allocation_insert
AFTER INSERT ON main.credit_allocation
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id = NEW.invoice_id AND party_id IS NOT NULL;
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_allocation_update
AFTER UPDATE OF invoice_id, amount, reversed_at ON main.credit_allocation
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id IN (OLD.invoice_id, NEW.invoice_id)
      AND party_id IS NOT NULL;
END;
CREATE TEMP TRIGGER IF NOT EXISTS party_figures_allocation_delete
AFTER DELETE ON main.credit_allocation
BEGIN
  INSERT OR IGNORE INTO party_figures_dirty
    SELECT party_id FROM document WHERE id = OLD.invoice_id AND party_id IS NOT NULL;
END;
)sql";

// The one rule for a party's figures, for the parties whose id passes `who` (SQL applied to
// an id column, empty for every party). Documents count when issued and of the party's
// kind (invoices for clients, purchases for suppliers); what is still due on one is its
// total less its payments and credit allocations that stand. Advances are receipts attached
// to no document. An archived party shows its opening balance and counts of 0.
//
// For a few parties each of their documents sums its own payments through the payments'
// index. For every party at once (the first build, ~1M documents) the payments and
// allocations are summed once per document in one pass over each table and the documents
// are read in their table's order: a walk by party through the party index visits the
// document rows at random, and a correlated sum would run again for each use of `due`.
std::string figuresSelect(const std::string& who) {
  const auto of = [&](const std::string& column) {
    return who.empty() ? std::string() : " AND " + column + " " + who;
  };
  const std::string due =
      who.empty() ? "doc.total - COALESCE(paid.amount, 0) AS due "
                    "    FROM main.document doc NOT INDEXED JOIN main.party dp ON dp.id = doc.party_id "
                    "    LEFT JOIN paid ON paid.document_id = doc.id "
                  : "doc.total "
                    "    - COALESCE((SELECT SUM(amount) FROM main.payment WHERE document_id = doc.id "
                    "        AND reversed_at IS NULL), 0) "
                    "    - COALESCE((SELECT SUM(amount) FROM main.credit_allocation "
                    "        WHERE invoice_id = doc.id AND reversed_at IS NULL), 0) AS due "
                    "    FROM main.document doc JOIN main.party dp ON dp.id = doc.party_id ";
  const std::string paid =
      who.empty() ? "WITH paid (document_id, amount) AS MATERIALIZED (SELECT document_id, SUM(amount) "
                    "FROM (SELECT document_id, amount FROM main.payment WHERE document_id IS NOT NULL "
                    "AND reversed_at IS NULL UNION ALL SELECT invoice_id, amount FROM "
                    "main.credit_allocation WHERE reversed_at IS NULL) GROUP BY document_id) "
                  : "";
  return paid + "SELECT p.id, p.org_id, p.kind, p.archived_at IS NULL, party_sort_key(p.name), "
         "lower(p.name), party_sort_key(COALESCE(p.contact_name, '')), "
         "CASE WHEN p.archived_at IS NULL THEN p.opening_balance + COALESCE(d.owed, 0) - "
         "COALESCE(a.advance, 0) ELSE p.opening_balance END, "
         "CASE WHEN p.archived_at IS NULL THEN COALESCE(d.unpaid, 0) ELSE 0 END, "
         "CASE WHEN p.archived_at IS NULL THEN COALESCE(d.documents, 0) ELSE 0 END "
         "FROM main.party p "
         "LEFT JOIN (SELECT party_id, COUNT(*) AS documents, SUM(due > 0) AS unpaid, "
         "  SUM(due) AS owed FROM (SELECT doc.party_id, " + due +
         "    WHERE doc.org_id = dp.org_id AND doc.status = 'issued' AND doc.deleted_at IS NULL "
         "      AND doc.type = CASE dp.kind WHEN 'client' THEN 'invoice' ELSE 'purchase' END" +
         of("doc.party_id") +
         ") GROUP BY party_id) d ON d.party_id = p.id "
         "LEFT JOIN (SELECT pay.party_id, SUM(pay.amount) AS advance FROM main.payment pay "
         "  JOIN main.party ap ON ap.id = pay.party_id WHERE pay.org_id = ap.org_id "
         "  AND pay.kind = 'receipt' AND " +
         // For a few parties their own payments are fewer than all the advances of the shop.
         (who.empty() ? "" : "+") + "pay.document_id IS NULL AND pay.reversed_at IS NULL" +
         of("pay.party_id") +
         " GROUP BY pay.party_id) a ON a.party_id = p.id WHERE 1" + of("p.id");
}

constexpr const char* kInsertColumns =
    "INSERT INTO main.party_figures (party_id, org_id, kind, active, sort_key, lower_name, "
    "contact_key, balance, unpaid, documents) ";

constexpr const char* kDirty = "IN (SELECT party_id FROM main.party_figures_dirty)";

void sortKeyFunction(sqlite3_context* context, int, sqlite3_value** args) {
  try {
    const auto* text = sqlite3_value_text(args[0]);
    const std::string key = data::nameSortKey(
        text ? std::string_view(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(sqlite3_value_bytes(args[0])))
             : std::string_view());
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

void registerFunction(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "party_sort_key", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 &sortKeyFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("the party sort key could not be registered: ") +
                             sqlite3_errmsg(db));
  }
}

// The rule, the migrations and the collation the figures were made under: sort keys of a
// few names change when the ICU in use orders names otherwise.
std::string stampOf(Database& db) {
  std::string stamp = "rule " + std::to_string(kRule) + "; migration " +
                      std::to_string(data::migrationNumber(db.raw()).value_or(0)) + ";";
  for (const char* name : {"a", "B", "é", "Z 10", "ß", "中"}) stamp += data::nameSortKey(name) + '\x01';
  return stamp;
}

void rebuild(Database& db) {
  db.transaction([&] {
    db.exec("DELETE FROM main.party_figures; DELETE FROM main.party_figures_dirty;");
    db.run(std::string(kInsertColumns) + figuresSelect(""));
    const std::string stamp = stampOf(db);
    db.run("INSERT OR REPLACE INTO main.party_figures_meta (id, stamp) VALUES (1, ?1)",
           std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stamp.data()),
                                         stamp.size()));
  });
}

void ensure(Database& db, bool attaching) {
  if (db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'party_figures_allocation_delete'"))
    return;
  registerFunction(db.raw());
  db.transaction([&] {
    const bool existed =
        db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'party_figures'").has_value();
    db.exec(kTables);
    db.exec(kTriggers);
    bool current = false;
    if (auto meta = db.get("SELECT stamp FROM main.party_figures_meta WHERE id = 1")) {
      const auto stored = meta->get<std::vector<std::uint8_t>>(0);
      current = std::string(stored.begin(), stored.end()) == stampOf(db);
    }
    // At an attach nothing has written to this file on this connection yet, so a table
    // stamped by this rule is in step with its dirty marks. A connection that reaches here
    // later may have written without the triggers: everything is computed again.
    if (!existed || !attaching || !current) rebuild(db);
  });
}

}  // namespace

void ensurePartyFigures(Database& db) { ensure(db, false); }

void refreshPartyFigures(Database& db) {
  ensure(db, false);
  if (!db.get("SELECT 1 FROM main.party_figures_dirty LIMIT 1")) return;
  db.transaction([&] {
    db.run(std::string("DELETE FROM main.party_figures WHERE party_id ") + kDirty);
    db.run(std::string(kInsertColumns) + figuresSelect(kDirty));
    db.run("DELETE FROM main.party_figures_dirty");
  });
}

void onAttach(Database& db) {
  db.exec(kPartyCreatedIndexSql);
  ensure(db, true);
}

}  // namespace vorn::areas::parties
