// The promo pictures the customer window shows between sales: files of the "promo" folder of
// the per-application folder, named by the promo name rule, at most ten of at most 1,500,000
// bytes, each a JPEG, PNG or WebP whose bytes match its extension. Written 0600 through the
// atomic writer into a 0700 folder. Failures throw CommandFailure with a "promo." key. Any
// thread (the commands run it on the blocking pool).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::customer {

inline constexpr std::size_t kPromoMaxFiles = 10;
inline constexpr std::size_t kPromoMaxBytes = 1'500'000;

struct PromoEntry {
  std::string name;
  std::uint64_t size = 0;
};

class PromoStore {
 public:
  // appFolder: none when the per-application folder cannot be resolved ("promo.no_folder").
  explicit PromoStore(std::optional<std::filesystem::path> appFolder);

  std::filesystem::path folder() const;
  // Plain files passing the name rule, by name; a missing or unreadable folder lists empty.
  std::vector<PromoEntry> list() const;
  // Checks in this order: the name, the size, the kind from the bytes against the extension,
  // the count (an existing name may be written over when ten are there).
  void write(const std::string& name, std::string_view bytes) const;
  // A file already gone counts as removed.
  void remove(const std::string& name) const;

 private:
  std::optional<std::filesystem::path> appFolder_;
};

}  // namespace vorn::host::customer
