/*
 * Puts whole files on disk in one step and reads them back through POSIX descriptors. The
 * whole-path writeFileAtomic splits its target and hands over to the folder-and-name form, which
 * passes the name through validFileName and then writes, flushes, renames and flushes the folder
 * in that order. readWholeFile opens a path and leaves the loop to readDescriptor. Failures carry
 * errno, which is captured before any clean-up call can change it.
 */
#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace vorn::host {
namespace {

// Each write takes its own number, so two threads writing the same target get different temporary
// names; the pid in the name does the same for two processes.
std::atomic<std::uint64_t> writeCounter{0};

#ifdef VORN_TEST_SEAMS
std::atomic<std::uint64_t> faultCountdown{0};
// Counts down by one per call and answers true on the step from 1 to 0: set to 3, the third call
// fails. A lost exchange reloads left and tries again.
bool faultNow() {
  std::uint64_t left = faultCountdown.load();
  while (left != 0) {
    if (faultCountdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}
#else
constexpr bool faultNow() { return false; }
#endif

// Decodes one UTF-8 scalar value at s[i]; false on a malformed sequence.
bool nextScalar(std::string_view s, std::size_t& i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = 0;
  if (b < 0x80) {
    out = b;
  } else if ((b & 0xE0) == 0xC0) {
    out = b & 0x1F;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    out = b & 0x0F;
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    out = b & 0x07;
    extra = 3;
  } else {
    return false;
  }
  // The last continuation byte must lie inside the text: with i = 0 and extra = 2, a size of 2
  // fails and 3 passes.
  if (extra > 0 && i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    out = (out << 6) | (c & 0x3F);
  }
  // The smallest value each length may carry, so a character has one spelling only: C0 AF decodes
  // to 0x2F, below 0x80, and is refused. Surrogates are refused too.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (out < kMin[extra] || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the part before the first "." is compared: "Con.tar.gz" is refused as con, while "com10"
// has five characters and passes.
bool reservedStem(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) c = lowerAscii(c);
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

std::error_code lastError() { return {errno, std::system_category()}; }

}  // namespace

bool validFileName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  // The writer's temporary file must fit the file system's 255 bytes too, not only the name.
  if (name.size() + kLongestPartSuffix > kMaxNameBytes) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    if (!nextScalar(name, i, c)) return false;
    // This counts characters, not bytes. Plain ASCII meets this limit first; 110 two-byte letters
    // take 220 bytes and already failed the byte limit above.
    if (++count > 200) return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    switch (c) {
      case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
        return false;
      default:
        break;
    }
  }
  return !reservedStem(name);
}

AtomicWrite writeFileAtomic(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                            unsigned mode) {
  AtomicWrite result;
  if (!validFileName(name)) {
    result.failure = "file.bad_name";
    return result;
  }
  // Set before anything is written, so a failed write carries a path too; ok() must be asked
  // first.
  result.path = folder / std::string(name);
  const std::uint64_t n = writeCounter.fetch_add(1);
  const std::string temp = std::string(name) + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
  const std::string target(name);

  auto fail = [&](std::error_code ec) {
    result.failure = "file.write_failed";
    result.error = ec;
    return result;
  };
  // The folder is opened once; the temporary file, the rename and the folder flush all go
  // through this descriptor.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(lastError());
  int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    auto ec = lastError();
    ::close(dir);
    return fail(ec);
  }
  auto abandon = [&](std::error_code ec) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    ::close(dir);
    return fail(ec);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return abandon(lastError());
    if (w == 0) return abandon(std::make_error_code(std::errc::io_error));
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0) return abandon(lastError());
  int closed = ::close(fd);
  // Cleared before the result is tested, so that abandon does not close the number again; another
  // thread may have been given it by then.
  fd = -1;
  if (closed != 0) return abandon(lastError());
  if (faultNow()) return abandon(std::error_code(EIO, std::system_category()));
  if (::renameat(dir, temp.c_str(), dir, target.c_str()) != 0) return abandon(lastError());
  // The rename is durable only once the folder itself is on disk.
  if (::fsync(dir) != 0) {
    // The rename has already happened: the target holds the new bytes although failure is
    // reported, and no temporary file is left to remove.
    auto ec = lastError();
    ::close(dir);
    return fail(ec);
  }
  ::close(dir);
  return result;
}

std::error_code writeFileAtomic(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  auto w = writeFileAtomic(folder, target.filename().string(), bytes, mode);
  if (w.ok()) return {};
  // A refused name comes back without a system error, so invalid_argument stands for it; an empty
  // code would read as success.
  return w.error ? w.error : std::make_error_code(std::errc::invalid_argument);
}

std::error_code readDescriptor(int fd, std::string& out, std::size_t limit) {
  out.clear();
  struct stat st {};
  // The size is only a hint for the reservation. The loop reads until read answers 0 or the limit
  // is reached, so a pipe or a growing file works too.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  while (out.size() < limit) {
    const std::size_t old = out.size();
    // The text grows by one slice at a time, so each slice is zeroed just before the read
    // fills it rather than the whole size first.
    const std::size_t want = std::min(limit - old, std::size_t{1} << 18);
    out.resize(old + want);
    ssize_t r = ::read(fd, out.data() + old, want);
    if (r < 0) {
      // Drops the zeroed slice first, so neither the retry nor the error return leaves bytes in
      // out that were never read.
      out.resize(old);
      if (errno == EINTR) continue;
      return lastError();
    }
    out.resize(old + static_cast<std::size_t>(r));
    if (r == 0) break;
  }
  return {};
}

std::error_code readWholeFile(const std::filesystem::path& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  auto ec = readDescriptor(fd, out, static_cast<std::size_t>(-1));
  ::close(fd);
  return ec;
}

std::string ioErrorText(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

#ifdef VORN_TEST_SEAMS
void failAtomicWriteAt(std::uint64_t n) { faultCountdown.store(n); }
#endif

}  // namespace vorn::host
