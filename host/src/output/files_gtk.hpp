// The Linux desktop services of the file commands: GTK native file choosers shown on the
// GTK main thread through Desktop::post (the loop keeps running while a dialog is up),
// files opened with the default program through GIO, revealed through the file manager's
// D-Bus interface. Without a desktop (headless) dialogs answer as cancelled.
#pragma once

#include <memory>

#include "output/files_dialogs.hpp"

namespace vorn::platform {
class Desktop;
}

namespace vorn::host {

// desktop may be null (headless); it must outlive the returned object's dialogs.
std::shared_ptr<FileDialogs> makeDesktopFileDialogs(platform::Desktop* desktop);

}  // namespace vorn::host
