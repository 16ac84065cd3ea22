/*
 * Keeps the promo pictures straight on disk: the object holds only the folder's parent path, and
 * each call works from what the folder contains at that moment. write() counts through list(), so
 * only plain files that pass the name rule use up a place, and stray files in the folder do not.
 */
#include "customer/promo_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "core/app_folder.hpp"
#include "core/atomic_file.hpp"
#include "core/call.hpp"
#include "core/picture_kind.hpp"
#include "customer/promo_name.hpp"

namespace fs = std::filesystem;

namespace vorn::host::customer {

PromoStore::PromoStore(std::optional<fs::path> appFolder) : appFolder_(std::move(appFolder)) {}

fs::path PromoStore::folder() const {
  if (!appFolder_) throw CommandFailure("promo.no_folder");
  return *appFolder_ / "promo";
}

std::vector<PromoEntry> PromoStore::list() const {
  const fs::path dir = folder();
  std::vector<PromoEntry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder not yet made lists as empty, which lets the first write() pass the count check and go
  // on to create it.
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!isValidUtf8(name) || !isPromoName(name)) continue;
    // lstat: a link named like a picture is not one of ours, wherever it points.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({name, static_cast<std::uint64_t>(st.st_size)});
  }
  // Directory order is unspecified; sorting gives callers the same order each time.
  std::stable_sort(out.begin(), out.end(),
                   [](const PromoEntry& a, const PromoEntry& b) { return a.name < b.name; });
  return out;
}

void PromoStore::write(const std::string& name, std::string_view bytes) const {
  const fs::path dir = folder();
  if (!isPromoName(name)) throw CommandFailure("promo.bad_name");
  if (bytes.size() > kPromoMaxBytes) throw CommandFailure("promo.too_large");
  const auto kind = sniffPicture(bytes);
  // The name rule allows a single dot, so the text after the first one is the whole extension. PNG
  // bytes under promo-a-b.jpg are refused.
  if (!kind || name.substr(name.find('.') + 1) != kind->extension)
    throw CommandFailure("promo.not_picture");
  const auto present = list();
  const bool known = std::any_of(present.begin(), present.end(),
                                 [&](const PromoEntry& e) { return e.name == name; });
  // With ten pictures present, a listed promo-a-b.png can be replaced, but promo-a-b.jpg would be
  // an eleventh file and is refused.
  if (present.size() >= kPromoMaxFiles && !known) throw CommandFailure("promo.full");
  // A true result means failure here, the reverse of ok() on the next call.
  if (makePrivateFolder(dir)) throw CommandFailure("promo.write_failed");
  if (!writeFileAtomic(dir, name, bytes, 0600).ok()) throw CommandFailure("promo.write_failed");
}

void PromoStore::remove(const std::string& name) const {
  const fs::path dir = folder();
  if (!isPromoName(name)) throw CommandFailure("promo.bad_name");
  // unlink, never a folder's removal: a folder named like a picture is not one.
  if (::unlink((dir / name).c_str()) != 0 && errno != ENOENT) throw CommandFailure("promo.delete_failed");
}

}  // namespace vorn::host::customer
