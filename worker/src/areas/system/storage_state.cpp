#include <sys/statvfs.h>

#include <filesystem>

#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

namespace {

// The database file and its side files, in bytes.
std::optional<std::int64_t> usageOf(const std::filesystem::path& file) {
  std::int64_t total = 0;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::path part = file;
    part += suffix;
    std::error_code ec;
    auto size = std::filesystem::file_size(part, ec);
    if (!ec) total += static_cast<std::int64_t>(size);
  }
  return total;
}

}  // namespace

nlohmann::json storageState(Ctx& ctx, const StorageStateArgs&) {
  // The database is a file of its own on the PC's disk: it is always kept. What
  // it may take is what it takes now plus the free space of its disk.
  const char* file = sqlite3_db_filename(ctx.db().raw(), "main");
  nlohmann::json state = {{"persisted", true}, {"usage", nullptr}, {"quota", nullptr}};
  if (file == nullptr || *file == '\0') return state;
  std::filesystem::path path(file);
  std::optional<std::int64_t> usage = usageOf(path);
  state["usage"] = *usage;
  struct statvfs disk {};
  if (::statvfs(path.parent_path().c_str(), &disk) == 0) {
    state["quota"] = *usage + static_cast<std::int64_t>(disk.f_bavail) *
                                  static_cast<std::int64_t>(disk.f_frsize);
  }
  return state;
}

}  // namespace vorn::areas::system
