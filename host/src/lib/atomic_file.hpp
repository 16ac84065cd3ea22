// Writes a whole file so that a crash leaves either the old file or the new one: the bytes
// go to a fresh temporary file in the same folder (opened O_EXCL|O_NOFOLLOW), are flushed
// to disk, renamed over the target, and the folder is flushed. Any thread; callers
// serialise writes to the same target themselves.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vorn::host {

// Returns the first failure, or an empty error code. mode: the new file's permissions.
std::error_code writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                                unsigned mode = 0600);

}  // namespace vorn::host
