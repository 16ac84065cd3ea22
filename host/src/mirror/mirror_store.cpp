/*
 * Keeps numbered copies of a database in one folder, with an index that can be rebuilt from the
 * copies themselves. A write checks the bytes, then store() takes the next number, writes the
 * file, reads it back, rewrites the index and only then deletes what fell off the end. Listing and
 * writing both start from current(), which drops index entries without a file. The public methods
 * that touch the folder take mirrorLock; load(), current() and nextNumber() take no lock
 * themselves and count on the caller holding it, since the mutex is not recursive.
 */
#include "mirror/mirror_store.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>

#include "core/clock.hpp"
#include "core/app_folder.hpp"
#include "core/atomic_file.hpp"
#include "core/call.hpp"
#include "core/tokens.hpp"

namespace vorn::host {
namespace fs = std::filesystem;
namespace {

// One lock for every mirror folder of the process.
std::mutex mirrorLock;

[[noreturn]] void failWith(const std::string& text) { throw CommandFailure(text); }
[[noreturn]] void failIo(const std::error_code& ec) {
  // A reached quota has no std::errc name, so EDQUOT is compared by its raw value, which means
  // something only in the generic category checked first.
  if (ec == std::errc::no_space_on_device || (ec.category() == std::generic_category() && ec.value() == EDQUOT))
    throw MirrorDiskFull(ioErrorText(ec));
  failWith(ioErrorText(ec));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts digits with at most one leading plus: "+7" gives 7, while "", "+", "++7" and a value
// beyond 64 bits give none. The digit loop also refuses a minus sign.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!isDigit(c)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void sortNewestFirst(std::vector<MirrorEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MirrorEntry& a, const MirrorEntry& b) { return a.seq > b.seq; });
}


// A time before 1970 becomes 0, because casting negative seconds to unsigned would give a huge
// number.
std::uint64_t mtimeMillis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// The size is tested first and is larger than the header, so the comparison has all 16 header
// bytes to look at, the closing zero byte included.
bool looksLikeDatabase(std::string_view bytes) {
  return bytes.size() >= kMirrorMinBytes && bytes.substr(0, kSqliteHeader.size()) == kSqliteHeader;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A plain file, links followed.
bool isPlainFile(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every entry name of the folder; none when it cannot be listed.
std::optional<std::vector<std::string>> listNames(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  return names;
}

// Builds an entry only when every value has the right JSON type; a negative or fractional size,
// time or seq gives none instead of being converted.
std::optional<MirrorEntry> entryFromValues(const nlohmann::json& name, const nlohmann::json& size,
                                           const nlohmann::json& sha, const nlohmann::json& time,
                                           const nlohmann::json& migration, const nlohmann::json& seq) {
  if (!name.is_string() || !sha.is_string() || !size.is_number_unsigned() || !time.is_number_unsigned() ||
      !seq.is_number_unsigned() || !migration.is_number_integer())
    return std::nullopt;
  MirrorEntry e;
  e.name = name.get<std::string>();
  e.size = size.get<std::uint64_t>();
  e.sha256 = sha.get<std::string>();
  e.time = time.get<std::uint64_t>();
  e.seq = seq.get<std::uint64_t>();
  // The parser stores non-negative integers as unsigned, so an ordinary migration comes through
  // this branch. The limit check keeps a value above INT64_MAX from turning negative in the cast.
  if (migration.is_number_unsigned()) {
    auto m = migration.get<std::uint64_t>();
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    e.migration = static_cast<std::int64_t>(m);
  } else {
    e.migration = migration.get<std::int64_t>();
  }
  return e;
}

}  // namespace

nlohmann::ordered_json mirrorEntryJson(const MirrorEntry& e) {
  nlohmann::ordered_json j;
  j["name"] = e.name;
  j["size"] = e.size;
  j["sha256"] = e.sha256;
  j["time"] = e.time;
  j["migration"] = e.migration;
  j["seq"] = e.seq;
  return j;
}

// Laid out by hand to fix the key order and the spacing; the two strings still go through dump()
// so that they are quoted and escaped.
std::string mirrorIndexText(const std::vector<MirrorEntry>& entries) {
  if (entries.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    out += "  {\n";
    out += "    \"name\": " + nlohmann::json(e.name).dump() + ",\n";
    out += "    \"size\": " + std::to_string(e.size) + ",\n";
    out += "    \"sha256\": " + nlohmann::json(e.sha256).dump() + ",\n";
    out += "    \"time\": " + std::to_string(e.time) + ",\n";
    out += "    \"migration\": " + std::to_string(e.migration) + ",\n";
    out += "    \"seq\": " + std::to_string(e.seq) + "\n";
    out += i + 1 < entries.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

// Accepts each entry either as an object holding all six keys or as an array of six values in
// kKeys order; further keys in an object are ignored. One bad entry rejects the whole text, and
// load() then falls back to the files in the folder.
std::optional<std::vector<MirrorEntry>> parseMirrorIndex(std::string_view text) {
  static const char* const kKeys[] = {"name", "size", "sha256", "time", "migration", "seq"};
  // A key given twice in one entry makes the index unreadable.
  bool duplicate = false;
  std::vector<std::vector<std::string>> seen;
  // The parser would quietly keep a single value for a repeated key, so keys are watched as they
  // are read. In an array of objects, an entry opens at depth 1 and its own keys come at depth 2;
  // keys of deeper objects are not compared.
  nlohmann::json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::object_start) seen.emplace_back();
    if (depth == 2 && event == nlohmann::json::parse_event_t::key && !seen.empty()) {
      auto key = parsed.get<std::string>();
      auto& keys = seen.back();
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) duplicate = true;
      keys.push_back(std::move(key));
    }
    return true;
  };
  // With exceptions off, broken text yields a discarded value, which the next line turns into
  // none.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array() || duplicate) return std::nullopt;
  std::vector<MirrorEntry> entries;
  for (const auto& item : doc) {
    std::optional<MirrorEntry> e;
    if (item.is_object()) {
      for (const char* key : kKeys)
        if (!item.contains(key)) return std::nullopt;
      e = entryFromValues(item["name"], item["size"], item["sha256"], item["time"], item["migration"],
                          item["seq"]);
    } else if (item.is_array() && item.size() == 6) {
      e = entryFromValues(item[0], item[1], item[2], item[3], item[4], item[5]);
    }
    if (!e) return std::nullopt;
    entries.push_back(std::move(*e));
  }
  return entries;
}

// The 9 characters are the 5 of the prefix, the 3 of the suffix and at least one between:
// "vorn-12.db" leaves "12" to check. Since only digits and dashes pass there, an accepted name
// holds no path separator, which current() and read() rely on when they join it to the folder.
bool isMirrorCopyName(std::string_view name) {
  if (name.size() < 9 || name.substr(0, 5) != "vorn-" || name.substr(name.size() - 3) != ".db") return false;
  for (char c : name.substr(5, name.size() - 8))
    if (!isDigit(c) && c != '-') return false;
  return true;
}

// The length test keeps prefix and suffix from overlapping. This is not the same test as
// isMirrorCopyName: "vorn-1-2.db" is a copy name without a number, and "vorn-+5.db" has the number
// 5 without being a copy name.
std::optional<std::uint64_t> mirrorNumber(std::string_view name) {
  auto between = [&](std::string_view prefix, std::string_view suffix) -> std::optional<std::uint64_t> {
    if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
      return std::nullopt;
    return parseUnsigned(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
  };
  if (auto n = between("vorn-", ".db")) return n;
  if (auto n = between("damaged-", ".db")) return n;
  return between("kept-before-reset-", "");
}

std::optional<std::int64_t> parseMigration(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!isDigit(c)) return std::nullopt;
  // from_chars reads a minus sign but not a plus, so only the plus is removed. The digit check
  // above has already refused mixed signs such as "+-5".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return hexText(digest, length);
}

MirrorStore::MirrorStore(std::optional<fs::path> appFolder) : appFolder_(std::move(appFolder)) {}

MirrorStore MirrorStore::forApp() { return MirrorStore(appLocalDataDir()); }

// Only forms the path; the folder is created by store() and writeDamaged().
fs::path MirrorStore::folder() const {
  if (!appFolder_) failWith("The app data folder is not available.");
  return *appFolder_ / "mirror";
}

// Returns the index as it stands, without checking that the files exist. A missing index leads to
// the rebuild below, but any other read error is thrown, so a passing I/O failure is not mistaken
// for a lost index.
std::vector<MirrorEntry> MirrorStore::load(const fs::path& dir) {
  std::string text;
  auto ec = readWholeFile(dir / "index.json", text);
  if (ec && ec != std::errc::no_such_file_or_directory) failIo(ec);
  if (!ec) {
    if (auto entries = parseMirrorIndex(text)) return std::move(*entries);
  }
  // No index, or one that does not read: the copies in the folder are the list, so a lost
  // index never hides a good copy. It is not written back; the next copy rewrites it.
  std::vector<MirrorEntry> rebuilt;
  auto names = listNames(dir);
  if (!names) return rebuilt;
  for (const auto& name : *names) {
    // Damaged copies, kept folders and the index itself are passed over here, so a rebuild lists
    // only names that write() could have listed.
    if (!isMirrorCopyName(name)) continue;
    auto seq = mirrorNumber(name);
    if (!seq) continue;
    std::string bytes;
    if (readWholeFile(dir / name, bytes) || !looksLikeDatabase(bytes)) continue;
    struct stat st {};
    if (::stat((dir / name).c_str(), &st) != 0) continue;
    // The folder does not tell the migration, so it is set to -1. As that is not 0, store() counts
    // a rebuilt entry among the copies that hold a shop.
    rebuilt.push_back({name, bytes.size(), sha256Hex(bytes), mtimeMillis(st), -1, *seq});
  }
  sortNewestFirst(rebuilt);
  return rebuilt;
}

// Dropping entries whose file is gone keeps them from using up places among the kept copies. The
// name is tested before the path is formed, so an odd name in the index never reaches the file
// system from here.
std::vector<MirrorEntry> MirrorStore::current(const fs::path& dir) {
  auto entries = load(dir);
  std::erase_if(entries, [&](const MirrorEntry& e) { return !isMirrorCopyName(e.name) || !isPlainFile(dir / e.name); });
  sortNewestFirst(entries);
  return entries;
}

// Looks at the index and at the names of all three forms, so a number in use by a damaged copy or
// a kept folder is not given out again. With seq 4 in the index and damaged-6.db in the folder the
// result is 7; with nothing there it is 1.
std::uint64_t MirrorStore::nextNumber(const fs::path& dir, const std::vector<MirrorEntry>& entries) {
  std::uint64_t largest = 0;
  for (const auto& e : entries) largest = std::max(largest, e.seq);
  if (auto names = listNames(dir))
    for (const auto& name : *names)
      if (auto n = mirrorNumber(name)) largest = std::max(largest, *n);
  return largest + 1;
}

MirrorEntry MirrorStore::write(std::string_view bytes, std::string_view sha256Text, std::int64_t migration) {
  // Taken before the hashing, so that the entry's time is the start of the write and not its end.
  const std::uint64_t began = unixMillisNow();
  const fs::path dir = folder();
  if (!looksLikeDatabase(bytes)) failWith("the bytes are not a SQLite database");
  const std::string digest = sha256Hex(bytes);
  if (!equalIgnoringAsciiCase(digest, sha256Text)) failWith("the bytes do not match their SHA-256");
  // The digest computed here is stored, not the caller's text, so the caller's letter case does
  // not reach the index.
  return store(dir, bytes, digest, began, migration);
}

MirrorEntry MirrorStore::writeDigested(std::string_view bytes, std::string_view digest, std::int64_t migration) {
  const std::uint64_t began = unixMillisNow();
  const fs::path dir = folder();
  if (!looksLikeDatabase(bytes)) failWith("the bytes are not a SQLite database");
  // Folded to lower case because read() compares digests exactly; an upper-case digest in the
  // index would make a good copy fail there.
  std::string lower(digest);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return store(dir, bytes, lower, began, migration);
}

// The common end of write() and writeDigested(); expects bytes already checked and a lower-case
// digest. The order matters: the new file is proved readable before the index names it, and old
// files go only after the new index is in place. A failure on the way therefore leaves the earlier
// copies and their index as they were.
MirrorEntry MirrorStore::store(const fs::path& dir, std::string_view bytes, const std::string& digest,
                               std::uint64_t began, std::int64_t migration) {
  std::lock_guard guard(mirrorLock);
  std::error_code ec = makePrivateFolder(dir);
  if (ec) failIo(ec);
  auto entries = current(dir);
  const std::uint64_t n = nextNumber(dir, entries);
  const std::string name = "vorn-" + std::to_string(n) + ".db";
  auto written = writeFileAtomic(dir, name, bytes, 0600);
  // A failed write may carry no error code; invalid_argument then stands in, so failIo has
  // something to report.
  if (!written.ok()) failIo(written.error ? written.error : std::make_error_code(std::errc::invalid_argument));

  // What was read back is compared with what was written byte for byte: the same verdict as
  // comparing their digests, without hashing the copy a second time.
  std::string back;
  if (readWholeFile(dir / name, back) || back.size() != bytes.size() || std::string_view(back) != bytes) {
    fs::remove(dir / name, ec);
    failWith("the copy read back different from what was written");
  }
  back = {};

  MirrorEntry entry{name, bytes.size(), digest, began, migration, n};
  entries.push_back(entry);
  // The new number is larger than every listed one, so the new entry sorts first and cannot be
  // among the pruned.
  sortNewestFirst(entries);
  std::vector<MirrorEntry> pruned;
  if (entries.size() > kMirrorKeepCount) {
    pruned.assign(entries.begin() + kMirrorKeepCount, entries.end());
    entries.resize(kMirrorKeepCount);
    // Copies without a shop (migration 0: the database had no migration bookkeeping) never
    // push out the last copy that holds one: the newest such copy stays beside them.
    auto holdsShop = [](const MirrorEntry& e) { return e.migration != 0; };
    // With seq 9, 8 and 7 at migration 0 and seq 6 at migration 5, the first three are kept and 6
    // is added back, so the index holds four. The pruned list is still newest first, so find_if
    // meets the newest such copy.
    if (std::none_of(entries.begin(), entries.end(), holdsShop)) {
      auto last = std::find_if(pruned.begin(), pruned.end(), holdsShop);
      if (last != pruned.end()) {
        entries.push_back(*last);
        // Must leave the pruned list, or its file would be deleted at the end of this method while
        // the index still names it.
        pruned.erase(last);
      }
    }
  }
  auto index = writeFileAtomic(dir, "index.json", mirrorIndexText(entries), 0600);
  // The old index is still the valid one, so the new file is removed to match it.
  if (!index.ok()) {
    fs::remove(dir / name, ec);
    failIo(index.error);
  }
  // Removal errors are ignored: the write has succeeded, and a leftover file is merely unlisted
  // while its number still counts in nextNumber().
  for (const auto& old : pruned) fs::remove(dir / old.name, ec);
  return entry;
}

// Takes any bytes, since a damaged file may lack even the header. The index is read only to find a
// free number and is not changed.
MirrorEntry MirrorStore::writeDamaged(std::string_view bytes) {
  (void)unixMillisNow();
  std::lock_guard guard(mirrorLock);
  const fs::path dir = folder();
  std::error_code ec = makePrivateFolder(dir);
  if (ec) failIo(ec);
  std::vector<MirrorEntry> entries;
  // An unreadable index must not stop the rescue of a damaged database; the number then comes from
  // the file names alone.
  try {
    entries = load(dir);
  } catch (const CommandFailure&) {
  }
  const std::uint64_t n = nextNumber(dir, entries);
  const std::string name = "damaged-" + std::to_string(n) + ".db";
  auto written = writeFileAtomic(dir, name, bytes, 0600);
  if (!written.ok()) failIo(written.error);
  std::string back;
  if (auto rec = readWholeFile(dir / name, back)) failIo(rec);
  if (back != bytes) {
    fs::remove(dir / name, ec);
    failWith("the damaged copy read back different from what was written");
  }
  // Serves only as the answer to the caller; time, migration and seq stay 0 because no index entry
  // is made.
  return MirrorEntry{name, bytes.size(), "", 0, 0, 0};
}

std::vector<MirrorEntry> MirrorStore::list() {
  std::lock_guard guard(mirrorLock);
  return current(folder());
}

std::string MirrorStore::read(std::string_view name) {
  // Refused before the folder is touched, so a caller can reach neither index.json nor a path
  // outside the folder by name.
  if (!isMirrorCopyName(name)) failWith("not a mirror name");
  fs::path dir;
  MirrorEntry found;
  {
    std::lock_guard guard(mirrorLock);
    dir = folder();
    // Uses load() and not current(), so a copy that is listed but has lost its file fails with the
    // I/O error instead of "no such mirror".
    auto entries = load(dir);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const MirrorEntry& e) { return e.name == name; });
    if (it == entries.end()) failWith("no such mirror");
    found = *it;
  }
  // The lock is released by now, so a slow read does not hold up writers. If a write prunes this
  // copy in between, the read ends in an I/O error, and the size and digest check below decides
  // whether the bytes are returned.
  std::string bytes;
  if (auto ec = readWholeFile(dir / found.name, bytes)) failIo(ec);
  if (bytes.size() != found.size || sha256Hex(bytes) != found.sha256)
    failWith("the mirror does not match its SHA-256");
  return bytes;
}

void MirrorStore::keep() {
  std::lock_guard guard(mirrorLock);
  const fs::path dir = folder();
  auto names = listNames(dir);
  if (!names) return;
  std::vector<std::string> moving;
  bool anyCopy = false;
  for (const auto& name : *names) {
    if (isMirrorCopyName(name)) {
      anyCopy = true;
      moving.push_back(name);
    } else if (name == "index.json") {
      moving.push_back(name);
    }
  }
  // Without a copy there is nothing worth keeping, so no empty folder is made and a lone index
  // stays where it is.
  if (!anyCopy) return;
  std::vector<MirrorEntry> entries;
  try {
    entries = load(dir);
  } catch (const CommandFailure&) {
  }
  // The number is taken before anything moves. With vorn-8.db as the largest the folder becomes
  // kept-before-reset-9, and the next copy is numbered 10, because the folder's own name counts
  // too.
  const fs::path aside = dir / ("kept-before-reset-" + std::to_string(nextNumber(dir, entries)));
  std::error_code ec;
  if (::mkdir(aside.c_str(), 0700) != 0) failIo({errno, std::generic_category()});
  for (const auto& name : moving) {
    // The target lies inside the mirror folder, so each move is a rename and copies no data. The
    // index goes along with the copies, leaving the next list to start empty.
    fs::rename(dir / name, aside / name, ec);
    if (ec) failIo(ec);
  }
}

}  // namespace vorn::host
