/*
 * Decides whether a database image may be used as a backup, makes it ready, and compares or
 * carries values between databases. An image goes through a header test, SQLite's own checks, its
 * migration number and a comparison with a schema built here in memory. The resulting Inspection
 * tells openBackupImage which objects to drop before it migrates the image. remapPictureFolders
 * needs an opened, writable image, and compareWithBackup needs one attached as bk. readLocalValues
 * and putLocalValues work as a pair around a change of database, as do readSyncIdentity and
 * resetSync.
 */
#include "areas/system/backup_image.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/schema_catalogue.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "areas/documents/services.hpp"
#include "areas/parties/services.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/beside_stop.hpp"
#include "data/borrowed_context.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::areas::system {

using nlohmann::json;
using data::DomainError;

namespace {

constexpr std::string_view kNotBackup = "This is not a VORN POS backup file";
constexpr std::string_view kUnknownVersion =
    "This backup was made by a version of VORN POS this app does not know";
constexpr std::string_view kNoBusiness = "This backup has no business in it";
constexpr std::string_view kDamaged = "The backup file is damaged";
constexpr std::string_view kDangling = "The backup file has records that point at missing records";
constexpr std::string_view kNewer = "This backup was made by a newer version of VORN POS";
// Shares the code backup.newer with the text above; inspectForUse swaps this one in.
constexpr std::string_view kNewerUpdate = "This backup was made by a newer VORN POS. Update this PC first.";

// The closing zero byte belongs to the header, which is why all 16 bytes are compared.
constexpr unsigned char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                             'o', 'r', 'm', 'a', 't', ' ', '3', 0};

// An image lacking one of these tables is not taken for a backup. countRecords and the madeAt date
// of compareWithBackup go through the same list.
constexpr const char* kCountedTables[] = {"organization", "party",         "product",
                                          "document",     "document_line", "payment"};

DomainError invalid(std::string_view message = kNotBackup) {
  return DomainError("backup.invalid_file", std::string(message));
}

// The lambda takes an unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Null, numbers and other non-text values all become empty text, so callers cannot tell them from
// an empty string.
std::string textOf(const data::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::string();
}

bool onlyOk(const std::vector<data::Row>& rows) {
  return rows.size() == 1 && rows.front().size() == 1 && textOf(rows.front().value(0)) == "ok";
}

}  // namespace

// An identifier cannot be a bound parameter, so the schema is joined into the SQL and must come
// from code, never from an image.
bool hasTable(data::Database& db, std::string_view table, std::string_view schema) {
  // The schema name is one of two fixed names; the table name is bound.
  return db.get("SELECT 1 FROM \"" + std::string(schema) +
                    "\".sqlite_master WHERE type = 'table' AND name = ?1",
                table)
      .has_value();
}

bool hasColumn(data::Database& db, std::string_view table, std::string_view column, std::string_view schema) {
  return db.get("SELECT 1 FROM pragma_table_info(?1, ?2) WHERE name = ?3", table, schema, column)
      .has_value();
}

namespace {

// SQL text with every run of white space made one blank and the ends trimmed.
std::string normalizeSql(std::string_view sql) {
  std::string out;
  bool blank = false;
  for (char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    // A blank is written only before a following character, which drops it at both ends: " CREATE
    // TABLE x " becomes "CREATE TABLE x".
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// One row of sqlite_master. For an index or a trigger, table is the table it belongs to; for a
// table it is its own name.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::string sql;
};

// Skips what SQLite itself adds to a file, since whether these exist depends on how the database
// was used and not on the schema.
bool leftOut(const std::string& name, const std::string& sql, bool hasSql) {
  if (name == "sqlite_sequence") return true;
  // The prefix has 11 characters, so sqlite_stat1 is left out, while sqlite_stat or sqlite_statx
  // would still be compared.
  if (name.starts_with("sqlite_stat") && name.size() > 11 &&
      std::all_of(name.begin() + 11, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return true;
  }
  // Automatic indexes carry no SQL.
  return !hasSql || sql.empty();
}

std::vector<SchemaObject> schemaObjects(data::Database& db) {
  std::vector<SchemaObject> objects;
  // Rowid order keeps the list stable, so the same image reports the same first finding each time.
  for (const data::Row& row : db.all("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid")) {
    SchemaObject object{textOf(row.value(0)), textOf(row.value(1)), textOf(row.value(2)),
                        textOf(row.value(3))};
    if (leftOut(object.name, object.sql, !row.isNull(3))) continue;
    object.sql = normalizeSql(object.sql);
    objects.push_back(std::move(object));
  }
  return objects;
}

// The first difference between the image's schema and the one this build makes at the
// image's migration: "unexpected", "changed" or "missing", its type and name.
std::optional<std::string> schemaFinding(const std::vector<SchemaObject>& found,
                                         const std::vector<SchemaObject>& expected) {
  // The type is part of the key, so a view cannot pass for a table of the same name.
  auto key = [](const SchemaObject& o) { return o.type + '\n' + o.name; };
  std::map<std::string, const SchemaObject*> wanted;
  for (const SchemaObject& object : expected) wanted[key(object)] = &object;
  std::map<std::string, const SchemaObject*> present;
  for (const SchemaObject& object : found) {
    // The maps hold pointers into the two vectors, which therefore must not change while the maps
    // are in use.
    present[key(object)] = &object;
    auto match = wanted.find(key(object));
    if (match == wanted.end()) return "unexpected " + object.type + " " + object.name;
    if (match->second->table != object.table || match->second->sql != object.sql) {
      return "changed " + object.type + " " + object.name;
    }
  }
  // Missing objects are looked for last, so an unexpected or changed object is reported ahead of a
  // missing one.
  for (const SchemaObject& object : expected) {
    if (present.count(key(object)) == 0) return "missing " + object.type + " " + object.name;
  }
  return std::nullopt;
}

// NOMUTEX leaves out SQLite's own locking, so a connection made here must not be used by two
// threads at once.
std::unique_ptr<data::Database> openMemory() {
  return data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                              SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX);
}

// A count, a first and a last date of one summary kind, in one schema.
struct KindSpec {
  std::string_view kind;
  std::string_view label;
  std::string_view table;
  std::string_view filter;  // fixed SQL condition, or empty
  std::string_view dateColumn;
};

// Here {walkIn} is a placeholder that compareWithBackup fills in. IS NOT matters: if there is no
// walk-in client the comparison is with null, and <> would then drop all clients from the count.
constexpr KindSpec kKinds[] = {
    {"client", "Clients", "party", "kind = 'client' AND id IS NOT {walkIn}", "created_at"},
    {"supplier", "Suppliers", "party", "kind = 'supplier'", "created_at"},
    {"product", "Products", "product", "", "created_at"},
    {"document:invoice", "Invoices", "document", "type = 'invoice'", "issue_date"},
    {"document:sales_return", "Sales Returns", "document", "type = 'sales_return'", "issue_date"},
    {"document:credit_note", "Credit Notes", "document", "type = 'credit_note'", "issue_date"},
    {"document:estimate", "Estimates", "document", "type = 'estimate'", "issue_date"},
    {"document:sale_order", "Sale Orders", "document", "type = 'sale_order'", "issue_date"},
    {"document:purchase_order", "Purchase Orders", "document", "type = 'purchase_order'", "issue_date"},
    {"document:purchase", "Purchases", "document", "type = 'purchase'", "issue_date"},
    {"document:delivery_note", "Delivery Notes", "document", "type = 'delivery_note'", "issue_date"},
    {"payment", "Payments", "payment", "", "paid_on"},
    {"expense", "Expenses", "expense", "", "expense_date"},
    {"staff", "Staff", "staff", "", "created_at"},
    {"worker", "Workers", "worker", "", "created_at"},
    {"partner", "Partners", "partner", "", "created_at"},
    {"build", "Builds", "pc_build", "", "created_at"},
    {"repair", "Repair jobs", "repair_job", "", "created_at"},
    {"cctv", "CCTV projects", "cctv_project", "", "created_at"},
    {"warranty_claim", "Warranty claims", "warranty_claim", "", "created_at"},
};

// A date of the summary: a number is Unix milliseconds, shown as its calendar date (UTC);
// a text is shown as it is.
json summaryDate(const data::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::int64_t ms = 0;
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    ms = *number;
  } else if (const auto* real = std::get_if<double>(&value)) {
    ms = static_cast<std::int64_t>(*real);
  } else {
    // Null arrives here when min or max ran over an empty table, and the summary then shows no
    // date.
    return nullptr;
  }
  // Rounds down for times before 1970 as well: -1 ms gives (-1 - 999) / 1000 = -1, the last second
  // of 1969-12-31. Plain division would give 0 and so the wrong day.
  std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm day{};
  // The conversion fails when the year does not fit, and such a value is shown as no date.
  if (gmtime_r(&seconds, &day) == nullptr) return nullptr;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return std::string(text);
}

// Setting names that stay with the PC when its database is replaced; these must match exactly.
constexpr std::string_view kLocalKeys[] = {"themeMode",   "language",   "printer",
                                           "pdfInBuiltViewer", "homeLayout", "homeWidgets",
                                           "homeTabs",    "contactsAsked", "saveToContacts"};
// These match by beginning, so a new setting whose name starts with "report" becomes local to the
// PC without being listed.
constexpr std::string_view kLocalPrefixes[] = {"reminders", "report", "desktop"};

json parseSettings(const std::optional<std::string>& text) {
  if (!text) return json::object();
  // With exceptions turned off, broken JSON gives a discarded value. That is not an object, so it
  // ends as an empty one, like a missing text.
  json settings = json::parse(*text, nullptr, false);
  return settings.is_object() ? settings : json::object();
}

// The flag is true where the column holds a JSON list of references instead of a single one. For
// pc_build the list sits under the key "images" of a stored object.
constexpr PictureColumn kPictureColumns[] = {
    {"organization", "logo_path", false}, {"organization", "signature_path", false},
    {"product", "image_uri", false},      {"payment", "slip_uri", false},
    {"partner_entry", "slip_uri", false}, {"expense", "slip_uri", false},
    {"document", "images", true},         {"repair_job", "photos", true},
    {"pc_build", "extras", true, "images"},
};

// `reference` with a leading `from` replaced by `to`; unchanged when it does not begin so.
std::string withPrefix(const std::string& reference, const std::string& from, std::string_view to) {
  // With from "/old/" and to "new/", "/old/a.jpg" becomes "new/a.jpg", while "/other/a.jpg" comes
  // back unchanged. Callers compare the result with the input to see whether it moved.
  if (!reference.starts_with(from)) return reference;
  return std::string(to) + reference.substr(from.size());
}

}  // namespace

std::span<const PictureColumn> pictureColumns() { return kPictureColumns; }

Inspection inspectBackup(std::span<const std::uint8_t> bytes, const AttachHooks& hooks) {
  // The size is tested first, so the comparison never reads past the end of a short input.
  if (bytes.size() < data::kSmallestImage || std::memcmp(bytes.data(), kSqliteHeader, 16) != 0) {
    throw invalid();
  }
  std::unique_ptr<data::Database> image;
  // Whatever goes wrong while opening is reported as not being a backup, so the caller sees no
  // SQLite error from this step.
  try {
    image = data::openDatabaseBytes(bytes);
  } catch (...) {
    throw invalid();
  }
  return inspectOpenedBackup(*image, hooks);
}

namespace {

// The indexes the worker makes at every attach, outside the migrations.
const std::pair<std::string_view, std::string_view> kAttachIndexes[] = {
    {"stock_movement_document_line_idx", documents::kStockLineIndexSql},
    {"payment_voucher_number_idx", documents::kVoucherIndexSql},
    {"stock_movement_on_hand_idx", documents::kOnHandIndexSql},
    {"document_party_date_idx", documents::kPartyDateIndexSql},
    {"party_org_created_idx", parties::kPartyCreatedIndexSql},
    {"payment_party_date_idx", parties::kPaymentPartyDateIndexSql},
};

// The schema this build makes at `migration`, with the attach indexes of `present` (a bit per
// entry of kAttachIndexes). Building it runs every migration up to there, which takes a
// while; it is built once per process for each migration and set of indexes met.
std::vector<SchemaObject> expectedSchema(std::int64_t migration,
                                         const std::vector<data::Migration>& prefix,
                                         unsigned present) {
  static std::mutex mutex;
  static std::map<std::pair<std::int64_t, unsigned>, std::vector<SchemaObject>> built;
  const auto key = std::make_pair(migration, present);
  {
    std::lock_guard lock(mutex);
    // Answers a copy made under the lock, so a caller may add to its list without changing the
    // cached one.
    if (auto it = built.find(key); it != built.end()) return it->second;
  }
  // The lock is not held while building. Two threads may therefore build the same schema; emplace
  // keeps the first, and both get an equal answer.
  auto expectedDb = openMemory();
  data::endWithWorker(expectedDb->raw());
  data::runMigrations(expectedDb->raw(), prefix);
  for (std::size_t i = 0; i < std::size(kAttachIndexes); ++i) {
    // Bit i stands for entry i of the index list, so a mask of 5 (1 + 4) makes entries 0 and 2.
    if ((present & (1u << i)) != 0) expectedDb->exec(std::string(kAttachIndexes[i].second));
  }
  std::vector<SchemaObject> expected = schemaObjects(*expectedDb);
  std::lock_guard lock(mutex);
  built.emplace(key, expected);
  return expected;
}

// The objects the areas make beside the migrated schema, under their own names (the kept
// tables and their indexes), as this build makes them on an empty shop at the newest
// migration. Built once per process for each list of hooks met.
std::vector<SchemaObject> keptObjects(const AttachHooks& hooks) {
  static std::mutex mutex;
  static std::map<std::size_t, std::vector<SchemaObject>> built;
  {
    std::lock_guard lock(mutex);
    if (auto it = built.find(hooks.size()); it != built.end()) return it->second;
  }
  auto db = openMemory();
  data::endWithWorker(db->raw());
  data::registerNameRules(db->raw());
  data::runMigrations(db->raw());
  // The hooks run after the migrations, so they find the tables of the newest schema.
  for (const auto& hook : hooks) hook(*db);
  std::vector<SchemaObject> kept;
  for (SchemaObject& object : schemaObjects(*db)) {
    // The migrated schema is dropped from the list here; expectedSchema covers that part.
    if (data::isAttachedObject(object.name)) kept.push_back(std::move(object));
  }
  std::lock_guard lock(mutex);
  built.emplace(hooks.size(), kept);
  return kept;
}

// Checks the objects of an image named as the worker's kept objects. The worker never keeps
// a trigger or a view in the file, so one is foreign whatever its name. At the newest
// migration an index must be exactly one this build makes, and a table one of its tables:
// an own table whose SQL differs (made by an earlier build) is dropped at install and made
// again. An image of an earlier migration has its kept objects all made again. Answers the
// first finding, and the names to drop at install in `remake`.
std::optional<std::string> keptFinding(const std::vector<SchemaObject>& found, bool newest,
                                       const AttachHooks& hooks, std::vector<std::string>& remake) {
  std::vector<SchemaObject> own;
  // For an older image the list stays empty and the costly build is skipped, because no comparison
  // is made below.
  if (newest) own = keptObjects(hooks);
  for (const SchemaObject& object : found) {
    if (object.type != "table" && object.type != "index") return "unexpected " + object.type + " " + object.name;
    // The type test above comes first, so a trigger or view under a kept name is refused in older
    // images too.
    if (!newest) {
      remake.push_back(object.name);
      continue;
    }
    auto match = std::find_if(own.begin(), own.end(), [&](const SchemaObject& o) {
      return o.type == object.type && o.name == object.name;
    });
    if (match == own.end()) return "unexpected " + object.type + " " + object.name;
    // An exact match stays in the image and is not listed in remake.
    if (match->table == object.table && match->sql == object.sql) continue;
    if (object.type == "index") return "changed " + object.type + " " + object.name;
    remake.push_back(object.name);
  }
  return std::nullopt;
}

}  // namespace

Inspection inspectOpenedBackup(data::Database& opened, const AttachHooks& hooks) {
  data::Database* image = &opened;
  try {
    // Set before the checks, which are the first to read the content widely. query_only stays on
    // afterwards, so a caller that passes its own connection can no longer write through it.
    image->pragma("trusted_schema = OFF");
    image->pragma("cell_size_check = ON");
    image->pragma("mmap_size = 0");
    image->pragma("query_only = ON");
  } catch (...) {
    throw invalid();
  }
  try {
    // A quick pass first: it finds broken pages without comparing indexes with their tables, which
    // the full check further down does.
    if (!onlyOk(image->pragma("quick_check"))) throw DomainError("backup.corrupt", std::string(kDamaged));
  } catch (const data::SqliteError& error) {
    std::string message = lower(error.what());
    // These two messages mean that the content is no readable database at all, so the answer is
    // the wrong kind of file and not a damaged backup.
    if (message.find("not a database") != std::string::npos ||
        message.find("encrypted") != std::string::npos) {
      throw invalid();
    }
    throw DomainError("backup.corrupt", std::string(kDamaged));
  }
  try {
    // The tables are looked for before the full integrity check, so a foreign database is turned
    // away without that long pass.
    if (!hasTable(*image, data::kMigrationTable)) throw invalid();
    for (const char* table : kCountedTables) {
      if (!hasTable(*image, table)) throw invalid();
    }
    if (!onlyOk(image->pragma("integrity_check"))) throw DomainError("backup.corrupt", std::string(kDamaged));
    // The integrity check does not cover foreign keys. Each row answered here is a reference
    // without its target, so one row is enough to refuse the image.
    if (!image->pragma("foreign_key_check").empty()) {
      throw DomainError("backup.corrupt", std::string(kDangling));
    }
  } catch (const DomainError&) {
    // Findings made above keep their own code and text; any other exception becomes
    // backup.corrupt.
    throw;
  } catch (...) {
    throw DomainError("backup.corrupt", std::string(kDamaged));
  }

  // A read that throws and a read that finds no number both leave this empty, and the image is
  // refused below.
  std::optional<std::int64_t> migration;
  try {
    migration = data::migrationNumber(image->raw());
  } catch (...) {
  }
  if (!migration) throw invalid();
  // Must come before the schema lookup, so that a newer backup gets its own code instead of being
  // called an unknown version.
  if (*migration > data::newestMigration()) throw DomainError("backup.newer", std::string(kNewer));
  std::optional<std::vector<data::Migration>> prefix = data::schemaAt(*migration);
  if (!prefix) throw invalid(kUnknownVersion);

  std::vector<SchemaObject> found;
  std::vector<SchemaObject> kept;
  try {
    // The name alone decides the list: kept objects go to keptFinding, which may allow a remake,
    // and the others must match the expected schema exactly.
    for (SchemaObject& object : schemaObjects(*image)) {
      (data::isAttachedObject(object.name) ? kept : found).push_back(std::move(object));
    }
  } catch (...) {
    throw DomainError("backup.corrupt", std::string(kDamaged));
  }
  std::vector<std::string> remake;
  std::optional<std::string> keptWrong;
  try {
    // The names collected in remake travel in the Inspection to openBackupImage, which drops them
    // before migrating.
    keptWrong = keptFinding(kept, *migration == data::newestMigration(), hooks, remake);
  } catch (const DomainError&) {
    throw;
  } catch (...) {
    // This build could not make its own kept objects to compare with: nothing is let in.
    keptWrong = kept.empty() ? std::nullopt : std::optional<std::string>("unexpected " + kept.front().type + " " + kept.front().name);
  }
  if (keptWrong) {
    throw DomainError("backup.unexpected_schema",
                      "The backup file has parts VORN POS did not make (" + *keptWrong + ")", *keptWrong);
  }
  // The indexes the worker makes at every attach may be in a backup or not; when one is, it
  // is the worker's own.
  unsigned present = 0;
  // An index that is present gets its bit and is then expected with this build's SQL, so altered
  // SQL is reported as changed. One that is absent gets no bit and is not reported as missing.
  for (std::size_t i = 0; i < std::size(kAttachIndexes); ++i) {
    const std::string_view name = kAttachIndexes[i].first;
    if (std::any_of(found.begin(), found.end(),
                    [name](const SchemaObject& o) { return o.type == "index" && o.name == name; })) {
      present |= 1u << i;
    }
  }
  std::vector<SchemaObject> expected = expectedSchema(*migration, *prefix, present);
  // The picture table is allowed but not required, so it is expected only when found, and then
  // with the exact SQL of this build. The addition goes to a local copy of the expected schema.
  if (std::any_of(found.begin(), found.end(),
                  [](const SchemaObject& o) { return o.type == "table" && o.name == "vpos_image"; })) {
    expected.push_back({"table", "vpos_image", "vpos_image", normalizeSql(kPictureTableSql)});
  }
  if (auto finding = schemaFinding(found, expected)) {
    throw DomainError("backup.unexpected_schema",
                      "The backup file has parts VORN POS did not make (" + *finding + ")", *finding);
  }
  // A backup with the right schema but no organization row has no shop to restore.
  if (!image->get("SELECT 1 FROM organization LIMIT 1")) throw invalid(kNoBusiness);
  // The second value is true when the image is behind this build: at migration 5 of 9 it is true,
  // at 9 of 9 false.
  return Inspection{*migration, *migration < data::newestMigration(), std::move(remake)};
}

// Same checks and codes as inspectBackup; only the text for a newer backup differs, telling the
// user to update this PC.
Inspection inspectForUse(std::span<const std::uint8_t> bytes, const AttachHooks& hooks) {
  try {
    return inspectBackup(bytes, hooks);
  } catch (const DomainError& error) {
    if (error.code() == "backup.newer") throw DomainError("backup.newer", std::string(kNewerUpdate));
    throw;
  }
}

json countRecords(data::Database& db) {
  json counts = json::object();
  for (const char* table : kCountedTables) {
    // A missing table is reported as -1, which keeps it apart from an empty one with 0.
    std::int64_t count = -1;
    if (hasTable(db, table)) {
      // The table name comes from the fixed list above.
      count = db.get("SELECT count(*) FROM \"" + std::string(table) + "\"")->get<std::int64_t>(0);
    }
    counts[table] = count;
  }
  return counts;
}

void readCheckBackup(data::Database& image) {
  // A deleted document is never loaded by the pages; the newest one they can open is read.
  auto newest = image.get(
      "SELECT id, org_id FROM document WHERE deleted_at IS NULL "
      "ORDER BY created_at DESC, id DESC LIMIT 1");
  // A backup without a document that is still in use passes, as there is nothing to read.
  if (!newest) return;
  // The context carries the organization of the document itself, so the lookup does not depend on
  // the shop in use.
  data::BorrowedContext borrowed(image, newest->get<std::string>(1), 0);
  // The result is dropped on purpose: an exception thrown while reading is the only answer and
  // goes to the caller.
  documents::readDocument(borrowed, newest->get<std::string>(0));
}

// Expects the Inspection made from these same bytes, since its remake list names what must be
// dropped. The image comes back writable and migrated to the newest schema.
std::unique_ptr<data::Database> openBackupImage(std::span<const std::uint8_t> bytes,
                                                const Inspection& inspection) {
  auto image = data::openDatabaseBytes(bytes);
  // Kept objects the inspection did not take as this build's go before anything writes;
  // the worker makes them again at attach. Indexes first: a table takes its own with it.
  for (const char* type : {"index", "table"}) {
    for (const std::string& name : inspection.remake) {
      // Each name is tried once as an index and once as a table, so a name that does not exist
      // under the type at hand is passed over.
      if (!image->get("SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2", type, name)) continue;
      std::string quoted;
      // A quote inside a name is doubled, so a"b becomes a""b and cannot end the quoted identifier
      // early.
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      image->exec(std::string("DROP ") + (std::string_view(type) == "index" ? "INDEX" : "TABLE") + " \"" +
                  quoted + "\"");
    }
  }
  data::registerNameRules(image->raw());
  data::safePragmas(*image, false);
  // Applies the migrations the image still lacks, so the steps that follow meet one schema
  // whatever the age of the backup.
  data::runMigrations(image->raw());
  return image;
}

// Rewrites the folder at the start of picture references, and in vpos_image itself, to
// kPicturePrefix. The folders to replace are those the image's own picture rows name.
void remapPictureFolders(data::Database& image) {
  if (!hasTable(image, "vpos_image")) return;
  std::vector<std::string> folders;
  for (const data::Row& row : image.all(
           "SELECT DISTINCT folder FROM vpos_image WHERE folder IS NOT NULL AND folder <> '' "
           "ORDER BY folder")) {
    std::string folder = textOf(row.value(0));
    // A folder that already is the prefix needs no move; when no other remains, the function
    // returns without touching the triggers.
    if (!folder.empty() && folder != kPicturePrefix) folders.push_back(std::move(folder));
  }
  if (folders.empty()) return;

  const std::string savepoint = "picture_remap";
  // A savepoint also works inside a transaction that is already open. It covers the dropped
  // triggers as well, so a failure brings back both the references and the guards.
  image.exec("SAVEPOINT " + savepoint);
  try {
    // The guards that refuse updates of recorded rows (the append-only ledger, void
    // documents) would refuse the new references: they step aside and come back as stored.
    std::vector<std::pair<std::string, std::string>> guards;
    for (const data::Row& row : image.all(
             "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL "
             "AND tbl_name IN ('organization', 'product', 'payment', 'partner_entry', 'expense', "
             "'document', 'repair_job', 'pc_build') "
             "AND upper(sql) LIKE '%BEFORE UPDATE%' AND upper(sql) LIKE '%RAISE(ABORT%'")) {
      guards.emplace_back(textOf(row.value(0)), textOf(row.value(1)));
    }
    // The loop above has read all names and SQL texts before the first drop, because a dropped
    // trigger's SQL is gone from sqlite_master.
    for (const auto& [name, sql] : guards) {
      image.exec("DROP TRIGGER \"" + name + "\"");
    }
    for (const PictureColumn& source : pictureColumns()) {
      if (!hasTable(image, source.table) || !hasColumn(image, source.table, source.column)) continue;
      // Table and column names come from the fixed list above, never from the image.
      const std::string table = "\"" + std::string(source.table) + "\"";
      const std::string column = "\"" + std::string(source.column) + "\"";
      if (!source.list) {
        for (const std::string& folder : folders) {
          // Compares with substr instead of LIKE, so % or _ in a folder name has no special
          // meaning. For the folder "/old/" with 5 characters, "/old/a.jpg" keeps the text from
          // position 6, "a.jpg", behind the new prefix.
          image.run("UPDATE " + table + " SET " + column + " = ?1 || substr(" + column +
                        ", length(?2) + 1) WHERE substr(" + column + ", 1, length(?2)) = ?2",
                    kPicturePrefix, folder);
        }
        continue;
      }
      // Changed rows are gathered first and written after the scan, so the table is not updated
      // while it is being read.
      std::vector<std::pair<std::int64_t, std::string>> changes;
      for (const data::Row& row : image.all("SELECT rowid, " + column + " FROM " + table + " WHERE " +
                                            column + " IS NOT NULL")) {
        // Text that does not parse gives a value that is no array, so the row is skipped and keeps
        // its stored text.
        json stored = json::parse(textOf(row.value(1)), nullptr, false);
        // A list kept under a key of an object is moved in place, the object kept whole.
        json& list = source.key.empty() || !stored.is_object() ? stored : stored[std::string(source.key)];
        if (!list.is_array()) continue;
        bool changed = false;
        for (json& element : list) {
          if (!element.is_string()) continue;
          std::string reference = element.get<std::string>();
          for (const std::string& folder : folders) {
            std::string moved = withPrefix(reference, folder, kPicturePrefix);
            if (moved != reference) {
              element = moved;
              changed = true;
              // The first folder that matches ends the search, so a reference is moved at most
              // once.
              break;
            }
          }
        }
        // The list is a reference into stored, so the dump holds the moved elements together with
        // everything around them. Rows without a change are not rewritten.
        if (changed) changes.emplace_back(row.get<std::int64_t>(0), stored.dump());
      }
      for (const auto& [rowid, text] : changes) {
        image.run("UPDATE " + table + " SET " + column + " = ?1 WHERE rowid = ?2", text, rowid);
      }
    }
    for (const std::string& folder : folders) {
      // The picture rows must move together with the references; changing only one side would
      // leave the two with different folders.
      image.run("UPDATE vpos_image SET folder = ?1 WHERE folder = ?2", kPicturePrefix, folder);
    }
    // The guards return only after the last update and before the release, so the savepoint never
    // ends well without them.
    for (const auto& [name, sql] : guards) image.exec(sql);
    image.exec("RELEASE " + savepoint);
  } catch (...) {
    // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is needed
    // to close it.
    image.exec("ROLLBACK TO " + savepoint);
    image.exec("RELEASE " + savepoint);
    throw;
  }
}

json compareWithBackup(data::Database& db) {
  const std::string bk(kBackupSchema);
  json summary = json::object();
  // Takes the oldest organization, with the id deciding between equal times, the same choice
  // readLocalValues makes. No row gives an empty name.
  auto shop = db.get("SELECT name FROM bk.organization ORDER BY created_at, id LIMIT 1");
  summary["shopName"] = shop ? textOf(shop->value(0)) : std::string();
  // The highest created_at in the migration table serves as the migration number. It may be stored
  // as an integer or a real; an empty table gives null and leaves 0.
  auto migration = db.get("SELECT max(created_at) FROM bk.\"" + std::string(data::kMigrationTable) + "\"");
  std::int64_t number = 0;
  if (migration) {
    const data::Value& value = migration->value(0);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) number = *integer;
    if (const auto* real = std::get_if<double>(&value)) number = static_cast<std::int64_t>(*real);
  }
  summary["migration"] = number;
  std::optional<std::int64_t> madeAt;
  for (const char* table : kCountedTables) {
    // madeAt is the latest updated_at over the counted tables: newest values of 100 and 250 give
    // 250. Tables without the column or without rows are passed over, and if none has a value the
    // answer is null.
    if (!hasTable(db, table, bk) || !hasColumn(db, table, "updated_at", bk)) continue;
    auto newest = db.get("SELECT max(updated_at) FROM bk.\"" + std::string(table) + "\"");
    if (!newest || newest->isNull(0)) continue;
    std::int64_t time = newest->get<std::int64_t>(0);
    if (!madeAt || time > *madeAt) madeAt = time;
  }
  summary["madeAt"] = madeAt ? json(*madeAt) : json(nullptr);
  json kinds = json::array();
  for (const KindSpec& spec : kKinds) {
    // The walk-in client is found in each schema by its own rule, never by its name.
    auto whereIn = [&](std::string_view schema) {
      if (spec.filter.empty()) return std::string();
      std::string filter(spec.filter);
      // The placeholder is 8 characters long with its braces. The schema is passed on, so each
      // side leaves out its own walk-in client.
      if (auto at = filter.find("{walkIn}"); at != std::string::npos) filter.replace(at, 8, walkInClientSql(schema));
      return " WHERE " + filter;
    };
    const std::string table = "\"" + std::string(spec.table) + "\"";
    const std::string date = "\"" + std::string(spec.dateColumn) + "\"";
    std::int64_t inBackup = 0;
    json from = nullptr;
    json to = nullptr;
    // A kind whose table the backup does not have is still listed, with a count of 0 and no dates.
    if (hasTable(db, spec.table, bk)) {
      auto row = db.get("SELECT count(*), min(" + date + "), max(" + date + ") FROM bk." + table + whereIn("bk"));
      inBackup = row->get<std::int64_t>(0);
      from = summaryDate(row->value(1));
      to = summaryDate(row->value(2));
    }
    std::int64_t now = 0;
    if (hasTable(db, spec.table)) {
      // Names main explicitly, so that the count cannot come from the attached backup.
      now = db.get("SELECT count(*) FROM main." + table + whereIn("main"))->get<std::int64_t>(0);
    }
    kinds.push_back({{"kind", spec.kind},
                     {"label", spec.label},
                     {"inBackup", inBackup},
                     {"now", now},
                     {"from", from},
                     {"to", to}});
  }
  summary["kinds"] = std::move(kinds);
  return summary;
}

// The one rule that splits settings into those of the PC and those of the shop. Reading and
// writing local values both use it, so a key is never claimed by both sides.
bool isLocalSettingsKey(std::string_view key) {
  for (std::string_view local : kLocalKeys) {
    if (key == local) return true;
  }
  for (std::string_view prefix : kLocalPrefixes) {
    if (key.starts_with(prefix)) return true;
  }
  return false;
}

LocalValues readLocalValues(data::Database& db) {
  LocalValues values;
  auto org = db.get(
      "SELECT accent, barcode_scanner, onboarded, settings FROM organization "
      "ORDER BY created_at, id LIMIT 1");
  if (org) {
    // A null accent or scanner value is kept as empty text, which lets putLocalValues read both as
    // strings.
    values.organization = json{{"accent", textOf(org->value(0))},
                               {"barcode_scanner", textOf(org->value(1))},
                               {"onboarded", org->get<std::int64_t>(2)}};
    json settings = parseSettings(org->get<std::optional<std::string>>(3));
    for (auto it = settings.begin(); it != settings.end(); ++it) {
      if (isLocalSettingsKey(it.key())) values.settings[it.key()] = it.value();
    }
  }
  // If a document type has several rows, the highest next number is kept: 12 and 40 give 40.
  for (const data::Row& row : db.all("SELECT doc_type, max(next_seq) FROM document_sequence GROUP BY doc_type")) {
    values.nextNumbers[row.get<std::string>(0)] = row.get<std::int64_t>(1);
  }
  return values;
}

void putLocalValues(data::Database& db, const LocalValues& values) {
  // One transaction, so a failure cannot leave the PC's settings in place with the other
  // database's numbering.
  db.transaction([&] {
    // Without a source organization these columns keep what the target database holds.
    if (values.organization) {
      const json& org = *values.organization;
      db.run("UPDATE organization SET accent = ?1, barcode_scanner = ?2, onboarded = ?3",
             org["accent"].get<std::string>(), org["barcode_scanner"].get<std::string>(),
             org["onboarded"].get<std::int64_t>());
    }
    for (const data::Row& row : db.all("SELECT id, settings FROM organization")) {
      json restored = parseSettings(row.get<std::optional<std::string>>(1));
      json merged = json::object();
      for (auto it = restored.begin(); it != restored.end(); ++it) {
        // Local keys of the target are dropped even when the PC has none to replace them. A target
        // of {language, x} and PC values of {themeMode} give {x, themeMode}.
        if (!isLocalSettingsKey(it.key())) merged[it.key()] = it.value();
      }
      for (auto it = values.settings.begin(); it != values.settings.end(); ++it) {
        merged[it.key()] = it.value();
      }
      db.run("UPDATE organization SET settings = ?1 WHERE id = ?2", merged.dump(),
             row.get<std::string>(0));
    }
    for (const auto& [type, next] : values.nextNumbers) {
      // Only updates: a type without a row in this database gets none, and a type without a kept
      // number retains its own.
      db.run("UPDATE document_sequence SET next_seq = ?1 WHERE doc_type = ?2", next, type);
    }
  });
}

SyncIdentity readSyncIdentity(data::Database& db) {
  SyncIdentity identity;
  // A missing row gives an identity without a shop, with an empty series and no join time, which
  // resetSync can store as it is.
  auto row = db.get("SELECT shop_id, series, joined_at FROM sync_state WHERE id = 1");
  if (row) {
    identity.shopId = row->get<std::optional<std::string>>(0);
    identity.series = row->get<std::optional<std::string>>(1).value_or("");
    identity.joinedAt = row->get<std::optional<std::int64_t>>(2);
  }
  return identity;
}

void resetSync(data::Database& db, const SyncIdentity& identity, ShopRecords records) {
  db.transaction([&] {
    // Works with or without an existing row. record becomes 1 only when there is a shop id and the
    // records are kept; with no shop, or other records, it is 0. The cursor and staged return to 0
    // and the last error is cleared either way.
    db.run(
        "INSERT INTO sync_state (id, record, shop_id, series, cursor, staged, joined_at, last_error) "
        "VALUES (1, ?1, ?2, ?3, 0, 0, ?4, NULL) "
        "ON CONFLICT (id) DO UPDATE SET record = excluded.record, shop_id = excluded.shop_id, "
        "series = excluded.series, cursor = 0, staged = 0, joined_at = excluded.joined_at, "
        "last_error = NULL",
        identity.shopId && records == ShopRecords::kKept ? 1 : 0, identity.shopId, identity.series,
        identity.joinedAt);
    // Both queues are emptied in the transaction that resets the cursor, so no waiting row
    // outlives the state it was queued under.
    db.run("DELETE FROM sync_outbox");
    db.run("DELETE FROM sync_inbox");
    // The sync area's count of waiting records, kept beside the outbox in the file (an
    // image brings its own), goes with it: this connection has no triggers to keep it.
    if (hasTable(db, "sync_pending")) db.run("DELETE FROM sync_pending");
  });
}

}  // namespace vorn::areas::system
