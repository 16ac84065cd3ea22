#include "main_window/install.hpp"

#include <string>

#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/server.hpp"
#include "main_window/commands.generated.hpp"
#include "main_window/main_window_close.hpp"
#include "main_window/main_window_frame.hpp"
#include "platform/desktop.hpp"

namespace vorn::host::main_window {

// Only "main" holds the grant. Without windows there is nothing to destroy; the answer is
// null either way.
void pluginWindowDestroyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  if (call.label == "main" && host.states) host.states->state<MainWindowClose>().destroyFromPage();
  r->json(nullptr);
}

// The title bar's buttons act on the main window only; another window's call (none is
// granted) and a run without windows do nothing.
void pluginWindowMinimizeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  if (call.label == "main" && host.states) host.states->state<MainWindowFrame>().minimize();
  r->json(nullptr);
}

void pluginWindowToggleMaximizeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  if (call.label == "main" && host.states) host.states->state<MainWindowFrame>().toggleMaximize();
  r->json(nullptr);
}

void pluginWindowStartDraggingCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  if (call.label == "main" && host.states) host.states->state<MainWindowFrame>().startDragging();
  r->json(nullptr);
}

void pluginWindowIsMaximizedCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  r->json(call.label == "main" && host.states &&
          host.states->state<MainWindowFrame>().isMaximized());
}

void pluginAppVersionCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  r->json(host.config ? host.config->identity.version : std::string());
}

void install(HostSetup& setup) {
  MainWindowClose& close = setup.states().manage<MainWindowClose>();
  MainWindowFrame& frame = setup.states().manage<MainWindowFrame>();
  setup.addCommands(commands());
  setup.onDesktop([&close, &frame](const DesktopServices& services) {
    platform::Desktop* d = services.desktop;
    if (!d)
      return;  // headless: nothing is attached, and a destroy asked for has nothing to destroy
    frame.attach({[d] { d->minimize("main"); }, [d] { d->toggleMaximize("main"); },
                  [d] { return d->isMaximized("main"); }, [d] { d->startDragging("main"); }});
    LoopbackServer* server = services.server;
    close.attach(
        {[server] { return server->emit(MainWindowClose::kEvent, nullptr, std::string("main")); },
         [d] { d->destroy("main"); },
         [d](unsigned ms, std::function<void()> fn) { d->after(ms, std::move(fn)); }});
    d->onWindowEvent([&close](const std::string& label, platform::WindowEvent event) {
      if (label != "main") return;
      if (event == platform::WindowEvent::CloseRequested) close.requested();
      if (event == platform::WindowEvent::PageGone) close.pageGone();
    });
  });
  setup.onMainPageStarted([&close] { close.pageBack(); });
}

}  // namespace vorn::host::main_window
