// The host commands of this build. A command joins this table when its work is built;
// a name missing here answers as an unknown command.
#include "lib/backup_chosen_size.hpp"
#include "lib/bridge.hpp"
#include "lib/device.hpp"
#include "lib/main_window_close.hpp"
#include "lib/states.hpp"
#include "images/picture_commands.hpp"
#include "mirror/mirror_commands.hpp"
#include "output/files_commands.hpp"
#include "secure_store/secure_commands.hpp"

namespace vorn::host {
namespace {

void deviceNameCommand(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(deviceName()); }

void bootElapsedCommand(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(bootElapsedMs()); }

// The main page destroys its window once its close tasks have run (only "main" holds the
// grant). Without windows there is nothing to destroy; the answer is null either way.
void windowDestroyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  if (call.label == "main" && host.states) host.states->state<MainWindowClose>().destroyFromPage();
  r->json(nullptr);
}

}  // namespace

std::vector<CommandEntry> hostCommands() {
  std::vector<CommandEntry> commands = {
      {"device_name", deviceNameCommand, true, Bridge::kDefaultBodyLimit},
      {"boot_elapsed_ms", bootElapsedCommand, true, Bridge::kDefaultBodyLimit},
      {"plugin:window|destroy", windowDestroyCommand, false, Bridge::kDefaultBodyLimit},
      {"mirror_write", mirrorWriteCommand, false, kMirrorBodyLimit},
      {"mirror_list", mirrorListCommand, false, Bridge::kDefaultBodyLimit},
      {"mirror_read", mirrorReadCommand, false, Bridge::kDefaultBodyLimit},
      {"mirror_keep", mirrorKeepCommand, false, Bridge::kDefaultBodyLimit},
      {"image_write", imageWriteCommand, false, kImageBodyLimit},
      {"image_read", imageReadCommand, false, Bridge::kDefaultBodyLimit},
      {"image_delete", imageDeleteCommand, false, Bridge::kDefaultBodyLimit},
      {"image_present", imagePresentCommand, false, Bridge::kDefaultBodyLimit},
      {"image_sizes", imageSizesCommand, false, Bridge::kDefaultBodyLimit},
      {"image_import", imageImportCommand, false, Bridge::kDefaultBodyLimit},
      {"file_choose", fileChooseCommand, false, Bridge::kDefaultBodyLimit},
      {"folder_choose", folderChooseCommand, false, Bridge::kDefaultBodyLimit},
      {"file_save_as", fileSaveAsCommand, false, kFileWriteBodyLimit},
      {"file_write_in", fileWriteInCommand, false, kFileWriteBodyLimit},
      {"file_read", fileReadCommand, false, Bridge::kDefaultBodyLimit},
      {"file_open", fileOpenCommand, false, Bridge::kDefaultBodyLimit},
      {"file_reveal", fileRevealCommand, false, Bridge::kDefaultBodyLimit},
      {"backup_chosen_size", backupChosenSizeCommand, false, Bridge::kDefaultBodyLimit},
  };
  for (CommandEntry& entry : secure::secureCommands()) commands.push_back(entry);
  return commands;
}

}  // namespace vorn::host
