// Applying the inbox: removals in reverse table order, then arriving records in table order,
// a page of one table's rows at a time, each page in one transaction with capture off, the
// worker's queue running between pages. Foreign keys are checked when a page commits; a
// page whose commit finds a broken link names the records that cannot be placed yet (a
// child whose parent is missing, a parent still referred to), and runs again without them.
// Those wait in the inbox: held (and listed as conflicts) once they have waited long enough
// or on the first full read, else the run stops with "sync.waiting_for_records" so that the
// parents, which may be arriving right now, are pulled first.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <set>

#include "areas/sync/record_rows.hpp"
#include "areas/sync/run.hpp"
#include "areas/sync/store.hpp"
#include "data/domain_error.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

constexpr int kPageRows = 500;
// A slice of a page is one transaction: rows are written until this much time has passed,
// then the slice commits and the worker's queue runs before the next one. Each commit waits
// for the disk (a few ms, far more on a busy disk), so much shorter slices spend their time
// committing; with this much, a slice and its commit hold the queue some 20 to 40 ms.
constexpr std::chrono::milliseconds kSliceTime{15};
constexpr int kAttempts = 33;
constexpr int kAllSuspectFrom = 30;
constexpr int kHeldTries = 5;
constexpr int kPasses = 4;

const std::set<std::string_view> kReconcileTables = {
    "cctv_project", "cctv_project_item", "cctv_move", "cctv_event", "stock_movement", "product_batch", "stock_batch_move",
    "stock_owner_move", "product_serial", "serial_event", "document", "document_line", "document_line_serial", "payment"};

// Columns filled once (links set after the record was made) that a table's update guards
// refuse to change; an arrival fills them while they are empty here.
struct LinkColumns {
  std::string_view table;
  std::vector<std::string_view> columns;
};
const LinkColumns kLinkColumns[] = {
    {"payment", {"repair_job_id", "cctv_project_id", "advance_of", "tendered"}},
    {"stock_movement", {"cctv_move_id"}},
};

struct NameRule {
  std::string_view table;
  bool byKind;  // parties clash only within their kind
};
const NameRule kNameRules[] = {{"party", true},   {"product", false}, {"tax", false},
                               {"payment_method", false}, {"partner", false}, {"worker", false}};

struct InboxRow {
  std::string rid;
  json data;
  bool deleted = false;
  std::int64_t tries = 0;
  bool held = false;
};

struct Suspect {
  std::string reason;  // "waiting for <table>" or "waiting for another record"
};

struct ApplyRun {
  ApplyRun(data::OperationContext& context, std::string folder) : ctx(context), imageFolder(std::move(folder)) {}
  data::OperationContext& ctx;
  std::string imageFolder;
  TableColumns columns;
  bool firstRead = false;
  std::int64_t applied = 0;
  std::int64_t conflicts = 0;
  bool reconcile = false;
  // Records of this apply that could not be placed, by table and record id.
  std::map<std::pair<std::string, std::string>, Suspect> suspects;
};

bool byteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Notes a fix to send, timed as the capture triggers time what they note (the database's
// clock), so that it counts as newer than the change it settles.
void noteOutbox(data::Database& db, std::string_view table, const std::string& rid, std::string_view col) {
  db.run("INSERT INTO sync_outbox (tbl, rid, col, at) VALUES (?1, ?2, ?3, "
         "CAST(round((julianday('now') - 2440587.5) * 86400000) AS INTEGER)) "
         "ON CONFLICT (tbl, rid, col) DO UPDATE SET at = excluded.at",
         table, rid, col);
}

// The first free "name (n)" for the loser of a name clash, else "name (id)".
std::string freeName(data::Database& db, const NameRule& rule, const json& loser) {
  const std::string name = loser.value("name", "");
  const std::string where = "org_id IS ?1 AND lower(trim(name)) = lower(trim(?2)) AND archived_at IS NULL AND id <> ?3" +
                            std::string(rule.byKind ? " AND kind IS ?4" : "");
  for (int n = 2; n <= 999; ++n) {
    const std::string candidate = name + " (" + std::to_string(n) + ")";
    const json kind = rule.byKind ? loser.value("kind", json(nullptr)) : json(nullptr);
    std::vector<json> values = {loser.value("org_id", json(nullptr)), candidate, loser.value("id", "")};
    if (rule.byKind) values.push_back(kind);
    std::vector<data::Param> params;
    for (const json& v : values) params.push_back(toParam(v));
    if (!db.getWith("SELECT 1 FROM " + quotedName(rule.table) + " WHERE " + where + " LIMIT 1",
                    data::Bindings{params, nullptr})) {
      return candidate;
    }
  }
  return name + " (" + loser.value("id", "") + ")";
}

// Settles a uniqueness failure of an arriving record: of the two clashing records the one
// with the larger id (compared as UTF-8 bytes) loses its name (or its staff link); the fix
// is noted in the outbox so that it reaches the shop. False when no clash of these rules
// explains the failure.
bool settleClash(ApplyRun& run, const data::SyncTable& table, const std::string& rid, json& cols, const json& local) {
  data::Database& db = run.ctx.db();
  const NameRule* rule = nullptr;
  for (const NameRule& r : kNameRules) {
    if (r.table == table.name) rule = &r;
  }
  if (rule == nullptr) return false;
  json arriving = local.is_object() ? local : json::object();
  for (auto it = cols.begin(); it != cols.end(); ++it) arriving[it.key()] = it.value();
  arriving["id"] = rid;
  if (!arriving.value("archived_at", json(nullptr)).is_null()) return false;

  auto other = [&](const std::string& where, std::vector<json> values) -> json {
    std::vector<data::Param> params;
    for (const json& v : values) params.push_back(toParam(v));
    auto row = db.getWith("SELECT rowid AS _rowid, * FROM " + quotedName(table.name) + " WHERE " + where +
                              " AND archived_at IS NULL AND id <> ?1 LIMIT 1",
                          data::Bindings{params, nullptr});
    return row ? row->toJson() : json(nullptr);
  };

  json clash = other("org_id IS ?2 AND lower(trim(name)) = lower(trim(?3))" +
                         std::string(rule->byKind ? " AND kind IS ?4" : ""),
                     rule->byKind ? std::vector<json>{rid, arriving.value("org_id", json(nullptr)),
                                                      arriving.value("name", json(nullptr)),
                                                      arriving.value("kind", json(nullptr))}
                                  : std::vector<json>{rid, arriving.value("org_id", json(nullptr)),
                                                      arriving.value("name", json(nullptr))});
  const bool nameClash = !clash.is_null();
  if (!nameClash && table.name == "worker" && !arriving.value("staff_id", json(nullptr)).is_null()) {
    clash = other("staff_id = ?2", {rid, arriving["staff_id"]});
  }
  if (clash.is_null()) return false;

  const std::string otherId = clash.value("id", "");
  const bool arrivingLoses = byteLess(otherId, rid);
  const std::string column = nameClash ? "name" : "staff_id";
  if (arrivingLoses) {
    cols[column] = nameClash ? json(freeName(db, *rule, arriving)) : json(nullptr);
    noteOutbox(db, table.name, rid, column);
  } else {
    const json fixed = nameClash ? json(freeName(db, *rule, clash)) : json(nullptr);
    runWithValues(db, "UPDATE " + quotedName(table.name) + " SET " + quotedName(column) + " = ?1 WHERE rowid = ?2",
                  {fixed, clash["_rowid"]});
    noteOutbox(db, table.name, otherId, column);
  }
  return true;
}

bool isUniqueFailure(const data::SqliteError& error) {
  return error.code() == "SQLITE_CONSTRAINT_UNIQUE" || error.code() == "SQLITE_CONSTRAINT_PRIMARYKEY";
}

// Writes one arriving record. `changedHere`: the record's columns changed here and not sent
// ("*" when the record was made here and not sent).
void upsertRecord(ApplyRun& run, const data::SyncTable& table, const InboxRow& row,
                  const std::set<std::string>& changedHere) {
  data::Database& db = run.ctx.db();
  const json local = readRecord(db, table, row.rid);
  if (!local.is_null() && changedHere.count("*")) return;

  json cols = json::object();
  for (auto it = row.data.begin(); it != row.data.end(); ++it) {
    const std::string& column = it.key();
    if (!run.columns.has(db, table.name, column) || table.isLocal(column) || changedHere.count(column) ||
        !isScalar(it.value())) {
      continue;
    }
    json value = it.value();
    if (value.is_string() && isPictureColumn(table.name, column)) {
      value = replaceAll(value.get<std::string>(), kWirePicturePrefix, run.imageFolder);
    }
    cols[column] = std::move(value);
  }
  if (table.name == "organization" && cols.contains("settings")) {
    cols["settings"] = mergeSettings(cols["settings"], local.is_null() ? json(nullptr) : local.value("settings", json(nullptr)));
  }
  if (!local.is_null()) {
    for (const LinkColumns& links : kLinkColumns) {
      if (links.table != table.name) continue;
      std::vector<std::string> fill;
      std::vector<json> values;
      for (std::string_view column : links.columns) {
        const std::string c(column);
        if (cols.contains(c) && !cols[c].is_null() && local.value(c, json(nullptr)).is_null() && local.contains(c)) {
          fill.push_back(c);
          values.push_back(cols[c]);
        }
      }
      if (fill.empty()) continue;
      std::string set;
      for (std::size_t i = 0; i < fill.size(); ++i) {
        set += (i ? ", " : "") + quotedName(fill[i]) + " = ?" + std::to_string(i + 1);
      }
      values.push_back(local["_rowid"]);
      SetAsideTriggers guards;
      guards.drop(db, table.name, "UPDATE");
      runWithValues(db, "UPDATE " + quotedName(table.name) + " SET " + set + " WHERE rowid = ?" +
                            std::to_string(values.size()),
                    values);
      guards.restore(db);
      if (table.name == "stock_movement" && local.contains("product_id")) {
        runWithValues(db, "INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES (?1)", {local["product_id"]});
      }
    }
  }

  auto write = [&] {
    const json current = local.is_null() ? json(nullptr) : readRecord(db, table, row.rid);
    if (!current.is_null()) {
      std::string set;
      std::vector<json> values;
      for (auto it = cols.begin(); it != cols.end(); ++it) {
        if (sameValue(current.value(it.key(), json(nullptr)), it.value())) continue;
        values.push_back(it.value());
        set += (set.empty() ? "" : ", ") + quotedName(it.key()) + " = ?" + std::to_string(values.size());
      }
      if (set.empty()) return;
      values.push_back(current["_rowid"]);
      runWithValues(db, "UPDATE " + quotedName(table.name) + " SET " + set + " WHERE rowid = ?" +
                            std::to_string(values.size()),
                    values);
      return;
    }
    json insert = cols;
    const std::vector<std::string> key = splitRecordId(table, row.rid);
    for (std::size_t i = 0; i < table.key.size(); ++i) {
      const std::string c(table.key[i]);
      if (!insert.contains(c) || insert[c].is_null()) insert[c] = key[i];
    }
    std::string names, marks;
    std::vector<json> values;
    for (auto it = insert.begin(); it != insert.end(); ++it) {
      values.push_back(it.value());
      names += (names.empty() ? "" : ", ") + quotedName(it.key());
      marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size());
    }
    runWithValues(db, "INSERT INTO " + quotedName(table.name) + " (" + names + ") VALUES (" + marks + ")", values);
  };

  // `write` changes the file with one statement, which a failure takes back whole: no
  // savepoint of its own is needed (the caller's covers the record).
  try {
    write();
  } catch (const data::SqliteError& error) {
    if (!isUniqueFailure(error) || !settleClash(run, table, row.rid, cols, local)) throw;
    // The clash is settled once; a second failure is the record's conflict.
    write();
  }
}


// The rows of one page that a failed commit's foreign-key check blames: arriving children
// whose parent is missing, and removed parents that rows still refer to.
std::map<std::string, Suspect> blamedRows(ApplyRun& run, const data::SyncTable& table,
                                          std::span<const InboxRow> page, bool removals) {
  data::Database& db = run.ctx.db();
  std::set<std::string> inPage;
  for (const InboxRow& row : page) inPage.insert(row.rid);
  std::map<std::string, Suspect> blamed;
  for (const data::Row& v : db.pragma("foreign_key_check")) {
    const std::string child = v.get<std::string>(0);
    const std::optional<std::int64_t> rowid = v.get<std::optional<std::int64_t>>(1);
    const std::string parent = v.get<std::string>(2);
    const std::int64_t fkid = v.get<std::int64_t>(3);
    if (!rowid) continue;
    if (!removals && child == table.name) {
      auto keyRow = db.get("SELECT * FROM " + quotedName(child) + " WHERE rowid = ?1", *rowid);
      if (!keyRow) continue;
      const std::string rid = recordIdOf(child, keyRow->toJson());
      if (inPage.count(rid)) blamed[rid] = Suspect{"waiting for " + parent};
    } else if (removals && parent == table.name && !table.compositeKey()) {
      for (const data::Row& fk : db.pragma("foreign_key_list(" + quotedName(child) + ")")) {
        if (fk.get<std::int64_t>("id") != fkid) continue;
        auto value = db.get("SELECT " + quotedName(fk.get<std::string>("from")) + " FROM " + quotedName(child) +
                                " WHERE rowid = ?1",
                            *rowid);
        if (!value || value->isNull(0)) continue;
        const json key = value->toJson().begin().value();
        const std::string rid = key.is_string() ? key.get<std::string>() : key.dump();
        if (inPage.count(rid)) blamed[rid] = Suspect{"waiting for another record"};
      }
    }
  }
  return blamed;
}

// Applies a slice of one table's inbox rows from the front of `rows`, in one transaction,
// attempt after attempt until the commit's foreign-key check passes. The first attempt takes
// rows until kSliceTime has passed (at least one) and sets `taken`; later attempts take the
// same rows. The rows it could not place are left in the inbox and answered.
std::map<std::string, Suspect> applySlice(ApplyRun& run, const data::SyncTable& table, std::span<const InboxRow> rows,
                                          bool removals, std::size_t& taken) {
  data::Database& db = run.ctx.db();
  const auto started = std::chrono::steady_clock::now();
  taken = rows.size();
  std::span<const InboxRow> page = rows;
  std::map<std::string, Suspect> suspects;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt >= kAllSuspectFrom) {
      for (const InboxRow& row : page) suspects.try_emplace(row.rid, Suspect{"waiting for another record"});
    }
    std::int64_t applied = 0;
    std::int64_t conflicts = 0;
    db.exec("BEGIN IMMEDIATE");
    try {
      db.run("UPDATE sync_state SET record = 0 WHERE id = 1");
      db.exec("PRAGMA defer_foreign_keys = ON");
      // Columns changed here and not yet sent, by record.
      std::map<std::string, std::set<std::string>> changedHere;
      if (!page.empty()) {
        // Up to the page's last row: the slice's own end is known only once it is written.
        for (const data::Row& o : db.all("SELECT rid, col FROM sync_outbox WHERE tbl = ?1 AND rid >= ?2 AND rid <= ?3",
                                         table.name, page.front().rid, page.back().rid)) {
          changedHere[o.get<std::string>(0)].insert(o.get<std::string>(1));
        }
      }
      SetAsideTriggers guards;
      if (removals) guards.drop(db, "", "DELETE");
      for (std::size_t i = 0; i < page.size(); ++i) {
        const InboxRow& row = page[i];
        if (attempt == 1 && i > 0 && std::chrono::steady_clock::now() - started >= kSliceTime) {
          taken = i;
          page = rows.first(i);
          break;
        }
        if (suspects.count(row.rid)) continue;
        const std::set<std::string>& changed = changedHere[row.rid];
        try {
          if (removals) {
            if (changed.count("*")) continue;  // made here and not sent: it stays
            db.transaction([&] {
              std::vector<json> key;
              for (const std::string& part : splitRecordId(table, row.rid)) key.emplace_back(part);
              runWithValues(db, "DELETE FROM " + quotedName(table.name) + " WHERE " + keyWhere(table, 1), key);
              db.run("DELETE FROM sync_outbox WHERE tbl = ?1 AND rid = ?2", table.name, row.rid);
            });
          } else {
            // In a savepoint of its own: a failure takes back the record's writes and any
            // guard set aside for it.
            db.transaction([&] { upsertRecord(run, table, row, changed); });
          }
          ++applied;
        } catch (const std::exception& error) {
          noteConflict(db, run.ctx.now(), table.name, row.rid,
                       removals ? "remove: " + std::string(error.what()) : std::string(error.what()));
          ++conflicts;
        }
      }
      guards.restore(db);
      if (table.name == "product_batch" || table.name == "stock_batch_move") recomputeBatchQuantities(db);
      if (kReconcileTables.count(table.name)) db.run("UPDATE sync_state SET reconcile_due = 1 WHERE id = 1");
      for (const InboxRow& row : page) {
        if (!suspects.count(row.rid)) db.run("DELETE FROM sync_inbox WHERE tbl = ?1 AND rid = ?2", table.name, row.rid);
      }
      db.run("UPDATE sync_state SET record = (shop_id IS NOT NULL) WHERE id = 1");
    } catch (...) {
      db.exec("ROLLBACK");
      throw;
    }
    const int rc = sqlite3_exec(db.raw(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      run.applied += applied;
      run.conflicts += conflicts;
      if (applied > 0 && kReconcileTables.count(table.name)) run.reconcile = true;
      return suspects;
    }
    // A broken link keeps the transaction open: name the rows to blame, then try without them.
    const int failure = sqlite3_extended_errcode(db.raw());
    const std::string message = sqlite3_errmsg(db.raw());
    std::map<std::string, Suspect> blamed;
    if (failure == SQLITE_CONSTRAINT_FOREIGNKEY && db.inTransaction()) {
      blamed = blamedRows(run, table, page, removals);
    }
    if (db.inTransaction()) db.exec("ROLLBACK");
    if (failure != SQLITE_CONSTRAINT_FOREIGNKEY) throw data::SqliteError(failure, message);
    std::size_t before = suspects.size();
    for (auto& [rid, s] : blamed) suspects.try_emplace(rid, s);
    if (suspects.size() == before) {
      // Nothing could be named: every row of the page waits.
      for (const InboxRow& row : page) suspects.try_emplace(row.rid, Suspect{"waiting for another record"});
    }
  }
  throw data::DomainError("sync.waiting_for_records",
                          "Some records are still arriving from another device. Sync again in a moment");
}

// One pass over the inbox: removals by table in reverse order, then arriving records by table
// in order, a page at a time, each page in slices. Answers the rows placed.
asio::awaitable<std::int64_t> applyPass(ApplyRun& run) {
  data::Database& db = run.ctx.db();
  const std::int64_t before = run.applied;
  const auto spec = data::syncTableSpec();
  for (int phase = 0; phase < 2; ++phase) {
    const bool removals = phase == 0;
    for (std::size_t n = 0; n < spec.size(); ++n) {
      const data::SyncTable& table = removals ? spec[spec.size() - 1 - n] : spec[n];
      std::string after;
      bool first = true;
      for (;;) {
        std::vector<InboxRow> page;
        // From the page's start, so that the read seeks along the inbox's key.
        for (const data::Row& r : db.all(
                 first ? "SELECT rid, data, tries, held FROM sync_inbox WHERE tbl = ?1 AND deleted = ?2 AND rid >= ?3 "
                         "ORDER BY rid LIMIT ?4"
                       : "SELECT rid, data, tries, held FROM sync_inbox WHERE tbl = ?1 AND deleted = ?2 AND rid > ?3 "
                         "ORDER BY rid LIMIT ?4",
                 table.name, removals ? 1 : 0, after, kPageRows)) {
          InboxRow row;
          row.rid = r.get<std::string>(0);
          row.data = json::parse(r.get<std::string>(1), nullptr, false);
          if (!row.data.is_object()) row.data = json::object();
          row.deleted = removals;
          row.tries = r.get<std::int64_t>(2);
          row.held = r.get<std::int64_t>(3) != 0;
          page.push_back(std::move(row));
        }
        if (page.empty()) break;
        first = false;
        after = page.back().rid;
        // Rows of this apply already waiting are skipped within the pass: their parents come
        // (if at all) from a later table or page, and the next pass tries them again.
        std::vector<InboxRow> tried;
        for (InboxRow& row : page) {
          if (!run.suspects.count({std::string(table.name), row.rid})) tried.push_back(std::move(row));
        }
        for (std::size_t done = 0; done < tried.size();) {
          std::size_t taken = 0;
          for (auto& [rid, s] : applySlice(run, table, std::span<const InboxRow>(tried).subspan(done), removals, taken)) {
            run.suspects[{std::string(table.name), rid}] = s;
          }
          done += taken;
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
        const bool full = static_cast<int>(page.size()) == kPageRows;
        if (tried.empty()) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        if (!full) break;
      }
    }
  }
  co_return run.applied - before;
}

}  // namespace

asio::awaitable<ApplyOutcome> applyInbox(data::OperationContext& ctx, const std::string& imageFolder) {
  ApplyRun run{ctx, imageFolder};
  data::Database& db = ctx.db();
  run.firstRead = readState(db).cursor == 0;
  // Placed rows leave the inbox; a pass that placed some gives the waiting rows another try.
  for (int pass = 0; pass < kPasses; ++pass) {
    const std::int64_t placed = co_await applyPass(run);
    if (run.suspects.empty() || placed == 0 || pass + 1 == kPasses) break;
    run.suspects.clear();
  }
  // What waits now: held rows stay held; new ones wait a little or are held.
  std::vector<std::tuple<std::string, std::string, std::string, std::int64_t>> fresh;  // tbl, rid, reason, tries
  for (const data::Row& r : db.all("SELECT tbl, rid, tries FROM sync_inbox WHERE held = 0")) {
    const std::pair<std::string, std::string> key{r.get<std::string>(0), r.get<std::string>(1)};
    auto it = run.suspects.find(key);
    fresh.emplace_back(key.first, key.second,
                       it != run.suspects.end() ? it->second.reason : std::string("waiting for another record"),
                       r.get<std::int64_t>(2));
  }
  if (!fresh.empty() && !run.firstRead) {
    std::int64_t most = 0;
    for (const auto& f : fresh) most = std::max(most, std::get<3>(f));
    if (most + 1 < kHeldTries) {
      db.transaction([&] {
        for (const auto& [tbl, rid, reason, tries] : fresh) {
          db.run("UPDATE sync_inbox SET tries = tries + 1 WHERE tbl = ?1 AND rid = ?2", tbl, rid);
        }
      });
      throw data::DomainError("sync.waiting_for_records",
                              "Some records are still arriving from another device. Sync again in a moment");
    }
  }
  db.transaction([&] {
    for (const auto& [tbl, rid, reason, tries] : fresh) {
      db.run("UPDATE sync_inbox SET held = 1, tries = ?3 WHERE tbl = ?1 AND rid = ?2", tbl, rid, kHeldTries);
      noteConflict(db, ctx.now(), tbl, rid, reason);
      ++run.conflicts;
    }
    if (run.reconcile) db.run("UPDATE sync_state SET reconcile_due = 1 WHERE id = 1");
    // Only held rows remain: everything pulled so far has been dealt with.
    db.run("UPDATE sync_state SET cursor = staged, record = (shop_id IS NOT NULL) WHERE id = 1");
  });
  co_return ApplyOutcome{run.applied, run.conflicts};
}

}  // namespace vorn::areas::sync
