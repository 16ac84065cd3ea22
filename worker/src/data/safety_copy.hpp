// The safety copy: the database image the worker exports (and the check of an image it is
// given), the worker's access to the host's mirror store, and the copy timer that keeps a
// mirror copy close behind the database.
//
// exportDatabaseBytes, openDatabaseBytes and sha256Hex are plain functions, safe on any
// thread for the handles they are given. MirrorAccess and MirrorTimer live on the data
// worker thread and are used there only; the timer's take step and queue runner are the
// worker's own.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::data {

using Bytes = std::vector<std::uint8_t>;

// The smallest image the worker opens; the host's own floor is lower (100 bytes).
inline constexpr std::size_t kSmallestImage = 512;
// 120 seconds after the first change since the last copy.
inline constexpr std::int64_t kSafetyCopyDelayMs = 120000;

// The whole main database as SQLite serializes it; when header bytes 18 and 19 (write and
// read version) are both 2 (write-ahead log) both become 1, so the image opens as a plain
// rollback-journal file wherever it lands.
Bytes exportDatabaseBytes(Database& db);

// Pages copied by one step of a stepped snapshot: about a millisecond of work, so an
// operation waiting behind a copy waits no longer than that.
inline constexpr int kSnapshotPagesPerStep = 64;

// Awaited between two steps of a long piece of work on the worker thread; the worker's
// own answers after the work queued meanwhile has had its turn.
using Pause = std::function<boost::asio::awaitable<void>()>;

// Lets the worker thread's other work run once: the caller resumes after what is ready.
boost::asio::awaitable<void> yieldToWorker();

// The same image as exportDatabaseBytes, taken in steps of SQLite's online backup API on
// the connection `source` itself into a private in-memory database, `pause` awaited between
// two steps. Writes made through that connection between steps are carried into the image
// by SQLite, and no step is taken while the connection is inside a transaction, so the
// image is the committed database as it stands when the last step ends. `current` is asked
// before every step whether `source` is still the database in use (an unfinished backup
// keeps a closed connection's handle alive, so the handle is never reused meanwhile); when
// it is not, the snapshot is given up with an error.
boost::asio::awaitable<Bytes> snapshotDatabaseBytes(sqlite3* source, std::function<bool()> current,
                                                    Pause pause,
                                                    int pagesPerStep = kSnapshotPagesPerStep);
// The two halves of snapshotDatabaseBytes. The first answers the private copy itself (a
// database of the memory file system the caller owns, to read or add to before its image is
// taken); the second reads out such a database's image in slices, `pause` awaited between
// them, header bytes 18 and 19 set as exportDatabaseBytes sets them.
// `stepped`, when given, hears after every step how many pages are left of how many.
using StepProgress = std::function<void(int remaining, int total)>;
boost::asio::awaitable<std::unique_ptr<Database>> snapshotDatabase(sqlite3* source, std::function<bool()> current,
                                                                   Pause pause,
                                                                   int pagesPerStep = kSnapshotPagesPerStep,
                                                                   StepProgress stepped = nullptr);
boost::asio::awaitable<Bytes> imageInSlices(Database& copy, Pause pause);

// sha256Hex, computed in slices with `pause` awaited between them.
boost::asio::awaitable<std::string> sha256HexInSlices(std::span<const std::uint8_t> bytes,
                                                      Pause pause);

// Opens an image as a new in-memory database the caller owns: at least 512 bytes, the
// 16-byte SQLite header, loadable, and its schema readable. Anything else is
// "db.not_a_database"; a DomainError raised inside passes through.
std::unique_ptr<Database> openDatabaseBytes(std::span<const std::uint8_t> bytes);

// SHA-256 as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// SHA-256 of everything a descriptor reads from its start, read in 1 MiB blocks; none when
// a read fails. Any thread.
std::optional<std::string> sha256HexOfFile(int fd);

// The host's mirror store, one host path per method (mirror.list, mirror.read,
// mirror.write, mirror.saveDamaged, mirror.keep). Arguments travel as a list; bytes as
// JSON binary values. A host failure is thrown as the DomainError rebuilt from its record.
class MirrorAccess {
 public:
  using Call = std::function<boost::asio::awaitable<nlohmann::json>(std::string path,
                                                                    nlohmann::json args)>;
  explicit MirrorAccess(Call call) : call_(std::move(call)) {}

  // The host's MirrorEntry records ({name, size, sha256, time, migration, seq}).
  boost::asio::awaitable<nlohmann::json> list();
  boost::asio::awaitable<Bytes> read(std::string name);
  boost::asio::awaitable<nlohmann::json> write(Bytes bytes, std::string sha256,
                                               std::int64_t migration);
  boost::asio::awaitable<void> saveDamaged(Bytes bytes);
  boost::asio::awaitable<void> keepBeforeReset();

 private:
  Call call_;
};

// Forces a copy before an operation replaces, clears or rewrites data in bulk. When the
// copy fails or nothing was copied, throws "backup.safety_copy_failed" with the message "A
// safety copy of the data in use could not be taken, so {outcome}" (the copy's own failure
// is not passed on in its place), and the caller changes nothing.
boost::asio::awaitable<void> requireSafetyCopy(OperationContext& ctx, std::string outcome);

// How far the copy still owed at close has come, for the host waiting on it: `done` of
// `total` units, three a byte of the database (read, hashed, written). `settled` once it
// was written, failed or cut, or none was owed; `ok` then says a copy was written or none
// was needed.
struct LastCopyProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool settled = false;
  bool ok = false;
};

// The debounced copy timer, one per worker. touch() marks data as changed and arms one
// 120-second timer unless one is armed already (later changes never extend it); when it
// fires, a copy is started from the operation queue, between two operations, and goes on
// beside the queue. flush() takes a copy now when data
// changed (or when forced); at most one copy is in flight.
class MirrorTimer {
 public:
  // Takes one copy: the new MirrorEntry, or null when no database is attached.
  using Take = std::function<boost::asio::awaitable<nlohmann::json>()>;
  // Starts a timer of `delayMs` that calls `fire` on the worker thread; the answer cancels
  // it (cancelling a timer that has fired does nothing).
  using Schedule =
      std::function<std::function<void()>(std::int64_t delayMs, std::function<void()> fire)>;
  // Runs a job in the operation queue, between two operations.
  using Run = std::function<void(std::function<boost::asio::awaitable<void>()> job)>;
  using Log = std::function<void(const std::string& line)>;

  MirrorTimer(Take take, Schedule schedule, Run run, Log log,
              std::int64_t delayMs = kSafetyCopyDelayMs);
  ~MirrorTimer();
  MirrorTimer(const MirrorTimer&) = delete;
  MirrorTimer& operator=(const MirrorTimer&) = delete;

  void touch();
  boost::asio::awaitable<nlohmann::json> flush(bool force);
  bool dirty() const { return dirty_; }
  bool inFlight() const { return inFlight_; }
  bool armed() const { return static_cast<bool>(cancel_); }

  // True when a change announcement counts as a change of the shop's data: it holds a
  // topic other than `sync` and `backup`.
  static bool countsAsChange(const std::vector<std::string>& topics);

 private:
  void arm();
  void fired();
  boost::asio::awaitable<void> copyBesideTheQueue(std::weak_ptr<bool> alive);

  Take take_;
  Schedule schedule_;
  Run run_;
  Log log_;
  std::int64_t delayMs_;
  bool dirty_ = false;
  std::function<void()> cancel_;
  // Set while a copy is in flight; waiters are resumed when it settles.
  bool inFlight_ = false;
  std::vector<std::function<void()>> settled_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorn::data
