#include "areas/payments/voucher_rows.hpp"

#include <sqlite3.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "areas/payments/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"

namespace vorn::areas::payments {

using data::Database;

namespace {

// Raised whenever the grouping rule or the table's shape changes: a file stamped by another
// rule is computed again.
constexpr int kRule = 1;

// The number terms of every order are (vlen DESC, vdigits DESC, vno DESC): the trailing
// digits without leading zeros compared by length and then as text is numeric order.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.payment_vouchers (
  org_id TEXT NOT NULL,
  vkey TEXT NOT NULL,
  direction TEXT NOT NULL,
  vno TEXT NOT NULL,
  vlen INTEGER NOT NULL,
  vdigits TEXT NOT NULL,
  paid_on TEXT NOT NULL,
  party_id TEXT NOT NULL,
  party_key BLOB NOT NULL,
  method_id TEXT,
  note TEXT,
  amount INTEGER NOT NULL,
  advance INTEGER NOT NULL,
  first_created INTEGER NOT NULL,
  latest_created INTEGER NOT NULL,
  first_id TEXT NOT NULL,
  PRIMARY KEY (org_id, vkey)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS main.payment_vouchers_date ON payment_vouchers (org_id, direction,
  paid_on DESC, latest_created DESC, vlen DESC, vdigits DESC, vno DESC, first_created, first_id);
CREATE INDEX IF NOT EXISTS main.payment_vouchers_number ON payment_vouchers (org_id, direction,
  vlen DESC, vdigits DESC, vno DESC, first_created, first_id);
CREATE INDEX IF NOT EXISTS main.payment_vouchers_amount ON payment_vouchers (org_id, direction,
  amount DESC, paid_on DESC, latest_created DESC, vlen DESC, vdigits DESC, vno DESC,
  first_created, first_id);
CREATE INDEX IF NOT EXISTS main.payment_vouchers_client ON payment_vouchers (org_id, direction,
  party_key, party_id, paid_on DESC, latest_created DESC, vlen DESC, vdigits DESC, vno DESC,
  first_created, first_id);
CREATE INDEX IF NOT EXISTS main.payment_vouchers_party ON payment_vouchers (party_id, direction,
  paid_on DESC, latest_created DESC, vlen DESC, vdigits DESC, vno DESC, first_created, first_id);
CREATE TABLE IF NOT EXISTS main.payment_vouchers_totals (
  org_id TEXT NOT NULL,
  direction TEXT NOT NULL,
  count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (org_id, direction)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS main.payment_vouchers_dirty (
  org_id TEXT NOT NULL,
  vkey TEXT NOT NULL,
  voucher_no TEXT,
  payment_id TEXT NOT NULL,
  PRIMARY KEY (org_id, vkey)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS main.payment_vouchers_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  stamp BLOB NOT NULL
);
)sql";

// A payment row's voucher key (`row` is NEW or OLD), as the list and the commands name it.
std::string keyOf(const std::string& row) {
  return "CASE WHEN " + row + ".voucher_no IS NULL THEN 'p:' || " + row +
         ".id ELSE 'v:' || coalesce(" + row + ".voucher_direction, " + row +
         ".direction) || ':' || " + row + ".voucher_no END";
}

// The connection's triggers: every receipt written marks its voucher; a renamed party's
// vouchers take its new sort key at once. (A trigger's statements name tables without
// their schema; no TEMP table shares these names, so they are the main schema's.)
std::string triggersSql() {
  const auto mark = [](const std::string& row) {
    return "INSERT OR IGNORE INTO payment_vouchers_dirty SELECT " + row + ".org_id, " + keyOf(row) +
           ", " + row + ".voucher_no, " + row + ".id WHERE " + row + ".kind = 'receipt';";
  };
  return "CREATE TEMP TRIGGER IF NOT EXISTS payment_vouchers_payment_insert AFTER INSERT ON "
         "main.payment BEGIN " +
         mark("NEW") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS payment_vouchers_payment_update AFTER UPDATE ON "
         "main.payment BEGIN " +
         mark("OLD") + mark("NEW") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS payment_vouchers_payment_delete AFTER DELETE ON "
         "main.payment BEGIN " +
         mark("OLD") +
         " END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS payment_vouchers_party_rename AFTER UPDATE OF name ON "
         "main.party BEGIN UPDATE payment_vouchers SET party_key = voucher_party_key(NEW.name) "
         "WHERE party_id = NEW.id; END;";
}

// The one grouping rule, as the list has always grouped: standing receipts (credit-note
// refunds left out) by key; a voucher's amount is the sum of its rows, an offset row
// counting negative, its advance the rows without a document; the rest comes from its first
// row (earliest creation, then smallest id). An old receipt without a number is numbered by
// its place among all of them, reversed ones included.
//
// Every voucher at once (`all`) numbers the old receipts in one pass; the dirty vouchers
// alone read their rows through the voucher number and id indexes and count the place of
// each old receipt.
std::string vouchersSelect(bool all) {
  const std::string unnumbered =
      "q.kind = 'receipt' AND q.voucher_no IS NULL AND NOT EXISTS (SELECT 1 FROM main.document "
      "e WHERE e.id = q.document_id AND e.type = 'credit_note')";
  std::string sql;
  std::string place;
  std::string rows;
  if (all) {
    sql =
        "WITH pos AS MATERIALIZED (SELECT q.id, row_number() OVER (PARTITION BY q.org_id "
        "ORDER BY q.created_at, q.rowid) AS n FROM main.payment q WHERE " +
        unnumbered + "), ";
    place = "CAST((SELECT n FROM pos WHERE pos.id = p.id) AS TEXT)";
  } else {
    sql = "WITH ";
    place = "CAST((SELECT count(*) FROM main.payment q WHERE q.org_id = p.org_id AND " +
            unnumbered +
            " AND (q.created_at < p.created_at OR (q.created_at = p.created_at AND q.rowid <= "
            "p.rowid))) AS TEXT)";
    rows =
        " AND p.rowid IN (SELECT q.rowid FROM main.payment_vouchers_dirty k JOIN main.payment q "
        "ON q.org_id = k.org_id AND q.voucher_no = k.voucher_no WHERE k.voucher_no IS NOT NULL "
        "UNION ALL SELECT q.rowid FROM main.payment_vouchers_dirty k JOIN main.payment q ON q.id "
        "= k.payment_id WHERE k.voucher_no IS NULL)";
  }
  sql +=
      "r AS (SELECT p.org_id, p.id, p.created_at, p.paid_on, p.party_id, p.method_id, p.note, "
      "p.amount, p.document_id, p.voucher_direction IS NOT NULL AS off, "
      "coalesce(p.voucher_direction, p.direction) AS vdir, "
      "CASE WHEN p.voucher_no IS NULL THEN 'p:' || p.id ELSE 'v:' || coalesce(p.voucher_direction, "
      "p.direction) || ':' || p.voucher_no END AS vkey, "
      "CASE WHEN p.voucher_no IS NULL THEN " +
      place +
      " ELSE p.voucher_no END AS vno "
      "FROM main.payment p LEFT JOIN main.document d ON d.id = p.document_id "
      "WHERE p.kind = 'receipt' AND p.reversed_at IS NULL AND coalesce(d.type, '') <> "
      "'credit_note'" +
      rows +
      "), f AS (SELECT r.*, row_number() OVER (PARTITION BY org_id, vkey ORDER BY created_at, id) "
      "AS n FROM r), v AS (SELECT org_id, vkey, max(vdir) AS direction, "
      "max(CASE WHEN n = 1 THEN vno END) AS vno, max(CASE WHEN n = 1 THEN paid_on END) AS paid_on, "
      "max(CASE WHEN n = 1 THEN party_id END) AS party_id, "
      "max(CASE WHEN n = 1 THEN method_id END) AS method_id, "
      "max(CASE WHEN n = 1 THEN note END) AS note, max(CASE WHEN n = 1 THEN id END) AS first_id, "
      "min(created_at) AS first_created, max(created_at) AS latest_created, "
      "sum(CASE WHEN off THEN -amount ELSE amount END) AS amount, "
      "sum(CASE WHEN document_id IS NULL THEN amount ELSE 0 END) AS advance FROM f "
      "GROUP BY org_id, vkey), w AS (SELECT v.*, ltrim(substr(vno, length(rtrim(vno, "
      "'0123456789')) + 1), '0') AS digits FROM v) "
      "SELECT w.org_id, w.vkey, w.direction, w.vno, length(w.digits) AS vlen, w.digits AS vdigits, "
      "w.paid_on, w.party_id, voucher_party_key(pa.name) AS party_key, w.method_id, w.note, "
      "w.amount, w.advance, "
      "w.first_created, w.latest_created, w.first_id FROM w JOIN main.party pa ON pa.id = "
      "w.party_id";
  if (!all) {
    sql += " WHERE (w.org_id, w.vkey) IN (SELECT org_id, vkey FROM main.payment_vouchers_dirty)";
  }
  return sql;
}

constexpr const char* kInsertColumns =
    "INSERT INTO main.payment_vouchers (org_id, vkey, direction, vno, vlen, vdigits, paid_on, "
    "party_id, party_key, method_id, note, amount, advance, first_created, latest_created, "
    "first_id) ";

// Adds (sign 1) or takes away (sign -1) the dirty vouchers' count and sum in the totals.
std::string totalsOfDirty(int sign) {
  const std::string s = sign > 0 ? "" : "-";
  return "INSERT INTO main.payment_vouchers_totals (org_id, direction, count, total) "
         "SELECT org_id, direction, " +
         s + "count(*), " + s +
         "sum(amount) FROM main.payment_vouchers WHERE (org_id, vkey) IN (SELECT org_id, vkey "
         "FROM main.payment_vouchers_dirty) GROUP BY org_id, direction "
         "ON CONFLICT (org_id, direction) DO UPDATE SET count = count + excluded.count, "
         "total = total + excluded.total";
}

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
  if (sqlite3_create_function_v2(db, "voucher_party_key", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 &sortKeyFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("the voucher party key could not be registered: ") +
                             sqlite3_errmsg(db));
  }
}

// The rule, the migrations and the collation the rows were made under: sort keys of a few
// names change when the ICU in use orders names otherwise.
std::string stampOf(Database& db) {
  std::string stamp = "rule " + std::to_string(kRule) + "; migration " +
                      std::to_string(data::migrationNumber(db.raw()).value_or(0)) + ";";
  for (const char* name : {"a", "B", "é", "Z 10", "ß", "中"})
    stamp += data::nameSortKey(name) + '\x01';
  return stamp;
}

void rebuild(Database& db) {
  db.transaction([&] {
    db.exec(
        "DELETE FROM main.payment_vouchers; DELETE FROM main.payment_vouchers_dirty; "
        "DELETE FROM main.payment_vouchers_totals;");
    db.run(std::string(kInsertColumns) + vouchersSelect(true));
    db.run(
        "INSERT INTO main.payment_vouchers_totals (org_id, direction, count, total) SELECT "
        "org_id, direction, count(*), sum(amount) FROM main.payment_vouchers GROUP BY org_id, "
        "direction");
    const std::string stamp = stampOf(db);
    db.run("INSERT OR REPLACE INTO main.payment_vouchers_meta (id, stamp) VALUES (1, ?1)",
           std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stamp.data()),
                                         stamp.size()));
  });
}

void ensure(Database& db, bool attaching) {
  if (db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'payment_vouchers_party_rename'"))
    return;
  registerFunction(db.raw());
  db.transaction([&] {
    const bool existed =
        db.get("SELECT 1 FROM main.sqlite_master WHERE name = 'payment_vouchers'").has_value();
    db.exec(kTables);
    db.exec(triggersSql());
    bool current = false;
    if (auto meta = db.get("SELECT stamp FROM main.payment_vouchers_meta WHERE id = 1")) {
      const auto stored = meta->get<std::vector<std::uint8_t>>(0);
      current = std::string(stored.begin(), stored.end()) == stampOf(db);
    }
    // At an attach nothing has written to this file on this connection yet, so a table
    // stamped by this rule is in step with its dirty marks. A connection that reaches here
    // later may have written without the triggers: everything is computed again.
    if (!existed || !attaching || !current) rebuild(db);
  });
}

// The kept rows and totals as text, in key order, or those a fresh computation makes.
std::string rowsText(Database& db, const std::string& rowsSql, const std::string& totalsSql) {
  std::string text;
  for (const data::Row& row : db.all(rowsSql)) {
    for (int i = 0; i < 16; ++i) {
      if (i == 8) continue;  // the sort key is compared through the party's name below
      text += row.isNull(i) ? std::string("-") : row.get<std::string>(i);
      text += '|';
    }
    text += '\n';
  }
  for (const data::Row& row : db.all(totalsSql)) {
    text += row.get<std::string>(0) + ' ' + row.get<std::string>(1) + ' ' +
            std::to_string(row.get<std::int64_t>(2)) + ' ' +
            std::to_string(row.get<std::int64_t>(3)) + '\n';
  }
  return text;
}

}  // namespace

void ensureVoucherRows(Database& db) { ensure(db, false); }

void refreshVoucherRows(Database& db) {
  ensure(db, false);
  if (!db.get("SELECT 1 FROM main.payment_vouchers_dirty LIMIT 1")) return;
  db.transaction([&] {
    db.run(totalsOfDirty(-1));
    db.run(
        "DELETE FROM main.payment_vouchers WHERE (org_id, vkey) IN (SELECT org_id, vkey FROM "
        "main.payment_vouchers_dirty)");
    db.run(std::string(kInsertColumns) + vouchersSelect(false));
    db.run(totalsOfDirty(1));
    db.run("DELETE FROM main.payment_vouchers_dirty");
  });
}

std::string voucherRowsDrift(Database& db) {
  refreshVoucherRows(db);
  // The party's sort key must be the one of its current name.
  if (auto stale = db.get(
          "SELECT v.vkey FROM main.payment_vouchers v JOIN main.party pa ON pa.id = v.party_id "
          "WHERE v.party_key <> voucher_party_key(pa.name) LIMIT 1")) {
    return "stale party key of " + stale->get<std::string>(0);
  }
  const std::string kept = rowsText(
      db,
      "SELECT org_id, vkey, direction, vno, CAST(vlen AS TEXT), vdigits, paid_on, party_id, "
      "party_key, method_id, note, CAST(amount AS TEXT), CAST(advance AS TEXT), "
      "CAST(first_created AS TEXT), CAST(latest_created AS TEXT), first_id FROM "
      "main.payment_vouchers ORDER BY org_id, vkey",
      "SELECT org_id, direction, count, total FROM main.payment_vouchers_totals WHERE count <> 0 "
      "OR total <> 0 ORDER BY org_id, direction");
  const std::string fresh = rowsText(
      db,
      "SELECT org_id, vkey, direction, vno, CAST(vlen AS TEXT), vdigits, paid_on, party_id, "
      "party_key, method_id, note, CAST(amount AS TEXT), CAST(advance AS TEXT), "
      "CAST(first_created AS TEXT), CAST(latest_created AS TEXT), first_id FROM (" +
          vouchersSelect(true) + ") ORDER BY org_id, vkey",
      "SELECT org_id, direction, count(*), sum(amount) FROM (" + vouchersSelect(true) +
          ") GROUP BY org_id, direction ORDER BY org_id, direction");
  if (kept == fresh) return {};
  std::size_t at = 0;
  while (at < kept.size() && at < fresh.size() && kept[at] == fresh[at]) ++at;
  const std::size_t line = kept.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  return "kept: " + kept.substr(from, 200) + "\nfresh: " + fresh.substr(from, 200);
}

void onAttach(Database& db) { ensure(db, true); }

}  // namespace vorn::areas::payments
