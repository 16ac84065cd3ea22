/*
 * Compares an attached backup database (schema bk) with the live one (schema main) and copies
 * chosen records back. The comparing, listing, preview and apply functions each build a
 * RestoreRun, whose temp tables hold the rows to bring in, the rows left out with a reason, and
 * the column values to change on the way. A plan fills them in a fixed order: picks, closure over
 * children and parents, missing parents, spread of skips, conflicts, choices, and spread again.
 * Preview only summarizes that plan. Apply runs it inside one transaction, writes the rows,
 * compares foreign key violations before and after, and rebuilds the stock figures.
 */
#include "areas/system/restore_set.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/system/backup_image.hpp"
#include "areas/system/restore_kinds.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/capture.hpp"
#include "data/domain_error.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::areas::system {

using nlohmann::json;

namespace {

// How often the closure and the skip propagation may go round.
constexpr int kRounds = 12;

// Quotes a name for use as an SQL identifier. A quote inside the name is doubled, so a"b becomes
// "a""b" and cannot end the identifier early.
std::string ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Searching resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: an empty one matches at every
// position and the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A kind's SQL piece for a row aliased `alias` of `schema`.
std::string fill(std::string_view piece, std::string_view alias, std::string_view schema) {
  // The order matters for nested marks: the text put in for {w} goes in before {s} is handled, so
  // an {s} inside it would be filled too.
  std::string text = replaceAll(std::string(piece), "{t}", alias);
  text = replaceAll(std::move(text), "{w}", walkInClientSql(schema));
  return replaceAll(std::move(text), "{s}", schema);
}

// A kind without a filter yields the condition 1, so callers can append AND without a special
// case. The parentheses keep an OR inside a filter from swallowing the conditions that follow it.
std::string filterOf(const RestoreKind& kind, std::string_view alias, std::string_view schema) {
  return kind.filter.empty() ? std::string("1") : "(" + fill(kind.filter, alias, schema) + ")";
}

// One unique rule: a backup row `b` collides with a live row `m` when `when` holds.
struct UniqueRule {
  std::string_view table;
  // Decides which choices are offered, and is part of the key that merges conflicts: two rules of
  // one table with the same reason give at most one conflict for a row.
  std::string_view reason;
  // findConflicts puts this in front of a further AND without parentheses, so a condition with OR
  // at its top level would need its own.
  std::string_view when;
};

// An archived row on either side does not collide, so an archived live record does not block the
// return of one with the same name.
#define VORN_ACTIVE "b.archived_at IS NULL AND m.archived_at IS NULL"
// Names are compared trimmed and in lower case, so " Cable " collides with "cable". IS also
// matches two rows that both have no org_id, where = would not.
#define VORN_NAME VORN_ACTIVE " AND b.org_id IS m.org_id AND lower(trim(b.name)) = lower(trim(m.name))"
// Where NULL means "not set", the rule guards with IS NOT NULL and compares with =. Elsewhere IS
// lets two NULLs count as equal. The two commission rules split on this: with a line the line
// decides, and without one the document does, but only against live commissions that have no line
// either. A table may appear several times.
constexpr UniqueRule kUniqueRules[] = {
    {"party", "name", VORN_NAME " AND b.kind IS m.kind"},
    {"partner", "name", VORN_NAME},
    {"product", "name", VORN_NAME},
    {"tax", "name", VORN_NAME},
    {"payment_method", "name", VORN_NAME},
    {"worker", "name", VORN_NAME},
    {"product", "barcode", "b.barcode IS NOT NULL AND " VORN_ACTIVE " AND b.org_id IS m.org_id AND b.barcode = m.barcode"},
    {"product", "duplicate",
     "b.parent_product_id IS NOT NULL AND " VORN_ACTIVE " AND b.parent_product_id IS m.parent_product_id AND "
     "lower(trim(coalesce(b.variant_size, ''))) = lower(trim(coalesce(m.variant_size, ''))) AND "
     "lower(trim(coalesce(b.variant_colour, ''))) = lower(trim(coalesce(m.variant_colour, '')))"},
    {"tax_rate", "duplicate", "b.tax_id IS m.tax_id AND b.rate_bp IS m.rate_bp"},
    {"product_tax", "duplicate", "b.product_id IS m.product_id AND b.tax_id IS m.tax_id"},
    {"commission", "duplicate", "b.line_id IS NOT NULL AND b.line_id = m.line_id"},
    {"commission", "duplicate", "b.line_id IS NULL AND m.line_id IS NULL AND b.document_id IS m.document_id"},
    {"document", "number", "b.number IS NOT NULL AND b.org_id IS m.org_id AND b.type IS m.type AND b.number = m.number"},
    {"document_line", "duplicate", "b.document_id IS m.document_id AND b.line_no IS m.line_no"},
    {"expense", "number", "b.org_id IS m.org_id AND b.number IS m.number"},
    {"recurring_run", "duplicate", "b.recurring_id IS m.recurring_id AND b.due_date IS m.due_date"},
    {"product_serial", "duplicate",
     "b.org_id IS m.org_id AND b.product_id IS m.product_id AND b.serial_key IS m.serial_key"},
    {"pc_build", "number", "b.org_id IS m.org_id AND b.number IS m.number"},
    {"repair_job", "number", "b.org_id IS m.org_id AND b.number IS m.number"},
    {"repair_job", "duplicate", "b.invoice_document_id IS NOT NULL AND b.invoice_document_id = m.invoice_document_id"},
    {"cctv_project", "number", "b.org_id IS m.org_id AND b.number IS m.number"},
    {"cctv_project", "duplicate", "b.invoice_document_id IS NOT NULL AND b.invoice_document_id = m.invoice_document_id"},
    {"pc_build_part", "duplicate", "b.build_id IS m.build_id AND b.position IS m.position"},
    {"product_batch", "duplicate", "b.product_id IS m.product_id AND b.batch_key IS m.batch_key"},
    {"worker", "duplicate", "b.staff_id IS NOT NULL AND " VORN_ACTIVE " AND b.staff_id = m.staff_id"},
};
#undef VORN_NAME
#undef VORN_ACTIVE

// Each answer starts with skip, which applyChoices also falls back to. The other words must match
// the branches there, because a choice outside this list is not accepted. A plain duplicate can
// only be skipped, since no column could be changed to make it fit.
json choicesFor(std::string_view reason) {
  if (reason == "number") return {"skip", "renumber"};
  if (reason == "name") return {"skip", "rename"};
  if (reason == "barcode") return {"skip", "nobarcode"};
  return {"skip"};
}

// Links that have no foreign key.
struct ExtraLink {
  std::string_view table;
  std::string_view column;
  std::string_view parent;
};
constexpr ExtraLink kExtraLinks[] = {
    {"stock_movement", "cctv_move_id", "cctv_move"},
    {"cctv_project", "invoice_document_id", "document"},
    {"repair_job", "invoice_document_id", "document"},
    {"payment", "cctv_project_id", "cctv_project"},
};

// One single-column reference: a row's column holds the value of parentColumn in the parent table.
// The closure, the search for missing parents and the spread of skips all walk these.
struct Link {
  std::string column;
  std::string parent;
  std::string parentColumn;
};

// The words of the summaries.
constexpr std::pair<std::string_view, std::string_view> kTableWords[] = {
    {"party", "people"}, {"product", "products"}, {"document", "bills"}, {"document_line", "line items"},
    {"document_line_tax", "line taxes"}, {"document_line_batch", "line batches"},
    {"document_line_serial", "line serial numbers"}, {"stock_movement", "stock moves"},
    {"stock_batch_move", "batch moves"}, {"stock_owner_move", "partner stock moves"},
    {"credit_allocation", "credit allocations"}, {"commission", "commissions"},
    {"warranty_cover", "warranty covers"}, {"serial_event", "serial history"}, {"payment", "payments"},
    {"product_tax", "product taxes"}, {"expense", "expenses"}, {"expense_line", "expense lines"},
    {"staff", "staff"}, {"worker", "workers"}, {"attendance", "attendance days"}, {"pay_item", "pay items"},
    {"pay_run", "pay runs"}, {"partner", "partners"}, {"partner_entry", "partner entries"},
    {"pc_build", "builds"}, {"pc_build_part", "build parts"}, {"repair_job", "repair jobs"},
    {"repair_job_event", "repair history"}, {"cctv_project", "CCTV projects"},
    {"cctv_project_item", "project items"}, {"cctv_move", "sends and returns"},
    {"cctv_event", "project history"}, {"warranty_claim", "warranty claims"},
    {"warranty_claim_event", "claim history"}, {"supplier_claim", "supplier claims"},
    {"product_serial", "serial numbers"}, {"product_batch", "batches"}, {"tax", "taxes"},
    {"tax_rate", "tax rates"}, {"payment_method", "payment methods"}, {"party_category", "groups"},
    {"product_category", "product categories"}, {"expense_category", "expense categories"},
    {"term_template", "terms"}, {"custom_field", "custom fields"},
    {"recurring_invoice", "recurring invoices"}, {"recurring_run", "recurring runs"},
};

// A table without an entry is shown under its own name, so a new table still appears in the
// summaries.
std::string wordOf(std::string_view table) {
  for (const auto& [name, word] : kTableWords) {
    if (name == table) return std::string(word);
  }
  return std::string(table);
}

// The numbering kind a renumbered row takes its number from.
std::string numberingKind(std::string_view table) {
  // Of the tables with a number rule, these three are numbered under their own name and pc_build
  // is what remains. Bills do not come here: applyChoices takes their row's type as the numbering
  // kind.
  if (table == "expense" || table == "repair_job" || table == "cctv_project") return std::string(table);
  return "pc_build";
}

// Only a unique constraint counts. SQLite reports primary key, foreign key and other constraint
// failures under different codes, and those give false here.
bool isUniqueFailure(const std::exception& failure) {
  if (const auto* sqlite = dynamic_cast<const data::SqliteError*>(&failure)) {
    return sqlite->resultCode() == SQLITE_CONSTRAINT_UNIQUE;
  }
  return false;
}

// One preview or apply: the working sets and what the two schemas look like.
class RestoreRun {
 public:
  // Temp tables belong to the connection, so only one run may be alive on a connection at a time:
  // a second one would drop the tables of the first. Dropping before creating also clears tables
  // that an earlier run could not remove.
  explicit RestoreRun(data::Database& db) : db_(db) {
    requireAttached(db);
    drop();
    // The origin is 'pick' for a chosen row, 'owned' for a child of one, and 'parent' for a row
    // that came only because another points at it. The primary key with INSERT OR IGNORE lets a
    // row in once, and its first origin stays.
    db_.exec("CREATE TEMP TABLE rs_set (tbl TEXT NOT NULL, rk TEXT NOT NULL, origin TEXT NOT NULL, "
             "PRIMARY KEY (tbl, rk)) WITHOUT ROWID");
    // The reason is 'missing' when a parent exists nowhere, 'conflict' when a unique rule led to a
    // skip, and 'needs' when the skip spread from another row. The first reason recorded stays.
    db_.exec("CREATE TEMP TABLE rs_skip (tbl TEXT NOT NULL, rk TEXT NOT NULL, why TEXT NOT NULL, "
             "PRIMARY KEY (tbl, rk)) WITHOUT ROWID");
    // The val column has no declared type, so a number, a text or NULL is kept as it was bound. A
    // NULL is a real adjustment, as when a barcode is cleared.
    db_.exec("CREATE TEMP TABLE rs_adjust (tbl TEXT NOT NULL, rk TEXT NOT NULL, col TEXT NOT NULL, val, "
             "PRIMARY KEY (tbl, rk, col)) WITHOUT ROWID");
  }
  ~RestoreRun() {
    // An exception leaving a destructor ends the program, so a failed drop is swallowed here. The
    // next run's constructor drops the leftovers.
    try {
      drop();
    } catch (...) {
    }
  }
  RestoreRun(const RestoreRun&) = delete;
  RestoreRun& operator=(const RestoreRun&) = delete;

  data::Database& db() { return db_; }

  // The guard for SQL that names a table in both schemas: a backup may lack a table the live
  // database has, and the statement would then fail to prepare.
  bool bothHave(std::string_view table) {
    return hasTable(db_, table, "main") && hasTable(db_, table, "bk");
  }

  // The shared columns of a table, in the live table's order.
  const std::vector<std::string>& shared(const std::string& table) {
    // The answer is cached for the life of the run. Returning a reference is sound because entries
    // of a std::map do not move when others are added.
    auto found = shared_.find(table);
    if (found != shared_.end()) return found->second;
    std::set<std::string> theirs;
    for (const data::Row& row : db_.all("SELECT name FROM pragma_table_info(?1, 'bk')", table)) {
      theirs.insert(row.get<std::string>(0));
    }
    // Columns the sync spec marks as local are left out, so they are neither compared nor copied.
    // With live columns id, name, note and backup columns id, note, old, the result is id, note.
    const data::SyncTable* spec = data::findSyncTable(table);
    std::vector<std::string> columns;
    for (const data::Row& row : db_.all("SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid", table)) {
      std::string name = row.get<std::string>(0);
      if (!theirs.contains(name)) continue;
      if (spec != nullptr && spec->isLocal(name)) continue;
      columns.push_back(std::move(name));
    }
    return shared_.emplace(table, std::move(columns)).first->second;
  }

  // The order is that of shared(), so two such lists for one table line up column by column. The
  // EXCEPT comparisons and the INSERT ... SELECT statements depend on that.
  std::string columnList(const std::string& table, std::string_view alias) {
    std::string list;
    for (const std::string& column : shared(table)) {
      if (!list.empty()) list += ", ";
      list += std::string(alias) + "." + ident(column);
    }
    return list;
  }

  // The row key of a table's row as SQL text.
  static std::string keyOf(std::string_view table, std::string_view alias) {
    // A table without a spec or with a single key uses its id. A composite key is joined with a
    // bar and NULL parts become empty, so the parts p1 and NULL give 'p1|'. The working tables
    // store exactly this text in rk, so both sides of a comparison must be built here.
    const data::SyncTable* spec = data::findSyncTable(table);
    if (spec == nullptr || !spec->compositeKey()) return std::string(alias) + ".\"id\"";
    std::string key;
    for (std::string_view part : spec->key) {
      if (!key.empty()) key += " || '|' || ";
      key += "coalesce(" + std::string(alias) + "." + ident(part) + ", '')";
    }
    return key;
  }

  // The owner id of a child row `alias` of `schema`, through its intermediate children.
  std::string ownerOf(const RestoreKind& kind, const RestoreChild& child, std::string_view alias,
                      std::string_view schema, int depth = 0) {
    // Without an intermediate table the child's own column is the owner. Otherwise the column
    // points at a row of the intermediate child, and the owner of that row is looked up in a
    // subquery. For a column c via table S, whose own column is o, the result is (SELECT v0."o"
    // FROM bk."S" v0 WHERE v0."id" = x."c").
    const std::string direct = std::string(alias) + "." + ident(child.column);
    if (child.via.empty()) return direct;
    for (const RestoreChild& step : kind.children) {
      if (step.table != child.via) continue;
      // Each level gets its own alias, v0, v1 and so on, so that a nested subquery does not hide
      // the row of the one around it.
      const std::string inner = "v" + std::to_string(depth);
      return "(SELECT " + ownerOf(kind, step, inner, schema, depth + 1) + " FROM " + std::string(schema) + "." +
             ident(step.table) + " " + inner + " WHERE " + inner + ".\"id\" = " + direct + ")";
    }
    // The via name must be another child of the same kind. Reaching this line means the table of
    // kinds contradicts itself, not that the data is bad.
    throw std::logic_error("no intermediate child " + std::string(child.via));
  }

  // Callers ask this before ownerOf, whose SQL reads the child's owner column and the intermediate
  // table. A child that either schema cannot answer for is passed over, so an older backup can
  // still be compared and restored.
  bool childUsable(const RestoreKind& kind, const RestoreChild& child) {
    if (!bothHave(child.table)) return false;
    if (!hasColumn(db_, child.table, child.column, "main") || !hasColumn(db_, child.table, child.column, "bk")) {
      return false;
    }
    return child.via.empty() || bothHave(child.via);
  }

  // Foreign keys of the live table to synced tables (never the organization or the
  // numbering), and the links without a key.
  const std::vector<Link>& links(const std::string& table) {
    auto found = links_.find(table);
    if (found != links_.end()) return found->second;
    std::vector<Link> list;
    // Counts the columns of each foreign key: SQLite returns one row per column, and the rows of a
    // composite key share an id.
    std::map<std::int64_t, int> parts;
    auto keys = db_.all("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1, 'main')", table);
    for (const data::Row& row : keys) parts[row.get<std::int64_t>(0)]++;
    for (const data::Row& row : keys) {
      // A Link holds a single column, so a key made of several columns is not followed.
      if (parts[row.get<std::int64_t>(0)] != 1) continue;
      std::string parent = row.get<std::string>(1);
      if (parent == "organization" || parent == "document_sequence") continue;
      // A parent that is not synced, or that one schema lacks, could not be brought along, so the
      // reference is neither followed nor tested.
      if (data::findSyncTable(parent) == nullptr || !bothHave(parent)) continue;
      // The target is NULL when the foreign key names only the parent table, which means the
      // parent's primary key. It is taken as id.
      std::string to = row.get<std::optional<std::string>>(3).value_or("id");
      list.push_back({row.get<std::string>(2), std::move(parent), std::move(to)});
    }
    // Only the backup is checked for the column, because the queries that walk links read it from
    // the backup row. The live side is asked only about the parent.
    for (const ExtraLink& extra : kExtraLinks) {
      if (extra.table == table && bothHave(extra.parent) && hasColumn(db_, table, extra.column, "bk")) {
        list.push_back({std::string(extra.column), std::string(extra.parent), "id"});
      }
    }
    return links_.emplace(table, std::move(list)).first->second;
  }

  // The list is read in full before it is returned, so callers can add to the working tables while
  // going through it. The set name is pasted into the SQL and must be one of the temp tables.
  std::vector<std::string> setTables(std::string_view set = "rs_set") {
    std::vector<std::string> tables;
    for (const data::Row& row : db_.all("SELECT DISTINCT tbl FROM temp." + std::string(set) + " ORDER BY tbl")) {
      tables.push_back(row.get<std::string>(0));
    }
    return tables;
  }

  // The statement must give at least one row, as count(*) without grouping does, because the
  // result is used without a check.
  std::int64_t count(std::string_view sql) { return db_.get(sql)->get<std::int64_t>(0); }

  // --- Building the set --------------------------------------------------------------

  void addPicks(const json& picks) {
    // Picks that are not an object count as an empty list, and so does a missing "add", so a
    // caller may send only replacements.
    const json adds = picks.is_object() ? picks.value("add", json::array()) : json::array();
    if (!adds.is_array()) return;
    for (const json& pick : adds) {
      const RestoreKind& kind = kindOf(pick);
      if (!bothHave(kind.table)) continue;
      const std::string t(kind.table);
      // Only backup rows whose id is not live are taken. A picked record that still exists is
      // passed over here; changing one is the business of replacePicks. OR IGNORE makes an id
      // picked twice harmless.
      const std::string base = "INSERT OR IGNORE INTO temp.rs_set (tbl, rk, origin) SELECT ?1, b.\"id\", 'pick' FROM bk." +
                               ident(t) + " b WHERE " + filterOf(kind, "b", "bk") + " AND NOT EXISTS (SELECT 1 FROM main." +
                               ident(t) + " m WHERE m.\"id\" = b.\"id\")";
      const json ids = pick.value("ids", json());
      // The word all takes every backup-only row that passes the kind's filter, without listing
      // ids.
      if (ids == "all") {
        db_.run(base, t);
        continue;
      }
      // Anything else than the word or a list adds nothing and raises no error.
      if (!ids.is_array()) continue;
      // Long lists go in slices of kIdSlice ids, the last one shorter. Each slice is bound as one
      // JSON text, so the statement keeps two parameters however many ids there are.
      for (std::size_t start = 0; start < ids.size(); start += kIdSlice) {
        json slice = json::array();
        for (std::size_t i = start; i < std::min(ids.size(), start + kIdSlice); ++i) slice.push_back(ids[i]);
        db_.run(base + " AND b.\"id\" IN (SELECT value FROM json_each(?2)) ORDER BY b.\"id\"", t, slice.dump());
      }
    }
  }

  // Widens the set until nothing new joins: first the children of the rows in it, then the parents
  // they point at. Round one brings a picked record's children and their absent parents, and round
  // two the children of those parents. kRounds bounds the work when the chain is long.
  void close() {
    for (int round = 0; round < kRounds; ++round) {
      const std::int64_t before = count("SELECT count(*) FROM temp.rs_set");
      for (const RestoreKind& kind : restoreKinds()) {
        if (!bothHave(kind.table)) continue;
        const std::string kt(kind.table);
        for (const RestoreChild& child : kind.children) {
          if (!childUsable(kind, child)) continue;
          const std::string ct(child.table);
          const std::string owner = ownerOf(kind, child, "x", "bk");
          // A child inherits 'parent' from its owner and is 'owned' otherwise, so the preview can
          // list everything that came through a parent separately. The join on the owner row
          // applies the kind's filter, because one table can serve several kinds and each brings
          // only its own children. A child whose key is already live stays as it is.
          db_.run("INSERT OR IGNORE INTO temp.rs_set (tbl, rk, origin) SELECT ?1, " + keyOf(ct, "x") +
                      ", CASE s.origin WHEN 'parent' THEN 'parent' ELSE 'owned' END FROM bk." + ident(ct) +
                      " x JOIN temp.rs_set s ON s.tbl = ?2 AND s.rk = " + owner + " JOIN bk." + ident(kt) +
                      " o ON o.\"id\" = s.rk AND " + filterOf(kind, "o", "bk") + " WHERE " + keyOf(ct, "x") +
                      " NOT IN (SELECT " + keyOf(ct, "l") + " FROM main." + ident(ct) + " l)",
                  ct, kt);
        }
      }
      for (const std::string& table : setTables()) {
        // Parents are matched on the column the link names, which need not be the row key, while
        // the set stores the key built by keyOf. A parent that is already live is not added.
        for (const Link& link : links(table)) {
          db_.run("INSERT OR IGNORE INTO temp.rs_set (tbl, rk, origin) SELECT ?1, " + keyOf(link.parent, "p") +
                      ", 'parent' FROM bk." + ident(link.parent) + " p WHERE p." + ident(link.parentColumn) +
                      " IN (SELECT x." + ident(link.column) + " FROM bk." + ident(table) +
                      " x JOIN temp.rs_set s ON s.tbl = ?2 AND s.rk = " + keyOf(table, "x") + ") AND NOT EXISTS (SELECT 1 FROM main." +
                      ident(link.parent) + " l WHERE l." + ident(link.parentColumn) + " = p." +
                      ident(link.parentColumn) + ")",
                  link.parent, table);
        }
      }
      // Insertions are the only change in this loop, so an equal count means a full round found
      // nothing and another would not either.
      if (count("SELECT count(*) FROM temp.rs_set") == before) break;
    }
  }

  void markMissing() {
    // Marks a set row when a filled link finds its parent neither live nor in the set. It must run
    // after close(), which adds the parents the backup has; before that, rows whose parents are
    // still on their way would be marked. A NULL link needs no parent.
    for (const std::string& table : setTables()) {
      for (const Link& link : links(table)) {
        db_.run("INSERT OR IGNORE INTO temp.rs_skip (tbl, rk, why) SELECT ?1, s.rk, 'missing' FROM temp.rs_set s "
                "JOIN bk." + ident(table) + " x ON " + keyOf(table, "x") + " = s.rk WHERE s.tbl = ?1 AND x." +
                    ident(link.column) + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM main." + ident(link.parent) +
                    " l WHERE l." + ident(link.parentColumn) + " = x." + ident(link.column) +
                    ") AND NOT EXISTS (SELECT 1 FROM bk." + ident(link.parent) + " p JOIN temp.rs_set q ON q.tbl = ?2 "
                    "AND q.rk = " + keyOf(link.parent, "p") + " WHERE p." + ident(link.parentColumn) + " = x." +
                    ident(link.column) + ")",
                table, link.parent);
      }
    }
  }

  // Spreads skips until a round adds none. A row pointing at a skipped row is skipped, and so is
  // the owner of a skipped child. If a line's product is left out, the line goes, then its
  // document, and in the next round the document's other lines through their link to it.
  void propagate() {
    for (int round = 0; round < kRounds; ++round) {
      const std::int64_t before = count("SELECT count(*) FROM temp.rs_skip");
      // Skipped rows leave the set first, so the queries below look only at rows that are still
      // meant to come back. This also takes in the skips recorded by markMissing or applyChoices
      // just before.
      db_.exec("DELETE FROM temp.rs_set WHERE (tbl, rk) IN (SELECT tbl, rk FROM temp.rs_skip)");
      for (const std::string& table : setTables()) {
        for (const Link& link : links(table)) {
          // OR IGNORE keeps a reason recorded earlier, so a row already marked as missing or as a
          // conflict does not turn into 'needs'.
          db_.run("INSERT OR IGNORE INTO temp.rs_skip (tbl, rk, why) SELECT ?1, s.rk, 'needs' FROM temp.rs_set s "
                  "JOIN bk." + ident(table) + " x ON " + keyOf(table, "x") + " = s.rk WHERE s.tbl = ?1 AND x." +
                      ident(link.column) + " IN (SELECT p." + ident(link.parentColumn) + " FROM bk." +
                      ident(link.parent) + " p JOIN temp.rs_skip k ON k.tbl = ?2 AND k.rk = " + keyOf(link.parent, "p") + ")",
                  table, link.parent);
        }
      }
      // A record comes back whole or not at all.
      for (const RestoreKind& kind : restoreKinds()) {
        if (!bothHave(kind.table)) continue;
        for (const RestoreChild& child : kind.children) {
          if (!childUsable(kind, child)) continue;
          const std::string ct(child.table);
          const std::string owner = ownerOf(kind, child, "x", "bk");
          // The owner is marked only when it is itself in the set. An owner that is already live
          // is unaffected when one of its backup children cannot come back.
          db_.run("INSERT OR IGNORE INTO temp.rs_skip (tbl, rk, why) SELECT ?1, " + owner + ", 'needs' FROM bk." +
                      ident(ct) + " x JOIN temp.rs_skip k ON k.tbl = ?2 AND k.rk = " + keyOf(ct, "x") +
                      " WHERE " + owner + " IN (SELECT rk FROM temp.rs_set WHERE tbl = ?1)",
                  std::string(kind.table), ct);
        }
      }
      // Removing again here leaves no row in both the set and the skips, even when the loop ends
      // right after.
      db_.exec("DELETE FROM temp.rs_set WHERE (tbl, rk) IN (SELECT tbl, rk FROM temp.rs_skip)");
      if (count("SELECT count(*) FROM temp.rs_skip") == before) break;
    }
  }

  // --- Conflicts and choices ----------------------------------------------------------

  struct Conflict {
    std::string table;
    // The backup row's key as built by keyOf, without the table name. The "key" inside the JSON
    // value has the table in front.
    std::string key;
    std::string reason;
    // What the caller gets to see. applyChoices also reads the "key" and "choices" entries back
    // from it, so they are more than display text.
    json value;
  };

  // The shown label and date of a row, by the first kind of its table.
  std::string shownRow(const std::string& table, std::string_view schema, const std::string& key) {
    for (const RestoreKind& kind : restoreKinds()) {
      if (kind.table != table) continue;
      // The label comes from the kind's own SQL piece, with the date after a space when there is
      // one. If the row is not in that schema, the plain key is shown instead.
      auto row = db_.get("SELECT coalesce(" + fill(kind.shown, "r", schema) + ", ''), " + fill(kind.date, "r", schema) +
                             " FROM " + std::string(schema) + "." + ident(table) + " r WHERE " + keyOf(table, "r") + " = ?1",
                         key);
      if (!row) return key;
      std::string text = textOf(row->value(0));
      if (!row->isNull(1)) text += " " + textOf(row->value(1));
      return text;
    }
    return key;
  }

  // NULL and blob values become an empty text. Real numbers go through the JSON writer, so 2.5
  // gives "2.5" without the trailing zeros std::to_string would add.
  static std::string textOf(const data::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) return json(*real).dump();
    return "";
  }

  // Several kinds can share a table, and the first in the list stands for it, the same choice
  // shownRow makes. A table that is no kind's main table, such as one used only for children, goes
  // by its own name.
  std::string firstKindOf(const std::string& table) {
    for (const RestoreKind& kind : restoreKinds()) {
      if (kind.table == table) return std::string(kind.kind);
    }
    return table;
  }

  // Joins the rows of the set with live rows under each unique rule. The map key holds table, row
  // and reason, so a row that collides with several live rows for one reason is reported once,
  // while a product can have both a name and a barcode conflict.
  std::vector<Conflict> findConflicts() {
    std::map<std::string, Conflict> found;
    for (const UniqueRule& rule : kUniqueRules) {
      const std::string t(rule.table);
      if (!bothHave(t)) continue;
      // Rows with equal keys are not a collision but the same record, hence the last condition of
      // the join. The order by key makes repeated runs report in the same sequence.
      for (const data::Row& row :
           db_.all("SELECT DISTINCT s.rk, " + keyOf(t, "m") + " FROM temp.rs_set s JOIN bk." + ident(t) + " b ON " +
                       keyOf(t, "b") + " = s.rk JOIN main." + ident(t) + " m ON " + std::string(rule.when) + " AND " +
                       keyOf(t, "m") + " <> " + keyOf(t, "b") + " WHERE s.tbl = ?1 ORDER BY s.rk",
                   t)) {
        const std::string key = row.get<std::string>(0);
        const std::string full = t + ":" + key;
        // The first live row found is the one shown as "ours"; further ones for the same reason
        // are dropped.
        if (found.contains(full + "\n" + std::string(rule.reason))) continue;
        // The caller's choices are looked up under this key, for example "product:p1".
        json value = {{"key", full},
                      {"kind", firstKindOf(t)},
                      {"id", key},
                      {"label", shownRow(t, "bk", key)},
                      {"theirs", shownRow(t, "bk", key)},
                      {"ours", shownRow(t, "main", row.get<std::string>(1))},
                      {"reason", rule.reason},
                      {"choices", choicesFor(rule.reason)}};
        found.emplace(full + "\n" + std::string(rule.reason), Conflict{t, key, std::string(rule.reason), std::move(value)});
      }
    }
    std::vector<Conflict> list;
    for (auto& [_, conflict] : found) list.push_back(std::move(conflict));
    return list;
  }

  // A free name for `table`: N (2), N (3) ... N (999), none of them used by an active
  // live row or by another rename of the same table.
  std::optional<std::string> freeName(const std::string& table, const std::string& name) {
    // Tables without archived_at have no archived rows to ignore, so each live row counts as using
    // its name.
    const bool archivable = hasColumn(db_, table, "archived_at", "main");
    // Counting starts at 2 because the live row holds the plain name. With "Cable" and "Cable (2)"
    // live, "Cable" becomes "Cable (3)".
    for (int n = 2; n <= 999; ++n) {
      std::string candidate = name + " (" + std::to_string(n) + ")";
      // The comparison is the one of the name rules, trimmed and in lower case. The second half
      // looks at renames already decided in this run, which are not live yet, so that two backup
      // rows of one name do not get the same new one.
      const bool used = db_.get("SELECT 1 FROM main." + ident(table) + " m WHERE lower(trim(m.name)) = lower(?1)" +
                                    (archivable ? std::string(" AND m.archived_at IS NULL") : "") +
                                    " UNION ALL SELECT 1 FROM temp.rs_adjust a WHERE a.tbl = ?2 AND a.col = 'name' AND "
                                    "lower(trim(a.val)) = lower(?1) LIMIT 1",
                                candidate, table)
                             .has_value();
      if (!used) return candidate;
    }
    return std::nullopt;
  }

  // Turns each conflict into a skip or an adjustment. It changes only the temp tables, apart from
  // the numbering, and must be followed by propagate(), which removes the skipped rows from the
  // set and spreads the skips.
  void applyChoices(const std::vector<Conflict>& conflicts, const json& choices, data::OperationContext* ctx) {
    for (const Conflict& conflict : conflicts) {
      std::string choice = "skip";
      // No answer, an answer that is not text, and one this conflict does not offer all leave the
      // choice at skip, so a conflict is not resolved by chance.
      if (choices.is_object() && choices.contains(conflict.value["key"].get<std::string>())) {
        const json& picked = choices[conflict.value["key"].get<std::string>()];
        if (picked.is_string()) {
          const auto& allowed = conflict.value["choices"];
          if (std::find(allowed.begin(), allowed.end(), picked) != allowed.end()) choice = picked.get<std::string>();
        }
      }
      // A row already skipped by an earlier conflict stays skipped.
      if (db_.get("SELECT 1 FROM temp.rs_skip WHERE tbl = ?1 AND rk = ?2", conflict.table, conflict.key)) continue;
      if (choice == "skip") {
        db_.run("INSERT OR IGNORE INTO temp.rs_skip (tbl, rk, why) VALUES (?1, ?2, 'conflict')", conflict.table,
                conflict.key);
      } else if (choice == "nobarcode") {
        // The NULL is stored as an adjustment of its own. insertSet asks whether the row exists,
        // not whether its value is set.
        db_.run("INSERT OR REPLACE INTO temp.rs_adjust (tbl, rk, col, val) VALUES (?1, ?2, 'barcode', NULL)",
                conflict.table, conflict.key);
      } else if (choice == "rename") {
        // The new name is built on the trimmed one, so " Cable " becomes "Cable (2)" without stray
        // spaces. A row without a name gets no rename.
        auto name = db_.get("SELECT trim(name) FROM bk." + ident(conflict.table) + " WHERE \"id\" = ?1", conflict.key);
        if (!name || name->isNull(0)) continue;
        if (auto free = freeName(conflict.table, name->get<std::string>(0))) {
          db_.run("INSERT OR REPLACE INTO temp.rs_adjust (tbl, rk, col, val) VALUES (?1, ?2, 'name', ?3)",
                  conflict.table, conflict.key, *free);
        }
      } else if (choice == "renumber" && ctx != nullptr) {
        // Only the apply takes numbers: a preview leaves the numbering as it was.
        auto row = db_.get("SELECT org_id" + std::string(conflict.table == "document" ? ", type" : "") + " FROM bk." +
                               ident(conflict.table) + " WHERE \"id\" = ?1",
                           conflict.key);
        if (!row) continue;
        // Bills are numbered per type, so the row's own type is the numbering kind; the other
        // tables have a fixed one.
        const std::string numbering =
            conflict.table == "document" ? row->get<std::string>(1) : numberingKind(conflict.table);
        // Apply calls this inside its transaction, so what it writes to the database is undone if
        // the restore fails later.
        const documents::TakenNumber taken =
            documents::nextDocumentNumber(db_, row->get<std::string>(0), numbering);
        db_.run("INSERT OR REPLACE INTO temp.rs_adjust (tbl, rk, col, val) VALUES (?1, ?2, 'number', ?3)",
                conflict.table, conflict.key, taken.number);
        // The sequence value goes with the number, so the restored row does not keep the backup's
        // sequence next to a new number.
        db_.run("INSERT OR REPLACE INTO temp.rs_adjust (tbl, rk, col, val) VALUES (?1, ?2, 'seq', ?3)",
                conflict.table, conflict.key, taken.seq);
      }
    }
  }

  // --- Replacements -------------------------------------------------------------------

  struct Replacement {
    // Points into the table of kinds and is not owned, so a Replacement can be copied and moved
    // freely.
    const RestoreKind* kind;
    // Only ids that exist on both sides, differ, and may be overwritten; replacePicks has dropped
    // the others.
    std::vector<std::string> ids;
  };

  // Fills temp.rs_diff with the ids of a kind that differ between the schemas.
  void differences(const RestoreKind& kind) {
    // The table holds the result for one kind only, so it is made anew on each call. Callers must
    // read it before asking for the next kind.
    db_.exec("DROP TABLE IF EXISTS temp.rs_diff");
    db_.exec("CREATE TEMP TABLE rs_diff (id TEXT PRIMARY KEY) WITHOUT ROWID");
    // Returning after the table is created leaves an empty one, so a query on it still works.
    if (!bothHave(kind.table)) return;
    const std::string t(kind.table);
    // The ids present on both sides. Both steps below are limited to these, so a record that is
    // only in the backup or only live does not count as different.
    const std::string both = "SELECT b.\"id\" FROM bk." + ident(t) + " b WHERE " + filterOf(kind, "b", "bk") +
                             " AND EXISTS (SELECT 1 FROM main." + ident(t) + " m WHERE m.\"id\" = b.\"id\")";
    // EXCEPT drops backup rows that have an identical live row over the shared columns, and it
    // treats two NULLs as equal. One direction is enough here because the id is among the columns:
    // a changed live row cannot cancel its backup row.
    db_.exec("INSERT OR IGNORE INTO temp.rs_diff SELECT \"id\" FROM (SELECT " + columnList(t, "b") + " FROM bk." +
             ident(t) + " b WHERE " + filterOf(kind, "b", "bk") + " EXCEPT SELECT " + columnList(t, "m") + " FROM main." +
             ident(t) + " m WHERE " + filterOf(kind, "m", "main") + ") WHERE \"id\" IN (" + both + ")");
    for (const RestoreChild& child : kind.children) {
      if (!childUsable(kind, child)) continue;
      const std::string ct(child.table);
      // The owner is selected next to the child's columns, so a child that moved to another record
      // counts as a difference as well.
      const std::string ours = "SELECT " + ownerOf(kind, child, "x", "main") + " AS vorn_owner, " + columnList(ct, "x") +
                               " FROM main." + ident(ct) + " x";
      const std::string theirs = "SELECT " + ownerOf(kind, child, "x", "bk") + " AS vorn_owner, " + columnList(ct, "x") +
                                 " FROM bk." + ident(ct) + " x";
      for (const auto& [a, b] : {std::pair{theirs, ours}, std::pair{ours, theirs}}) {
        db_.exec("INSERT OR IGNORE INTO temp.rs_diff SELECT vorn_owner FROM (" + a + " EXCEPT " + b +
                 ") WHERE vorn_owner IN (" + both + ")");
      }
    }
  }

  // Sorts the ids picked for replacement. Unchanged ones fall away, voided bills go to
  // blockedVoid, bills that are not drafts become conflicts that can only be skipped, and the rest
  // are returned for replace().
  std::vector<Replacement> replacePicks(const json& picks, std::vector<Conflict>& conflicts, json& blockedVoid) {
    std::vector<Replacement> out;
    const json list = picks.is_object() ? picks.value("replace", json::array()) : json::array();
    if (!list.is_array()) return out;
    for (const json& pick : list) {
      const RestoreKind& kind = kindOf(pick);
      // Replacing takes explicit ids only; the word all, which addPicks accepts, is not a list and
      // so is passed over.
      const json ids = pick.value("ids", json::array());
      if (!ids.is_array()) continue;
      differences(kind);
      Replacement replacement{&kind, {}};
      for (const json& id : ids) {
        if (!id.is_string()) continue;
        const std::string key = id.get<std::string>();
        // An id that is unknown, present on one side only, or equal on both sides has nothing to
        // replace.
        if (!db_.get("SELECT 1 FROM temp.rs_diff WHERE id = ?1", key)) continue;
        if (kind.table == "document") {
          auto live = db_.get("SELECT voided_at IS NOT NULL, status FROM main.document WHERE id = ?1", key);
          // The void test comes before the status test, so a voided bill is reported as blocked
          // whatever its status.
          if (live && live->get<std::int64_t>(0) == 1) {
            blockedVoid.push_back({{"kind", kind.kind}, {"id", key}});
            continue;
          }
          // Only a draft may be overwritten. A missing status reads as empty text and therefore
          // counts as issued.
          if (live && live->get<std::optional<std::string>>(1).value_or("") != "draft") {
            json value = {{"key", "document:" + key},
                          {"kind", kind.kind},
                          {"id", key},
                          {"label", shownRow("document", "bk", key)},
                          {"theirs", shownRow("document", "bk", key)},
                          {"ours", "This bill is issued; its totals cannot be replaced"},
                          {"reason", "issued"},
                          {"choices", json::array({"skip"})}};
            conflicts.push_back({"document", key, "issued", std::move(value)});
            continue;
          }
        }
        replacement.ids.push_back(key);
      }
      // A kind whose ids were all filtered out is left off, so it does not appear with a count of
      // 0 among the replaced records.
      if (!replacement.ids.empty()) out.push_back(std::move(replacement));
    }
    db_.exec("DROP TABLE IF EXISTS temp.rs_diff");
    return out;
  }

  // Makes live records equal to their backup over the shared columns. For each slice it updates
  // the main rows, deletes pruned children the backup lacks, inserts the children that are not
  // live, and then updates those that are on both sides.
  void replace(const Replacement& replacement) {
    const RestoreKind& kind = *replacement.kind;
    const std::string t(kind.table);
    std::string assignments;
    for (const std::string& column : shared(t)) {
      // The id is what the rows are matched on, so it is not assigned. Columns the backup lacks
      // are not in the list either and keep their live value.
      if (column == "id") continue;
      if (!assignments.empty()) assignments += ", ";
      assignments += ident(column) + " = b." + ident(column);
    }
    for (std::size_t start = 0; start < replacement.ids.size(); start += kIdSlice) {
      json slice = json::array();
      for (std::size_t i = start; i < std::min(replacement.ids.size(), start + kIdSlice); ++i) {
        slice.push_back(replacement.ids[i]);
      }
      const std::string owners = "(SELECT value FROM json_each(?1))";
      db_.run("UPDATE main." + ident(t) + " SET " + assignments + " FROM (SELECT * FROM bk." + ident(t) +
                  ") AS b WHERE b.\"id\" = main." + ident(t) + ".\"id\" AND b.\"id\" IN " + owners,
              slice.dump());
      // Pruned children the backup lacks go first, the deepest first, so that a row coming
      // back never meets the one that took its place (a re-saved draft's new lines).
      for (auto child = kind.children.rbegin(); child != kind.children.rend(); ++child) {
        // Only children of the pruned mode lose rows. For the other modes a live child that the
        // backup does not know stays.
        if (child->mode != ChildMode::kPruned || !childUsable(kind, *child)) continue;
        const std::string ct(child->table);
        // DELETE and UPDATE address the table without an alias here, so the key is built with a
        // placeholder alias that is then swapped for the full table name: L."id" on expense_line
        // becomes main."expense_line"."id".
        const std::string liveKey = replaceAll(keyOf(ct, "L"), "L.", "main." + ident(ct) + ".");
        std::string keep;
        // A project item that a live send or return still names is kept, since deleting it would
        // leave that move pointing at nothing.
        if (ct == "cctv_project_item" && bothHave("cctv_move")) {
          keep = " AND NOT EXISTS (SELECT 1 FROM main.cctv_move cm WHERE cm.item_id = y.\"id\")";
        }
        // A child is deleted only if its key is nowhere in the backup table. One that belongs to
        // another record there is left in place.
        db_.run("DELETE FROM main." + ident(ct) + " WHERE " + liveKey + " IN (SELECT " + keyOf(ct, "y") +
                    " FROM main." + ident(ct) + " y WHERE " + ownerOf(kind, *child, "y", "main") + " IN " + owners +
                    keep + " AND " + keyOf(ct, "y") + " NOT IN (SELECT " + keyOf(ct, "z") + " FROM bk." +
                    ident(ct) + " z))",
                slice.dump());
      }
      for (const RestoreChild& child : kind.children) {
        if (!childUsable(kind, child)) continue;
        const std::string ct(child.table);
        const std::string cols = columnList(ct, "x");
        // Built from the same list as the selected columns, so names and values stay in step.
        std::string names;
        for (const std::string& column : shared(ct)) names += (names.empty() ? "" : ", ") + ident(column);
        // Adds only children whose key is not live. Ownership is read from the backup, because for
        // these rows the live side has nothing to ask.
        db_.run("INSERT INTO main." + ident(ct) + " (" + names + ") SELECT " + cols + " FROM bk." + ident(ct) +
                    " x WHERE " + ownerOf(kind, child, "x", "bk") + " IN " + owners + " AND " + keyOf(ct, "x") +
                    " NOT IN (SELECT " + keyOf(ct, "l") + " FROM main." + ident(ct) + " l)",
                slice.dump());
        // Ledger rows that already exist are not rewritten; such a child table only gains the
        // entries it was missing.
        if (child.mode == ChildMode::kLedger) continue;
        const data::SyncTable* spec = data::findSyncTable(ct);
        // The key columns are what the two rows are matched on, so they are kept out of the
        // assignments.
        std::set<std::string> keyColumns;
        if (spec != nullptr) {
          for (std::string_view part : spec->key) keyColumns.emplace(part);
        } else {
          keyColumns.emplace("id");
        }
        std::string childSet;
        // IS NOT sees a change from NULL to a value and back, which <> would miss. Testing it in
        // the WHERE keeps identical rows from being written at all.
        std::string differs;
        for (const std::string& column : shared(ct)) {
          if (keyColumns.contains(column)) continue;
          childSet += (childSet.empty() ? "" : ", ") + ident(column) + " = x." + ident(column);
          differs += (differs.empty() ? "" : " OR ") + std::string("x.") + ident(column) + " IS NOT main." +
                     ident(ct) + "." + ident(column);
        }
        const std::string liveKey = replaceAll(keyOf(ct, "L"), "L.", "main." + ident(ct) + ".");
        // A table whose shared columns are all key columns has nothing to assign, and an UPDATE
        // with an empty SET is not valid SQL.
        if (!childSet.empty()) {
          db_.run("UPDATE main." + ident(ct) + " SET " + childSet + " FROM (SELECT * FROM bk." + ident(ct) +
                      ") AS x WHERE " + keyOf(ct, "x") + " = " + liveKey + " AND " +
                      ownerOf(kind, child, "x", "bk") + " IN " + owners + " AND (" + differs + ")",
                  slice.dump());
        }
      }
    }
  }

  // --- Inserting the set -----------------------------------------------------------

  void insertSet() {
    // The columns applyChoices can write an adjustment for. A new kind of adjustment must be added
    // here too, or the insert would still use the backup's value.
    static constexpr std::string_view kAdjustable[] = {"number", "seq", "name", "barcode"};
    // Tables are written in the order of the sync spec. applyRestore defers foreign keys, so a row
    // may go in before the row it points at.
    for (const data::SyncTable& spec : data::syncTableSpec()) {
      const std::string t(spec.name);
      // The organization and the numbering stay those of the live database.
      if (t == "organization" || t == "document_sequence") continue;
      if (!db_.get("SELECT 1 FROM temp.rs_set WHERE tbl = ?1 LIMIT 1", t)) continue;
      std::string names;
      std::string values;
      for (const std::string& column : shared(t)) {
        names += (names.empty() ? "" : ", ") + ident(column);
        std::string value = "b." + ident(column);
        if (std::find(std::begin(kAdjustable), std::end(kAdjustable), column) != std::end(kAdjustable)) {
          const std::string adjusted = "(SELECT 1 FROM temp.rs_adjust a WHERE a.tbl = s.tbl AND a.rk = s.rk AND a.col = '" +
                                       column + "')";
          // The test is for the adjustment row rather than its value. With coalesce, a barcode
          // cleared to NULL would fall back to the backup's barcode and collide again.
          value = "CASE WHEN EXISTS " + adjusted + " THEN (SELECT a.val FROM temp.rs_adjust a WHERE a.tbl = s.tbl AND "
                  "a.rk = s.rk AND a.col = '" + column + "') ELSE " + value + " END";
        }
        values += (values.empty() ? "" : ", ") + value;
      }
      // Only rows still in the set are copied, so skipped ones must have been removed by
      // propagate() before this.
      db_.run("INSERT INTO main." + ident(t) + " (" + names + ") SELECT " + values + " FROM bk." + ident(t) +
                  " b JOIN temp.rs_set s ON s.tbl = ?1 AND s.rk = " + keyOf(t, "b"),
              t);
    }
  }

  // --- Summaries ---------------------------------------------------------------------

  json summary(const std::string& set, const std::string& where) {
    json rows = json::array();
    for (const data::Row& row :
         db_.all("SELECT tbl, count(*) FROM temp." + set + " WHERE " + where + " GROUP BY tbl ORDER BY tbl")) {
      const std::string table = row.get<std::string>(0);
      // These two tables hold several kinds of record, so one count per table would say little.
      // Their kind or type is read from the backup row through its id.
      if (table == "party" || table == "document") {
        const std::string column = table == "party" ? "kind" : "type";
        for (const data::Row& part :
             db_.all("SELECT r." + column + ", count(*) FROM temp." + set + " s JOIN bk." + table +
                         " r ON r.\"id\" = s.rk WHERE s.tbl = ?1 AND " + where + " GROUP BY r." + column +
                         " ORDER BY r." + column,
                     table)) {
          const std::string sub = part.get<std::optional<std::string>>(0).value_or("");
          std::string kind;
          std::string label;
          if (table == "party") {
            // Suppliers are named as such; each other value, and NULL, is shown as clients.
            kind = sub == "supplier" ? "suppliers" : "clients";
            label = kind;
          } else {
            const RestoreKind* known = findRestoreKind(sub);
            kind = sub;
            // A bill type counts as known only when the kind found under that name really lives in
            // the document table. Otherwise the general word is used.
            label = known != nullptr && known->table == "document" ? std::string(known->label) : "bills";
          }
          rows.push_back({{"kind", kind}, {"label", label}, {"count", part.get<std::int64_t>(1)}});
        }
        continue;
      }
      rows.push_back({{"kind", table}, {"label", wordOf(table)}, {"count", row.get<std::int64_t>(1)}});
    }
    return rows;
  }

  // Checks a pick's form and finds its kind. A pick that is no object, has no text kind or names
  // an unknown one raises an error, so a wrong request fails as a whole instead of being carried
  // out in part.
  static const RestoreKind& kindOf(const json& pick) {
    const RestoreKind* kind = pick.is_object() && pick.value("kind", json()).is_string()
                                  ? findRestoreKind(pick["kind"].get<std::string>())
                                  : nullptr;
    if (kind == nullptr) throw std::invalid_argument("unknown restore kind " + pick.dump());
    return *kind;
  }

 private:
  void drop() {
    // rs_diff is made by differences() and not by the constructor, but it is dropped here with the
    // others so that nothing outlives the run.
    for (const char* table : {"rs_set", "rs_skip", "rs_adjust", "rs_diff"}) {
      db_.exec(std::string("DROP TABLE IF EXISTS temp.") + table);
    }
  }

  // Not owned: the database must outlive the run, because the destructor still drops tables
  // through it.
  data::Database& db_;
  // Both caches rely on the two schemas keeping their tables and columns while the run lasts.
  std::map<std::string, std::vector<std::string>> shared_;
  std::map<std::string, std::vector<Link>> links_;
};

// Everything a preview and an apply share, up to the choices.
struct Planned {
  // Taken before choices are applied, so it covers only missing parents and the rows that depend
  // on them.
  json skippedForMissingParent;
  json conflicts = json::array();
  json blockedVoid = json::array();
  std::vector<RestoreRun::Replacement> replacements;
  // Tells whether a 'needs' skip can stem from a conflict at all. previewRestore uses it to decide
  // which reasons to count.
  bool anyConflictSkip = false;
};

// The order of the steps is part of the result. The set must be closed before missing parents can
// be told, and those skips must spread before conflicts are sought, so that no choice is asked for
// a row that will not come back anyway. A context means apply; without one no numbers are taken.
Planned plan(RestoreRun& run, const json& picks, const json& choices, data::OperationContext* ctx) {
  Planned planned;
  run.addPicks(picks);
  run.close();
  run.markMissing();
  run.propagate();
  planned.skippedForMissingParent = run.summary("rs_skip", "1");
  std::vector<RestoreRun::Conflict> conflicts = run.findConflicts();
  // May append conflicts for issued bills, so it has to run before the sort and before the
  // choices.
  planned.replacements = run.replacePicks(picks, conflicts, planned.blockedVoid);
  // Sorted by key, so the list does not change between preview and apply for the same data, and
  // renumbered rows take their numbers in this order.
  std::sort(conflicts.begin(), conflicts.end(),
            [](const auto& a, const auto& b) { return a.value["key"] < b.value["key"]; });
  run.applyChoices(conflicts, choices, ctx);
  // The skips from the choices are still in the set at this point. This second pass removes them
  // together with the rows that need them.
  run.propagate();
  planned.anyConflictSkip = run.db().get("SELECT 1 FROM temp.rs_skip WHERE why = 'conflict' LIMIT 1").has_value();
  for (const auto& conflict : conflicts) planned.conflicts.push_back(conflict.value);
  return planned;
}

// Each violation becomes one text of table, rowid, parent table and foreign key index, so that two
// checks can be compared as sets. The rowid is NULL for tables without one and is kept as JSON
// null.
std::set<std::string> violations(data::Database& db) {
  std::set<std::string> found;
  for (const data::Row& row : db.all("PRAGMA main.foreign_key_check")) {
    found.insert(json::array({row.get<std::string>(0), row.isNull(1) ? json() : json(row.get<std::int64_t>(1)),
                              row.get<std::string>(2), row.get<std::int64_t>(3)})
                     .dump());
  }
  return found;
}

}  // namespace

// The check before any SQL that names the bk schema. It turns a missing backup into an error with
// a code instead of a failed statement.
void requireAttached(data::Database& db) {
  if (!imageAttached(db)) throw data::DomainError("backup.not_attached", "No backup is open");
}

json compareKind(data::Database& db, const std::string& name) {
  const RestoreKind* kind = findRestoreKind(name);
  if (kind == nullptr) throw std::invalid_argument("unknown restore kind " + name);
  RestoreRun run(db);
  // These zeros are the answer when either schema lacks the kind's table.
  json answer = {{"onlyBackup", 0}, {"different", 0}, {"same", 0}, {"onlyNow", 0}};
  if (!run.bothHave(kind->table)) return answer;
  const std::string t = "\"" + std::string(kind->table) + "\"";
  const std::int64_t onlyBackup = run.count("SELECT count(*) FROM bk." + t + " b WHERE " + filterOf(*kind, "b", "bk") +
                                            " AND NOT EXISTS (SELECT 1 FROM main." + t + " m WHERE m.\"id\" = b.\"id\")");
  const std::int64_t onlyNow = run.count("SELECT count(*) FROM main." + t + " m WHERE " + filterOf(*kind, "m", "main") +
                                         " AND NOT EXISTS (SELECT 1 FROM bk." + t + " b WHERE b.\"id\" = m.\"id\")");
  const std::int64_t both = run.count("SELECT count(*) FROM bk." + t + " b WHERE " + filterOf(*kind, "b", "bk") +
                                      " AND EXISTS (SELECT 1 FROM main." + t + " m WHERE m.\"id\" = b.\"id\")");
  // Fills the temp table that the next line counts.
  run.differences(*kind);
  const std::int64_t different = run.count("SELECT count(*) FROM temp.rs_diff");
  answer["onlyBackup"] = onlyBackup;
  answer["different"] = different;
  // The differing ids are a subset of those on both sides, so this cannot go below 0: with 10 on
  // both sides and 3 different, 7 are the same.
  answer["same"] = both - different;
  answer["onlyNow"] = onlyNow;
  return answer;
}

// Puts typed picks into the JSON form that addPicks and replacePicks read. A list that is absent
// is left out, which they take as empty.
json picksJson(const std::optional<RestorePicks>& picks) {
  json out = json::object();
  if (!picks) return out;
  if (picks->add) {
    out["add"] = json::array();
    for (const auto& pick : *picks->add) out["add"].push_back({{"kind", pick.kind}, {"ids", pick.ids}});
  }
  if (picks->replace) {
    out["replace"] = json::array();
    for (const auto& pick : *picks->replace) out["replace"].push_back({{"kind", pick.kind}, {"ids", pick.ids}});
  }
  return out;
}

json listGroup(data::Database& db, const json& args) {
  const std::string name = args.value("kind", "");
  const RestoreKind* kind = findRestoreKind(name);
  if (kind == nullptr) throw std::invalid_argument("unknown restore kind " + name);
  // A group that is missing or not text becomes empty and is refused by the test below, before any
  // query is built from it.
  const std::string group = args.value("group", json()).is_string() ? args["group"].get<std::string>() : "";
  if (group != "onlyBackup" && group != "different" && group != "same" && group != "onlyNow") {
    throw data::DomainError("restore.bad_group", "Unknown group");
  }
  RestoreRun run(db);
  json page = {{"rows", json::array()}, {"more", false}};
  if (!run.bothHave(kind->table)) return page;
  const json asked = args.value("limit", json());
  // A limit that is missing or no whole number becomes 50. Others are held between 1 and 200, so 0
  // gives 1 and 500 gives 200.
  std::int64_t limit = asked.is_number_integer() ? asked.get<std::int64_t>() : 50;
  limit = std::clamp<std::int64_t>(limit, 1, 200);
  std::string search;
  if (args.value("search", json()).is_string()) {
    search = args["search"].get<std::string>();
    // Surrounding blanks are cut and the text is held to 200 bytes. A search of blanks only
    // becomes empty and matches each row.
    const auto first = search.find_first_not_of(" \t\r\n");
    const auto last = search.find_last_not_of(" \t\r\n");
    search = first == std::string::npos ? "" : search.substr(first, last - first + 1);
    if (search.size() > 200) search.resize(200);
  }
  // Rows are read from the backup except for those that exist only in the live database.
  const std::string schema = group == "onlyNow" ? "main" : "bk";
  const std::string other = group == "onlyNow" ? "bk" : "main";
  const std::string t = "\"" + std::string(kind->table) + "\"";
  std::string member;
  if (group == "onlyBackup" || group == "onlyNow") {
    member = "NOT EXISTS (SELECT 1 FROM " + other + "." + t + " o WHERE o.\"id\" = r.\"id\")";
  } else {
    // Both groups need the differing ids, one to pick them and the other to leave them out.
    run.differences(*kind);
    member = group == "different" ? "r.\"id\" IN (SELECT id FROM temp.rs_diff)"
                                  : "EXISTS (SELECT 1 FROM main." + t + " o WHERE o.\"id\" = r.\"id\") AND r.\"id\" NOT IN "
                                    "(SELECT id FROM temp.rs_diff)";
  }
  // The inner query names label, sub and ord so that the outer one can search and order by them. A
  // NULL order value becomes empty text, because a comparison with NULL would drop the row from
  // later pages. instr takes the search text literally, so % and _ are no wildcards.
  std::string sql = "SELECT id, label, sub, date, ord FROM (SELECT r.\"id\" AS id, coalesce(" + fill(kind->shown, "r", schema) +
                    ", '') AS label, coalesce(" + fill(kind->sub, "r", schema) + ", '') AS sub, " +
                    fill(kind->date, "r", schema) + " AS date, coalesce(" + fill(kind->order, "r", schema) +
                    ", '') AS ord FROM " + schema + "." + t + " r WHERE " + filterOf(*kind, "r", schema) + " AND " +
                    member + ") WHERE (?1 = '' OR instr(lower(label || ' ' || sub), lower(?1)) > 0)";
  // The cursor: [order value, id] of the last row shown.
  json cursor = args.value("after", json());
  // The cursor may arrive as JSON text. Parsing without exceptions gives a discarded value for bad
  // text, which is no array, so the first page is shown.
  if (cursor.is_string()) cursor = json::parse(cursor.get<std::string>(), nullptr, false);
  const bool usable = cursor.is_array() && cursor.size() == 2 && cursor[1].is_string() &&
                      (cursor[0].is_string() || cursor[0].is_number_integer());
  const std::string direction = kind->descending ? " DESC" : "";
  // The id breaks ties between equal order values, so paging neither repeats nor loses a row. In
  // descending order (5, "b") is followed by (5, "a") and then by those below 5. Without a cursor
  // the two NULL tests hold, which keeps the number of parameters the same.
  sql += usable ? std::string(" AND (ord, id) ") + (kind->descending ? "<" : ">") + " (?2, ?3)" : " AND ?2 IS NULL AND ?3 IS NULL";
  sql += " ORDER BY ord" + direction + ", id" + direction + " LIMIT ?4";
  std::vector<data::Row> rows;
  // The order value is bound with its own type. SQLite sorts integers before text, so an integer
  // bound as text would compare wrongly with integer order values.
  if (usable && cursor[0].is_string()) {
    rows = db.all(sql, search, cursor[0].get<std::string>(), cursor[1].get<std::string>(), limit + 1);
  } else if (usable) {
    rows = db.all(sql, search, cursor[0].get<std::int64_t>(), cursor[1].get<std::string>(), limit + 1);
  } else {
    // One row more than asked for is read, only to learn whether another page follows.
    rows = db.all(sql, search, nullptr, nullptr, limit + 1);
  }
  for (std::size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < limit; ++i) {
    const data::Row& row = rows[i];
    const data::Value& ord = row.value(4);
    // Integers stay integers in the cursor, so that the next call binds them as such.
    json order = std::holds_alternative<std::int64_t>(ord) ? json(std::get<std::int64_t>(ord))
                                                           : json(RestoreRun::textOf(ord));
    page["rows"].push_back({{"id", row.get<std::string>(0)},
                            {"label", RestoreRun::textOf(row.value(1))},
                            {"sub", RestoreRun::textOf(row.value(2))},
                            {"date", row.isNull(3) ? json() : json(RestoreRun::textOf(row.value(3)))},
                            {"cursor", json::array({order, row.get<std::string>(0)})}});
  }
  // With a limit of 50, a 51st row sets this; the loop above has not put that row on the page.
  page["more"] = static_cast<std::int64_t>(rows.size()) > limit;
  return page;
}

json recordPair(data::Database& db, const std::string& name, const std::string& id) {
  const RestoreKind* kind = findRestoreKind(name);
  if (kind == nullptr) throw std::invalid_argument("unknown restore kind " + name);
  RestoreRun run(db);
  if (!run.bothHave(kind->table)) throw data::DomainError("restore.not_found", "This record is not in the backup");
  const std::string t(kind->table);
  // Reads one side of the record. Both sides use the shared columns in the same order, so their
  // fields can be laid next to each other.
  auto view = [&](const std::string& schema) -> json {
    const std::vector<std::string>& columns = run.shared(t);
    auto row = db.get("SELECT " + run.columnList(t, "r") + " FROM " + schema + ".\"" + t + "\" r WHERE r.\"id\" = ?1", id);
    // Null stands for a record absent from this schema. The backup side turns it into an error,
    // the live side passes it on.
    if (!row) return nullptr;
    json fields = json::array();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The id is already known to the caller, and the PIN hash must not leave the database.
      if (columns[i] == "id" || columns[i] == "pin_hash") continue;
      // Makes a label from the column name: due_date becomes "Due date".
      std::string label = replaceAll(columns[i], "_", " ");
      if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
      std::string value = RestoreRun::textOf(row->value(static_cast<int>(i)));
      // Cut at 500 characters, never inside one.
      std::size_t chars = 0;
      // In UTF-8 a byte of the form 10xxxxxx continues a character, so only the others are
      // counted. The cut falls on the first byte of character 501: 600 characters of two bytes
      // each are cut to 1000 bytes.
      for (std::size_t at = 0; at < value.size(); ++at) {
        if ((static_cast<unsigned char>(value[at]) & 0xC0) != 0x80 && chars++ == 500) {
          value.resize(at);
          break;
        }
      }
      fields.push_back({{"label", label}, {"value", value}});
    }
    json children = json::array();
    for (const RestoreChild& child : kind->children) {
      if (!run.childUsable(*kind, child)) continue;
      // Owners are resolved in the same schema the children are read from, so each side counts its
      // own.
      const std::int64_t count =
          db.get("SELECT count(*) FROM " + schema + ".\"" + std::string(child.table) + "\" x WHERE " +
                     run.ownerOf(*kind, child, "x", schema) + " = ?1",
                 id)
              ->get<std::int64_t>(0);
      children.push_back({{"table", child.table}, {"count", count}});
    }
    return {{"fields", std::move(fields)}, {"children", std::move(children)}};
  };
  json backup = view("bk");
  if (backup.is_null()) throw data::DomainError("restore.not_found", "This record is not in the backup");
  return {{"backup", std::move(backup)}, {"now", view("main")}};
}

// Plans without a context and writes no records, only temp tables that vanish with the run. It
// shows what an apply with the same picks and choices would do.
json previewRestore(data::OperationContext& ctx, const json& picks, const json& choices) {
  RestoreRun run(ctx.db());
  Planned planned = plan(run, picks, choices, nullptr);
  // Rows skipped as 'needs' are counted only when some conflict led to a skip; otherwise they stem
  // from missing parents.
  json byConflict = run.summary("rs_skip", planned.anyConflictSkip ? "why IN ('conflict', 'needs')" : "why = 'conflict'");
  json skippedByConflict = json::array();
  for (const json& row : byConflict) {
    // Whole summary rows are compared, count included. One that already stood in the missing list
    // is dropped, while one whose count has grown through a conflict stays.
    if (std::find(planned.skippedForMissingParent.begin(), planned.skippedForMissingParent.end(), row) ==
        planned.skippedForMissingParent.end()) {
      skippedByConflict.push_back(row);
    }
  }
  std::int64_t replacing = 0;
  for (const auto& replacement : planned.replacements) replacing += static_cast<std::int64_t>(replacement.ids.size());
  // Rows that came only because others point at them are listed apart from the chosen records and
  // their children.
  return {{"brings", run.summary("rs_set", "origin <> 'parent'")},
          {"alsoBrings", run.summary("rs_set", "origin = 'parent'")},
          {"conflicts", planned.conflicts},
          {"skippedForMissingParent", planned.skippedForMissingParent},
          {"skippedByConflict", skippedByConflict},
          {"blockedVoid", planned.blockedVoid},
          {"changes", run.count("SELECT count(*) FROM temp.rs_set") + replacing}};
}

// Runs the plan and writes it in a single transaction. An exception anywhere inside undoes the
// inserted and replaced rows and the numbers recorded for them.
json applyRestore(data::OperationContext& ctx, const json& picks, const json& choices) {
  data::Database& db = ctx.db();
  requireAttached(db);
  try {
    return db.transaction([&] {
      RestoreRun run(db);
      // Read before anything is written, so that the difference at the end counts only what this
      // restore has queued.
      const std::int64_t pendingBefore = pendingRecords(db);
      Planned planned = plan(run, picks, choices, &ctx);
      // Moves SQLite's foreign key checks to the commit, so rows may go in before their parents.
      // The setting applies to the current transaction only, which is why it is made inside it.
      db.exec("PRAGMA defer_foreign_keys = ON");
      // The state before any row is written, needed to tell old violations from new ones.
      const std::set<std::string> before = violations(db);
      json added = run.summary("rs_set", "1");
      json skipped = run.summary("rs_skip", "1");
      // New rows go in before the replacements. replace() then finds a child that is already live
      // by its key and does not insert it twice.
      run.insertSet();
      json replaced = json::array();
      for (const auto& replacement : planned.replacements) {
        run.replace(replacement);
        replaced.push_back({{"kind", replacement.kind->kind},
                            {"label", replacement.kind->label},
                            {"count", static_cast<std::int64_t>(replacement.ids.size())}});
      }
      // Violations the data already had stay allowed; a new one is refused.
      for (const std::string& violation : violations(db)) {
        if (!before.contains(violation)) {
          throw data::DomainError("restore.broken_references",
                                  "The restore would leave records that point at missing records");
        }
      }
      if (hasTable(db, "product_batch", "main") && hasTable(db, "stock_batch_move", "main")) {
        // The stored quantity is derived from the batch moves and could be out of step after rows
        // came in. Moves of 10 and -3 give 7, voided ones do not count, and a batch without moves
        // gets 0.
        db.exec("UPDATE product_batch SET qty = (SELECT coalesce(sum(m.qty), 0) FROM stock_batch_move m WHERE "
                "m.batch_id = product_batch.id AND m.voided_at IS NULL)");
      }
      // Restored rows can change costs, so the stored ones are dropped and each product is marked
      // before the refresh. The marks must be in place when refreshCosts runs; OR IGNORE leaves
      // products that were marked already.
      db.exec("DELETE FROM stock_cost_meta");
      db.exec("DELETE FROM stock_cost");
      db.exec("INSERT OR IGNORE INTO stock_cost_dirty (product_id) SELECT id FROM product");
      inventory::refreshCosts(ctx);
      std::int64_t revived = 0;
      if (shopSyncs(db)) {
        revived = run.count("SELECT count(*) FROM temp.rs_set");
        // Queues one entry per added row, under a reserved column name. Replaced records are not
        // in rs_set and get none here.
        db.run("INSERT OR REPLACE INTO sync_outbox (tbl, rid, col, at) SELECT tbl, rk, '_revive', ?1 FROM temp.rs_set",
               ctx.now());
      }
      // If 4 records were pending before and 9 are now, 5 were queued by this restore.
      const std::int64_t queued = pendingRecords(db) - pendingBefore;
      return json{{"added", added}, {"replaced", replaced}, {"skipped", skipped}, {"queued", queued}, {"revived", revived}};
    });
  } catch (const data::DomainError&) {
    throw;
  } catch (const std::exception& failure) {
    // findConflicts compares the backup with live rows, so two restored rows that clash with each
    // other show up only when they are written. SQLite's unique failure then becomes an error with
    // a code; others pass on unchanged.
    if (isUniqueFailure(failure)) {
      throw data::DomainError("restore.conflict", "A record could not be restored because its name or number is already taken");
    }
    throw;
  }
}

}  // namespace vorn::areas::system
