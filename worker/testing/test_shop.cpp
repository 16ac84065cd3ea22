/*
 * Gives each test a private shop database and runs registered operations on it directly in the
 * calling thread, with no worker loop. A migrated template file is copied into the test's own
 * folder, opened with the per-connection setup a worker would do, and filled from short fixture
 * text. Operations then go through lookup, permission, argument and answer checks much as a
 * request would, and the rendering functions turn the resulting rows into text to compare.
 * Everything shares one connection and one cached organization id; once the file is released to a
 * worker, access through this object throws until it is reopened.
 */
#include "testing/test_shop.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <map>
#include <sstream>
#include <stdexcept>

#include "areas/all_areas.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"
#include "data/organization.hpp"
#include "data/safety_copy.hpp"

namespace vorn::test {

using nlohmann::json;

TestFolder::TestFolder() {
  // The process id separates test programs running at once and the counter separates folders
  // within one: the third folder of process 4711 is vorn-test-4711-2.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::path(::testing::TempDir()) /
          ("vorn-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a folder left by a killed run can carry this very name; removing it
  // makes sure the test starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TestFolder::~TestFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// Migrates a new shop file at `file` with its default organization.
void makeTemplate(const std::filesystem::path& file) {
  auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db->exec("PRAGMA foreign_keys = ON");
  data::runMigrations(db->raw());
  PinnedClock clock;
  data::ensureOrganization(*db, clock);
  // Callers copy the file by name or hand its path on right after this, so no connection may still
  // be holding it.
  db->close();
}

// The migrated shop file every test shop starts from. ctest runs each test in a process of
// its own, and migrating a file took longer than most tests, so one file is made per build
// of the test program and shared by all its processes: it is named by the program file's
// identity (inode, size, modification time), which changes with every link. It appears
// whole or not at all (made aside, then renamed); two processes making it at once make the
// same file. Files of earlier builds are removed after a day.
const std::filesystem::path& templateShop() {
  // Must stay declared before `path`, whose initializer builds files in it. Being static, it also
  // keeps the fallback template alive for all shops of the process.
  static const TestFolder folder;
  static const std::filesystem::path path = [] {
    struct stat self {};
    // stat follows the link to the program file itself. Where that fails there is no identity to
    // share by, so the process makes a template for itself alone.
    if (::stat("/proc/self/exe", &self) != 0) {
      auto file = folder.file("template.db");
      makeTemplate(file);
      return file;
    }
    const std::filesystem::path shared =
        std::filesystem::path(::testing::TempDir()) / "vorn-test-templates";
    std::filesystem::create_directories(shared);
    char name[96];
    // Inode 255, size 4096 and a time of 16 s and 10 ns give "ff-1000-10-a.db". Four fields of at
    // most 16 hex digits with dashes, suffix and terminator need 71 bytes, so the buffer cannot
    // cut a name short and make two builds share one.
    std::snprintf(name, sizeof name, "%llx-%llx-%llx-%lx.db",
                  static_cast<unsigned long long>(self.st_ino),
                  static_cast<unsigned long long>(self.st_size),
                  static_cast<unsigned long long>(self.st_mtim.tv_sec), self.st_mtim.tv_nsec);
    const std::filesystem::path file = shared / name;
    // A file under the final name is complete, because only the rename below puts one there.
    if (std::filesystem::exists(file)) return file;
    const std::filesystem::path aside = folder.file("template.db");
    makeTemplate(aside);
    // A rename is atomic only within one file system, so the copy is first placed beside its
    // target. The process id in the name keeps two makers from writing into the same partial file.
    const std::filesystem::path partial =
        shared / (std::string(name) + "." + std::to_string(::getpid()) + ".partial");
    std::filesystem::copy_file(aside, partial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(partial, file);
    std::error_code ignored;
    // Only a process that has just made a template gets here, so the usual early return costs no
    // directory scan. Partial files of interrupted runs are swept too. Errors are ignored because
    // another process may be deleting the same entries.
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : std::filesystem::directory_iterator(shared, ignored)) {
      if (entry.path() != file && entry.last_write_time(ignored) < dayAgo) {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
    return file;
  }();
  return path;
}

// NULL becomes "-", so a missing value still holds its place in a rendered line.
std::string text(const data::Row& row, int column) {
  return row.isNull(column) ? "-" : row.get<std::string>(column);
}

}  // namespace

// Built at first use and kept until the process ends, so the entry pointers that run() looks up
// stay valid.
const data::Registry& allOperations() {
  static const data::Registry registry(areas::allAreas());
  return registry;
}

TestShop::TestShop() : file_(folder_.file("shop.db")) {
  // The copy has to come before reopen(), which opens without the create flag and so needs an
  // existing file.
  std::filesystem::copy_file(templateShop(), file_);
  reopen();
  // The template already went through this call; here it is the answered id that matters, since
  // fixtures and renderings bind it.
  orgId_ = data::ensureOrganization(*db_, clock);
}

void TestShop::reopen() {
  db_ = data::Database::open(file_.string(), SQLITE_OPEN_READWRITE);
  // The tests are about the books, not durability: no syncing to disk.
  db_->exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
  // Registered before the area hooks and the table fill, as their SQL may already depend on these
  // rules.
  data::registerNameRules(db_->raw());
  // What the worker makes at every attach of a database.
  for (const data::Area& area : areas::allAreas()) {
    if (area.onAttach) area.onAttach(*db_);
  }
  // The worker takes a fill in steps between operations; a test reads them whole.
  data::fillKeptTables(*db_);
}

// Closes the database before the members are destroyed, so the folder is not removed under an open
// connection.
TestShop::~TestShop() { db_.reset(); }

// Turns use after release() into a clear error in place of a null dereference.
data::Database& TestShop::db() {
  if (!db_) throw std::logic_error("the test shop's file was released to a worker");
  return *db_;
}

// Keeps one entry per call, so a test can see which topics were announced together.
void TestShop::changed(const std::vector<std::string>& topics) { announced.push_back(topics); }

// There is no co_await or co_return here, so this is an ordinary function: it throws at the call
// itself, not when the result is awaited. The same holds for mirrorNow().
boost::asio::awaitable<json> TestShop::hostCall(std::string path, json) {
  throw std::logic_error("no host in a test shop (" + path + "): drive a ShopWorker instead");
}

// The listener is dropped and never called. The answer is still a callable function, so code that
// ends its subscription later does not call an empty one.
std::function<void()> TestShop::onEvent(std::string, data::EventListener) {
  return [] {};
}

// The cached id may belong to the former database's organization, so it is taken afresh from the
// present one.
void TestShop::organizationReplaced() { orgId_ = data::ensureOrganization(db(), clock); }

std::vector<std::uint8_t> TestShop::exportBytes() { return data::exportDatabaseBytes(db()); }

boost::asio::awaitable<json> TestShop::mirrorNow(bool) {
  throw std::logic_error("no safety copy in a test shop: drive a ShopWorker instead");
}

void TestShop::replaceDatabase(std::span<const std::uint8_t>) {
  throw std::logic_error("no restore in a test shop: drive a ShopWorker instead");
}

// An empty permission passes at once. Otherwise a rule set by the test decides alone; without one
// the registry's access check does, and with neither the call is allowed.
void TestShop::requirePermission(std::string_view permission) {
  if (permission.empty()) return;
  if (accessRule) return accessRule(permission);
  const data::Access* access = allOperations().access();
  if (access && !permission.empty()) access->require(*this, permission);
}

std::optional<std::string> TestShop::currentStaffId() {
  const data::Access* access = allOperations().access();
  return access ? access->staffId(*this) : std::nullopt;
}

// The permission is checked before the arguments, so a refused call fails as refused even when its
// arguments are malformed too. Unknown names are programming errors of the test and throw
// logic_error.
json TestShop::run(bool command, std::string_view name, json args) {
  const data::RegistryEntry* entry = command ? allOperations().command(name) : allOperations().query(name);
  if (entry == nullptr) {
    throw std::logic_error(std::string(command ? "no command " : "no query ") + std::string(name));
  }
  // An operation that awaits is held as another alternative of the variant, so get_if answers
  // null; nothing here could resume it.
  const auto* fn = std::get_if<data::SyncRun>(&entry->operation->run);
  if (fn == nullptr) throw std::logic_error(std::string(name) + " awaits: drive a ShopWorker instead");
  requirePermission(entry->operation->permission);
  data::prepareArguments(*entry->operation, args);
  // The answer is checked inside the function passed to transaction(), so for a command a
  // malformed answer leaves as an exception before the transaction can return normally. Queries
  // run the same steps without a transaction.
  auto answer = [&] {
    json value = (*fn)(*this, args);
    data::checkAnswer(*entry->operation, value);
    return value;
  };
  if (command) return db().transaction(answer);
  return answer();
}

json TestShop::query(std::string_view name, json args) { return run(false, name, std::move(args)); }

json TestShop::command(std::string_view name, json args) { return run(true, name, std::move(args)); }

// A command wins when a query has the same name. A name known to neither is reported as a missing
// query.
json TestShop::call(std::string_view name, json args) {
  return run(allOperations().command(name) != nullptr, name, std::move(args));
}

// Each line reads "kind id" followed by positional words, flags and key=value pairs. Lines with
// fewer than two words are skipped, and an unknown kind throws.
void TestShop::load(const std::string& fixture) {
  // One time serves the whole fixture, so rows tie on created_at and later sorting falls back to
  // their ids. A document can break the tie with created=.
  const std::int64_t now = this->now();
  std::istringstream lines(fixture);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, id;
    if (!(words >> kind >> id)) continue;
    std::map<std::string, std::string> opts;
    std::vector<std::string> plain;  // words without "="
    std::string word;
    while (words >> word) {
      // A picture list may contain spaces, so images= takes all the rest of the line and must be
      // the last option on it.
      if (word.starts_with("images=")) {
        // The stored picture list, as written to the end of the line.
        std::string rest;
        // For images=["@a", "@b"] the word holds images=["@a", and getline supplies the remainder
        // with its leading space; cutting the 7 characters of the key leaves ["@a", "@b"].
        std::getline(words, rest);
        opts["images"] = word.substr(7) + rest;
        break;
      }
      auto eq = word.find('=');
      // A bare word is kept both as a positional word and as a flag with the value "1". Positional
      // values must therefore come before flags: "payment p1 ann 500 out" has party ann and amount
      // 500, while "out" placed first would be taken as the party.
      if (eq == std::string::npos) plain.push_back(word);
      opts[word.substr(0, eq)] = eq == std::string::npos ? "1" : word.substr(eq + 1);
    }
    // An absent option becomes NULL. A present one is a view into `opts`, so it must be bound
    // before that line's map goes away.
    auto opt = [&opts](const std::string& key) -> data::Param {
      auto found = opts.find(key);
      if (found == opts.end()) return nullptr;
      return std::string_view(found->second);
    };
    const std::string first = plain.empty() ? "" : plain.front();
    const data::Param archived = opts.contains("archived") ? data::Param(now) : data::Param(nullptr);
    if (kind == "party") {
      // ?1 fills both id and name, so rendered text shows the fixture's own ids as names;
      // products, taxes and methods do the same.
      db().run("INSERT INTO party (id, org_id, kind, name, archived_at, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?1, ?4, ?5, ?5)",
               id, orgId_, first, archived, now);
    } else if (kind == "product") {
      db().run("INSERT INTO product (id, org_id, name, unit, kind, inventory_enabled, batch_mode, track_serials, "
               "parent_product_id, buy_rate, archived_at, created_at, updated_at) "
               "VALUES (?1, ?2, ?1, 'pcs', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
               id, orgId_, opts.contains("kind") ? opts["kind"] : "item", opts.contains("stock"),
               opts.contains("batch") ? "track" : "off", opts.contains("serials"), opt("parent"),
               opts.contains("buy") ? std::stoll(opts["buy"]) : 0, archived, now);
    } else if (kind == "tax") {
      db().run("INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, level, archived_at, "
               "created_at, updated_at) VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
               id, orgId_, std::stoll(first), opts.contains("inclusive"), opts.contains("withholding"),
               opts.contains("level") ? opts["level"] : "overall", archived, now);
      // The main rate is appended to the listed ones: "tax t1 1800 rates=900,500" walks 900, 500
      // and 1800 and makes t1-900, t1-500 and t1-1800. A tax without rates= gets a row for its
      // main rate alone.
      std::istringstream list(opts.contains("rates") ? opts["rates"] + "," + first : first);
      std::string rate;
      while (std::getline(list, rate, ',')) {
        // A rate that is both listed and the main one comes round twice with the same id; OR
        // IGNORE skips the repeat.
        db().run("INSERT OR IGNORE INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES (?1, ?2, ?3, ?4)",
                 id + "-" + rate, id, std::stoll(rate), now);
      }
    } else if (kind == "document") {
      if (!opts.contains("party")) throw std::invalid_argument("a document needs its party=: " + line);
      // The number alone decides the status: number= makes the document issued, and without it the
      // row is a draft with a NULL number. Totals and lines are not written here.
      const bool issued = opts.contains("number");
      db().run("INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, is_pos, images, "
               "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
               id, orgId_, first, opt("number"), issued ? "issued" : "draft", opt("party"),
               data::todayIso(clock), opts.contains("till"), opt("images"),
               opts.contains("created") ? std::stoll(opts["created"]) : now);
    } else if (kind == "method") {
      db().run("INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at) "
               "VALUES (?1, ?2, ?1, ?3, ?4, ?4)",
               id, orgId_, opts.contains("kind") ? opts["kind"] : "cash", now);
    } else if (kind == "payment") {
      if (plain.size() < 2) throw std::invalid_argument("a payment needs its party and amount: " + line);
      // Direction is "in" unless the flag out is given. The date falls back to today by the test's
      // clock, which keeps the rendering repeatable.
      db().run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount, "
               "paid_on, reversed_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'receipt', ?6, ?7, ?8, ?9, ?10)",
               id, orgId_, opt("doc"), plain[0], opts.contains("out") ? "out" : "in", opt("method"),
               std::stoll(plain[1]), opts.contains("on") ? opts["on"] : data::todayIso(clock),
               opts.contains("reversed") ? data::Param(now) : data::Param(nullptr), now);
    } else {
      throw std::invalid_argument("unknown fixture kind " + kind);
    }
  }
}

// The value travels as JSON text and json() parses it again, so true stays a boolean and 5 a
// number; without it json_set would store them as strings.
void TestShop::setSetting(const std::string& key, const json& value) {
  db().run("UPDATE organization SET settings = json_set(settings, '$.' || ?2, json(?3)) WHERE id = ?1", orgId_,
           key, value.dump());
}

std::string TestShop::document(const std::string& id) {
  std::string out;
  auto doc = db().get(
      "SELECT type, status, party_id, subtotal, discount_total, taxable_total, inclusive_tax_total, "
      "exclusive_tax_total, withholding_total, shipping, adjustment, total, version FROM document WHERE id = ?1",
      id);
  if (!doc) return "(none)\n";
  // Values are printed as JSON, so text is quoted and NULL shows as null, distinct from 0 and from
  // empty text.
  const json values = doc->toJson();
  for (int i = 0; i < doc->size(); ++i) {
    out += (i ? " " : "doc ") + doc->columnName(i) + "=" + values[doc->columnName(i)].dump();
  }
  out += "\n";
  for (const auto& l : db().all("SELECT id, line_no, product_id, qty, rate, amount, discount, taxable, tax, net, "
                                "service, service_cost FROM document_line WHERE document_id = ?1 ORDER BY line_no",
                                id)) {
    json row = l.toJson();
    // The id was selected only to find the line's taxes. Left out of the text, it lets books that
    // differ only in line ids compare equal.
    row.erase("id");
    out += "line " + row.dump() + "\n";
    for (const auto& t : db().all("SELECT tax_id, amount, rate_bp FROM document_line_tax WHERE line_id = ?1 "
                                  "ORDER BY tax_id",
                                  l.get<std::string>("id"))) {
      out += "  tax " + t.toJson().dump() + "\n";
    }
  }
  return out;
}

// Reads the cost rows as they stand and does not refresh them; books() does that first. Quantities
// are stored as thousandths and divided as integers, so 2500 prints as 2, while costs and values
// print as stored.
std::string TestShop::stock(const std::string& productId) {
  std::ostringstream out;
  for (const data::Row& row : db().all(
           "SELECT occurred_on, kind, qty, on_hand, avg_cost, value, value_change, cogs "
           "FROM stock_cost WHERE product_id = ?1 ORDER BY occurred_on, created_at, movement_id",
           productId)) {
    out << row.get<std::string>(0) << ' ' << row.get<std::string>(1) << ' ' << row.get<std::int64_t>(2) / 1000
        << " | " << row.get<std::int64_t>(3) / 1000 << ' ' << row.get<std::int64_t>(4) << ' '
        << row.get<std::int64_t>(5) << ' ' << row.get<std::int64_t>(6) << ' ' << row.get<std::int64_t>(7) << '\n';
  }
  return out.str();
}

std::string TestShop::payments() {
  std::ostringstream out;
  // The left joins keep payments that have no document or method. The document shows by its
  // number, a draft by its id, and none at all as "-".
  for (const data::Row& row : db().all(
           "SELECT p.paid_on, p.direction, p.kind, p.amount, p.party_id, coalesce(d.number, p.document_id), "
           "m.name, p.reversed_at FROM payment p LEFT JOIN document d ON d.id = p.document_id "
           "LEFT JOIN payment_method m ON m.id = p.method_id WHERE p.org_id = ?1 "
           "ORDER BY p.paid_on, p.created_at, p.id",
           orgId_)) {
    out << "payment " << row.get<std::string>(0) << ' ' << row.get<std::string>(1) << ' '
        << row.get<std::string>(2) << ' ' << row.get<std::int64_t>(3) << " party=" << row.get<std::string>(4)
        << " doc=" << text(row, 5) << " method=" << text(row, 6) << (row.isNull(7) ? "" : " reversed") << '\n';
  }
  return out.str();
}

std::string TestShop::books() {
  std::string out;
  for (const data::Row& row :
       db().all("SELECT id FROM document WHERE org_id = ?1 ORDER BY created_at, id", orgId_)) {
    const std::string id = row.get<std::string>(0);
    out += "== " + id + "\n" + document(id);
  }
  // Only products with at least one movement get a section. The id breaks ties between equal
  // names, keeping the order fixed.
  for (const data::Row& row : db().all(
           "SELECT p.id, p.name FROM product p WHERE p.org_id = ?1 AND EXISTS "
           "(SELECT 1 FROM stock_movement m WHERE m.product_id = p.id) ORDER BY p.name COLLATE vorn_name, p.id",
           orgId_)) {
    // The cost rows are a cache: bring them up to date before they are read.
    areas::inventory::refreshCosts(*this, row.get<std::string>(0));
    out += "== stock " + row.get<std::string>(1) + "\n" + stock(row.get<std::string>(0));
  }
  return out + payments();
}

// Closes this connection first, so the worker does not share the file with it. The file still lies
// in this object's folder, so the TestShop must outlive the worker that uses the path.
std::filesystem::path TestShop::release() {
  db_.reset();
  return file_;
}

areas::inventory::MovementInput unitsMovement(const std::string& productId, const std::string& kind,
                                              std::int64_t units, std::optional<std::int64_t> cost,
                                              const std::string& date) {
  areas::inventory::MovementInput m;
  m.productId = productId;
  m.kind = kind;
  // Quantities count thousandths of a unit: 3 units become 3000, which stock() divides back to 3.
  m.qty = units * 1000;
  m.unitCost = cost;
  m.occurredOn = date;
  return m;
}

// Includes tables that the other renderings leave out, so a change anywhere in the data shows up.
// Rows come in whatever order SQLite scans them, as the query sets none.
std::string everyTable(TestShop& shop) {
  std::string out;
  for (const data::Row& table : shop.db().all("SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
    const std::string name = table.get<std::string>(0);
    out += "== " + name + "\n";
    for (const data::Row& row : shop.db().all("SELECT * FROM \"" + name + "\"")) out += row.toJson().dump() + "\n";
  }
  return out;
}

}  // namespace vorn::test
