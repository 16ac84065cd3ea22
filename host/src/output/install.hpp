// The output feature: the user's own files through the native dialogs and the chosen-paths
// gates (file_choose, folder_choose, file_save_as, file_write_in, file_read, file_open,
// file_reveal; see files_commands.hpp). Installs the commands and the FileDialogHost state,
// which the desktop hook fills with the platform's dialogs (also without windows, where
// dialogs answer as cancelled and the hand-offs still reach the system).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::output {

void install(HostSetup& setup);

}  // namespace vorn::host::output
