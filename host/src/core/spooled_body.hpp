// A request body that was written to a temporary file as it arrived (a database copy of up
// to 2 GiB, a backup), so that it is never held whole in memory. The file lives in the app
// folder, is only this user's (0600), and is removed when the body is let go; a leftover of
// a process that died is removed at the next start.
//
// Owned by the call that carries it (shared with the command's task). bytes() maps the file
// read-only on first use: its pages are the file's, given back when the body is let go.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace vorn::host {

class SpooledBody {
 public:
  // A new empty file in `folder`; none when it cannot be made.
  static std::optional<std::filesystem::path> create(const std::filesystem::path& folder);
  // Removes the files of bodies a process left behind.
  static void removeLeftovers(const std::filesystem::path& folder);

  // Takes the file at `path`, written whole.
  explicit SpooledBody(std::filesystem::path path);
  ~SpooledBody();
  SpooledBody(const SpooledBody&) = delete;
  SpooledBody& operator=(const SpooledBody&) = delete;

  // The whole body; empty when the file cannot be read. Any thread.
  std::string_view bytes() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  mutable std::once_flag mapped_;
  mutable void* map_ = nullptr;
  mutable std::size_t size_ = 0;
};

}  // namespace vorn::host
