// The pictures already shared from or to this PC: a set of picture names kept in the file
// "pictures-sent.json" of the per-application folder as a JSON array of texts, so that a
// picture is not uploaded again after a restart. An unreadable file, or content that is not
// an array of texts, counts as empty. Written whole, atomically.
//
// Not thread-safe by itself: the picture exchange holds it under its own lock.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace vorn::host::online {

class SentRegister {
 public:
  explicit SentRegister(std::filesystem::path file) : file_(std::move(file)) {}

  std::set<std::string> load() const;
  // Best effort: a register that cannot be written only costs uploads made again.
  void save(const std::set<std::string>& names) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace vorn::host::online
