// The file commands (output/commands.json, defined in files_commands.cpp): the dialogs
// (file_choose, folder_choose, file_save_as) that feed ChosenPaths, and the actions on
// picked paths (file_read, file_write_in, file_open, file_reveal) gated by it. Every write
// goes through the atomic writer; every read works on the descriptor the read gate opened.
// file_save_as and file_write_in take bodies of up to 256 MiB.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

// file_read answers at most this many bytes; a larger file fails with "file.too_large".
// Backups and restores read their files through their own commands.
inline constexpr std::size_t kFileReadMaxBytes = 256u << 20;

// x-filter-ext split at commas, each part trimmed, empty parts dropped.
std::vector<std::string> filterExtensions(std::string_view text);

}  // namespace vorn::host
