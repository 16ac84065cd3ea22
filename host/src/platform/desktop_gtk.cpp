// The desktop layer on GTK 3 (X11 backend) and WebKitGTK 4.1. Everything below the public
// methods runs on the main thread; the public methods hop there first.

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "desktop.hpp"
#include "window_state.hpp"

namespace vorn::platform {
namespace {

// Geometry changes arrive in bursts while the user drags; the file is written once they stop.
constexpr guint kSaveDelayMs = 500;

std::string toLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return s;
}

std::string schemeOf(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());  // already lower case
  return scheme ? scheme : "";
}

// "scheme://host[:port]" of an absolute URL, lower case, without the scheme's default port;
// nothing for a URL without a host.
std::optional<std::string> originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> origin;
  const char* host = g_uri_get_host(uri);
  if (host && *host) {
    std::string scheme = toLower(g_uri_get_scheme(uri));
    int port = g_uri_get_port(uri);
    bool defaultPort =
        port == -1 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    std::string name = toLower(host);
    if (name.find(':') != std::string::npos) name = "[" + name + "]";  // IPv6, as browsers write it
    origin = scheme + "://" + name + (defaultPort ? "" : ":" + std::to_string(port));
  }
  g_uri_unref(uri);
  return origin;
}

// An allowed origin must be exactly an origin: no path, query, user or fragment.
std::optional<std::string> parseAllowedOrigin(const std::string& text) {
  auto origin = originOf(text);
  if (!origin || toLower(text) != *origin) return std::nullopt;
  return origin;
}

// "scheme://host/*" for an origin "scheme://host[:port]" (IPv6 hosts keep their brackets).
std::string hostPattern(const std::string& origin) {
  auto hostStart = origin.find("://") + 3;
  auto portColon = origin.rfind(':');
  bool hasPort = portColon > hostStart && origin.find(']', portColon) == std::string::npos;
  return origin.substr(0, hasPort ? portColon : origin.size()) + "/*";
}

bool leavesForSystem(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

void openWithSystem(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::fprintf(stderr, "vorn-pos: cannot open %s: %s\n", url.c_str(), error->message);
    g_error_free(error);
  }
}

// A window's web view. A function of its own, never inlined, so that the leak checker's
// suppressions can name it (tests/lsan.supp): for every view it makes, WebKit leaves
// JavaScriptCore structures that refer to each other and are never freed.
__attribute__((noinline)) WebKitWebView* makeWebView(WebKitWebContext* context,
                                                     WebKitUserContentManager* content) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "user-content-manager", content, nullptr));
}

class GtkDesktop;

// One open window and what its callbacks need. The signal handlers and the save timer hold a plain
// pointer to it, so it lives on the heap at a fixed address, and destroyOnMain() cuts those
// connections before it is freed.
struct Window {
  GtkDesktop* desktop = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Empty when the options named no valid origin; then the start script is left out and only
  // about:blank and the registered schemes load inside.
  std::optional<std::string> origin;
  bool remember = false;
  // Last normal (not maximised) geometry and the maximised flag; valid once `known` is set,
  // either from the file or from the window on screen.
  WindowState state;
  bool known = false;
  guint saveTimer = 0;
  std::function<void(PageLoad)> onPageLoad;
  bool ownerCloses = false;
  // Last position seen in a configure event, to tell moves from resizes.
  std::optional<std::pair<int, int>> position;
};

// Travels with the scheme registration, which belongs to the web context and can outlast the
// desktop; hence the weak pointer.
struct SchemeEntry {
  std::weak_ptr<GtkDesktop*> desktop;
  SchemeHandler handler;
};

class GtkDesktop final : public Desktop {
 public:
  // Must be built on the thread that runs the GTK loop, because that thread's id decides from then
  // on which calls run at once and which are queued.
  GtkDesktop(std::filesystem::path stateFile, std::function<bool(const std::string&)> remember,
             LinkOpener openLink)
      : mainThread_(std::this_thread::get_id()),
        self_(std::make_shared<GtkDesktop*>(this)),
        context_(webkit_web_context_new_ephemeral()),
        loop_(g_main_loop_new(nullptr, FALSE)),
        states_(std::move(stateFile)),
        remember_(std::move(remember)),
        openLink_(openLink ? std::move(openLink) : LinkOpener(openWithSystem)) {}

  ~GtkDesktop() override {
    // Windows go first, while the context and the state file are still there. The flag keeps
    // listeners and the loop out of it, and dropping self_ makes still queued tasks expire instead
    // of running on a dead object.
    tearingDown_ = true;
    while (!windows_.empty()) destroyOnMain(windows_.begin()->first);
    self_.reset();
    g_object_unref(context_);
    g_main_loop_unref(loop_);
  }

  void registerScheme(const std::string& scheme, SchemeHandler handler) override {
    onMain([this, scheme, handler = std::move(handler)]() mutable {
      // A second registration of the same scheme, in whatever letter case, is ignored and the
      // first handler stays. The set also feeds allowedInside(), so registering a scheme lets
      // views navigate to it.
      if (!schemes_.insert(toLower(scheme)).second) return;
      webkit_web_context_register_uri_scheme(
          context_, scheme.c_str(), &GtkDesktop::onSchemeRequest,
          new SchemeEntry{self_, std::move(handler)},
          [](gpointer p) { delete static_cast<SchemeEntry*>(p); });
    });
  }

  void onWindowEvent(std::function<void(const std::string&, WindowEvent)> listener) override {
    onMain([this, listener = std::move(listener)]() mutable {
      listeners_.push_back(std::move(listener));
    });
  }

  void open(WindowOptions options) override {
    onMain([this, options = std::move(options)]() mutable { openOnMain(std::move(options)); });
  }

  bool exists(const std::string& label) override {
    return ask<bool>([this, label] { return windows_.count(label) > 0; }, false);
  }

  void minimize(const std::string& label) override {
    onMain([this, label] {
      if (Window* w = find(label)) gtk_window_iconify(w->window);
    });
  }

  void toggleMaximize(const std::string& label) override {
    onMain([this, label] {
      Window* w = find(label);
      if (!w) return;
      if (gtk_window_is_maximized(w->window))
        gtk_window_unmaximize(w->window);
      else
        gtk_window_maximize(w->window);
    });
  }

  void startDragging(const std::string& label) override {
    onMain([this, label] {
      Window* w = find(label);
      // A move needs the window's GDK window, which exists only once the widget is realised.
      if (!w || !gtk_widget_get_realized(GTK_WIDGET(w->window))) return;
      // The press reached the page, not GTK, so there is no event to start from: the move
      // starts at the pointer's position on the screen now.
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      if (!pointer) return;
      gint x = 0;
      gint y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    });
  }

  std::optional<bool> isMaximized(const std::string& label) override {
    return ask<std::optional<bool>>(
        [this, label]() -> std::optional<bool> {
          Window* w = find(label);
          if (!w) return std::nullopt;
          return gtk_window_is_maximized(w->window) != FALSE;
        },
        std::nullopt);
  }

  void focus(const std::string& label) override {
    onMain([this, label] {
      Window* w = find(label);
      // A hidden window (a print job) stays hidden: focusing never shows a window.
      if (!w || !gtk_widget_get_visible(GTK_WIDGET(w->window))) return;
      gtk_window_deiconify(w->window);
      // A real server timestamp instead of "now": window managers that prevent focus
      // stealing refuse a request without one, and a second launch carries no event.
      guint32 time = gtk_get_current_event_time();
      GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(w->window));
      if (time == GDK_CURRENT_TIME && gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
        time = gdk_x11_get_server_time(gdkWindow);
      }
      gtk_window_present_with_time(w->window, time);
    });
  }

  void destroy(const std::string& label) override {
    onMain([this, label] { destroyOnMain(label); });
  }

  std::vector<MonitorGeometry> monitors() override {
    return ask<std::vector<MonitorGeometry>>([] { return monitorsOnMain(); }, {});
  }

  std::optional<WindowFrame> outerFrame(const std::string& label) override {
    return ask<std::optional<WindowFrame>>(
        [this, label]() -> std::optional<WindowFrame> {
          Window* w = find(label);
          if (!w) return std::nullopt;
          GtkWidget* widget = GTK_WIDGET(w->window);
          GdkWindow* gdkWindow = gtk_widget_get_window(widget);
          int scale = gtk_widget_get_scale_factor(widget);
          // The frame extents include the window manager's border and title bar. Before the window
          // is realised there is nothing to measure, so the position and size GTK holds are used,
          // without a frame.
          if (gdkWindow && gtk_widget_get_realized(widget)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdkWindow, &frame);
            return WindowFrame{frame.x * scale, frame.y * scale, frame.width * scale,
                               frame.height * scale};
          }
          int x = 0, y = 0, width = 0, height = 0;
          gtk_window_get_position(w->window, &x, &y);
          gtk_window_get_size(w->window, &width, &height);
          return WindowFrame{x * scale, y * scale, width * scale, height * scale};
        },
        std::nullopt);
  }

  bool setDecorated(const std::string& label, bool on) override {
    return withWindow(label, [on](Window& w) { gtk_window_set_decorated(w.window, on); });
  }

  bool setSkipTaskbar(const std::string& label, bool on) override {
    return withWindow(label, [on](Window& w) {
      gtk_window_set_skip_taskbar_hint(w.window, on);
      gtk_window_set_skip_pager_hint(w.window, on);
    });
  }

  bool setFullscreen(const std::string& label, std::optional<int> monitor) override {
    return withWindow(label, [monitor](Window& w) {
      if (!monitor) {
        gtk_window_unfullscreen(w.window);
        return;
      }
      GdkScreen* screen = gtk_window_get_screen(w.window);
      gtk_window_fullscreen_on_monitor(w.window, screen, *monitor);
    });
  }

  bool setSize(const std::string& label, int logicalWidth, int logicalHeight) override {
    return withWindow(label, [logicalWidth, logicalHeight](Window& w) {
      gtk_window_resize(w.window, std::max(logicalWidth, 1), std::max(logicalHeight, 1));
    });
  }

  bool setPosition(const std::string& label, int physicalX, int physicalY) override {
    return withWindow(label, [physicalX, physicalY](Window& w) {
      // GDK 3 on X11 places in logical pixels, a whole-number scale of the physical ones.
      int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)), 1);
      // Whole-number division rounds towards zero: at scale 2 both 1920 and 1921 land at logical
      // 960.
      gtk_window_move(w.window, physicalX / scale, physicalY / scale);
    });
  }

  bool show(const std::string& label) override {
    return withWindow(label, [](Window& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
  }

  bool withNative(const std::string& label,
                  std::function<void(GtkWindow*, WebKitWebView*)> fn) override {
    // Waits for fn to finish even from another thread, so the pointers it gets are used while the
    // window exists and the reference to fn stays valid.
    return ask<bool>(
        [this, label, &fn] {
          Window* w = find(label);
          if (!w) return false;
          fn(w->window, w->view);
          return true;
        },
        false);
  }

  void post(std::function<void()> fn) override {
    std::lock_guard lock(postMutex_);
    postLocked(std::move(fn));
  }

  void after(unsigned ms, std::function<void()> fn) override {
    onMain([this, ms, fn = std::move(fn)]() mutable {
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, ms,
          [](gpointer p) -> gboolean {
            auto* task = static_cast<Task*>(p);
            if (!task->desktop.expired()) task->fn();
            return G_SOURCE_REMOVE;
          },
          new Task{self_, std::move(fn)}, [](gpointer p) { delete static_cast<Task*>(p); });
    });
  }

  void run() override {
    {
      std::lock_guard lock(postMutex_);
      ended_ = false;
    }
    // The end of the desktop session (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) end the loop as
    // the last window's close does, so that the owner's closing steps run all the same.
    guint signalSources[3];
    int signals[3] = {SIGTERM, SIGHUP, SIGINT};
    // GLib delivers these through the main loop rather than inside a signal handler, so quitting
    // the loop here is an ordinary call.
    for (int i = 0; i < 3; ++i)
      signalSources[i] = g_unix_signal_add(
          signals[i],
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            // The source stays attached, so its id is still valid for g_source_remove() after the
            // loop.
            return G_SOURCE_CONTINUE;
          },
          loop_);
    g_main_loop_run(loop_);
    for (guint source : signalSources) g_source_remove(source);
    {
      // Set under the lock that ask() holds while it tests the flag and queues. A request is thus
      // either queued before this point and answered by the draining below, or sees the flag and
      // returns its fallback.
      std::lock_guard lock(postMutex_);
      ended_ = true;
    }
    // Answer what other threads posted before the loop ended, so none of them waits forever.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  void quit() override {
    onMain([this] { g_main_loop_quit(loop_); });
  }

 private:
  struct Task {
    std::weak_ptr<GtkDesktop*> desktop;
    std::function<void()> fn;
  };

  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // The caller holds postMutex_. GLib accepts new sources from other threads and runs them on the
  // thread of the default main context.
  void postLocked(std::function<void()> fn) {
    // Default priority rather than idle priority, so posted work is not kept waiting behind
    // redraws.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* task = static_cast<Task*>(p);
          if (!task->desktop.expired()) task->fn();
          return G_SOURCE_REMOVE;
        },
        new Task{self_, std::move(fn)}, [](gpointer p) { delete static_cast<Task*>(p); });
  }

  // On the main thread fn has finished when this returns; from another thread it is only queued,
  // and the caller learns nothing of the outcome. postMutex_ is free while fn runs, so fn may
  // itself post or ask.
  void onMain(std::function<void()> fn) {
    if (onMainThread()) {
      fn();
    } else {
      post(std::move(fn));
    }
  }

  // Runs fn on the main thread and returns its answer. The main thread calls it directly, since
  // waiting for its own loop would never end. Other threads queue it and block, which is why fn
  // can be passed by reference: this frame stays until the answer comes.
  template <typename T, typename Fn>
  T ask(Fn fn, T fallback) {
    if (onMainThread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    {
      std::lock_guard lock(postMutex_);
      if (ended_) return fallback;
      postLocked([promise, &fn] { promise->set_value(fn()); });
    }
    try {
      return answer.get();
    } catch (const std::future_error&) {  // dropped because the desktop went away
      return fallback;
    }
  }

  // Shared body of the setters: true means the window was found and the call made, not that the
  // window manager complied.
  template <typename Fn>
  bool withWindow(const std::string& label, Fn fn) {
    return ask<bool>(
        [this, label, &fn] {
          Window* w = find(label);
          if (!w) return false;
          fn(*w);
          return true;
        },
        false);
  }

  static std::vector<MonitorGeometry> monitorsOnMain() {
    std::vector<MonitorGeometry> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    GdkRectangle primaryArea{};
    if (primary) gdk_monitor_get_geometry(primary, &primaryArea);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
      const char* model = gdk_monitor_get_model(monitor);
      MonitorGeometry m;
      m.name = model ? model : "";
      // GDK geometry is in logical pixels. At scale 2 a monitor at x 960 and 960 wide is listed at
      // 1920 and 1920 wide.
      m.x = area.x * scale;
      m.y = area.y * scale;
      m.width = area.width * scale;
      m.height = area.height * scale;
      m.scale = scale;
      // Compared by rectangle, so outputs that mirror the primary count as primary as well;
      // without a primary monitor none does.
      m.primary = primary && area.x == primaryArea.x && area.y == primaryArea.y &&
                  area.width == primaryArea.width && area.height == primaryArea.height;
      out.push_back(std::move(m));
    }
    return out;
  }

  // The pointer holds until destroyOnMain() takes the window out, so callers use it within one
  // main-thread call and do not keep it.
  Window* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  std::string labelOf(WebKitWebView* view) const {
    for (const auto& [label, w] : windows_) {
      if (w->view == view) return label;
    }
    // destroyOnMain() takes a window out of the map before its view is destroyed, so late requests
    // from that view get the empty label.
    return {};
  }

  bool allowedInside(const Window& w, const std::string& url) const {
    if (url == "about:blank") return true;
    if (schemes_.count(schemeOf(url))) return true;
    return w.origin && originOf(url) == w.origin;
  }

  static bool onScreen(const WindowState& s) {
    GdkDisplay* display = gdk_display_get_default();
    // Any overlap is enough. On a single 1920-wide monitor at x 0, with the window level with it,
    // a saved x of 1900 passes with 20 pixels showing and 1920 fails. Both sides of the check are
    // in logical pixels.
    GdkRectangle rect{s.x, s.y, s.width, s.height};
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle monitor;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &monitor);
      if (gdk_rectangle_intersect(&monitor, &rect, nullptr)) return true;
    }
    return false;
  }

  // Builds the window in an order that matters: script and web view first, then the remembered
  // geometry, then the signals, then the entry in the map, and the page load last, so that no load
  // event or window lookup comes too early.
  void openOnMain(WindowOptions o) {
    if (o.label.empty() || windows_.count(o.label)) return;
    auto w = std::make_unique<Window>();
    w->desktop = this;
    w->label = o.label;
    w->origin = parseAllowedOrigin(o.allowedOrigin);
    w->remember = remember_ && remember_(o.label);
    w->onPageLoad = std::move(o.onPageLoad);
    w->ownerCloses = o.ownerCloses;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!o.initScript.empty() && w->origin) {
      // The script carries the window's secret token. WebKit's allow-list patterns cannot
      // name a port, so the list narrows it to the scheme and host and the guard around the
      // script checks the exact origin, port included, in every frame.
      std::string pattern = hostPattern(*w->origin);
      const gchar* allow[] = {pattern.c_str(), nullptr};
      // dump() turns the origin into a quoted JavaScript string. The newline before the closing
      // brace keeps a line comment at the end of the script from swallowing it.
      std::string source =
          "(function () {\nif (window.location.origin !== " + nlohmann::json(*w->origin).dump() +
          ") return;\n" + o.initScript + "\n})();";
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    } else if (!o.initScript.empty()) {
      std::fprintf(stderr, "vorn-pos: window %s: no valid origin, start script left out\n",
                   o.label.c_str());
    }
    w->view = makeWebView(context_, content);
    g_object_unref(content);

    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, o.title.c_str());
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    if (o.minWidth > 0 || o.minHeight > 0) {
      GdkGeometry geometry{};
      geometry.min_width = o.minWidth;
      geometry.min_height = o.minHeight;
      gtk_window_set_geometry_hints(w->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }

    int width = o.width, height = o.height;
    if (auto saved = w->remember ? states_.get(o.label) : std::nullopt) {
      w->state = *saved;
      // The saved geometry counts as known at once, so a window that stays maximised until it
      // closes writes back its old normal size.
      w->known = true;
      width = saved->width;
      height = saved->height;
      // A monitor that was unplugged since must not leave the window out of reach.
      if (onScreen(*saved)) gtk_window_move(w->window, saved->x, saved->y);
      if (saved->maximized) gtk_window_maximize(w->window);
    }
    // A remembered size below the minimum is raised to it: a saved width of 900 with minWidth 1024
    // opens at 1024.
    gtk_window_set_default_size(w->window, std::max(width, o.minWidth),
                                std::max(height, o.minHeight));

    Window* raw = w.get();
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkDesktop::onDeleteEvent), raw);
    g_signal_connect(w->window, "destroy", G_CALLBACK(&GtkDesktop::onWidgetDestroy), raw);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkDesktop::onConfigure), raw);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(&GtkDesktop::onWindowState), raw);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkDesktop::onDecidePolicy), raw);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(&GtkDesktop::onLoadChanged), raw);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(&GtkDesktop::onPageGone), raw);
    windows_[o.label] = std::move(w);

    webkit_web_view_load_uri(raw->view, o.url.c_str());
    gtk_widget_show(GTK_WIDGET(raw->view));
    if (o.visible) {
      gtk_widget_show(GTK_WIDGET(raw->window));
    } else {
      // A hidden window (a print view) is never mapped, so GTK never sizes it: give its view
      // the asked size, so that the page is laid out at its final width.
      gtk_widget_realize(GTK_WIDGET(raw->window));
      GtkAllocation size{0, 0, std::max(width, 1), std::max(height, 1)};
      gtk_widget_size_allocate(GTK_WIDGET(raw->view), &size);
    }
  }

  // Each way a window ends passes here: a call, a close request, its native handle or teardown. An
  // unknown label does nothing.
  void destroyOnMain(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // Out of the map first, so that a nested call for the same label finds nothing; this local
    // owner keeps the object, and a label reference into it, alive to the end.
    std::unique_ptr<Window> w = std::move(it->second);
    windows_.erase(it);
    // Saved while the widget still exists, because capture() reads the geometry from it.
    save(*w);
    // Disconnected before the destroy call, which would otherwise come back through
    // onWidgetDestroy() and leave handlers with a freed pointer.
    g_signal_handlers_disconnect_by_data(w->window, w.get());
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    gtk_widget_destroy(GTK_WIDGET(w->window));
    // The destructor passes the map's own key as the label, which the erase above freed, so
    // nothing past this point may read it then.
    if (tearingDown_) return;
    // Listeners hear of it before the loop is stopped: one that opens another window here keeps
    // the map filled and the loop running. The list is copied because a listener may add to it.
    for (const auto& listener : std::vector(listeners_)) listener(label, WindowEvent::Destroyed);
    if (windows_.empty()) g_main_loop_quit(loop_);
  }

  // Takes the window's normal geometry from the screen; a maximised, full-screen or
  // minimised window keeps the last normal one so that it comes back to it.
  static void capture(Window& w) {
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(w.window));
    // An unmapped window has no geometry on screen to read, so a hidden one leaves the stored
    // state as it is.
    if (!gdkWindow || !gtk_widget_get_mapped(GTK_WIDGET(w.window))) return;
    GdkWindowState state = gdk_window_get_state(gdkWindow);
    // The flag is updated even when the size is not: a 1280 by 800 window that is maximised is
    // stored as maximised with 1280 by 800.
    w.state.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                 GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED)) {
      return;
    }
    gtk_window_get_size(w.window, &w.state.width, &w.state.height);
    gtk_window_get_position(w.window, &w.state.x, &w.state.y);
    w.known = true;
  }

  void save(Window& w) {
    // Cancels a waiting write, whose callback holds a pointer to this window. This comes before
    // the early returns so that no timer outlives the window.
    if (w.saveTimer) g_source_remove(std::exchange(w.saveTimer, 0));
    if (!w.remember) return;
    capture(w);
    if (!w.known) return;
    if (!states_.put(w.label, w.state)) {
      std::fprintf(stderr, "vorn-pos: cannot write the window-state file\n");
    }
  }

  static void scheduleSave(Window& w) {
    if (!w.remember) return;
    // Each event restarts the wait: events at 0, 200 and 400 ms lead to one write at about 900 ms.
    if (w.saveTimer) g_source_remove(w.saveTimer);
    w.saveTimer = g_timeout_add(
        kSaveDelayMs,
        [](gpointer p) -> gboolean {
          auto* w = static_cast<Window*>(p);
          // The source ends when this callback returns, so its id is cleared first and save() does
          // not try to remove it.
          w->saveTimer = 0;
          w->desktop->save(*w);
          return G_SOURCE_REMOVE;
        },
        &w);
  }

  void tell(const std::string& label, WindowEvent event) {
    for (const auto& listener : std::vector(listeners_)) listener(label, event);
  }

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer p) {
    auto* w = static_cast<Window*>(p);
    if (w->ownerCloses) {
      // The label is copied for the call because a listener may destroy the window, and w with it,
      // before the others are told.
      w->desktop->tell(std::string(w->label), WindowEvent::CloseRequested);
    } else {
      w->desktop->destroyOnMain(w->label);
    }
    // TRUE stops GTK from destroying the window itself: it is either already gone or waits for its
    // owner.
    return TRUE;
  }

  static void onPageGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
    auto* w = static_cast<Window*>(p);
    w->desktop->tell(std::string(w->label), WindowEvent::PageGone);
  }

  // The window was destroyed from outside this layer (through its native handle).
  static void onWidgetDestroy(GtkWidget*, gpointer p) {
    auto* w = static_cast<Window*>(p);
    w->desktop->destroyOnMain(std::string(w->label));
  }

  static gboolean onConfigure(GtkWidget*, GdkEvent* event, gpointer p) {
    auto* w = static_cast<Window*>(p);
    scheduleSave(*w);
    std::pair<int, int> at{event->configure.x, event->configure.y};
    // The first event only records where the window is, and a resize in place keeps the same
    // position, so neither tells of a move. Going from 100,100 to 120,100 does.
    if (w->position && *w->position != at) {
      // Stored before the listeners run, since one of them may destroy the window and free w.
      w->position = at;
      w->desktop->tell(std::string(w->label), WindowEvent::Moved);
    } else {
      w->position = at;
    }
    return FALSE;
  }

  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer p) {
    if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
      scheduleSave(*static_cast<Window*>(p));
    }
    return FALSE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
    auto* w = static_cast<Window*>(p);
    if (!w->onPageLoad) return;
    if (event == WEBKIT_LOAD_STARTED) w->onPageLoad(PageLoad::Started);
    if (event == WEBKIT_LOAD_FINISHED) w->onPageLoad(PageLoad::Finished);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer p) {
    // Returning FALSE leaves responses to WebKit's default. It also guards the cast below, which
    // fits only the two navigation kinds of decision.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* w = static_cast<Window*>(p);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool inside = w->desktop->allowedInside(*w, url);
    // A request for a new window fails this test even when its address is allowed, and is then
    // ignored.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && inside) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Never a second web view, never a foreign page inside this one. Only what the user
    // followed leaves for the system, so a page cannot launch programs on its own.
    webkit_policy_decision_ignore(decision);
    bool followed = webkit_navigation_action_get_navigation_type(action) ==
                        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    webkit_navigation_action_is_user_gesture(action);
    // The conditions work together: a followed mailto link reaches the opener; the same address
    // set by a script without a user gesture does not, and neither does a link to the window's own
    // origin that asks for a new window.
    if (followed && !inside && leavesForSystem(schemeOf(url))) w->desktop->openLink_(url);
    return TRUE;
  }

  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer p) {
    auto* entry = static_cast<SchemeEntry*>(p);
    std::string label;
    if (auto desktop = entry->desktop.lock()) {
      label = (*desktop)->labelOf(webkit_uri_scheme_request_get_web_view(request));
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer;
    // An exception must not travel up through the C code that called this function.
    try {
      answer = entry->handler(label, path ? path : "");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn-pos: %s handler failed: %s\n",
                   webkit_uri_scheme_request_get_scheme(request), e.what());
      answer = SchemeResponse{};
    }
    // g_bytes_new() copies the body, so the stream does not depend on answer after this function
    // returns.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      // WebKit keeps the content type as a property of the response, apart from the headers, so it
      // is set there too.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(response, value.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  std::thread::id mainThread_;
  std::shared_ptr<GtkDesktop*> self_;  // weak copies tell callbacks whether this still lives
  WebKitWebContext* context_;
  GMainLoop* loop_;
  WindowStateFile states_;
  std::function<bool(const std::string&)> remember_;
  // Never empty: the constructor puts openWithSystem in for a missing opener.
  LinkOpener openLink_;
  std::set<std::string> schemes_;
  std::vector<std::function<void(const std::string&, WindowEvent)>> listeners_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  bool tearingDown_ = false;
  std::mutex postMutex_;
  bool ended_ = false;
};

}  // namespace

// The returned function keeps the plain pointer, so the desktop has to outlive every call made to
// it.
LinkOpener systemLinkOpener(Desktop* desktop) {
  return [desktop](const std::string& url) {
#ifdef VORN_TEST_SEAMS
    if (const char* file = std::getenv("VORN_TEST_OPENED_LINKS"); file && *file) {
      static std::mutex recording;
      std::lock_guard g(recording);
      std::ofstream(file, std::ios::app) << url << '\n';
      return;
    }
#endif
    if (desktop) {
      desktop->post([url] { openWithSystem(url); });
    } else {
      openWithSystem(url);
    }
  };
}

std::unique_ptr<Desktop> Desktop::create(std::filesystem::path stateFile,
                                         std::function<bool(const std::string&)> remember,
                                         LinkOpener openLink) {
  // One backend for the whole process, fixed before GTK starts: only X11 lets the program
  // place its windows (the customer display goes on a chosen monitor).
  static const bool ready = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  // The static above runs the start once per process, so a failure is final: later calls return
  // nullptr as well.
  if (!ready) return nullptr;
  return std::make_unique<GtkDesktop>(std::move(stateFile), std::move(remember),
                                      std::move(openLink));
}

}  // namespace vorn::platform
