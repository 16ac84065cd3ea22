/*
 * Judges whether a SQLite file is sound, either briefly on the caller's connection or in full on a
 * background thread. The brief path reads the schema and the raw header, then quick-checks the
 * schema and a few tables, giving up at the first failure. The full path starts in the
 * constructor, steps integrity_check on its own connection and hands the result to done_. That
 * thread and a caller of stop() share stopping_ and, under connectionMutex_, connection_.
 */
#include "data/full_check.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "data/migrations.hpp"
#include "data/open_database.hpp"

namespace vorn::data {

namespace {

// The small tables every open reads before the shop is shown: the migration bookkeeping,
// the organization, and what a new organization is given.
constexpr std::array<std::string_view, 4> kOpenTables = {
    kMigrationTable, "organization", "document_sequence", "payment_method"};

// Interrupts are looked for every this many virtual-machine steps of the check.
constexpr int kStepsBetweenLooks = 1000;

// The header keeps its numbers most significant byte first: 00 00 10 00 gives 4096.
std::uint32_t bigEndian(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
         (std::uint32_t(at[2]) << 8) | std::uint32_t(at[3]);
}

// The header as SQLite wrote it: its text, a page size SQLite makes, file-format versions
// SQLite reads, and a file not shorter than the pages the header counts (when that count
// is current). Only what is certainly wrong fails it.
bool headerHolds(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::array<std::uint8_t, 100> header{};
  bool read = ::fstat(fd, &st) == 0 &&
              ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  ::close(fd);
  if (!read) return false;
  // The length is given because the closing NUL belongs to the 16 bytes; without it the view would
  // stop at 15 and match no file.
  static constexpr std::string_view kMagic("SQLite format 3\0", 16);
  if (std::string_view(reinterpret_cast<const char*>(header.data()), 16) != kMagic) return false;
  // The size has two bytes, too few for 65536, which is stored as 1. Bytes 10 00 give 4096, and
  // 4096 & 4095 is 0, as for every power of two.
  std::uint32_t pageSize = (std::uint32_t(header[16]) << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  if (header[18] < 1 || header[18] > 2 || header[19] < 1 || header[19] > 2) return false;
  std::uint32_t changeCounter = bigEndian(&header[24]);
  std::uint32_t pages = bigEndian(&header[28]);
  std::uint32_t validFor = bigEndian(&header[92]);
  // A count whose stored change counter differs from the current one is stale and proves nothing.
  // Ten pages of 4096 need 40960 bytes; a longer file passes. The product is taken in 64 bits
  // because 32 could overflow.
  if (pages != 0 && validFor == changeCounter &&
      static_cast<std::uint64_t>(st.st_size) < std::uint64_t(pages) * pageSize) {
    return false;
  }
  return true;
}

bool answersOk(const std::vector<Row>& rows) {
  if (rows.size() != 1 || rows.front().size() != 1) return false;
  const auto* text = std::get_if<std::string>(&rows.front().value(0));
  return text != nullptr && *text == "ok";
}

// Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 & 0xff
// is 10, SQLITE_IOERR.
bool isStorageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_IOERR || primary == SQLITE_FULL;
}

}  // namespace

std::string immutableUri(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // Bytes are taken unsigned so that one above 127 cannot index kHex below zero. A space (0x20)
  // becomes %20; a raw '?' or '#' would end the path early.
  for (unsigned char c : file.string()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

bool checkBounded(Database& db, const std::filesystem::path& file) {
  try {
    db.pragma("locking_mode = EXCLUSIVE");
    // The schema read takes the lock; the header is read after it, so no one changes it.
    db.get("SELECT count(*) FROM sqlite_master");
    if (!headerHolds(file)) return false;
    if (!answersOk(db.pragma("quick_check(sqlite_master)"))) return false;
    for (std::string_view table : kOpenTables) {
      if (!db.get("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", table)) continue;
      std::string quoted = "\"" + std::string(table) + "\"";
      if (!answersOk(db.pragma("quick_check(" + quoted + ")"))) return false;
    }
    return true;
  } catch (...) {
    if (isStorageError(std::current_exception())) throw;
    return false;
  }
}

FullCheck::FullCheck(std::filesystem::path file,
                     std::function<void(Outcome, std::string)> done,
                     std::function<void()> beforeRun)
    : file_(std::move(file)), done_(std::move(done)), beforeRun_(std::move(beforeRun)) {
  // Started in the body, when every member run() uses has been built.
  thread_ = std::thread([this] { run(); });
}

FullCheck::~FullCheck() { stop(); }

void FullCheck::stop() {
  // The flag goes first: an interrupt ends only a statement already running, so a check that has
  // not got that far must find the flag. The join stays outside the lock, which run() needs to
  // finish.
  stopping_ = true;
  {
    std::lock_guard lock(connectionMutex_);
    if (connection_ != nullptr) sqlite3_interrupt(connection_);
  }
  if (thread_.joinable()) thread_.join();
}

void FullCheck::run() {
  // The till's own work comes first: the check takes the time the shop leaves over.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
  if (beforeRun_) beforeRun_();
  if (stopping_) {
    done_(Outcome::kStopped, "");
    return;
  }
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(immutableUri(file_).c_str(), &connection,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Outcome outcome = Outcome::kFailed;
  std::string detail;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_progress_handler(
        connection, kStepsBetweenLooks,
        [](void* self) -> int { return static_cast<FullCheck*>(self)->stopping_ ? 1 : 0; }, this);
    {
      std::lock_guard lock(connectionMutex_);
      connection_ = connection;
    }
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr);
    std::vector<std::string> rows;
    // A failed prepare skips the loop and leaves the statement null, which finalize accepts.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    // A check that reaches its end keeps its verdict even when a stop came meanwhile.
    if (rc == SQLITE_DONE) {
      outcome = rows.size() == 1 && rows.front() == "ok" ? Outcome::kPassed : Outcome::kFailed;
      for (std::size_t i = 0; i < rows.size() && i < 3; ++i) detail += (i ? "; " : "") + rows[i];
    } else {
      detail = sqlite3_errmsg(connection);
      // Asked first, because an interrupted step also ends in an error and would otherwise count
      // as kFailed.
      if (stopping_) {
        outcome = Outcome::kStopped;
      } else if (isStorageCode(sqlite3_extended_errcode(connection))) {
        outcome = Outcome::kStorageError;
      }
    }
    sqlite3_finalize(statement);
    {
      // Cleared before the close, so stop() cannot interrupt a connection that is gone.
      std::lock_guard lock(connectionMutex_);
      connection_ = nullptr;
    }
  } else {
    detail = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    if (stopping_) {
      outcome = Outcome::kStopped;
    } else if (isStorageCode(rc)) {
      outcome = Outcome::kStorageError;
    }
  }
  // A failed open can still hand back a connection to close; null is accepted too.
  sqlite3_close_v2(connection);
  done_(outcome, std::move(detail));
}

}  // namespace vorn::data
