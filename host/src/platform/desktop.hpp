// Desktop: the windows of the application on Linux. Every window is a GTK window holding
// one WebKitGTK web view, addressed by its label ("main", "customer", "print-job-N").
// Owns the GTK main loop, which runs on the thread that called create() and run() (the
// process's main thread); every public method may be called from any thread: work is posted
// to the main loop, and methods that answer wait for it unless they are already on the main
// thread. Once run() has returned, answering methods from other threads answer "no window"
// without waiting.
//
// SingleInstance: the lock file and Unix socket that keep one running copy per
// per-application folder. The owner's listener runs on a thread of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The native types, for code that works on a window directly (printing, snapshots).
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vorn::platform {

// One response of a custom URI scheme ("promo", "vorn-print").
struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Serves one request of a custom scheme: the label of the web view that made it (empty when
// that view is already gone) and the request path (no query). Runs on the GTK main thread;
// must not block for long.
using SchemeHandler =
    std::function<SchemeResponse(const std::string& label, const std::string& path)>;

// Opens an address outside the application (the system's default browser or mail program).
// Runs on the main thread.
using LinkOpener = std::function<void(const std::string& url)>;

class Desktop;

// The system's opener for the open_url command, callable on any thread: with windows it opens
// the address on the main thread, without them on the calling one. Test builds only: when
// VORN_TEST_OPENED_LINKS names a file, each address is appended to it as a line instead and
// nothing is opened.
LinkOpener systemLinkOpener(Desktop* desktop);

enum class PageLoad { Started, Finished };

struct WindowOptions {
  std::string label;
  std::string url;  // the page to load
  std::string title;
  int width = 1280;  // inner size in logical pixels when nothing is remembered
  int height = 800;
  int minWidth = 0;  // 0: no minimum
  int minHeight = 0;
  bool visible = true;
  // Script run at document start in every frame whose origin is allowedOrigin
  // (e.g. "http://127.0.0.1:43121"); never in pages of any other origin. It runs as the body
  // of a function, so what it declares stays private: it sets globals on window explicitly.
  // Without an allowedOrigin of the form scheme://host[:port] it is not installed at all.
  std::string initScript;
  std::string allowedOrigin;
  // Told when the main frame starts and finishes loading a page; on the main thread.
  std::function<void(PageLoad)> onPageLoad;
  // Set: a close request (the window's close button, the window manager) does not destroy
  // the window; the listeners hear CloseRequested and the owner destroys it when ready.
  bool ownerCloses = false;
};

// Window events that the host listens to. CloseRequested: the user asked to close a window
// whose owner closes it. PageGone: the window's web process ended (a crash); the window
// stays until it is destroyed.
// Moved: the window's position on the screen changed (the user's drag or the program's own
// move alike).
enum class WindowEvent { Destroyed, CloseRequested, PageGone, Moved };

// One monitor as the window system lists it, in physical pixels of the virtual desktop.
// name: the output's name (on X11 the RandR output, "DUMMY1", "HDMI-1"); empty when it has
// none. scale: physical pixels per logical one (a whole number under GDK 3 on X11).
struct MonitorGeometry {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
  bool primary = false;  // the same rectangle as the primary monitor
};

// A window's outer frame in physical pixels.
struct WindowFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Desktop {
 public:
  // Initialises GTK on its X11 backend. Returns nullptr when no display can be opened.
  // stateFile: the window-state memory (".window-state.json" in the per-application folder).
  // remember: which labels have their size, position and maximised state remembered.
  // openLink: where links that leave the application go; empty means the system's default
  // application for the address.
  static std::unique_ptr<Desktop> create(std::filesystem::path stateFile,
                                         std::function<bool(const std::string&)> remember,
                                         LinkOpener openLink = {});
  virtual ~Desktop() = default;

  // Registers a custom URI scheme for every web view. Call before the first window opens.
  virtual void registerScheme(const std::string& scheme, SchemeHandler handler) = 0;
  // Called for every event of every window, on the main thread.
  virtual void onWindowEvent(
      std::function<void(const std::string& label, WindowEvent)> listener) = 0;

  // Opens a window; restores its remembered size, position and maximised state when the
  // filter allows. Navigation to any origin other than allowedOrigin and the custom schemes
  // opens nothing inside the view; a link the user follows to an http, https, mailto or tel
  // address elsewhere goes to the link opener. Nothing when the label is already open.
  virtual void open(WindowOptions options) = 0;
  virtual bool exists(const std::string& label) = 0;
  virtual void minimize(const std::string& label) = 0;
  // Asks the window manager to maximise the window, or to restore it when it is maximised;
  // nothing when the window does not exist.
  virtual void toggleMaximize(const std::string& label) = 0;
  // Whether the window is maximised now (as the window manager reports it); nothing when
  // the window does not exist.
  virtual std::optional<bool> isMaximized(const std::string& label) = 0;
  // Lets the window follow the pointer from where it is now until the primary button is let
  // go, as a press on a window manager's title bar does (the page draws its own); nothing
  // when the window does not exist or is not on screen.
  virtual void startDragging(const std::string& label) = 0;
  // Unminimises the window and brings it to the front; nothing when it does not exist.
  virtual void focus(const std::string& label) = 0;
  virtual void destroy(const std::string& label) = 0;
  // --- placing a window. Each answers false when the window does not exist.
  // The monitors in the system's order; empty without any.
  virtual std::vector<MonitorGeometry> monitors() = 0;
  virtual std::optional<WindowFrame> outerFrame(const std::string& label) = 0;
  virtual bool setDecorated(const std::string& label, bool on) = 0;
  // Whether the window has no entry in the task bar.
  virtual bool setSkipTaskbar(const std::string& label, bool on) = 0;
  // Full screen on the monitor at this index of monitors(); none: back to a normal window.
  virtual bool setFullscreen(const std::string& label, std::optional<int> monitor) = 0;
  virtual bool setSize(const std::string& label, int logicalWidth, int logicalHeight) = 0;
  virtual bool setPosition(const std::string& label, int physicalX, int physicalY) = 0;
  // Shows a window opened hidden.
  virtual bool show(const std::string& label) = 0;
  // Runs fn on the main thread with the window's native objects; false (fn not called) when
  // the window does not exist.
  virtual bool withNative(const std::string& label,
                          std::function<void(GtkWindow*, WebKitWebView*)> fn) = 0;
  // Runs fn on the main thread (queued).
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the main thread once `ms` milliseconds have passed (never after the desktop
  // is gone).
  virtual void after(unsigned ms, std::function<void()> fn) = 0;
  // Runs the main loop until the last window is gone, quit() is called or the process is
  // asked to end (SIGTERM, SIGHUP, SIGINT).
  virtual void run() = 0;
  virtual void quit() = 0;
};

// Single instance, keyed by the per-application folder: a lock file plus a Unix socket.
// acquire() returns an owner when this process is the first; otherwise it hands its
// arguments and working folder to the running instance (which calls its listen() callback
// on a thread of its own) and returns nullptr. When the running instance does not answer
// (it is still starting or already ending) a second launch retries briefly, then gives up
// and still returns nullptr. Throws std::system_error when the folder, the lock file or the
// socket cannot be made at all.
class SingleInstance {
 public:
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& args);
  virtual ~SingleInstance() = default;
  // Starts listening for later launches; fn gets their arguments and working folder. Launches
  // that arrive before listen() wait in the socket's queue.
  virtual void listen(std::function<void(std::vector<std::string> args, std::string cwd)> fn) = 0;
};

}  // namespace vorn::platform
