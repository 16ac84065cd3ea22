// Joining a shop that has records: this PC's shop records are replaced by the shop's, as
// pulled into the inbox, in one transaction with foreign keys off and every trigger set
// aside (the ledger guards would refuse the removal, capture would send it all back). Rows
// whose links cannot be met are left out, held in the inbox, and the whole is written again
// without them.
#include <array>
#include <map>
#include <set>

#include "areas/sync/pending_count.hpp"
#include "areas/sync/record_rows.hpp"
#include "areas/sync/run.hpp"
#include "areas/sync/store.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;

namespace {

constexpr int kJoinAttempts = 31;
constexpr int kJoinHeldTries = 5;

const char* const kStockCostTables[] = {"stock_cost", "stock_cost_dirty", "stock_cost_meta"};

// Turns foreign keys off for the life of the object (outside any transaction, where the
// setting takes effect) and back to what they were on every path.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(data::Database& db) : db_(db) {
    was_ = std::get<std::int64_t>(db_.pragmaValue("foreign_keys")) != 0;
    db_.exec("PRAGMA foreign_keys = OFF");
  }
  ~ForeignKeysOff() {
    try {
      if (db_.inTransaction()) db_.exec("ROLLBACK");
      if (was_) db_.exec("PRAGMA foreign_keys = ON");
    } catch (...) {
      // Nothing more can be done here; the next attach sets the pragmas again.
    }
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  data::Database& db_;
  bool was_ = true;
};

void insertRecord(data::Database& db, TableColumns& columns, const data::SyncTable& table, const std::string& rid,
                  const json& data, const std::string& imageFolder, const json& localSettings) {
  json cols = json::object();
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (!columns.has(db, table.name, it.key()) || table.isLocal(it.key()) || !isScalar(it.value())) continue;
    json value = it.value();
    if (value.is_string() && isPictureColumn(table.name, it.key())) {
      value = replaceAll(value.get<std::string>(), kWirePicturePrefix, imageFolder);
    }
    cols[it.key()] = std::move(value);
  }
  if (table.name == "organization") cols["settings"] = mergeSettings(cols.value("settings", json(nullptr)), localSettings);
  const std::vector<std::string> key = splitRecordId(table, rid);
  for (std::size_t i = 0; i < table.key.size(); ++i) {
    const std::string c(table.key[i]);
    if (!cols.contains(c) || cols[c].is_null()) cols[c] = key[i];
  }
  std::string names, marks;
  std::vector<json> values;
  for (auto it = cols.begin(); it != cols.end(); ++it) {
    values.push_back(it.value());
    names += (names.empty() ? "" : ", ") + quotedName(it.key());
    marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size());
  }
  runWithValues(db, "INSERT OR REPLACE INTO " + quotedName(table.name) + " (" + names + ") VALUES (" + marks + ")",
                values);
}

}  // namespace

void joinFromInbox(data::OperationContext& ctx, const Registration& shop, const std::string& imageFolder,
                   bool keepNumbers) {
  data::Database& db = ctx.db();
  if (!db.get("SELECT 1 FROM sync_inbox WHERE tbl = 'organization' AND deleted = 0 LIMIT 1")) {
    throw data::DomainError("sync.no_shop_data", "The shop sent no records to join");
  }
  ForeignKeysOff keysOff(db);
  std::map<std::pair<std::string, std::string>, std::string> suspects;  // (tbl, rid) -> parent table
  for (int attempt = 1; attempt <= kJoinAttempts; ++attempt) {
    db.exec("BEGIN IMMEDIATE");
    // What belongs to this PC, from its first organization row.
    auto local = db.get("SELECT accent, barcode_scanner, settings FROM organization ORDER BY created_at, id LIMIT 1");
    const json localOrg = local ? local->toJson() : json::object();
    // The next numbers are each PC's own (never sent): the shop's rows arrive without them.
    std::map<std::string, std::int64_t> nextNumbers;
    if (keepNumbers) {
      for (const data::Row& r : db.all("SELECT doc_type, max(next_seq) FROM document_sequence GROUP BY doc_type")) {
        nextNumbers[r.get<std::string>(0)] = r.get<std::int64_t>(1);
      }
    }
    SetAsideTriggers triggers;
    triggers.dropAll(db);
    const auto spec = data::syncTableSpec();
    for (auto it = spec.rbegin(); it != spec.rend(); ++it) db.exec("DELETE FROM " + quotedName(it->name));
    for (const char* table : kStockCostTables) db.exec("DELETE FROM " + quotedName(table));
    TableColumns columns;
    const json localSettings = localOrg.value("settings", json(nullptr));
    for (const data::SyncTable& table : spec) {
      // Each row is read as it comes and written at once: however large the shop, the
      // inbox is never held in memory.
      const std::array<data::Param, 1> params{data::toParam(table.name)};
      db.eachWith("SELECT rid, data FROM sync_inbox WHERE tbl = ?1 AND deleted = 0 ORDER BY rid",
                  data::Bindings{params, nullptr}, [&](const data::RowView& r) {
                    const std::string rid = r.get<std::string>(0);
                    if (suspects.count({std::string(table.name), rid})) return;
                    json data = json::parse(r.get<std::string_view>(1), nullptr, false);
                    if (!data.is_object()) data = json::object();
                    insertRecord(db, columns, table, rid, data, imageFolder, localSettings);
                  });
    }
    db.run(
        "UPDATE organization SET accent = ?1, barcode_scanner = ?2, onboarded = 1 WHERE id = (SELECT id FROM "
        "organization ORDER BY created_at, id LIMIT 1)",
        localOrg.is_object() && localOrg.contains("accent") ? toParam(localOrg["accent"]) : data::Param(nullptr),
        localOrg.is_object() && localOrg.contains("barcode_scanner") ? toParam(localOrg["barcode_scanner"])
                                                                     : data::Param(nullptr));
    for (const auto& [type, next] : nextNumbers) {
      db.run("UPDATE document_sequence SET next_seq = max(next_seq, ?1) WHERE doc_type = ?2", next, type);
    }
    recomputeBatchQuantities(db);
    db.run("INSERT OR IGNORE INTO stock_cost_dirty (product_id) SELECT id FROM product");
    // Links that cannot be met name the rows to leave out; the whole is written again.
    std::size_t before = suspects.size();
    bool broken = false;
    for (const data::Row& v : db.pragma("foreign_key_check")) {
      broken = true;
      const std::string child = v.get<std::string>(0);
      const auto rowid = v.get<std::optional<std::int64_t>>(1);
      if (!rowid || data::findSyncTable(child) == nullptr) continue;
      auto row = db.get("SELECT * FROM " + quotedName(child) + " WHERE rowid = ?1", *rowid);
      if (row) suspects.try_emplace({child, recordIdOf(child, row->toJson())}, v.get<std::string>(2));
    }
    if (broken && attempt < kJoinAttempts) {
      if (suspects.size() == before) {
        // Nothing nameable: what remains of the shop's links is left as it arrived.
        broken = false;
      } else {
        db.exec("ROLLBACK");
        continue;
      }
    }
    triggers.restore(db);
    db.run("UPDATE sync_inbox SET held = 0");
    for (const auto& [key, parent] : suspects) {
      db.run("UPDATE sync_inbox SET held = 1, tries = ?3 WHERE tbl = ?1 AND rid = ?2", key.first, key.second,
             kJoinHeldTries);
      noteConflict(db, ctx.now(), key.first, key.second, "waiting for " + parent);
    }
    db.run("DELETE FROM sync_inbox WHERE held = 0");
    emptyOutbox(db);
    db.run(
        "UPDATE sync_state SET reconcile_due = 1, record = 1, shop_id = ?1, series = ?2, cursor = staged, "
        "joined_at = ?3, last_error = NULL WHERE id = 1",
        shop.shopId, shop.series, ctx.now());
    db.exec("COMMIT");
    break;
  }
  ctx.organizationReplaced();
}

}  // namespace vorn::areas::sync
