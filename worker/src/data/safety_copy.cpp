/*
 * Copies a live SQLite database in small steps, hashes and opens database images, and decides when
 * a timed copy is due. snapshotDatabase fills an in-memory copy, imageInSlices reads it out as
 * bytes, and both await a pause between pieces so that other work gets a turn. The MirrorAccess
 * methods pass their arguments on through call_. MirrorTimer gathers changes under one delay and
 * copies through flush, which lets one copy run at a time; its flags are kept without a lock, so
 * its calls must not overlap on different threads.
 */
#include "data/safety_copy.hpp"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "data/beside_stop.hpp"
#include "data/domain_error.hpp"
#include "data/error_record.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// A digest as lower-case hexadecimal text.
std::string hexText(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits come first: byte 0x3a gives "3a".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}

// The opening of every SQLite 3 file, its closing zero included, which makes it 16 bytes.
constexpr unsigned char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                             'o', 'r', 'm', 'a', 't', ' ', '3', 0};

DomainError notADatabase() {
  return DomainError("db.not_a_database", "The file is not a VORN POS database");
}

// An image opens as a plain rollback-journal file wherever it lands.
void clearLogFlags(Bytes& bytes) {
  // Bytes 18 and 19 of the header are the write and read versions: 2 means write-ahead log, 1
  // rollback journal. The size test lets an empty image through untouched.
  if (bytes.size() > 19 && bytes[18] == 2 && bytes[19] == 2) {
    bytes[18] = 1;
    bytes[19] = 1;
  }
}

// Closes the connection on every early way out of snapshotDatabase, until release() hands it on.
struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinishBackup {
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

// Hashed or copied between two pauses: a few milliseconds of work.
constexpr std::size_t kDigestSlice = std::size_t{4} << 20;

}  // namespace

Bytes exportDatabaseBytes(Database& db) {
  sqlite3_int64 size = 0;
  // Flags of 0 ask for a separate buffer from SQLite's allocator, so it has to go back through
  // sqlite3_free. The whole image is made in one call without a pause.
  unsigned char* data = sqlite3_serialize(db.raw(), "main", &size, 0);
  if (data == nullptr) {
    // A database with no pages yet serializes to nothing; any other failure is the engine's.
    if (sqlite3_errcode(db.raw()) != SQLITE_OK) throwSqliteError(db.raw());
    return {};
  }
  Bytes bytes(data, data + size);
  sqlite3_free(data);
  clearLogFlags(bytes);
  return bytes;
}

// Posting queues the rest of the coroutine instead of going straight on, so work already waiting
// can run.
asio::awaitable<void> yieldToWorker() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Copies with SQLite's backup interface, pagesPerStep pages at a time. The caller's current() must
// turn false once source may no longer be used, since the raw pointer is held across the pauses.
asio::awaitable<std::unique_ptr<Database>> snapshotDatabase(sqlite3* source, std::function<bool()> current,
                                                         Pause pause, int pagesPerStep,
                                                         StepProgress stepped) {
  // The copy is a database of the memory file system, so its pages lie in one buffer that
  // is read out without another copy; it keeps no journal of its own.
  sqlite3* opened = nullptr;
  // The name has no leading slash, so memdb gives each open a database of its own and two
  // snapshots do not share pages.
  int rc = sqlite3_open_v2("file:safety-copy?vfs=memdb", &opened,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                               SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Owned before rc is looked at, because a failed open can still hand back a connection that
  // needs closing.
  std::unique_ptr<sqlite3, CloseConnection> target(opened);
  if (rc != SQLITE_OK) throwSqliteError(opened);
  // The copy's memory is taken at the source's size up front (and a little over), so it
  // does not grow by copying itself within a step while the source stays that size.
  sqlite3_int64 pageCount = 0;
  sqlite3_int64 pageSize = 0;
  {
    // If this query fails, both counts stay 0 and only the reservation is skipped. Finalizing a
    // null statement does nothing.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(source, "SELECT page_count, page_size FROM pragma_page_count, pragma_page_size",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      pageCount = sqlite3_column_int64(statement, 0);
      pageSize = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
  }
  if (pageCount > 0 && pageSize > 0) {
    // With 1000 pages of 4096 bytes this is 1256 * 4096 = 5,144,576 bytes. If the memory is
    // refused, the copy goes on without a reservation.
    sqlite3_int64 capacity = (pageCount + 256) * pageSize;
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(capacity)));
    if (buffer != nullptr) {
      // Owned by the copy from here, freed when it closes.
      sqlite3_deserialize(target.get(), "main", buffer, 0, capacity,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    }
  }
  if (sqlite3_exec(target.get(), "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throwSqliteError(target.get());
  }
  // Declared after target, so it is finished before the connection closes. SQLite records a failed
  // start on the destination, which is why the error is read from there.
  std::unique_ptr<sqlite3_backup, FinishBackup> backup(
      sqlite3_backup_init(target.get(), "main", source, "main"));
  if (!backup) throwSqliteError(target.get());
  for (;;) {
    if (!current()) throw std::runtime_error("the database was replaced while it was copied");
    // A step inside a transaction would copy what may yet be rolled back.
    if (sqlite3_get_autocommit(source) == 0) {
      co_await pause();
      // Back to the top and not on to a step: during the pause the database may have been replaced
      // or another transaction begun.
      continue;
    }
    // Writes made through source between steps are carried into the copy by SQLite; a write
    // through another connection makes the next step start over.
    rc = sqlite3_backup_step(backup.get(), pagesPerStep);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
      // Busy and locked pass and are tried again after a pause; other errors end here. Finishing
      // the backup first leaves its error on the target, where it is read.
      backup.reset();
      throwSqliteError(target.get());
    }
    // Also called after a busy round, with unchanged figures, but not after the last step, which
    // has left the loop.
    if (stepped) stepped(sqlite3_backup_remaining(backup.get()), sqlite3_backup_pagecount(backup.get()));
    co_await pause();
  }
  rc = sqlite3_errcode(target.get());
  backup.reset();
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throwSqliteError(target.get());
  // The copy carries the source's header, write-ahead log flags included, which a database of
  // the memory file system cannot follow: they are cleared in its pages, as in every image,
  // and the cached pages let go so that the next read sees them.
  sqlite3_int64 size = 0;
  // NOCOPY gives the copy's own pages, so the writes below change the database itself, and there
  // is nothing to free.
  if (unsigned char* pages = sqlite3_serialize(target.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
      pages != nullptr && size > 19 && pages[18] == 2 && pages[19] == 2) {
    pages[18] = 1;
    pages[19] = 1;
    sqlite3_db_release_memory(target.get());
  }
  co_return std::make_unique<Database>(target.release());
}

// The borrowed pages stay good only while the copy is neither written nor closed, so the caller
// must leave it alone across the pauses.
asio::awaitable<Bytes> imageInSlices(Database& copy, Pause pause) {
  sqlite3_int64 size = 0;
  const unsigned char* pages = sqlite3_serialize(copy.raw(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (pages != nullptr) {
    // Read out in slices too: a whole large image copied at once would hold the worker.
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    for (sqlite3_int64 at = 0; at < size; at += static_cast<sqlite3_int64>(kDigestSlice)) {
      // No pause before the first slice: an image of 10 MiB goes out as 4, 4 and 2 MiB with two
      // pauses.
      if (at != 0) co_await pause();
      sqlite3_int64 length = std::min<sqlite3_int64>(static_cast<sqlite3_int64>(kDigestSlice), size - at);
      bytes.insert(bytes.end(), pages + at, pages + at + length);
    }
    clearLogFlags(bytes);
    co_return bytes;
  }
  // NOCOPY gives null when the database does not lie in one buffer; it is then copied out in one
  // go.
  co_return exportDatabaseBytes(copy);
}

asio::awaitable<Bytes> snapshotDatabaseBytes(sqlite3* source, std::function<bool()> current,
                                             Pause pause, int pagesPerStep) {
  // pause is copied here and moved only in the next call, since both stages need it.
  std::unique_ptr<Database> copy = co_await snapshotDatabase(source, std::move(current), pause, pagesPerStep);
  co_return co_await imageInSlices(*copy, std::move(pause));
}

// Gives the same digest as sha256Hex, as slicing does not alter the hash. bytes is only a view, so
// its owner must keep it alive and unchanged until the coroutine ends.
asio::awaitable<std::string> sha256HexInSlices(std::span<const std::uint8_t> bytes, Pause pause) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  for (std::size_t at = 0; at < bytes.size(); at += kDigestSlice) {
    if (at != 0) co_await pause();
    std::size_t length = std::min(kDigestSlice, bytes.size() - at);
    if (EVP_DigestUpdate(context.get(), bytes.data() + at, length) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  co_return hexText(digest, length);
}

std::unique_ptr<Database> openDatabaseBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSmallestImage || std::memcmp(bytes.data(), kSqliteHeader, 16) != 0) {
    throw notADatabase();
  }
  std::unique_ptr<Database> db;
  try {
    db = Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                        SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX);
    // SQLite takes this buffer over and may resize or free it, so it must come from its allocator
    // and cannot be the caller's memory.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (copy == nullptr) throw notADatabase();
    std::memcpy(copy, bytes.data(), bytes.size());
    int rc = sqlite3_deserialize(
        db->raw(), "main", copy, static_cast<sqlite3_int64>(bytes.size()),
        static_cast<sqlite3_int64>(bytes.size()),
        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) throw notADatabase();
    // Deserializing does not judge the content. This first query makes SQLite read the header and
    // schema, so damage there shows now; it does not check every page.
    db->get("SELECT count(*) FROM sqlite_master");
  } catch (const DomainError&) {
    // Already fit for the caller; the branch below turns every other exception into the same
    // refusal.
    throw;
  } catch (...) {
    throw notADatabase();
  }
  return db;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return hexText(digest, length);
}

// An empty result means the file could not be read, while a failure of the hashing itself throws.
// pread keeps its own offset, so the position of fd does not move.
std::optional<std::string> sha256HexOfFile(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::vector<unsigned char> block(std::size_t{1} << 20);
  for (off_t at = 0;;) {
    endIfWorkerStopping();
    ssize_t got = ::pread(fd, block.data(), block.size(), at);
    // at has not moved, so an interrupted read is repeated from the same place.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
    at += got;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return hexText(digest, length);
}

// An exception and a null entry both count as no copy and end in the same error. outcome completes
// the sentence after "so ", and should be worded to fit.
asio::awaitable<void> requireSafetyCopy(OperationContext& ctx, std::string outcome) {
  json entry;
  try {
    entry = co_await ctx.mirrorNow(true);
  } catch (...) {
    entry = nullptr;
  }
  if (entry.is_null()) {
    throw DomainError("backup.safety_copy_failed",
                      "A safety copy of the data in use could not be taken, so " + outcome);
  }
}

// MirrorAccess

asio::awaitable<json> MirrorAccess::list() {
  json entries = co_await call_("mirror.list", json::array());
  if (!entries.is_array()) co_return json::array();
  co_return entries;
}

asio::awaitable<Bytes> MirrorAccess::read(std::string name) {
  // Filled with push_back because braces around a single json value can be taken as a copy of it
  // instead of a list of one.
  json args = json::array();
  args.push_back(std::move(name));
  json value = co_await call_("mirror.read", std::move(args));
  if (!value.is_binary()) throw DomainError("unexpected", "the mirror copy arrived without bytes");
  co_return Bytes(value.get_binary().begin(), value.get_binary().end());
}

asio::awaitable<json> MirrorAccess::write(Bytes bytes, std::string sha256, std::int64_t migration) {
  json args = json::array();
  // Wrapped as binary, since a plain byte vector would become an array of numbers. The arguments
  // go by position, so their order matters.
  args.push_back(json::binary(std::move(bytes)));
  args.push_back(std::move(sha256));
  args.push_back(migration);
  co_return co_await call_("mirror.write", std::move(args));
}

asio::awaitable<void> MirrorAccess::saveDamaged(Bytes bytes) {
  json args = json::array();
  args.push_back(json::binary(std::move(bytes)));
  co_await call_("mirror.saveDamaged", std::move(args));
}

asio::awaitable<void> MirrorAccess::keepBeforeReset() {
  co_await call_("mirror.keep", json::array());
}

// MirrorTimer

MirrorTimer::MirrorTimer(Take take, Schedule schedule, Run run, Log log, std::int64_t delayMs)
    : take_(std::move(take)),
      schedule_(std::move(schedule)),
      run_(std::move(run)),
      log_(std::move(log)),
      delayMs_(delayMs) {}

// Scheduled callbacks hold a bare this, so the flag is cleared as well as the delay cancelled: one
// that still fires finds it false or gone and does nothing.
MirrorTimer::~MirrorTimer() {
  *alive_ = false;
  if (cancel_) cancel_();
}

bool MirrorTimer::countsAsChange(const std::vector<std::string>& topics) {
  // An empty list is no change, and one other topic is enough: "sync" with "orders" counts.
  return std::any_of(topics.begin(), topics.end(),
                     [](const std::string& topic) { return topic != "sync" && topic != "backup"; });
}

void MirrorTimer::touch() {
  dirty_ = true;
  // A set cancel_ means a delay is running, and further changes do not push it back: with a delay
  // of 10 s, changes at 0 and 3 s fall due at 10 s.
  if (!cancel_) arm();
}

void MirrorTimer::arm() {
  std::weak_ptr<bool> alive = alive_;
  cancel_ = schedule_(delayMs_, [this, alive] {
    auto living = alive.lock();
    if (living && *living) fired();
  });
}

void MirrorTimer::fired() {
  // The delay is spent, so a touch from here on can arm a new one.
  cancel_ = nullptr;
  std::weak_ptr<bool> alive = alive_;
  run_([this, alive]() -> asio::awaitable<void> {
    if (alive.expired()) co_return;
    // The copy starts between two operations and then leaves the queue: its snapshot goes in
    // steps between the operations that follow, and the host writes it beside them.
    asio::co_spawn(co_await asio::this_coro::executor, copyBesideTheQueue(alive), asio::detached);
  });
}

asio::awaitable<void> MirrorTimer::copyBesideTheQueue(std::weak_ptr<bool> alive) {
  if (alive.expired()) co_return;
  std::string failure;
  bool failed = false;
  try {
    // Not forced, so if another flush has copied the changes meanwhile, this one returns without a
    // copy.
    co_await flush(false);
  } catch (...) {
    failed = true;
    failure = describeError(std::current_exception());
  }
  // The timer may have gone during the await, so alive is asked again before any member is used.
  if (!failed || alive.expired()) co_return;
  // A timed copy that failed is tried again later rather than left for the close.
  if (dirty_ && !cancel_) arm();
  log_("The safety copy could not be taken: " + failure);
}

asio::awaitable<json> MirrorTimer::flush(bool force) {
  // A loop and not a single test: all waiters are woken together, and the first to go on may set
  // inFlight_ again.
  while (inFlight_) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          // The handler can only be moved; sharing it gives a callback that can be copied.
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          settled_.push_back([shared] {
            auto executor = asio::get_associated_executor(*shared);
            // Posted and not called, so no waiter runs inside settle.
            asio::post(executor, std::move(*shared));
          });
        },
        asio::use_awaitable);
  }
  if (!dirty_ && !force) co_return nullptr;
  if (cancel_) {
    // This copy covers the changes the delay was waiting for, so the delay is withdrawn.
    cancel_();
    cancel_ = nullptr;
  }
  // Cleared before the copy and not after it: a touch while take_ runs sets it again, and that
  // change is not lost.
  dirty_ = false;
  inFlight_ = true;
  auto settle = [this] {
    inFlight_ = false;
    // Moved out first, so a waiter that has to queue again joins a fresh list and not the one
    // being walked.
    auto waiting = std::move(settled_);
    settled_.clear();
    for (auto& resume : waiting) resume();
  };
  json entry;
  try {
    entry = co_await take_();
  } catch (...) {
    // The changes are still uncopied. Set before the waiters are woken, so that an unforced one
    // tries the copy itself.
    dirty_ = true;
    settle();
    throw;
  }
  settle();
  co_return entry;
}

}  // namespace vorn::data
