#include "backup/pipeline.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <regex>
#include <thread>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "core/call.hpp"
#include "core/states.hpp"
#include "core/worker_operations.hpp"

namespace vorn::host::backup {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string pad2(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The code point of one whole UTF-8 sequence of two to four bytes; none when it is not
// well formed (a stray or missing continuation byte, an overlong form, a surrogate).
std::optional<char32_t> decoded(std::string_view seq) {
  const auto lead = static_cast<unsigned char>(seq[0]);
  char32_t u = seq.size() == 2 ? lead & 0x1F : seq.size() == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < seq.size(); ++k) {
    const auto b = static_cast<unsigned char>(seq[k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (b & 0x3F);
  }
  const char32_t least = seq.size() == 2 ? 0x80 : seq.size() == 3 ? 0x800 : 0x10000;
  if (seq.size() != sequenceLength(lead) || u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
    return std::nullopt;
  return u;
}

// The blocks of symbols and punctuation beyond ASCII that a name can meet: Latin-1's signs,
// × and ÷, general punctuation through the miscellaneous symbols and arrows (currency signs,
// letterlike symbols such as ™, arrows, mathematical signs, box drawing, shapes, dingbats),
// supplemental punctuation, CJK punctuation, the small and full-width forms' signs, and the
// pictographs and emoji.
bool isSymbolOrPunctuation(char32_t u) {
  static constexpr std::pair<char32_t, char32_t> kBlocks[] = {
      {0x00A0, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2000, 0x2BFF},
      {0x2E00, 0x2E7F}, {0x3000, 0x303F}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE6F},
      {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
      {0xFFE0, 0xFFEE}, {0x1F000, 0x1FAFF},
  };
  for (const auto& [first, last] : kBlocks)
    if (u >= first && u <= last) return true;
  return false;
}

std::string trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

bool rememberedKey(const BackupRequest& a, const BackupRequest& b) {
  return a.target == b.target && a.reason == b.reason && a.folder == b.folder;
}

// A failure as the pipeline answers it: a key of the "area.word" shape, else write_failed.
std::string backupKeyOf(const std::string& text) {
  static const std::regex key("^[a-z_]+\\.[a-z_]+$");
  return std::regex_match(text, key) ? text : "backup.write_failed";
}

std::string newToken() {
  static std::atomic<std::uint64_t> next{1};
  return "export-" + std::to_string(next.fetch_add(1));
}

}  // namespace

nlohmann::json BackupResult::toJson() const {
  return nlohmann::json{{"path", path},     {"name", name},       {"size", size},
                        {"sha256", sha256}, {"counts", counts},   {"migration", migration},
                        {"madeAt", madeAt}, {"dataSha", dataSha}, {"lowDisk", lowDisk}};
}

std::string pcPart(std::string_view pcName) {
  // Letters and digits of any script are kept, with the vowel signs and other marks that
  // belong to them (a PC name is the user's own text, and a Tamil or Sinhala name would
  // otherwise lose its vowels); symbols and punctuation go, as do bytes that are not UTF-8.
  std::string kept;
  for (std::size_t i = 0; i < pcName.size();) {
    const auto c = static_cast<unsigned char>(pcName[i]);
    const std::size_t n = std::min(sequenceLength(c), pcName.size() - i);
    if (n > 1) {
      const std::optional<char32_t> u = decoded(pcName.substr(i, n));
      if (u && !isSymbolOrPunctuation(*u)) kept.append(pcName.substr(i, n));
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '_' || c == '-') {
      kept.push_back(static_cast<char>(c));
    }
    i += n;
  }
  std::string part = trimmed(kept);
  // The first 40 characters, not bytes.
  std::size_t at = 0;
  for (int count = 0; at < part.size() && count < 40; ++count)
    at += std::min(sequenceLength(static_cast<unsigned char>(part[at])), part.size() - at);
  part = trimmed(std::string_view(part).substr(0, at));
  return part.empty() ? "PC" : part;
}

std::string backupFileName(const std::tm& at, std::string_view pc, std::string_view reason) {
  const std::string time = pad2(at.tm_hour) + pad2(at.tm_min) + pad2(at.tm_sec);
  if (reason == "before-restore")
    return "Before-restore_" + std::to_string(at.tm_year + 1900) + pad2(at.tm_mon + 1) +
           pad2(at.tm_mday) + "-" + time + ".vbk";
  std::string name = "Vorn-POS-Backup_" + std::string(pc) + "_" + pad2(at.tm_mday) +
                     kMonths[at.tm_mon] + std::to_string(at.tm_year + 1900) + "_" + time;
  if (reason == "before-join") name += "_Before-join";
  return name + ".vbk";
}

std::string numberedName(std::string_view name, int attempt) {
  if (attempt <= 1) return std::string(name);
  std::string_view stem = name.substr(0, name.size() - 4);
  return std::string(stem) + "-" + std::to_string(attempt) +
         std::string(name.substr(name.size() - 4));
}

struct BackupPipeline::Shared {
  struct Job {
    BackupRequest request;
    std::vector<Done> waiting;
  };
  std::mutex lock;
  std::deque<Job> queued;
  bool running = false;
  bool stopping = false;
  std::thread runner;
  std::map<std::string, std::vector<std::uint8_t>> held;
};

BackupPipeline::BackupPipeline(Deps deps)
    : deps_(std::move(deps)), shared_(std::make_shared<Shared>()) {}

BackupPipeline::~BackupPipeline() {
  std::thread runner;
  {
    std::lock_guard g(shared_->lock);
    shared_->stopping = true;
    runner = std::move(shared_->runner);
  }
  if (runner.joinable()) runner.join();
}

void BackupPipeline::makeBackup(BackupRequest request, Done done) {
  std::unique_lock g(shared_->lock);
  if (shared_->stopping) {
    g.unlock();
    done(BackupOutcome{std::nullopt, "backup.write_failed"});
    return;
  }
  // Only the newest request still waiting to start is joined.
  if (!shared_->queued.empty() && rememberedKey(shared_->queued.back().request, request)) {
    shared_->queued.back().waiting.push_back(std::move(done));
    return;
  }
  shared_->queued.push_back(Shared::Job{std::move(request), {std::move(done)}});
  if (shared_->running) return;
  shared_->running = true;
  if (shared_->runner.joinable()) shared_->runner.join();  // the last drain has ended
  shared_->runner = std::thread([this] {
    std::unique_lock lock(shared_->lock);
    while (!shared_->queued.empty()) {
      Shared::Job job = std::move(shared_->queued.front());
      shared_->queued.pop_front();
      const bool stopping = shared_->stopping;
      lock.unlock();
      BackupOutcome outcome =
          stopping ? BackupOutcome{std::nullopt, "backup.write_failed"} : runOnce(job.request);
      for (Done& done : job.waiting) {
        try {
          done(outcome);
        } catch (...) {
        }
      }
      lock.lock();
    }
    shared_->running = false;
  });
}

BackupResult BackupPipeline::makeBackupAndWait(BackupRequest request) {
  auto promise = std::make_shared<std::promise<BackupOutcome>>();
  auto future = promise->get_future();
  makeBackup(std::move(request),
             [promise](const BackupOutcome& outcome) { promise->set_value(outcome); });
  BackupOutcome outcome = future.get();
  if (!outcome.result) throw CommandFailure(outcome.failure);
  return *outcome.result;
}

void BackupPipeline::holdImage(const std::string& token, std::vector<std::uint8_t> bytes) {
  std::lock_guard g(shared_->lock);
  shared_->held[token] = std::move(bytes);
}

std::optional<std::vector<std::uint8_t>> BackupPipeline::takeImage(const std::string& token) {
  std::lock_guard g(shared_->lock);
  auto it = shared_->held.find(token);
  if (it == shared_->held.end()) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(it->second);
  shared_->held.erase(it);
  return bytes;
}

BackupOutcome BackupPipeline::runOnce(const BackupRequest& request) {
  const std::string token = newToken();
  std::string written;  // the file on disk until it is recorded or deleted
  auto removeWritten = [this, &written] {
    if (written.empty()) return;
    try {
      deleteBackup(requireTrustedFile(deps_.appFolder, written));
    } catch (...) {
      // A file that cannot be deleted is left; the index never lists it as verified.
    }
    written.clear();
  };
  try {
#ifdef VORN_TEST_SEAMS
    if (runStarting) runStarting(request);
#endif
    if (!deps_.worker) throw CommandFailure(std::string(kWorkerUnavailable));
    // 1. The export: its bytes come to holdImage in process, the answer carries the rest.
    nlohmann::json exported =
        deps_.worker->ask(true, "exportDb", nlohmann::json{{"pictures", true}, {"handTo", token}});
    std::optional<std::vector<std::uint8_t>> bytes = takeImage(token);
    if (!bytes || !exported.is_object()) throw CommandFailure("backup.write_failed");
    const std::string sha = exported.value("sha256", std::string());
    BackupResult result;
    result.counts = exported.value("counts", nlohmann::json::object());
    result.migration = exported.value("migration", std::int64_t{0});
    result.madeAt = exported.value("madeAt", std::int64_t{0});
    result.dataSha = exported.value("dataSha", std::string());

    // 2. The disk check; its own failure counts as room enough.
    TrustedFolder folder = requireTrustedFolder(deps_.appFolder, request.folder);
    const bool temp = request.target == "temp";
    if (auto space = diskSpaceOf(folder.dir.fd())) {
      if (diskShortage(space->free, temp ? bytes->size() : 0)) {
        if (temp) throw CommandFailure("backup.disk_full");
        if (request.reason == "daily" || request.reason == "close")
          throw CommandFailure("backup.disk_low");
        result.lowDisk = true;
      }
    }

    // 3 and 4. The name for now, then "-2" to "-30" while a name is taken.
    const std::time_t seconds = static_cast<std::time_t>(deps_.nowMs() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::string first =
        backupFileName(local, pcPart(deps_.pcName ? deps_.pcName() : ""), request.reason);
    std::optional<CopiedFile> copied;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (int attempt = 1; attempt <= kNameAttempts && !copied; ++attempt) {
      try {
        copied = writeBackup(folder, numberedName(first, attempt), view, sha);
      } catch (const CommandFailure& failure) {
        if (std::string(failure.what()) != "backup.exists") throw;
      }
    }
    if (!copied) throw CommandFailure("backup.exists");
    written = copied->path;
    // The written file is what is checked from here on; the export's bytes are let go.
    bytes.reset();
#ifdef VORN_TEST_SEAMS
    if (afterWrite) afterWrite(written);
#endif

    // 5. The worker's check of the file as it is on disk.
    bool passed = false;
    try {
      nlohmann::json checked = deps_.worker->ask(
          true, "verifyBackup",
          nlohmann::json{{"path", written},
                         {"expected", {{"sha256", sha}, {"counts", result.counts}}}});
      passed = checked.is_object() && checked.value("ok", false) == true;
    } catch (const std::exception& e) {
      // A worker that went away (the program is closing) never checked the file: the file
      // goes, but that is no failed check.
      if (failureText(e) == kWorkerUnavailable) throw;
      passed = false;
    } catch (...) {
      passed = false;
    }
    if (!passed) throw CommandFailure("backup.verify_failed");

    // 6. Recorded as verified in the folder's index.
    nlohmann::json meta{{"migration", result.migration},
                        {"counts", result.counts.dump()},
                        {"madeAt", result.madeAt},
                        {"dataSha", result.dataSha}};
    markVerified(requireTrustedFile(deps_.appFolder, written), meta);

    result.path = copied->path;
    result.name = copied->path.substr(copied->path.rfind('/') + 1);
    result.size = copied->size;
    result.sha256 = copied->sha256;
    written.clear();
    return BackupOutcome{std::move(result), ""};
  } catch (const std::exception& e) {
    removeWritten();
    (void)takeImage(token);
    return BackupOutcome{std::nullopt, backupKeyOf(failureText(e))};
  } catch (...) {
    removeWritten();
    (void)takeImage(token);
    return BackupOutcome{std::nullopt, "backup.write_failed"};
  }
}

}  // namespace vorn::host::backup

namespace vorn::host::backup {

std::vector<data::HostCalls::Serving> serveImageHandover(data::HostCalls& calls,
                                                         HostContext& host) {
  BackupPipeline* pipeline = &host.states->state<BackupPipeline>();
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("backup.takeImage", [pipeline](nlohmann::json args,
                                                              data::HostReply reply) {
    if (!args.is_object() || !args.contains("token") || !args["token"].is_string() ||
        !args.contains("bytes") || !args["bytes"].is_binary())
      return reply.reject(nlohmann::json{{"code", "ipc.bad_args"}, {"message", "ipc.bad_args"}});
    // Moved, not copied: the image is held once while the pipeline writes it.
    std::vector<std::uint8_t> bytes =
        std::move(static_cast<std::vector<std::uint8_t>&>(args["bytes"].get_binary()));
    pipeline->holdImage(args["token"].get<std::string>(), std::move(bytes));
    reply.resolve(nullptr);
  }));
  return served;
}

}  // namespace vorn::host::backup
