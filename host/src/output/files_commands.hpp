// The file commands: the dialogs (file_choose, folder_choose, file_save_as) that feed
// ChosenPaths, and the actions on picked paths (file_read, file_write_in, file_open,
// file_reveal) gated by it. Every write goes through the atomic writer; every read works
// on the descriptor the read gate opened.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "lib/bridge.hpp"
#include "output/files_dialogs.hpp"

namespace vorn::host {

// file_read answers at most this many bytes; a larger file fails with "file.too_large".
// Backups and restores read their files through their own commands.
inline constexpr std::size_t kFileReadMaxBytes = 256u << 20;
// The largest body file_save_as and file_write_in take.
inline constexpr std::size_t kFileWriteBodyLimit = 256u << 20;

// x-filter-ext split at commas, each part trimmed, empty parts dropped.
std::vector<std::string> filterExtensions(std::string_view text);

void fileChooseCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void folderChooseCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void fileSaveAsCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void fileWriteInCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void fileReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void fileOpenCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void fileRevealCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);

}  // namespace vorn::host
