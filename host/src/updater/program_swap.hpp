// Putting a verified release in place of the installed program: its bytes are streamed into
// a new file beside the program (".<name>.update-<random>", O_EXCL|O_NOFOLLOW, 0755), flushed,
// renamed over the program, and the folder is flushed, so that a crash or a power cut at any
// moment leaves the old program or the new one whole, never a mix. A folder the user cannot
// write fails with "updater.install_failed" and the program stays as it is.
//
// Blocking; any thread.
#pragma once

#include <filesystem>
#include <functional>

#include "updater/minisign.hpp"

namespace vorn::host::updater {

// Copies the open file `fd` (from its start) beside `installed` and renames it over it.
// `verify` gets the hash of the bytes copied before the rename and throws to stop it (the new
// file is then deleted).
void replaceProgram(const std::filesystem::path& installed, int fd,
                    const std::function<void(ReleaseHash&)>& verify);

// Deletes new programs an interrupted install left beside `installed`.
void removeHalfWrittenPrograms(const std::filesystem::path& installed);

}  // namespace vorn::host::updater
