#include "data/open_database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/full_check.hpp"
#include "data/migrations.hpp"
#include "data/safety_copy.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// The file is never reached through a symbolic link.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;

json phase(std::string_view name) { return {{"phase", name}}; }

std::string readText(const Value& value) {
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  return std::string();
}

std::int64_t readInteger(const Value& value) {
  if (auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return -1;
}

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The database's folder, made 0700 when missing; one that is a symbolic link is refused.
void ensurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  if (errno != EEXIST) throwErrno("the database folder could not be made");
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) throwErrno("the database folder could not be inspected");
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    throwErrno("the database folder is a symbolic link, which is never followed");
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    throwErrno("the database folder is not a folder");
  }
}

// Settings, pending migrations and the `open` report. `quiet` is set for a file created
// empty, which shows no migrating phase although every migration runs. The handle is
// closed when anything throws.
std::unique_ptr<Database> openForUse(std::unique_ptr<Database> db, const PhaseReport& report,
                                     std::optional<std::int64_t> recoveredFrom, bool quiet) {
  if (!quiet && pendingMigrations(db->raw()) > 0) report(phase("migrating"));
  safePragmas(*db);
  runMigrations(db->raw());
  report({{"phase", "open"},
          {"recoveredFrom", recoveredFrom ? json(*recoveredFrom) : json(nullptr)}});
  return db;
}

std::int64_t entryNumber(const json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return 0;
  return found->get<std::int64_t>();
}

// True when the file holds a shop: migration bookkeeping or an organization row. A file
// with neither (0 bytes, or one that never got past its creation) holds nothing of the
// shop's. A storage error is thrown on.
bool holdsShop(Database& db) {
  if (migrationNumber(db.raw())) return true;
  if (!db.get("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'organization'")) {
    return false;
  }
  return static_cast<bool>(db.get("SELECT 1 FROM organization LIMIT 1"));
}

// Hands the file's bytes to the host to keep for support. False, after the console line,
// when the host could not keep them: the file must then stay untouched.
asio::awaitable<bool> keepDamagedBytes(OpenContext& ctx) {
  try {
    co_await ctx.mirror->saveDamaged(ctx.pool->readRaw());
    co_return true;
  } catch (...) {
    ctx.log("The damaged database could not be kept for support: " +
            describeError(std::current_exception()));
  }
  co_return false;
}

}  // namespace

bool isStorageError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& sqlite) {
    return sqlite.code().starts_with("SQLITE_FULL") || sqlite.code().starts_with("SQLITE_IOERR");
  } catch (const DomainError& domain) {
    // A storage failure that crossed a host call (the safety copy's disk full) keeps its name.
    return domain.code().starts_with("SQLITE_FULL") || domain.code().starts_with("SQLITE_IOERR") ||
           domain.code() == kQuotaExceeded;
  } catch (const std::system_error& system) {
    int code = system.code().value();
    return system.code().category() == std::generic_category() &&
           (code == ENOSPC || code == EDQUOT || code == EROFS || code == EIO);
  } catch (...) {
    return false;
  }
}

json storageErrorPhase(std::exception_ptr error) {
  return {{"phase", "storageError"},
          {"text", isStorageError(error) ? kDiskFullText : kStorageFailedText}};
}

bool checkIntegrity(Database& db) {
  try {
    db.pragma("locking_mode = EXCLUSIVE");
    std::vector<Row> rows = db.pragma("integrity_check");
    return rows.size() == 1 && rows.front().size() == 1 && readText(rows.front().value(0)) == "ok";
  } catch (...) {
    if (isStorageError(std::current_exception())) throw;
    return false;
  }
}

void safePragmas(Database& db, bool file) {
  if (file) {
    db.pragma("locking_mode = EXCLUSIVE");
    db.pragma("journal_mode = WAL");
    // A shop's lists, searches and stock replays read far more than SQLite's default 2 MB
    // of pages; 64 MB keeps a grown shop's working set in memory.
    db.pragma("cache_size = -65536");
  }
  db.pragma("synchronous = FULL");
  db.pragma("foreign_keys = ON");
  std::int64_t foreignKeys = readInteger(db.pragmaValue("foreign_keys"));
  std::int64_t synchronous = readInteger(db.pragmaValue("synchronous"));
  std::string journalMode = readText(db.pragmaValue("journal_mode"));
  std::string locking = file ? readText(db.pragmaValue("locking_mode")) : "exclusive";
  bool safe = foreignKeys == 1 && synchronous == 2;
  if (file) safe = safe && journalMode == "wal" && locking == "exclusive";
  if (!safe) {
    json readBack = {{"foreignKeys", foreignKeys},
                     {"synchronous", synchronous},
                     {"journalMode", journalMode},
                     {"locking", locking}};
    throw DomainError("db.unsafe_settings", "The database settings could not be made safe",
                      readBack.dump());
  }
}

// DatabasePool

bool DatabasePool::exists() const {
  std::error_code ec;
  return std::filesystem::exists(path_, ec);
}

std::unique_ptr<Database> DatabasePool::open() const {
  if (path_.has_parent_path()) ensurePrivateFolder(path_.parent_path());
  // Made here, 0600, so that SQLite (which would make it 0644) finds it; its log and
  // shared-memory files take the same mode from it.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno("the database file could not be opened");
  ::close(fd);
  return Database::open(path_.string(), kOpenFlags);
}

Bytes DatabasePool::readRaw() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) throwErrno("the database file could not be read");
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throwErrno("the database file could not be read");
  return bytes;
}

void DatabasePool::removeSideFiles() const {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path side = path_;
    side += suffix;
    if (::unlink(side.c_str()) != 0 && errno != ENOENT) throwErrno("a side file could not be removed");
  }
}

void DatabasePool::replace(std::span<const std::uint8_t> bytes) const {
  std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
  if (path_.has_parent_path()) ensurePrivateFolder(folder);
  std::filesystem::path temporary = path_;
  temporary += ".new";
  // A leftover of a crash during an earlier replacement is never the data in use.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) throwErrno("a leftover could not be removed");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno("the new database file could not be created");
  auto fail = [&](const char* what) {
    int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    throwErrno(what);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      fail("the new database file could not be written");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("the new database file could not be synced");
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    throwErrno("the new database file could not be closed");
  }
  // Side files of the old database must never be applied to the new one: they go first.
  try {
    removeSideFiles();
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    throwErrno("the database file could not be replaced");
  }
  syncFolderOf(path_);
}

void DatabasePool::remove() const {
  removeSideFiles();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) throwErrno("the database file could not be removed");
}

// Mirror copies

CopyCheck checkMirrorCopy(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<Database> db;
  try {
    db = openDatabaseBytes(bytes);
  } catch (...) {
    return CopyCheck::kBad;
  }
  try {
    std::vector<Row> rows = db->pragma("integrity_check");
    if (rows.size() != 1 || rows.front().size() != 1 || readText(rows.front().value(0)) != "ok") {
      return CopyCheck::kBad;
    }
    std::optional<std::int64_t> number = migrationNumber(db->raw());
    if (!number) return CopyCheck::kBad;
    return *number > newestMigration() ? CopyCheck::kNewer : CopyCheck::kOk;
  } catch (...) {
    return CopyCheck::kBad;
  }
}

asio::awaitable<OpenedDatabase> recoverFromMirror(OpenContext& ctx, std::optional<json> given) {
  ctx.report(phase("recovering"));
  json entries;
  if (given) {
    entries = std::move(*given);
  } else {
    entries = co_await ctx.mirror->list();
  }
  std::vector<json> sorted;
  if (entries.is_array()) {
    for (json& entry : entries) {
      if (entry.is_object()) sorted.push_back(std::move(entry));
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
    return entryNumber(a, "seq") > entryNumber(b, "seq");
  });
  int newer = 0;
  int bad = 0;
  for (const json& entry : sorted) {
    std::string name = entry.value("name", std::string());
    Bytes bytes;
    try {
      bytes = co_await ctx.mirror->read(name);
    } catch (...) {
      ctx.log("The mirror copy " + name + " could not be read: " +
              describeError(std::current_exception()));
      ++bad;
      continue;
    }
    CopyCheck check = checkMirrorCopy(bytes);
    if (check == CopyCheck::kNewer) {
      ++newer;
      continue;
    }
    if (check == CopyCheck::kBad) {
      ++bad;
      continue;
    }
    ctx.pool->replace(bytes);
    auto db = ctx.pool->open();
    if (!checkIntegrity(*db)) {
      db.reset();
      ++bad;
      continue;
    }
    std::int64_t time = entryNumber(entry, "time");
    co_return OpenedDatabase{openForUse(std::move(db), ctx.report, time, false), time};
  }
  ctx.report(phase(newer > 0 && bad == 0 ? "newer" : "noCopy"));
  co_return OpenedDatabase{};
}

asio::awaitable<OpenedDatabase> openDatabase(OpenContext& ctx) {
  ctx.report(phase("opening"));
  std::exception_ptr failure;
  try {
    if (!ctx.pool->exists()) {
      json entries = co_await ctx.mirror->list();
      if (!entries.is_array() || entries.empty()) {
        if (ctx.newShop != nullptr && !ctx.newShop->empty()) ctx.pool->replace(*ctx.newShop);
        auto db = ctx.pool->open();
        co_return OpenedDatabase{openForUse(std::move(db), ctx.report, std::nullopt, true),
                                 std::nullopt};
      }
      co_return co_await recoverFromMirror(ctx, std::move(entries));
    }

    auto db = ctx.pool->open();
    if (ctx.bounded ? checkBounded(*db, ctx.pool->path()) : checkIntegrity(*db)) {
      // A file that holds no shop while copies of one exist is a lost database, not a new
      // shop: migrating it would start the shop empty and, three copies later, push the
      // good copies out of the mirror. It goes the way of a damaged file.
      if (!holdsShop(*db)) {
        json entries = co_await ctx.mirror->list();
        if (entries.is_array() && !entries.empty()) {
          db.reset();
          if (!ctx.recoverAnyway && !co_await keepDamagedBytes(ctx)) {
            ctx.report(phase("damaged"));
            co_return OpenedDatabase{};
          }
          co_return co_await recoverFromMirror(ctx, std::move(entries));
        }
        // No copies either: nothing is lost by making it the new shop.
        co_return OpenedDatabase{openForUse(std::move(db), ctx.report, std::nullopt, true),
                                 std::nullopt, !ctx.bounded};
      }
      // Read before the settings are applied: a database made by a newer build is never
      // used, migrated or replaced, and not even switched to WAL, so its file stays as it is.
      std::optional<std::int64_t> number = migrationNumber(db->raw());
      if (number && *number > newestMigration()) {
        db.reset();
        ctx.report(phase("newer"));
        co_return OpenedDatabase{};
      }
      co_return OpenedDatabase{openForUse(std::move(db), ctx.report, std::nullopt, false),
                               std::nullopt, !ctx.bounded};
    }
    db.reset();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return co_await recoverDamaged(ctx);
  ctx.log("The database could not be opened: " + describeError(failure));
  ctx.report(storageErrorPhase(failure));
  co_return OpenedDatabase{};
}

asio::awaitable<OpenedDatabase> recoverDamaged(OpenContext& ctx) {
  std::exception_ptr failure;
  try {
    // The damaged file is not touched while no copy of it is kept.
    if (!ctx.recoverAnyway && !co_await keepDamagedBytes(ctx)) {
      ctx.report(phase("damaged"));
      co_return OpenedDatabase{};
    }
    co_return co_await recoverFromMirror(ctx);
  } catch (...) {
    failure = std::current_exception();
  }
  ctx.log("The database could not be opened: " + describeError(failure));
  ctx.report(storageErrorPhase(failure));
  co_return OpenedDatabase{};
}

asio::awaitable<OpenedDatabase> startEmpty(OpenContext& ctx) {
  ctx.report(phase("opening"));
  std::exception_ptr failure;
  try {
    co_await ctx.mirror->keepBeforeReset();
    ctx.pool->remove();
    if (ctx.newShop != nullptr && !ctx.newShop->empty()) ctx.pool->replace(*ctx.newShop);
    auto db = ctx.pool->open();
    co_return OpenedDatabase{openForUse(std::move(db), ctx.report, std::nullopt, true),
                             std::nullopt};
  } catch (...) {
    failure = std::current_exception();
  }
  ctx.report(storageErrorPhase(failure));
  std::rethrow_exception(failure);
}

std::vector<std::uint8_t> newShopImage() {
  try {
    auto db = Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                             SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX);
    safePragmas(*db, false);
    runMigrations(db->raw());
    return exportDatabaseBytes(*db);
  } catch (...) {
    return {};
  }
}

std::unique_ptr<Database> tryOpenForUse(const DatabasePool& pool, const LogLine& log) {
  try {
    auto db = pool.open();
    if (!checkIntegrity(*db)) return nullptr;
    safePragmas(*db);
    runMigrations(db->raw());
    return db;
  } catch (...) {
    log("The restored file could not be opened: " + describeError(std::current_exception()));
    return nullptr;
  }
}

void syncFolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throwErrno("the database folder could not be opened");
  int rc = ::fsync(dir);
  int saved = errno;
  ::close(dir);
  if (rc != 0) {
    errno = saved;
    throwErrno("the database folder could not be synced");
  }
}

}  // namespace vorn::data
