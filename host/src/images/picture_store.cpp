/*
 * Files each picture under a checked name in one folder, so a name from a caller cannot carry a
 * slash or a parent step out of it. Write, read and remove refuse a bad name by throwing a key,
 * while the two listing calls leave it out of their answer. An import builds its own name from the
 * clock and a random number. The folder is created only after the name or path and the bytes have
 * passed their checks.
 */
#include "images/picture_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "core/clock.hpp"
#include "core/app_folder.hpp"
#include "core/atomic_file.hpp"
#include "core/call.hpp"
#include "core/chosen_paths.hpp"

namespace vorn::host {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void failWith(const char* key) { throw CommandFailure(key); }

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void checkName(std::string_view name) {
  if (!isPictureName(name)) failWith("image.bad_name");
}


}  // namespace

bool isPictureName(std::string_view name) {
  auto dot = name.rfind('.');
  // A dot at position 0 would leave an empty stem, and front() below needs at least one character.
  if (dot == std::string_view::npos || dot == 0) return false;
  auto stem = name.substr(0, dot);
  auto ext = name.substr(dot + 1);
  if (stem.size() > 101 || !isAsciiAlnum(stem.front())) return false;
  // The last dot splits the name, so "a.b.png" has the stem "a.b" and its inner dot is refused
  // here, as a slash would be.
  for (char c : stem)
    if (!isAsciiAlnum(c) && c != '_' && c != '-') return false;
  // Compared in lower case, so "CON.png" is refused like "con.png". "com1" to "com9" are refused,
  // while "com0" and "com10" pass.
  std::string lower(stem);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return false;
  if (lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) && lower[3] >= '1' &&
      lower[3] <= '9')
    return false;
  return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp";
}

std::string pictureExtension(std::string_view bytes) {
  if (bytes.size() > kImageMaxBytes) failWith("image.too_large");
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "webp";
  failWith("image.not_picture");
}

// The lowest digit comes out first, so each one goes in at the front: 71 gives 71 % 36 = 35, "z",
// then 1, making "1z". Zero would skip the loop and give an empty text, hence its own case.
std::string toBase36(std::uint64_t value) {
  static const char* const kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  }
  return out;
}

std::string importedPictureName(std::uint64_t unixMs, std::uint64_t random, std::string_view ext) {
  // Leaves at most eight random digits, not padded. With up to 13 digits for a 64-bit time and the
  // hyphen, the stem has at most 22 characters, within the limit of 101.
  constexpr std::uint64_t kRandomSpan = 2'821'109'907'456ULL;  // 36^8
  return toBase36(unixMs) + "-" + toBase36(random % kRandomSpan) + "." + std::string(ext);
}

PictureStore::PictureStore(std::optional<fs::path> appFolder) : appFolder_(std::move(appFolder)) {}

PictureStore PictureStore::forApp() { return PictureStore(appLocalDataDir()); }

fs::path PictureStore::folder() const {
  if (!appFolder_) failWith("image.no_folder");
  return *appFolder_ / "images";
}

void PictureStore::ensureFolder(const fs::path& dir) {
  if (makePrivateFolder(dir)) failWith("image.write_failed");
}

void PictureStore::write(std::string_view name, std::string_view bytes) {
  const fs::path dir = folder();
  checkName(name);
  (void)pictureExtension(bytes);
  ensureFolder(dir);
  if (!writeFileAtomic(dir, name, bytes, 0600).ok()) failWith("image.write_failed");
}

std::string PictureStore::read(std::string_view name) {
  const fs::path dir = folder();
  checkName(name);
  std::string bytes;
  if (auto ec = readWholeFile(dir / std::string(name), bytes))
    failWith(ec == std::errc::no_such_file_or_directory ? "image.missing" : "image.read_failed");
  return bytes;
}

void PictureStore::remove(std::string_view name) {
  const fs::path dir = folder();
  checkName(name);
  const fs::path file = dir / std::string(name);
  // A file that is already gone counts as deleted, so a repeated call succeeds.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) failWith("image.delete_failed");
}

std::vector<std::string> PictureStore::present(const std::vector<std::string>& names) {
  const fs::path dir = folder();
  std::vector<std::string> out;
  for (const auto& name : names) {
    struct stat st {};
    if (isPictureName(name) && ::stat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(name);
  }
  return out;
}

std::vector<ImageSize> PictureStore::sizes(const std::vector<std::string>& names) {
  const fs::path dir = folder();
  if (names.size() > kImageSizesMaxNames) failWith("image.too_many");
  std::vector<ImageSize> out;
  for (const auto& name : names) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is left out.
    if (isPictureName(name) && ::lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out.push_back({name, static_cast<std::uint64_t>(st.st_size)});
  }
  return out;
}

std::string PictureStore::import(std::string_view path, const ChosenPaths& chosen) {
  const fs::path dir = folder();
  if (checkPathShape(path)) failWith("file.bad_path");
  if (!chosen.chosenFile(path)) failWith("file.not_chosen");
  // Opened once, without following a link in its last component; the checks and the read
  // use this descriptor.
  const std::string p(path);
  // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the fstat check then
  // refuses the pipe.
  int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) failWith("file.read_failed");
  OpenedFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) failWith("file.read_failed");
  std::string bytes;
  // One byte past the limit is asked for, so that an oversized file can still be recognised by
  // pictureExtension and answer "image.too_large".
  if (readDescriptor(fd, bytes, kImageMaxBytes + 1)) failWith("file.read_failed");
  const std::string ext = pictureExtension(bytes);
  ensureFolder(dir);
  // One generator per thread, seeded on first use, so that imports on several threads need no
  // lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < kImageImportAttempts; ++attempt) {
    std::string name = importedPictureName(unixMillisNow(), random(), ext);
    struct stat existing {};
    // The name is taken, so the next pass draws a new one; after five taken names the import gives
    // up.
    if (::stat((dir / name).c_str(), &existing) == 0) continue;
    if (!writeFileAtomic(dir, name, bytes, 0600).ok()) failWith("image.write_failed");
    return name;
  }
  failWith("image.write_failed");
}

}  // namespace vorn::host
