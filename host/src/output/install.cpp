/*
 * Creates the dialog state before registering the commands that look it up; the desktop hook fills
 * it once the services exist.
 */
#include "output/install.hpp"

#include "core/host_setup.hpp"
#include "output/commands.generated.hpp"
#include "output/file_dialog_host.hpp"

namespace vorn::host::output {

void install(HostSetup& setup) {
  FileDialogHost& dialogs = setup.states().manage<FileDialogHost>();
  setup.addCommands(commands());
  setup.onDesktop([&dialogs](const DesktopServices& services) { dialogs.set(services.dialogs); });
}

}  // namespace vorn::host::output
