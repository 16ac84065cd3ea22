#include "areas/payments/voucher_rows.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "areas/payments/operations.generated.hpp"
#include "data/kept_table.hpp"

namespace vorn::areas::payments {

using data::Database;
using nlohmann::json;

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
         "main.party BEGIN UPDATE payment_vouchers SET party_key = name_sort_key(NEW.name) "
         "WHERE party_id = NEW.id; END;";
}

// The one grouping rule, as the list has always grouped: standing receipts (credit-note
// refunds left out) by key; a voucher's amount is the sum of its rows, an offset row
// counting negative, its advance the rows without a document; the rest comes from its first
// row (earliest creation, then smallest id). An old receipt without a number is numbered by
// its place among all of them, reversed ones included.
//
// The parts of one computation: `with` opens the WITH clause (and may add to it), `place`
// numbers an old receipt's voucher, `rows` narrows the payment rows read and `where` the
// vouchers answered.
std::string vouchersOf(const std::string& with, const std::string& place, const std::string& rows,
                       const std::string& where) {
  return with +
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
         "w.paid_on, w.party_id, name_sort_key(pa.name) AS party_key, w.method_id, w.note, "
         "w.amount, w.advance, "
         "w.first_created, w.latest_created, w.first_id FROM w JOIN main.party pa ON pa.id = "
         "w.party_id" +
         where;
}

// Which payment rows count as old receipts numbered by their place.
constexpr const char* kUnnumbered =
    "q.kind = 'receipt' AND q.voucher_no IS NULL AND NOT EXISTS (SELECT 1 FROM main.document "
    "e WHERE e.id = q.document_id AND e.type = 'credit_note')";

// Every voucher at once (`all`) numbers the old receipts in one pass; the dirty vouchers
// alone read their rows through the voucher number and id indexes and count the place of
// each old receipt.
std::string vouchersSelect(bool all) {
  if (all) {
    return vouchersOf(
        "WITH pos AS MATERIALIZED (SELECT q.id, row_number() OVER (PARTITION BY q.org_id "
        "ORDER BY q.created_at, q.rowid) AS n FROM main.payment q WHERE " +
            std::string(kUnnumbered) + "), ",
        "CAST((SELECT n FROM pos WHERE pos.id = p.id) AS TEXT)", "", "");
  }
  return vouchersOf(
      "WITH ",
      "CAST((SELECT count(*) FROM main.payment q WHERE q.org_id = p.org_id AND " +
          std::string(kUnnumbered) +
          " AND (q.created_at < p.created_at OR (q.created_at = p.created_at AND q.rowid <= "
          "p.rowid))) AS TEXT)",
      " AND p.rowid IN (SELECT q.rowid FROM main.payment_vouchers_dirty k JOIN main.payment q "
      "ON q.org_id = k.org_id AND q.voucher_no = k.voucher_no WHERE k.voucher_no IS NOT NULL "
      "UNION ALL SELECT q.rowid FROM main.payment_vouchers_dirty k JOIN main.payment q ON q.id "
      "= k.payment_id WHERE k.voucher_no IS NULL)",
      " WHERE (w.org_id, w.vkey) IN (SELECT org_id, vkey FROM main.payment_vouchers_dirty)");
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

// A fill walks the numbered vouchers first, by shop and number through the payments' voucher
// index, then the receipts without a number in the order the old receipts are numbered in
// (shop, time written, rowid) through the legacy index, whose rows they are, counting the old
// receipts as it goes: each step reads only its own payments. The cursor says which walk, where it stands and, in the
// second, the count so far: ["n", org, number] or ["u", org, created, rowid, count].
constexpr const char* kStep = R"sql(
CREATE TEMP TABLE IF NOT EXISTS payment_vouchers_step (
  org_id TEXT, vkey TEXT, direction TEXT, vno TEXT, vlen INTEGER, vdigits TEXT, paid_on TEXT,
  party_id TEXT, party_key BLOB, method_id TEXT, note TEXT, amount INTEGER, advance INTEGER,
  first_created INTEGER, latest_created INTEGER, first_id TEXT
);
CREATE TEMP TABLE IF NOT EXISTS payment_vouchers_places (
  payment_rowid INTEGER PRIMARY KEY,
  n INTEGER NOT NULL
);
)sql";

// The vouchers `select` computes, added to the table and its totals.
void addVouchers(Database& db, const std::string& select, const std::vector<data::Param>& params) {
  db.exec(kStep);
  db.run("DELETE FROM temp.payment_vouchers_step");
  db.runWith("INSERT INTO temp.payment_vouchers_step " + select, data::Bindings{params});
  db.run(std::string(kInsertColumns) + "SELECT * FROM temp.payment_vouchers_step");
  db.run(
      "INSERT INTO main.payment_vouchers_totals (org_id, direction, count, total) "
      "SELECT org_id, direction, count(*), sum(amount) FROM temp.payment_vouchers_step "
      "GROUP BY org_id, direction ON CONFLICT (org_id, direction) DO UPDATE SET "
      "count = count + excluded.count, total = total + excluded.total");
  db.run("DELETE FROM temp.payment_vouchers_step");
}

std::optional<std::string> fillNumbered(Database& db, const std::string& org,
                                        const std::string& number, std::int64_t limit) {
  auto last = db.get(
      "SELECT org_id, voucher_no FROM (SELECT DISTINCT org_id, voucher_no FROM main.payment "
      "WHERE voucher_no IS NOT NULL AND (org_id, voucher_no) > (?1, ?2) "
      "ORDER BY org_id, voucher_no LIMIT ?3) ORDER BY org_id DESC, voucher_no DESC LIMIT 1",
      org, number, limit);
  if (!last) return json::array({"u", "", 0, -1, 0}).dump();
  const std::string lastOrg = last->get<std::string>(0);
  const std::string lastNumber = last->get<std::string>(1);
  addVouchers(db,
              vouchersOf("WITH ", "NULL",
                         " AND p.rowid IN (SELECT q.rowid FROM main.payment q WHERE q.voucher_no "
                         "IS NOT NULL AND (q.org_id, q.voucher_no) > (?1, ?2) AND "
                         "(q.org_id, q.voucher_no) <= (?3, ?4))",
                         ""),
              {data::toParam(org), data::toParam(number), data::toParam(lastOrg), data::toParam(lastNumber)});
  return json::array({"n", lastOrg, lastNumber}).dump();
}

std::optional<std::string> fillUnnumbered(Database& db, const json& at, std::int64_t limit) {
  std::string org = at[1].get<std::string>();
  std::int64_t created = at[2].get<std::int64_t>();
  std::int64_t rowid = at[3].get<std::int64_t>();
  std::int64_t count = at[4].get<std::int64_t>();
  const auto rows = db.all(
      "SELECT q.rowid, q.id, q.org_id, q.created_at, " + std::string(kUnnumbered) +
          " FROM main.payment q WHERE q.kind = 'receipt' AND q.voucher_no IS NULL "
          "AND (q.org_id, q.created_at) >= (?1, ?2) "
          "AND ((q.org_id, q.created_at) > (?1, ?2) OR q.rowid > ?3) "
          "ORDER BY q.org_id, q.created_at, q.rowid LIMIT ?4",
      org, created, rowid, limit);
  if (rows.empty()) return std::nullopt;
  db.exec(kStep);
  db.run("DELETE FROM temp.payment_vouchers_places");
  for (const data::Row& row : rows) {
    if (row.get<std::string>(2) != org) count = 0;
    org = row.get<std::string>(2);
    created = row.get<std::int64_t>(3);
    rowid = row.get<std::int64_t>(0);
    if (!row.get<bool>(4)) continue;
    ++count;
    db.run("INSERT INTO temp.payment_vouchers_places (payment_rowid, n) VALUES (?1, ?2)", rowid, count);
  }
  addVouchers(db,
              vouchersOf("WITH ",
                         "CAST((SELECT n FROM temp.payment_vouchers_places x WHERE x.payment_rowid = "
                         "p.rowid) AS TEXT)",
                         " AND p.voucher_no IS NULL AND p.rowid IN (SELECT payment_rowid FROM "
                         "temp.payment_vouchers_places)",
                         ""),
              {});
  db.run("DELETE FROM temp.payment_vouchers_places");
  return json::array({"u", org, created, rowid, count}).dump();
}

std::optional<std::string> fillVouchers(Database& db, const std::string& after, std::int64_t limit) {
  if (after.empty()) return fillNumbered(db, "", "", limit);
  const json at = json::parse(after);
  if (at[0] == "n") return fillNumbered(db, at[1].get<std::string>(), at[2].get<std::string>(), limit);
  return fillUnnumbered(db, at, limit);
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "payment_vouchers";
  table.rule = kRule;
  table.collation = true;
  table.tables = [](Database&) {
    return std::vector<std::string>{"payment_vouchers", "payment_vouchers_totals",
                                    "payment_vouchers_dirty"};
  };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = [](Database& db) { db.exec(triggersSql()); };
  table.marker = "payment_vouchers_party_rename";
  table.fill = fillVouchers;
  table.plain = [] { return vouchersSelect(true); };
  return table;
}

}  // namespace

const data::KeptTable& voucherRowsTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

void ensureVoucherRows(Database& db) { data::ensureKept(db, voucherRowsTable()); }

bool voucherRowsWhole(Database& db) { return data::keptWhole(db, voucherRowsTable()); }

void refreshVoucherRows(Database& db) {
  if (!voucherRowsWhole(db)) return;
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
  if (!voucherRowsWhole(db)) return "still filling";
  refreshVoucherRows(db);
  // The party's sort key must be the one of its current name.
  if (auto stale = db.get(
          "SELECT v.vkey FROM main.payment_vouchers v JOIN main.party pa ON pa.id = v.party_id "
          "WHERE v.party_key <> name_sort_key(pa.name) LIMIT 1")) {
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

void onAttach(Database& db) { data::ensureKept(db, voucherRowsTable(), true); }

}  // namespace vorn::areas::payments
