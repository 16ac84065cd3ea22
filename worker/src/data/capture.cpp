/*
 * Turns a constant table list and a database's live column names into trigger SQL, without running
 * that SQL itself. expandMigrationStatement parses a directive, looks each name up in the list and
 * gathers what captureTriggerSql builds for it; the caller must run the returned statements in
 * order. The triggers then work inside the database: each writes outbox notes of table, record id,
 * column and time, where the column '*' stands for a whole new row and '_deleted' for a removal.
 * Nothing is shared between calls but the list.
 */
#include "data/capture.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vorn::data {
namespace {

constexpr std::string_view kId[] = {"id"};
constexpr std::string_view kAttendanceKey[] = {"worker_id", "day"};
constexpr std::string_view kLineBatchKey[] = {"line_id", "batch_id"};
constexpr std::string_view kLineSerialKey[] = {"line_id", "serial_id"};
constexpr std::string_view kLineTaxKey[] = {"line_id", "tax_id"};
constexpr std::string_view kSequenceKey[] = {"org_id", "doc_type"};
constexpr std::string_view kProductTaxKey[] = {"product_id", "tax_id"};

// Local columns are left out of the update trigger alone: an insert is noted as '*', which names
// no columns.
constexpr std::span<const std::string_view> kNoLocal{};
constexpr std::string_view kOrganizationLocal[] = {"accent", "barcode_scanner", "onboarded"};
constexpr std::string_view kSequenceLocal[] = {"next_seq"};
constexpr std::string_view kStaffLocal[] = {"failed_attempts", "locked_until"};
constexpr std::string_view kBatchLocal[] = {"qty"};
constexpr std::string_view kRecurringLocal[] = {"queued_through"};

// The size is part of the type, so a new table needs the count raised too. A count above the
// number of rows would compile and leave entries with an empty name.
constexpr std::array<SyncTable, 50> kTables = {{
    {"organization", kId, kOrganizationLocal},
    {"document_sequence", kSequenceKey, kSequenceLocal},
    {"term_template", kId, kNoLocal},
    {"custom_field", kId, kNoLocal},
    {"party_category", kId, kNoLocal},
    {"product_category", kId, kNoLocal},
    {"expense_category", kId, kNoLocal},
    {"party", kId, kNoLocal},
    {"partner", kId, kNoLocal},
    {"product", kId, kNoLocal},
    {"tax", kId, kNoLocal},
    {"tax_rate", kId, kNoLocal},
    {"product_tax", kProductTaxKey, kNoLocal},
    {"payment_method", kId, kNoLocal},
    {"staff", kId, kStaffLocal},
    {"document", kId, kNoLocal},
    {"pc_build", kId, kNoLocal},
    {"pc_build_part", kId, kNoLocal},
    {"product_batch", kId, kBatchLocal},
    {"document_line", kId, kNoLocal},
    {"product_serial", kId, kNoLocal},
    {"document_line_tax", kLineTaxKey, kNoLocal},
    {"document_line_batch", kLineBatchKey, kNoLocal},
    {"document_line_serial", kLineSerialKey, kNoLocal},
    {"commission", kId, kNoLocal},
    {"repair_job", kId, kNoLocal},
    {"repair_job_event", kId, kNoLocal},
    {"cctv_project", kId, kNoLocal},
    {"cctv_project_item", kId, kNoLocal},
    {"cctv_move", kId, kNoLocal},
    {"cctv_event", kId, kNoLocal},
    {"credit_allocation", kId, kNoLocal},
    {"payment", kId, kNoLocal},
    {"stock_movement", kId, kNoLocal},
    {"expense", kId, kNoLocal},
    {"expense_line", kId, kNoLocal},
    {"recurring_invoice", kId, kRecurringLocal},
    {"recurring_run", kId, kNoLocal},
    {"serial_event", kId, kNoLocal},
    {"warranty_cover", kId, kNoLocal},
    {"warranty_claim", kId, kNoLocal},
    {"warranty_claim_event", kId, kNoLocal},
    {"supplier_claim", kId, kNoLocal},
    {"stock_batch_move", kId, kNoLocal},
    {"stock_owner_move", kId, kNoLocal},
    {"partner_entry", kId, kNoLocal},
    {"worker", kId, kNoLocal},
    {"attendance", kAttendanceKey, kNoLocal},
    {"pay_item", kId, kNoLocal},
    {"pay_run", kId, kNoLocal},
}};

constexpr std::string_view kDirective = "capture:";

// Milliseconds since the Unix epoch, from the database's own clock.
constexpr std::string_view kNowSql =
    "CAST(round((julianday('now') - 2440587.5) * 86400000) AS INTEGER)";

// Doubles an inner quote, so a"b becomes "a""b" and cannot end the identifier early.
std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string quoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Returns a view into the caller's text, empty when the line is blank. Stripping \r lets texts
// with Windows line ends parse alike.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> tableColumns(sqlite3* db, std::string_view table) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("capture: ") + sqlite3_errmsg(db));
  }
  sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  std::vector<std::string> columns;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  // Finalized before the result is checked, so a failed step does not leak the statement.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("capture: ") + sqlite3_errmsg(db));
  return columns;
}

// `table` is quoted here, but `rid` and `col` are pasted in as SQL expressions, so a literal
// column must arrive with its own quotes, as "'*'" does. OR REPLACE keeps one note per table,
// record and column, carrying the latest time.
std::string outboxInsert(std::string_view table, std::string_view rid, std::string_view col) {
  return "  INSERT OR REPLACE INTO sync_outbox (tbl, rid, col, at)\n    VALUES (" +
         quoteText(table) + ", " + std::string(rid) + ", " + std::string(col) + ", " +
         std::string(kNowSql) + ");\n";
}

// The WHEN clause reads the recording switch each time a row fires, so turning capture on or off
// needs no trigger to be made again.
std::string triggerHead(std::string_view prefix, std::string_view event, std::string_view table) {
  return "CREATE TRIGGER " + std::string(prefix) + std::string(table) + "\nAFTER " +
         std::string(event) + " ON " + std::string(table) +
         "\nFOR EACH ROW WHEN (SELECT record FROM sync_state WHERE id = 1) = 1\nBEGIN\n";
}

}  // namespace

bool SyncTable::isLocal(std::string_view column) const {
  return std::find(localColumns.begin(), localColumns.end(), column) != localColumns.end();
}

std::span<const SyncTable> syncTableSpec() { return kTables; }

// The pointer leads into the constant list and stays valid for the whole run.
const SyncTable* findSyncTable(std::string_view name) {
  for (const auto& table : kTables) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

// For attendance and "NEW" this gives coalesce(NEW."worker_id", '') || '|' || coalesce(NEW."day",
// ''), so worker w1 with a null day has the id "w1|".
std::string recordIdSql(const SyncTable& table, std::string_view row) {
  std::string out;
  for (std::size_t i = 0; i < table.key.size(); ++i) {
    if (i > 0) out += " || '|' || ";
    out += "coalesce(" + std::string(row) + "." + quoteIdent(table.key[i]) + ", '')";
  }
  return out;
}

std::vector<std::string> captureTriggerSql(sqlite3* db, const SyncTable& table) {
  const std::vector<std::string> columns = tableColumns(db, table.name);
  if (columns.empty()) {
    throw std::runtime_error("capture: no table " + std::string(table.name));
  }
  // Stops here with the table and column named, before any trigger text refers to a key column the
  // table lacks.
  for (auto key : table.key) {
    if (std::find(columns.begin(), columns.end(), key) == columns.end()) {
      throw std::runtime_error("capture: " + std::string(table.name) + " has no key column " +
                               std::string(key));
    }
  }
  const std::string name(table.name);
  const std::string newId = recordIdSql(table, "NEW");
  const std::string oldId = recordIdSql(table, "OLD");

  std::string insert = triggerHead("sync_ins_", "INSERT", name);
  insert += outboxInsert(name, newId, "'*'");
  insert += "END";

  // One note per synced column whose value changed; a change from or to null counts.
  std::string update = triggerHead("sync_upd_", "UPDATE", name);
  // The VALUES list is a small table, one row per column: column1 holds the name and column2
  // whether it changed. If only the name differs, the 'name' row has 1, the others 0, and one note
  // is written. IS NOT gives 0 or 1 even for nulls, where <> would give null and lose the change.
  update += "  INSERT OR REPLACE INTO sync_outbox (tbl, rid, col, at)\n    SELECT " +
            quoteText(name) + ", " + newId + ", c.column1, " + std::string(kNowSql) +
            "\n    FROM (VALUES";
  bool first = true;
  for (const auto& column : columns) {
    // An update that touches only local columns thus selects no row and notes nothing. Key columns
    // are in no local list, so VALUES always keeps at least one row.
    if (table.isLocal(column)) continue;
    // The comma depends on rows written, not on the column's position, since leading columns may
    // be skipped.
    update += first ? "\n      " : ",\n      ";
    first = false;
    update += "(" + quoteText(column) + ", NEW." + quoteIdent(column) + " IS NOT OLD." +
              quoteIdent(column) + ")";
  }
  update += ") AS c\n    WHERE c.column2;\n";
  if (table.compositeKey()) {
    // A row that moves to another key is, for a peer, the removal of the old record and a
    // new record: the old key is noted as removed (its pending notes dropped, as for a
    // delete) and the new key as a whole new row, so that the peer receives every column
    // and can insert it.
    const std::string moved = "\n    WHERE " + oldId + " IS NOT " + newId + ";\n";
    // Must come before the '_deleted' insert below, which it would otherwise erase, having the
    // same record id. Moving w1 from day 2025-01-02 to 2025-01-03 leaves '_deleted' under the old
    // id, and 'day' and '*' under the new one.
    update += "  DELETE FROM sync_outbox\n    WHERE tbl = " + quoteText(name) +
              " AND rid = " + oldId + " AND " + oldId + " IS NOT " + newId + ";\n";
    update += "  INSERT OR REPLACE INTO sync_outbox (tbl, rid, col, at)\n    SELECT " +
              quoteText(name) + ", " + oldId + ", '_deleted', " + std::string(kNowSql) + moved;
    update += "  INSERT OR REPLACE INTO sync_outbox (tbl, rid, col, at)\n    SELECT " +
              quoteText(name) + ", " + newId + ", '*', " + std::string(kNowSql) + moved;
  }
  update += "END";

  std::string remove = triggerHead("sync_del_", "DELETE", name);
  // Clears the record's pending notes first; in the other order the removal note would be wiped as
  // well.
  remove +=
      "  DELETE FROM sync_outbox WHERE tbl = " + quoteText(name) + " AND rid = " + oldId + ";\n";
  remove += outboxInsert(name, oldId, "'_deleted'");
  remove += "END";

  // The drops come first so that existing triggers can be replaced, and IF EXISTS lets a table's
  // first directive pass. The tests rely on this order: three drops, then insert, update and
  // delete.
  return {
      "DROP TRIGGER IF EXISTS sync_ins_" + name,
      "DROP TRIGGER IF EXISTS sync_upd_" + name,
      "DROP TRIGGER IF EXISTS sync_del_" + name,
      std::move(insert),
      std::move(update),
      std::move(remove),
  };
}

// Reads the whole statement before deciding, as SQL may stand before or after the directive line.
// `tables` holds views into `statement`, which live long enough because they are used only within
// this call.
std::vector<std::string> expandMigrationStatement(sqlite3* db, std::string_view statement) {
  std::vector<std::string_view> tables;
  bool directive = false;
  bool hasSql = false;
  std::size_t pos = 0;
  while (pos <= statement.size()) {
    // A last line without a newline ends at the text's size; `pos` then passes the size and the
    // loop stops.
    const std::size_t end = std::min(statement.find('\n', pos), statement.size());
    const std::string_view line = trim(statement.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (!line.starts_with("--")) {
      hasSql = true;
      continue;
    }
    const std::string_view comment = trim(line.substr(2));
    // The word must open the comment: "-- A note about capture: none here." is no directive.
    if (!comment.starts_with(kDirective)) continue;
    directive = true;
    std::string_view rest = comment.substr(kDirective.size());
    // Skips separators, then takes a name up to the next one: " tax,tax_rate" gives "tax" and
    // "tax_rate". Trailing separators end the loop without adding an empty name.
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(" \t,");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::size_t stop = std::min(rest.find_first_of(" \t,"), rest.size());
      tables.push_back(rest.substr(0, stop));
      rest.remove_prefix(stop);
    }
  }
  // Tested before the faults below, so ordinary SQL and plain comments pass through untouched.
  if (!directive) return {std::string(statement)};
  if (hasSql) {
    throw std::runtime_error("capture: a capture directive must be a statement of its own");
  }
  if (tables.empty()) throw std::runtime_error("capture: the directive names no table");

  std::vector<std::string> out;
  // An unknown name throws before anything is returned, so no part of the directive is run. A name
  // given twice is harmless, as its second set of drops removes the first set's triggers.
  for (auto name : tables) {
    const SyncTable* table = findSyncTable(name);
    if (table == nullptr) {
      throw std::runtime_error("capture: " + std::string(name) + " is not a synced table");
    }
    for (auto& sql : captureTriggerSql(db, *table)) out.push_back(std::move(sql));
  }
  return out;
}

}  // namespace vorn::data
