// The backup commands of backup/commands.json (all but backup_chosen_size): the folder
// commands, the state file and disk checks, and the file commands. Arguments are read on the
// calling task; the gates and the file work run as one job on the blocking pool.
#include <sys/statvfs.h>

#include <atomic>
#include <limits>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/trusted_folders.hpp"
#include "core/blocking_pool.hpp"
#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"

namespace vorn::host::backup {
namespace {


// Returns a copy, so the jobs below capture their own path and need no reference to the host's
// state.
fs::path appFolderOf(HostContext& host) { return host.states->state<BackupFolders>().appFolder; }

nlohmann::json choiceJson(const FolderChoice& c) {
  nlohmann::json j = nlohmann::json::object();
  j["path"] = c.path;
  j["onOneDrive"] = c.onOneDrive;
  return j;
}

#ifdef VORN_TEST_SEAMS
std::atomic<bool> pretending{false};
std::atomic<std::uint64_t> pretendedFree{0};
#endif

// A JSON text of at most 128 levels of nesting, nothing but white space after it.
bool isJsonText(const std::string& text) {
  // The flag is needed because a callback returning false merely discards that value while parsing
  // goes on. The outermost container is reported at depth 0, so the 128th level has depth 127 and
  // passes, and the 129th has depth 128 and is refused.
  bool tooDeep = false;
  auto depthCheck = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= 128)
      tooDeep = true;
    return !tooDeep;
  };
  try {
    // The parsed value is thrown away; parse() throws on a syntax error and on anything but white
    // space after the value.
    [[maybe_unused]] const nlohmann::json parsed = nlohmann::json::parse(text, depthCheck);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return !tooDeep;
}

}  // namespace

std::optional<DiskSpace> diskSpaceOf(int dirFd) {
#ifdef VORN_TEST_SEAMS
  // The pretended amount stands for both free and total space.
  if (pretending.load()) return DiskSpace{pretendedFree.load(), pretendedFree.load()};
#endif
  struct statvfs st {};
  if (::fstatvfs(dirFd, &st) != 0) return std::nullopt;
  // Block counts are in units of f_frsize; f_bsize stands in when that is zero. With 4096-byte
  // units, 1000 available blocks give 4096000 bytes. f_bavail leaves out blocks reserved for
  // privileged users, while the total includes them.
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return DiskSpace{static_cast<std::uint64_t>(st.f_bavail) * unit, static_cast<std::uint64_t>(st.f_blocks) * unit};
}

#ifdef VORN_TEST_SEAMS
void pretendFreeSpace(std::optional<std::uint64_t> bytes) {
  // The amount is stored before the flag, so a thread that sees pretending switched on does not
  // read the amount from before it.
  pretendedFree.store(bytes.value_or(0));
  pretending.store(bytes.has_value());
}
#endif

std::optional<DiskShortage> diskShortage(std::uint64_t free, std::uint64_t need) {
  // A need of 0 selects the default requirement, and here free space exactly equal to it is
  // enough.
  if (need == 0) {
    if (free < kDiskDefaultNeed) return DiskShortage{free, kDiskDefaultNeed};
    return std::nullopt;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The sum is capped at the largest 64-bit value; a plain addition could wrap round to a small
  // limit and let a huge backup through.
  const std::uint64_t limit = need > kMax - kDiskMargin ? kMax : need + kDiskMargin;
  // Free space must exceed the limit, not just reach it, so the amount reported as required is
  // limit + 1. For a need of 100, free space of exactly 100 + kDiskMargin is still short by one
  // byte. At the cap the + 1 is left out, as it would wrap to 0.
  if (free <= limit) return DiskShortage{free, limit == kMax ? kMax : limit + 1};
  return std::nullopt;
}

void backupFolderTrustCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  try {
    path = call.arg<std::string>("path");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  // Looked up before the job is queued; the job carries only the resulting bool.
  const bool chosen = host.states->state<ChosenPaths>().chosenFolder(path);
  onBlockingPool(host, r, [app = appFolderOf(host), path, chosen](Responder& out) {
    out.json(choiceJson(trustFolder(app, path, chosen)));
  });
}

void backupFolderDefaultCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) {
    FolderChoice choice{defaultBackupFolder().string(), false};
    // A match with one root is enough: once the flag is true, the remaining roots are not
    // compared.
    for (const auto& root : cloudSyncedRoots()) choice.onOneDrive = choice.onOneDrive || liesUnder(choice.path, root);
    out.json(choiceJson(choice));
  });
}

void backupTempFolderCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [app = appFolderOf(host)](Responder& out) {
    std::string path = backupTempDir(app).string();
    // File names on Linux may hold arbitrary bytes, but a JSON string must be valid UTF-8, so such
    // a path is refused here instead of failing during serialisation.
    if (!isValidUtf8(path)) throw CommandFailure("backup.write_failed");
    out.json(path);
  });
}

void backupBeforeRestoreFolderCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  try {
    folder = call.arg<std::string>("folder");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), folder](Responder& out) {
    std::string path = beforeRestoreFolder(app, folder);
    if (!isValidUtf8(path)) throw CommandFailure("backup.folder_not_trusted");
    out.json(path);
  });
}

void backupStateGetCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [app = appFolderOf(host)](Responder& out) {
    // With an empty app folder the joined path would be relative and point into the current
    // working directory.
    if (app.empty()) throw CommandFailure("backup.write_failed");
    std::string text;
    if (auto ec = readWholeFile(app / "backup-state.json", text)) {
      // A state file that does not exist yet is answered with null; other read errors fail the
      // command.
      if (ec == std::errc::no_such_file_or_directory) return out.json(nullptr);
      throw CommandFailure("backup.read_failed");
    }
    if (!isValidUtf8(text)) throw CommandFailure("backup.read_failed");
    // The text goes out as one JSON string, unparsed, just as backup_state_set took it in.
    out.json(text);
  });
}

void backupStateSetCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string text;
  try {
    text = call.arg<std::string>("text");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), text = std::move(text)](Responder& out) {
    if (app.empty()) throw CommandFailure("backup.write_failed");
    // The size is tested first, so an oversized text is never parsed.
    if (text.size() > kStateMaxBytes || !isJsonText(text)) throw CommandFailure("backup.state_invalid");
    std::error_code ec;
    fs::create_directories(app, ec);
    if (ec || writeFileAtomic(app / "backup-state.json", text)) throw CommandFailure("backup.write_failed");
    out.json(nullptr);
  });
}

void diskFreeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  try {
    folder = call.arg<std::string>("folder");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), folder](Responder& out) {
    TrustedFolder trusted = requireTrustedFolder(app, folder);
    // Measures through the descriptor held by `trusted`, which must outlive this call, rather than
    // looking the path up again.
    auto space = diskSpaceOf(trusted.dir.fd());
    if (!space) throw CommandFailure("backup.disk_unknown");
    nlohmann::json j = nlohmann::json::object();
    j["free"] = space->free;
    j["total"] = space->total;
    out.json(std::move(j));
  });
}

void backupDiskCheckCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  std::uint64_t need = 0;
  try {
    folder = call.arg<std::string>("folder");
    need = call.arg<std::uint64_t>("need");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), folder, need](Responder& out) {
    TrustedFolder trusted = requireTrustedFolder(app, folder);
    auto space = diskSpaceOf(trusted.dir.fd());
    if (!space) throw CommandFailure("backup.disk_unknown");
    auto shortage = diskShortage(space->free, need);
    // Null means there is enough room; an object with the two amounts means there is not.
    if (!shortage) return out.json(nullptr);
    nlohmann::json j = nlohmann::json::object();
    j["free"] = shortage->free;
    j["required"] = shortage->required;
    out.json(std::move(j));
  });
}

void backupWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder, name, sha;
  try {
    // The result is dropped: if this throws, the call is answered before a job is queued. The job
    // asks for the bytes again.
    call.rawBytes();
    folder = call.requiredHeader("x-folder");
    name = call.requiredHeader("x-name");
    sha = call.requiredHeader("x-sha256");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  // The call is moved into the job because the body is read there, after this function has
  // returned and its own parameter is gone.
  onBlockingPool(host, r, [app = appFolderOf(host), call = std::move(call), folder, name, sha](Responder& out) {
    TrustedFolder trusted = requireTrustedFolder(app, folder);
    out.json(writeBackup(trusted, name, call.rawBytes(), sha).toJson());
  });
}

void backupCopyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string from, to, name;
  try {
    from = call.arg<std::string>("fromPath");
    to = call.arg<std::string>("toFolder");
    name = call.arg<std::string>("name");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), from, to, name](Responder& out) {
    // The source is gated before the target, so when both are refused the source's failure is the
    // one reported. Both stay held until the copy has been verified.
    TrustedFile source = requireTrustedFile(app, from);
    TrustedFolder target = requireTrustedFolder(app, to);
    out.json(copyAndVerify(source, target, name).toJson());
  });
}

// The commands that take one trusted file: `work` gets the gated file.
template <class Work>
void onTrustedFile(Call& call, std::shared_ptr<Responder> r, HostContext& host, Work work) {
  std::string path;
  try {
    path = call.arg<std::string>("path");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), path, work = std::move(work)](Responder& out) {
    // The gated file is a temporary that lives until `work` returns; `work` must not keep a
    // reference to it.
    work(requireTrustedFile(app, path), out);
  });
}

void backupReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onTrustedFile(call, r, host, [](const TrustedFile& f, Responder& out) { out.bytes(readBackup(f)); });
}

void backupDeleteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onTrustedFile(call, r, host, [](const TrustedFile& f, Responder& out) {
    // A failed delete has to throw, because the null answer below reports success.
    deleteBackup(f);
    out.json(nullptr);
  });
}

void backupMd5Command(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  // The file is named by folder descriptor and name, not by its full path, so hashing stays in the
  // folder the gate returned.
  onTrustedFile(call, r, host,
                [](const TrustedFile& f, Responder& out) { out.json(md5File(f.folder.dir.fd(), f.name)); });
}

void backupMarkVerifiedCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  nlohmann::json meta;
  try {
    // `meta` is read before onTrustedFile reads `path` from the same call, so a bad `meta` is
    // reported first.
    meta = call.arg<nlohmann::json>("meta");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onTrustedFile(call, r, host, [meta](const TrustedFile& f, Responder& out) {
    markVerified(f, meta);
    out.json(nullptr);
  });
}

void backupListCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  bool deep = false;
  try {
    folder = call.arg<std::string>("folder");
    deep = call.arg<bool>("deep");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = appFolderOf(host), folder, deep](Responder& out) {
    // The gated folder is a temporary that lasts until the listing is built and answered.
    out.json(listFolder(requireTrustedFolder(app, folder), deep));
  });
}

}  // namespace vorn::host::backup
