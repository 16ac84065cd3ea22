#include "areas/parties/party_figures.hpp"

#include <algorithm>
#include <optional>

#include "areas/parties/operations.generated.hpp"
#include "areas/parties/services.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::parties {

using data::Database;

namespace {

// Raised whenever the figures' rule or the table's shape changes: a file stamped by another
// rule is filled again.
constexpr int kRule = 2;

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
  documents INTEGER NOT NULL,
  folded_name TEXT NOT NULL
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
  return paid + "SELECT p.id, p.org_id, p.kind, p.archived_at IS NULL, name_sort_key(p.name), "
         "lower(p.name), name_sort_key(COALESCE(p.contact_name, '')), "
         "CASE WHEN p.archived_at IS NULL THEN p.opening_balance + COALESCE(d.owed, 0) - "
         "COALESCE(a.advance, 0) ELSE p.opening_balance END, "
         "CASE WHEN p.archived_at IS NULL THEN COALESCE(d.unpaid, 0) ELSE 0 END, "
         "CASE WHEN p.archived_at IS NULL THEN COALESCE(d.documents, 0) ELSE 0 END, "
         "fold_name(p.name) "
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
    "contact_key, balance, unpaid, documents, folded_name) ";

constexpr const char* kDirty = "IN (SELECT party_id FROM main.party_figures_dirty)";

constexpr const char* kColumns =
    "party_id, org_id, kind, active, sort_key, lower_name, contact_key, balance, unpaid, "
    "documents, folded_name";

// The rows of the parties whose id passes `who`, named as the table's columns.
std::string plainOf(const std::string& who) {
  return std::string("WITH figures (") + kColumns + ") AS (" + figuresSelect(who) +
         ") SELECT * FROM figures";
}

// The parties after ?1 up to ?2, in id order.
constexpr const char* kRange = "IN (SELECT id FROM main.party WHERE id > ?1 AND id <= ?2)";

// A batch takes at most `limit` parties and stops at the party whose documents reach
// `limit` (read off the documents' party index): what a batch costs follows the documents it
// sums, and a few parties with most of the shop's documents would otherwise make one batch
// last many times the others. A party with more documents than that is a batch of its own.
std::optional<std::string> fillParties(Database& db, const std::string& after, std::int64_t limit) {
  auto last = db.get(
      "SELECT max(id) FROM (SELECT id FROM main.party WHERE id > ?1 ORDER BY id LIMIT ?2)", after,
      limit);
  if (!last || last->isNull(0)) return std::nullopt;
  std::string upTo = last->get<std::string>(0);
  auto heavy = db.get(
      "SELECT party_id FROM main.document WHERE party_id > ?1 "
      "ORDER BY party_id LIMIT 1 OFFSET ?2",
      after, limit);
  if (heavy && !heavy->isNull(0)) upTo = std::min(upTo, heavy->get<std::string>(0));
  db.run(std::string("DELETE FROM main.party_figures WHERE party_id ") + kRange, after, upTo);
  db.run(std::string(kInsertColumns) + figuresSelect(kRange), after, upTo);
  return upTo;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "party_figures";
  table.rule = kRule;
  table.collation = true;
  table.tables = [](Database&) { return std::vector<std::string>{"party_figures", "party_figures_dirty"}; };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = [](Database& db) { db.exec(kTriggers); };
  table.marker = "party_figures_allocation_delete";
  table.fill = fillParties;
  table.plain = [] { return plainOf(""); };
  return table;
}

}  // namespace

const data::KeptTable& partyFiguresTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

void ensurePartyFigures(Database& db) { data::ensureKept(db, partyFiguresTable()); }

void refreshPartyFigures(Database& db) {
  if (!data::keptWhole(db, partyFiguresTable())) return;
  if (!db.get("SELECT 1 FROM main.party_figures_dirty LIMIT 1")) return;
  db.transaction([&] {
    db.run(std::string("DELETE FROM main.party_figures WHERE party_id ") + kDirty);
    db.run(std::string(kInsertColumns) + figuresSelect(kDirty));
    db.run("DELETE FROM main.party_figures_dirty");
  });
}

std::string partyFiguresFrom(Database& db, bool oneParty) {
  refreshPartyFigures(db);
  if (data::keptWhole(db, partyFiguresTable())) return "main.party_figures";
  return "(" + plainOf(oneParty ? "= ?1" : "") + ")";
}

void onAttach(Database& db) {
  db.exec(kPartyCreatedIndexSql);
  db.exec(kPaymentPartyDateIndexSql);
  data::ensureKept(db, partyFiguresTable(), true);
}

}  // namespace vorn::areas::parties
