/*
 * Builds the list of migrations from the journal and the embedded texts, and applies those a
 * database lacks. A journal entry's index finds its text, which is split into statements; its time
 * decides whether it is pending and is written to the bookkeeping table once its statements have
 * run. The largest recorded time therefore stands for the whole state of a database, and the
 * pending count, the runner and the schema lookup all compare against such a time.
 */
#include "data/migrations.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "data/beside_stop.hpp"
#include "data/capture.hpp"

namespace vorn::data {

const std::map<std::string, std::string_view>& migrationTexts();

namespace {

// The runner goes by the time alone, so an added entry needs a larger one than those before it, or
// a database already past that time skips it: 0038 at 1793991200000 follows 0037 at 1793991143327.
// The index must match the key of the embedded text.
constexpr JournalEntry kJournalEntries[] = {
    {0, "6", 1793436448367, "0000_married_morlun", true},
    {1, "6", 1793436482882, "0001_fine_juggernaut", true},
    {2, "6", 1793436484156, "0002_document_guards", true},
    {3, "6", 1793436551922, "0003_cloudy_betty_brant", true},
    {4, "6", 1793436553179, "0004_ledger_guards_and_views", true},
    {5, "6", 1793451421917, "0005_document_adjustment", true},
    {6, "6", 1793452962938, "0006_organization_onboarded", true},
    {7, "6", 1793456118620, "0007_organization_pos_mode", true},
    {8, "6", 1793457328556, "0008_recurring_invoices", true},
    {9, "6", 1793488693565, "0009_organization_accent", true},
    {10, "6", 1793491423546, "0010_invoice_form_data", true},
    {11, "6", 1793495261787, "0011_party_more_info", true},
    {12, "6", 1793496183017, "0012_list_item_custom_fields", true},
    {13, "6", 1793498149126, "0013_organization_barcode_scanner", true},
    {14, "6", 1793498868925, "0014_document_images", true},
    {15, "6", 1793536278702, "0015_organization_invoice_theme", true},
    {16, "6", 1793538619980, "0016_document_manual_status", true},
    {17, "6", 1793543565188, "0017_party_product_fields", true},
    {18, "6", 1793543603588, "0018_organization_settings", true},
    {19, "6", 1793544132502, "0019_product_tax_rate", true},
    {20, "6", 1793544252586, "0020_stock_void_unlinks_line", true},
    {21, "6", 1793545698114, "0021_document_deleted_at", true},
    {22, "6", 1793551702090, "0022_document_ship_to", true},
    {23, "6", 1793559713473, "0023_document_image_options", true},
    {24, "6", 1793560434144, "0024_bill_options", true},
    {25, "6", 1793582619365, "0025_staff_and_commission", true},
    {26, "6", 1793583092957, "0026_harsh_hiroim", true},
    {27, "6", 1793584739890, "0027_hot_nuke", true},
    {28, "6", 1793588599302, "0028_tax_level", true},
    {29, "6", 1793589438924, "0029_recurring_expiry", true},
    {30, "6", 1793651598676, "0030_draft_planned_number", true},
    {31, "6", 1793657890276, "0031_voucher_direction", true},
    {32, "6", 1793931052933, "0032_performance_indexes", true},
    {33, "6", 1793966881059, "0033_list_search_indexes", true},
    {34, "6", 1793969010538, "0034_expense_line_index", true},
    {35, "6", 1793970998169, "0035_payment_voucher_indexes", true},
    {36, "6", 1793986074121, "0036_product_fields", true},
    {37, "6", 1793991143327, "0037_serials", true},
    {38, "6", 1793991200000, "0038_pc_build", true},
    {39, "6", 1793997442510, "0039_build_sale", true},
    {40, "6", 1793998251479, "0040_claims", true},
    {41, "6", 1794004068993, "0041_build_part_price", true},
    {42, "6", 1794013727104, "0042_build_extras", true},
    {43, "6", 1794058862690, "0043_build_serial_picks", true},
    {44, "6", 1794059166559, "0044_stock_cost", true},
    {45, "6", 1794066599452, "0045_batches_variants", true},
    {46, "6", 1794074745994, "0046_services", true},
    {47, "6", 1794127980854, "0047_track_made_on", true},
    {48, "6", 1794500362732, "0048_payment_slip", true},
    {49, "6", 1794678140243, "0049_supplier_claims", true},
    {50, "6", 1794693905242, "0050_staff_online", true},
    {51, "6", 1794716308167, "0051_sync", true},
    {52, "6", 1794778764322, "0052_sync_pause", true},
    {53, "6", 1794847830288, "0053_partners", true},
    {54, "6", 1794857656630, "0054_payroll", true},
    {55, "6", 1795411323104, "0055_partner_slip", true},
    {56, "6", 1795777397163, "0056_repair_jobs", true},
    {57, "6", 1795787408008, "0057_cctv_projects", true},
    {58, "6", 1795792360581, "0058_sync_hold_and_lineage", true},
    {59, "6", 1795841266571, "0059_cctv_remaining_note", true},
    {60, "6", 1796797307720, "0060_payment_tendered", true},
    {61, "6", 1797464179695, "0061_recurring_queued_through", true},
    {62, "6", 1797507600000, "0062_warranty_cover_start", true},
};

constexpr Journal kJournal{"7", "sqlite", kJournalEntries};

// Call it right after the failure: a later call on the same connection can replace the message.
std::runtime_error sqliteFailure(sqlite3* db) { return std::runtime_error(sqlite3_errmsg(db)); }

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before the free below, because SQLite owns the buffer; the connection's message
    // serves when no buffer was given.
    std::string message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// A prepared statement that finalizes itself.
class RawStatement {
 public:
  RawStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      // The destructor does not run when a constructor throws, but a failed prepare leaves the
      // statement null, so nothing is left to finalize.
      throw sqliteFailure(db);
    }
  }
  ~RawStatement() { sqlite3_finalize(stmt_); }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }

  // True while a row is available.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw sqliteFailure(db_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::string quotedTable() { return "\"" + std::string(kMigrationTable) + "\""; }

bool bookkeepingTableExists(sqlite3* db) {
  RawStatement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds here because the name
  // is a constant.
  sqlite3_bind_text(exists.get(), 1, kMigrationTable.data(),
                    static_cast<int>(kMigrationTable.size()), SQLITE_STATIC);
  return exists.step();
}

bool isBlank(std::string_view sql) {
  // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
  // return. A piece holding only an SQL comment is not blank.
  return std::all_of(sql.begin(), sql.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

const Journal& migrationJournal() { return kJournal; }

// The marker itself is dropped and the text around it kept untouched. A text with n markers gives
// n + 1 pieces, so one that ends in a marker yields a last blank piece, which the runner skips.
std::vector<std::string> splitStatements(std::string_view text) {
  std::vector<std::string> statements;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(kStatementBreakpoint, start);
    if (at == std::string_view::npos) {
      statements.emplace_back(text.substr(start));
      return statements;
    }
    statements.emplace_back(text.substr(start, at - start));
    start = at + kStatementBreakpoint.size();
  }
}

// Index 7 gives "m0007".
std::string migrationKey(int idx) {
  char key[16];
  std::snprintf(key, sizeof key, "m%04d", idx);
  return key;
}

std::vector<Migration> buildMigrationList(std::span<const JournalEntry> entries,
                                          const std::map<std::string, std::string_view>& texts) {
  std::vector<Migration> list;
  list.reserve(entries.size());
  for (const JournalEntry& entry : entries) {
    auto text = texts.find(migrationKey(entry.idx));
    // Stops the whole build of the list, so a gap in the texts cannot pass as a shorter list.
    if (text == texts.end()) {
      throw std::runtime_error("Missing migration: " + std::string(entry.tag));
    }
    list.push_back(Migration{std::string(entry.tag), splitStatements(text->second),
                             entry.breakpoints, entry.when, std::string()});
  }
  return list;
}

const std::vector<Migration>& migrationList() {
  // Initialized once even when threads meet here; if the build throws, the next call tries again.
  static const std::vector<Migration> list =
      buildMigrationList(migrationJournal().entries, migrationTexts());
  return list;
}

std::int64_t newestMigration() {
  std::int64_t newest = 0;
  for (const JournalEntry& entry : migrationJournal().entries) {
    newest = std::max(newest, entry.when);
  }
  return newest;
}

std::optional<std::int64_t> migrationNumber(sqlite3* db) {
  if (!bookkeepingTableExists(db)) return std::nullopt;
  RawStatement newest(db, "SELECT MAX(created_at) FROM " + quotedTable());
  // MAX over an empty table still returns one row, holding NULL, so the type must be checked; read
  // as an integer it would be 0.
  if (!newest.step() || sqlite3_column_type(newest.get(), 0) == SQLITE_NULL) {
    return std::nullopt;
  }
  return sqlite3_column_int64(newest.get(), 0);
}

int pendingMigrations(sqlite3* db, std::span<const Migration> list) {
  std::optional<std::int64_t> number = migrationNumber(db);
  // Without a number every migration counts. With number 2000 and times 1000, 2000 and 3000, only
  // the last does.
  return static_cast<int>(std::count_if(
      list.begin(), list.end(), [&](const Migration& m) { return !number || m.when > *number; }));
}

int pendingMigrations(sqlite3* db) { return pendingMigrations(db, migrationList()); }

void runMigrations(sqlite3* db, std::span<const Migration> list) {
  // The id is declared but never written, so it stays null in every row.
  exec(db, "CREATE TABLE IF NOT EXISTS " + quotedTable() +
               " (id SERIAL PRIMARY KEY, hash text NOT NULL, created_at numeric)");

  // Read once before the loop and not moved on by it, so the choice of what to run rests on the
  // state at the start.
  std::optional<std::int64_t> newest;
  {
    // The inner block finalizes this read before the transaction begins.
    RawStatement last(db,
                   "SELECT created_at FROM " + quotedTable() + " ORDER BY created_at DESC LIMIT 1");
    if (last.step()) newest = sqlite3_column_int64(last.get(), 0);
  }

  // The bookkeeping table is created before this, so it remains, without new rows, after a
  // rollback. BEGIN also stands outside the try: on a connection already in a transaction it
  // fails, and that transaction is not rolled back here.
  exec(db, "BEGIN");
  try {
    for (const Migration& migration : list) {
      if (newest && *newest >= migration.when) continue;
      for (const std::string& statement : migration.sql) {
        if (isBlank(statement)) continue;
        // One written statement may expand to several, which run in the order returned.
        for (const std::string& expanded : expandMigrationStatement(db, statement)) {
          // Each statement makes SQLite read the schema again, out of reach of the progress
          // handler: work beside a stopping worker ends here.
          endIfWorkerStopping();
          exec(db, expanded);
        }
      }
      // The row is written in the same transaction as the statements it stands for, so the schema
      // and its recorded number cannot part.
      RawStatement record(db, "INSERT INTO " + quotedTable() + " (hash, created_at) VALUES (?1, ?2)");
      sqlite3_bind_text(record.get(), 1, migration.hash.data(),
                        static_cast<int>(migration.hash.size()), SQLITE_STATIC);
      sqlite3_bind_int64(record.get(), 2, migration.when);
      // An insert returns no row, so the result says nothing; a failure throws and reaches the
      // rollback below.
      record.step();
    }
    exec(db, "COMMIT");
  } catch (...) {
    // A failed statement may already have ended the transaction; rolling back is then a
    // no-op error, and the original failure is what the caller needs.
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Passes on the same exception, whether it came from SQLite or from another call in the loop.
    throw;
  }
}

void runMigrations(sqlite3* db) { runMigrations(db, migrationList()); }

std::optional<std::vector<Migration>> schemaAt(std::span<const Migration> list,
                                               std::int64_t number) {
  // Only an exact time matches: with migrations at 1000 and 2000, asking for 1500 gives nothing
  // rather than the nearest earlier schema.
  auto last =
      std::find_if(list.begin(), list.end(), [&](const Migration& m) { return m.when == number; });
  if (last == list.end()) return std::nullopt;
  // The end of the range is exclusive, so last + 1 takes in the match itself; the result is a
  // copy, independent of the list passed in.
  return std::vector<Migration>(list.begin(), last + 1);
}

std::optional<std::vector<Migration>> schemaAt(std::int64_t number) {
  return schemaAt(migrationList(), number);
}

}  // namespace vorn::data
