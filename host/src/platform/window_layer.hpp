// The window layer: GTK windows with WebKitGTK web views, native file dialogs, page output
// and the system's link opener. It is built as a module of its own (vorn-pos-windows.so),
// whose bytes the executable carries, and loaded from memory the first time something needs
// it: a release is the one executable, and a start
// without windows never loads GTK and WebKitGTK, and a start with windows loads them while
// the loopback server and the data worker are already starting. The module is loaded once
// and never unloaded; windowLayer() may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/page_output.hpp"

namespace vorn::platform {

// What the module offers: the factories of desktop.hpp, file_dialogs.hpp and page_output.hpp.
struct WindowLayer {
  std::unique_ptr<Desktop> (*createDesktop)(std::filesystem::path stateFile,
                                            std::function<bool(const std::string&)> remember,
                                            LinkOpener openLink);
  std::shared_ptr<FileDialogs> (*makeFileDialogs)(Desktop* desktop);
  std::shared_ptr<PageOutput> (*makePageOutput)(Desktop& desktop);
  LinkOpener (*systemLinkOpener)(Desktop* desktop);
};

// The name of the module's one entry point, an extern "C" function without arguments that
// answers the layer.
inline constexpr const char* kWindowLayerEntry = "vorn_window_layer";

// The loaded layer, or nullptr with the reason in `error` when the module cannot be loaded.
const WindowLayer* windowLayer(std::string* error = nullptr);

// File dialogs and a link opener for a start without windows: they load the layer on their
// first use (opening a file or a link with the system's application needs GIO), answering
// as the layer would with no desktop, or failing when it cannot be loaded.
std::shared_ptr<FileDialogs> fileDialogsWithoutWindows();
LinkOpener linkOpenerWithoutWindows();

}  // namespace vorn::platform
