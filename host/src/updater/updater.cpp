/*
 * Leads a release from the manifest to the installed program. check() files a newer release under
 * an id, download() fetches and verifies it, install() puts it in place, and close() drops it. The
 * map, the id counter and the event sink are guarded by lock_; stage, file and descriptor by each
 * release's own lock, and no method holds both at once. Releases are shared pointers, so a call in
 * progress keeps its release alive after close() has taken it out of the map.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/call.hpp"
#include "core/tokens.hpp"
#include "updater/fetch.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/program_swap.hpp"

namespace vorn::host::updater {

namespace {

constexpr std::string_view kDownloadPrefix = "release-";

// Arrays compare part by part as numbers, so 1.10.0 is newer than 1.9.3, which a text comparison
// would get wrong. Equal versions are not newer.
bool newer(std::string_view candidate, std::string_view current) {
  auto a = readVersion(candidate);
  auto b = readVersion(current);
  // The running version is the build's own and always readable; an unreadable one never
  // makes a release look newer.
  return a && b && *a > *b;
}

}  // namespace

// entry is filled before the release enters the map and is only read afterwards, so it needs no
// lock. released is atomic so that close() can signal a running download without waiting for the
// lock.
struct Updater::Release {
  // download() moves Found to Downloading and then to Verified; a failure goes back to Found, so
  // the same id can be tried again.
  enum class Stage { Found, Downloading, Verified };

  ReleaseEntry entry;
  std::atomic<bool> released{false};
  std::mutex lock;  // guards the fields below
  Stage stage = Stage::Found;
  ReleaseSignature signature;
  std::filesystem::path file;
  int fd = -1;

  // Harmless to repeat, since both fields are reset. Callers hold lock, except the destructor,
  // which runs when no other holder is left.
  void dropFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!file.empty()) ::unlink(file.c_str());
    file.clear();
  }
  ~Release() { dropFile(); }
};

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

Updater::~Updater() = default;

void Updater::setEvents(Emit emit) {
  std::lock_guard g(lock_);
  emit_ = std::move(emit);
}

void Updater::emit(const nlohmann::json& payload) const {
  Emit e;
  {
    std::lock_guard g(lock_);
    // The sink is copied and called outside the lock, so a slow one does not hold up find() or
    // close().
    e = emit_;
  }
  if (e) e(payload);
}

void Updater::removeLeftovers() const {
  std::error_code ec;
  if (!settings_.downloads.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(settings_.downloads, ec)) {
      const std::string name = entry.path().filename().string();
      // Matches by name alone, so a download in progress would lose its file too: this has to run
      // before the first download.
      if (name.starts_with(kDownloadPrefix)) std::filesystem::remove(entry.path(), ec);
    }
  }
  removeHalfWrittenPrograms(settings_.installedProgram);
}

nlohmann::json Updater::check(std::chrono::milliseconds timeout) {
  // No key, no updater: not even the manifest is asked for.
  if (settings_.pubkey.empty()) throw CommandFailure(std::string(kOff));
  if (!settings_.endpoint.starts_with("https://"))
    throw CommandFailure(std::string(kInsecureEndpoint));
  // The result is dropped; the call makes an unreadable key fail before the request.
  parsePublicKey(settings_.pubkey);
  const std::string body =
      fetchText(settings_.endpoint, {std::min(timeout, kCheckTimeout), kMaxManifestBytes,
                                     settings_.caFile});
  ReleaseEntry entry = readManifest(body, platformKey());
  if (!newer(entry.version, settings_.currentVersion)) return nullptr;

  auto release = std::make_shared<Release>();
  release->entry = std::move(entry);
  std::int64_t rid = 0;
  {
    std::lock_guard g(lock_);
    // Ids only count up, so a closed release's id does not come to mean another release.
    rid = nextRid_++;
    releases_[rid] = release;
  }
  // The local pointer keeps this reference valid even if another thread closes the id now.
  const ReleaseEntry& e = release->entry;
  return {{"rid", rid},
          {"currentVersion", settings_.currentVersion},
          {"version", e.version},
          {"date", nullptr},
          {"body", e.notes ? nlohmann::json(*e.notes) : nlohmann::json(nullptr)},
          {"rawJson", e.raw}};
}

std::shared_ptr<Updater::Release> Updater::find(std::int64_t rid) const {
  std::lock_guard g(lock_);
  auto it = releases_.find(rid);
  if (it == releases_.end()) throw CommandFailure(std::string(kUnknownRelease));
  return it->second;
}

void Updater::download(std::int64_t rid, std::chrono::milliseconds timeout) {
  std::shared_ptr<Release> release = find(rid);
  {
    std::lock_guard g(release->lock);
    // A verified release is refused as well, so its file is not fetched a second time.
    if (release->stage != Release::Stage::Found) throw CommandFailure(std::string(kBusy));
    release->stage = Release::Stage::Downloading;
  }
  // Whatever fails below leaves the handle as found, without a file.
  struct BackToFound {
    Release& r;
    bool done = false;
    ~BackToFound() {
      // On success done is set while the lock is held; returning early avoids locking again for
      // nothing.
      if (done) return;
      std::lock_guard g(r.lock);
      r.dropFile();
      r.stage = Release::Stage::Found;
    }
  } backToFound{*release};

  // What the signature says is checked before a byte is fetched: the key, the form and the
  // version it was signed for.
  const PublicKey key = parsePublicKey(settings_.pubkey);
  ReleaseSignature signature = parseSignature(release->entry.signature);
  checkSignatureFor(key, signature, release->entry.version);

  std::error_code ec;
  std::filesystem::create_directories(settings_.downloads, ec);
  ::chmod(settings_.downloads.c_str(), 0700);
  const std::filesystem::path file =
      settings_.downloads / (std::string(kDownloadPrefix) + randomHex16() + ".part");
  // Opened for reading too: the same descriptor serves the hash below and the copy in install().
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw CommandFailure(std::string(kDownloadFailed));
  {
    // From here on dropFile() owns the descriptor, so the failures below need no cleanup of their
    // own.
    std::lock_guard g(release->lock);
    release->file = file;
    release->fd = fd;
  }

  // Pieces are added up between events. With 16384-byte pieces arriving 30 ms apart, the fourth
  // comes at 120 ms and sends one event of 65536 bytes.
  auto lastSent = std::chrono::steady_clock::now();
  std::uint64_t unsent = 0;
  auto sendProgress = [&] {
    if (unsent == 0) return;
    emit({{"rid", rid}, {"event", "Progress"}, {"data", {{"chunkLength", unsent}}}});
    unsent = 0;
    lastSent = std::chrono::steady_clock::now();
  };
  DownloadProgress report;
  report.started = [&](std::optional<std::uint64_t> length) {
    emit({{"rid", rid},
          {"event", "Started"},
          {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}}}});
  };
  report.progress = [&](std::uint64_t bytes) {
    unsent += bytes;
    if (std::chrono::steady_clock::now() - lastSent >= kProgressEvery) sendProgress();
  };
  report.keepGoing = [&] { return !release->released.load(); };
  fetchToFile(release->entry.url, fd,
              {std::min(timeout, kDownloadTimeout), settings_.maxReleaseBytes, settings_.caFile},
              report);
  // Sends the bytes that came after the last event; without it the chunk lengths would not add up
  // to the whole file.
  sendProgress();
  // The handle may have been closed after the last piece, when keepGoing was no longer asked.
  if (release->released) throw CommandFailure(std::string(kUnknownRelease));
  emit({{"rid", rid}, {"event", "Finished"}});

  // The whole file against its signature, read back from the disk it will be installed from.
  ReleaseHash hash;
  std::vector<char> buffer(1 << 20);
  if (::lseek(fd, 0, SEEK_SET) != 0) throw CommandFailure(std::string(kDownloadFailed));
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CommandFailure(std::string(kDownloadFailed));
    if (n == 0) break;
    hash.add(buffer.data(), static_cast<std::size_t>(n));
  }
  checkFileHash(key, signature, hash.finish());

  // The signature and the stage change under one lock, so an install() that sees Verified also
  // sees the signature it needs.
  std::lock_guard g(release->lock);
  release->signature = std::move(signature);
  release->stage = Release::Stage::Verified;
  backToFound.done = true;
}

void Updater::install(std::int64_t rid) {
  std::shared_ptr<Release> release = find(rid);
  std::lock_guard g(release->lock);
  // A close() between find() and the lock leaves the stage at Verified but the descriptor at -1,
  // hence both tests.
  if (release->stage != Release::Stage::Verified || release->fd < 0)
    throw CommandFailure(std::string(kNotDownloaded));
  const PublicKey key = parsePublicKey(settings_.pubkey);
  // The bytes written beside the program are hashed again as they are copied: what is put in
  // place is exactly what verified.
  replaceProgram(settings_.installedProgram, release->fd, [&](ReleaseHash& hash) {
    checkFileHash(key, release->signature, hash.finish());
  });
}

void Updater::downloadAndInstall(std::int64_t rid, std::chrono::milliseconds timeout) {
  download(rid, timeout);
  install(rid);
}

void Updater::close(std::int64_t rid) {
  std::shared_ptr<Release> release;
  {
    std::lock_guard g(lock_);
    auto it = releases_.find(rid);
    if (it == releases_.end()) return;
    // Moved out so that a last release is destroyed, and its file deleted, after lock_ is free.
    release = std::move(it->second);
    releases_.erase(it);
  }
  release->released = true;
  // A download still running stops at its next piece; its file goes with the last holder.
  std::unique_lock g(release->lock, std::try_to_lock);
  // download() holds the lock only briefly, so getting it does not mean the download is over; the
  // stage tells. Closing the descriptor under a running download would let its number pass to
  // another file.
  if (g.owns_lock() && release->stage != Release::Stage::Downloading) release->dropFile();
}

}  // namespace vorn::host::updater
