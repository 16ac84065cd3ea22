// The entry point of the window module (vorn-pos-windows.so): the factories of the GTK and
// WebKitGTK layer, handed to the executable that carries and loaded it (window_layer.hpp).
#include "platform/window_layer.hpp"

namespace vorn::platform {
namespace {

std::unique_ptr<Desktop> createDesktop(std::filesystem::path stateFile,
                                       std::function<bool(const std::string&)> remember,
                                       LinkOpener openLink) {
  return Desktop::create(std::move(stateFile), std::move(remember), std::move(openLink));
}

const WindowLayer kLayer{createDesktop, makeFileDialogs, makePageOutput, systemLinkOpener};

}  // namespace
}  // namespace vorn::platform

extern "C" __attribute__((visibility("default"))) const vorn::platform::WindowLayer*
vorn_window_layer() {
  return &vorn::platform::kLayer;
}
