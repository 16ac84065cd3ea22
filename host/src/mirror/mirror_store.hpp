// The mirror store: durable copies of the shop's database outside the database folder,
// in "<app folder>/mirror", so that a damaged or lost database can be restored at the
// next start. Copies are "vorn-{n}.db", listed newest first in "index.json" (the newest
// three are kept); the raw bytes of a database that failed its check are kept as
// "damaged-{n}.db"; a reset to empty moves the copies and the index into
// "kept-before-reset-{n}". One number sequence serves all three forms.
//
// Failures are thrown as CommandFailure with the store's plain sentences ("no such
// mirror", ...) or an I/O error's text. Every method may be called from any thread; one
// process-wide lock serialises all work on the folder (a read holds it only while it finds
// its entry). The methods do disk work and must run on the blocking pool, never on the
// runtime or the worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/call.hpp"

namespace vorn::host {

// The failure of a store that ran out of space (no space left, quota reached): the same
// text as any I/O failure, told apart so that the worker hears it as a full disk.
struct MirrorDiskFull : CommandFailure {
  using CommandFailure::CommandFailure;
};

struct MirrorEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hex digits
  std::uint64_t time = 0;  // Unix ms when the write began; the file's mtime for a rebuilt entry
  std::int64_t migration = 0;  // -1 for an entry rebuilt from the folder
  std::uint64_t seq = 0;
  bool operator==(const MirrorEntry&) const = default;
};

// The JSON object with the keys in the order name, size, sha256, time, migration, seq.
nlohmann::ordered_json mirrorEntryJson(const MirrorEntry& entry);
// index.json as the store writes it: two-space indent, no trailing newline, "[]" when empty.
std::string mirrorIndexText(const std::vector<MirrorEntry>& entries);
// Reads index.json text; none when it does not read as a list of entries.
std::optional<std::vector<MirrorEntry>> parseMirrorIndex(std::string_view text);

// "vorn-" + digits or "-" + ".db", at least 9 characters.
bool isMirrorCopyName(std::string_view name);
// The n of vorn-n.db, damaged-n.db or kept-before-reset-n ("+" allowed, 64-bit); none otherwise.
std::optional<std::uint64_t> mirrorNumber(std::string_view name);
// Reads a signed 64-bit decimal ("+42", "-1"); none for anything else.
std::optional<std::int64_t> parseMigration(std::string_view text);

std::string sha256Hex(std::string_view bytes);

inline constexpr std::size_t kMirrorKeepCount = 3;
inline constexpr std::size_t kMirrorMinBytes = 100;
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

class MirrorStore {
 public:
  // appFolder: the per-application folder; none when it cannot be determined (every call
  // then fails with that text).
  explicit MirrorStore(std::optional<std::filesystem::path> appFolder);
  // The store of the running host ("<VORN_POS_HOME or XDG folder>/mirror").
  static MirrorStore forApp();

  std::filesystem::path folder() const;  // throws when there is no app folder

  // A new copy: checked (at least 100 bytes, the SQLite header, the SHA-256 given as hex
  // in any letter case), written durably, read back, listed; older copies beyond three are
  // deleted.
  MirrorEntry write(std::string_view bytes, std::string_view sha256Text, std::int64_t migration);
  // The same for bytes whose SHA-256 was computed from these very bytes in this process (the
  // worker's safety copy, handed over in memory): the digest is taken as given, not computed
  // again.
  MirrorEntry writeDigested(std::string_view bytes, std::string_view digest, std::int64_t migration);
  // The raw bytes of a damaged database, unchecked; never listed or pruned.
  MirrorEntry writeDamaged(std::string_view bytes);
  // The current copies, newest first.
  std::vector<MirrorEntry> list();
  // One listed copy's bytes, checked against its size and SHA-256.
  std::string read(std::string_view name);
  // Moves the copies and the index into a new "kept-before-reset-{n}" folder.
  void keep();

 private:
  MirrorEntry store(const std::filesystem::path& dir, std::string_view bytes, const std::string& digest,
                    std::uint64_t began, std::int64_t migration);
  std::vector<MirrorEntry> load(const std::filesystem::path& dir);
  std::vector<MirrorEntry> current(const std::filesystem::path& dir);
  std::uint64_t nextNumber(const std::filesystem::path& dir, const std::vector<MirrorEntry>& entries);

  std::optional<std::filesystem::path> appFolder_;
};

}  // namespace vorn::host
