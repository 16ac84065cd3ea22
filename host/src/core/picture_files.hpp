// PictureFiles: how a host feature reads and writes the shop's picture files (the picture
// exchange between PCs) without knowing the picture store's feature, which fills it at install.
// Unfilled, every call fails "host.unavailable".
//
// One instance per process, a managed state; any thread. The calls block on the disk.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn::host {

class PictureFiles {
 public:
  struct Filler {
    // The named pictures present, with their bytes; absent or unreadable names are left out.
    std::function<std::vector<std::pair<std::string, std::string>>(
        const std::vector<std::string>& names)>
        read;
    // Writes one picture by the store's rules (its name, its type from the bytes, its size);
    // throws CommandFailure.
    std::function<void(const std::string& name, const std::string& bytes)> write;
  };

  void fill(Filler filler) {
    std::lock_guard g(lock_);
    filler_ = std::move(filler);
  }

  std::vector<std::pair<std::string, std::string>> read(
      const std::vector<std::string>& names) const {
    return filled().read(names);
  }
  void write(const std::string& name, const std::string& bytes) const {
    filled().write(name, bytes);
  }

 private:
  Filler filled() const {
    std::lock_guard g(lock_);
    if (!filler_.read || !filler_.write) throw std::runtime_error("host.unavailable");
    return filler_;
  }

  mutable std::mutex lock_;
  Filler filler_;
};

}  // namespace vorn::host
