// verifyBackup (command, no topics, no permission): checks a backup as written against
// what was meant to be written. Never fails for a bad backup; it answers why. It reads only
// its arguments, so it runs even before a database is open: the data gate inspects a
// chosen backup file in full with it before it empties the shop for the restore.
//
// It runs beside the queue and does its work on a thread of its own: a file named by `path`
// is opened by the host behind its gates and read through a read-only connection of its
// own, never loaded whole into memory and never near the data in use, so the shop's
// operations go on while a large backup is checked.
//
//   args:   {bytes: <binary> | path: "<a file picked in the file dialog>", expected: {sha256: "<64 lowercase hex>",
//            counts: {organization, party, product, document, document_line, payment}}}
//           Without `expected` (a file chosen by the user: nothing to compare it with) the
//           digest and the counts are not compared; the inspection and the read check are.
//   answer: {ok: true}
//         | {ok: false, reason: "hash"}                 the digest differs
//         | {ok: false, reason: "inspect", code: "<key>"}  the inspection refused it
//                                                       ("backup.invalid_file",
//                                                       "backup.corrupt", "backup.newer",
//                                                       "backup.unexpected_schema", or
//                                                       "unexpected")
//         | {ok: false, reason: "counts"}               a record count differs
//         | {ok: false, reason: "read", code: "<key>"}  the newest document cannot be read
//   Only a missing or malformed `bytes` argument fails ("backup.invalid_file").
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/beside_stop.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

using nlohmann::json;
using data::DomainError;

namespace {

json refusal(std::string_view reason, std::optional<std::string> code = std::nullopt) {
  json answer = {{"ok", false}, {"reason", reason}};
  if (code) answer["code"] = *code;
  return answer;
}

std::string codeOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const data::DomainError& error) {
    return error.code();
  } catch (...) {
    return "unexpected";
  }
}

}  // namespace

std::span<const std::uint8_t> bytesArgument(const json& args) {
  if (args.is_object()) {
    auto found = args.find("bytes");
    if (found != args.end() && found->is_binary()) {
      const auto& binary = found->get_binary();
      return std::span<const std::uint8_t>(binary.data(), binary.size());
    }
  }
  throw data::DomainError("backup.invalid_file", "This is not a VORN POS backup file");
}

namespace {

// The counts of the image against the expected ones: every key of either must agree.
bool countsAgree(data::Database& image, const json& wanted) {
  const json counts = countRecords(image);
  const json expectedCounts = wanted.value("counts", json::object());
  std::set<std::string> keys;
  for (auto it = counts.begin(); it != counts.end(); ++it) keys.insert(it.key());
  if (expectedCounts.is_object()) {
    for (auto it = expectedCounts.begin(); it != expectedCounts.end(); ++it) keys.insert(it.key());
  }
  for (const std::string& key : keys) {
    json mine = counts.value(key, json());
    json theirs = expectedCounts.is_object() ? expectedCounts.value(key, json()) : json();
    if (mine != theirs) return false;
  }
  return true;
}

json expectedSha(const std::optional<json>& expected) {
  const json wanted = expected && expected->is_object() ? *expected : json::object();
  return wanted.value("sha256", json());
}

// The newest document read through the schema the pages use, on an image brought to it.
void readCheckMigrated(data::Database& image) {
  data::registerNameRules(image.raw());
  data::safePragmas(image, false);
  data::runMigrations(image.raw());
  readCheckBackup(image);
}

// A descriptor the check owns, closed when it ends.
struct OwnedFile {
  int fd = -1;
  explicit OwnedFile(int handed) : fd(handed) {}
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() {
    if (fd >= 0) ::close(fd);
  }
};

DomainError unreadable() {
  return DomainError("backup.read_failed", "The backup file could not be read.");
}

}  // namespace

json verifyBackup(std::span<const std::uint8_t> bytes, const std::optional<json>& expected,
                  const AttachHooks& hooks) {
  const json wanted = expected && expected->is_object() ? *expected : json::object();
  const json sha = expectedSha(expected);
  if (expected && (!sha.is_string() || data::sha256Hex(bytes) != sha.get<std::string>())) {
    return refusal("hash");
  }
  try {
    inspectBackup(bytes, hooks);
  } catch (...) {
    return refusal("inspect", codeOf(std::current_exception()));
  }
  std::unique_ptr<data::Database> image;
  try {
    image = data::openDatabaseBytes(bytes);
  } catch (...) {
    return refusal("inspect", codeOf(std::current_exception()));
  }
  if (expected && !countsAgree(*image, wanted)) return refusal("counts");
  try {
    readCheckMigrated(*image);
  } catch (...) {
    return refusal("read", codeOf(std::current_exception()));
  }
  return {{"ok", true}};
}

json verifyBackupFile(int fd, const std::optional<json>& expected, const AttachHooks& hooks) {
  const json wanted = expected && expected->is_object() ? *expected : json::object();
  if (expected) {
    const json sha = expectedSha(expected);
    std::optional<std::string> measured = data::sha256HexOfFile(fd);
    if (!measured) throw unreadable();
    if (!sha.is_string() || *measured != sha.get<std::string>()) return refusal("hash");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw unreadable();
  unsigned char head[16] = {};
  const bool headed = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  if (static_cast<std::uint64_t>(st.st_size) < data::kSmallestImage || !headed ||
      std::memcmp(head, "SQLite format 3", 16) != 0) {
    return refusal("inspect", "backup.invalid_file");
  }
  // The file as it is on disk, read-only: immutable, since nothing writes a backup while it
  // is checked, so SQLite takes no lock and looks for no journal beside it.
  std::unique_ptr<data::Database> image;
  try {
    image = data::Database::open("file:/proc/self/fd/" + std::to_string(fd) + "?immutable=1",
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  } catch (...) {
    return refusal("inspect", "backup.invalid_file");
  }
  data::endWithWorker(image->raw());
  Inspection inspection;
  try {
    inspection = inspectOpenedBackup(*image, hooks);
  } catch (...) {
    return refusal("inspect", codeOf(std::current_exception()));
  }
  if (expected && !countsAgree(*image, wanted)) return refusal("counts");
  try {
    if (inspection.needsMigration) {
      // An older backup is read as this build would have it: brought to the newest
      // migration in memory, never in its file.
      image.reset();
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw unreadable();
        done += static_cast<std::size_t>(got);
      }
      auto migrated = data::openDatabaseBytes(bytes);
      std::vector<std::uint8_t>().swap(bytes);
      data::endWithWorker(migrated->raw());
      readCheckMigrated(*migrated);
    } else {
      data::registerNameRules(image->raw());
      readCheckBackup(*image);
    }
  } catch (...) {
    return refusal("read", codeOf(std::current_exception()));
  }
  return {{"ok", true}};
}

boost::asio::awaitable<nlohmann::json> verifyBackup(Ctx& ctx, Args args) {
  std::optional<json> expected;
  if (args.is_object() && args.contains("expected") && !args["expected"].is_null()) expected = args["expected"];
  auto answer = std::make_shared<json>();
  if (args.is_object() && !args.contains("bytes") && args.contains("path") && args["path"].is_string()) {
    // The host opens the file behind its gates and hands over the descriptor.
    json request = json::object();
    request["path"] = args["path"];
    json opened = co_await ctx.hostCall("backup.openChosen", std::move(request));
    if (!opened.is_object() || !opened.contains("fd") || !opened["fd"].is_number_integer()) {
      throw DomainError("backup.invalid_file", "This is not a VORN POS backup file");
    }
    auto file = std::make_shared<OwnedFile>(opened["fd"].get<int>());
    // Jobs are named, never temporaries of the co_await: this compiler destroys those twice.
    std::function<void()> job = [file, expected, answer, hooks = ctx.attachHooks()] {
      *answer = verifyBackupFile(file->fd, expected, hooks);
    };
    co_await ctx.besideWorker(std::move(job));
    co_return std::move(*answer);
  }
  bytesArgument(args);
  // The bytes go with the job: it owns what it reads.
  auto bytes = std::make_shared<json>(std::move(args["bytes"]));
  std::function<void()> job = [bytes, expected, answer, hooks = ctx.attachHooks()] {
    const auto& binary = bytes->get_binary();
    *answer = verifyBackup(std::span<const std::uint8_t>(binary.data(), binary.size()), expected, hooks);
  };
  co_await ctx.besideWorker(std::move(job));
  co_return std::move(*answer);
}

boost::asio::awaitable<void> readChosenBackup(data::OperationContext& ctx, nlohmann::json& args) {
  if (!args.is_object() || args.contains("bytes") || !args.contains("path") || !args["path"].is_string()) co_return;
  json request = json::object();
  request["path"] = args["path"];
  json read = co_await ctx.hostCall("backup.readChosen", std::move(request));
  if (!read.is_binary()) throw data::DomainError("backup.invalid_file", "This is not a VORN POS backup file");
  args["bytes"] = std::move(read);
}

}  // namespace vorn::areas::system
