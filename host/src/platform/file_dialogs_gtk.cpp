/*
 * Shows GTK's native choosers and turns each response into one call of the caller's answer. The
 * three dialog methods differ only in the chooser action and a small setup function; show() posts
 * the work to the desktop, and a heap-allocated Pending carries the answer to onResponse.
 * openWithDefault and reveal bypass that route and block the calling thread, and reveal falls back
 * to openWithDefault on the parent folder.
 */
#include "file_dialogs.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop.hpp"

namespace vorn::platform {
namespace {

#ifdef VORN_TEST_SEAMS
// Test builds only: when VORN_TEST_DIALOG_ANSWER names a file, every dialog answers at
// once with that file's text (one trailing newline dropped; empty or missing: cancelled)
// and shows nothing.
std::optional<std::optional<std::string>> seamAnswer() {
  const char* file = std::getenv("VORN_TEST_DIALOG_ANSWER");
  // An empty outer optional means no test answer is configured, so show() goes on to the real
  // dialog.
  if (!file || !*file) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string answer = text.str();
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  // The inner type is spelled out because a plain std::nullopt would empty the outer optional and
  // read as "not configured" instead of "cancelled".
  if (answer.empty()) return std::optional<std::string>();
  return std::optional<std::string>(answer);
}
#endif

struct Pending {
  FileDialogs::Answer answer;
};

// Takes back ownership of the Pending allocated in show(). A response other than accept, or an
// accepted item without a local filename, leaves path empty and so answers as cancelled.
void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = std::string(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  pending->answer(std::move(path));
}

// The new filter has a floating reference that the chooser takes over, so it is not released here.
// The extension "pdf" becomes the pattern "*.pdf".
void addFilter(GtkFileChooser* chooser, const DialogFilter& filter) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, filter.name.c_str());
  for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
  gtk_file_chooser_add_filter(chooser, f);
}

class DesktopFileDialogs : public FileDialogs {
 public:
  explicit DesktopFileDialogs(Desktop* desktop) : desktop_(desktop) {}

  void chooseFile(DialogFilter filter, Answer answer) override {
    show(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(answer), [filter](GtkFileChooser* c) { addFilter(c, filter); });
  }
  void chooseFolder(Answer answer) override {
    show(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(answer), [](GtkFileChooser*) {});
  }
  void saveFile(std::string suggestedName, std::optional<DialogFilter> filter, Answer answer) override {
    show(GTK_FILE_CHOOSER_ACTION_SAVE, std::move(answer), [suggestedName, filter](GtkFileChooser* c) {
      gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
      gtk_file_chooser_set_current_name(c, suggestedName.c_str());
      if (filter) addFilter(c, *filter);
    });
  }

  bool openWithDefault(const std::string& path) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // GLib makes no URI from a relative path, so the path must be absolute.
    if (!uri) return false;
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (error) g_error_free(error);
    return ok;
  }

  bool reveal(const std::string& path) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    bool ok = false;
    if (bus) {
      const gchar* uris[] = {uri, nullptr};
      // Waits at most 10000 ms for the file manager. Only the arrival of a reply counts; its
      // content is ignored.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
      if (reply) {
        ok = true;
        g_variant_unref(reply);
      }
      g_object_unref(bus);
    }
    if (error) g_error_free(error);
    g_free(uri);
    if (ok) return true;
    // No file manager answers on the bus: open the folder itself.
    auto slash = path.rfind('/');
    // "/a/b.txt" opens "/a", while "/b.txt" has its slash at 0 and needs the explicit "/". A slash
    // is certain to exist because relative paths have already returned above.
    return openWithDefault(slash == 0 ? "/" : path.substr(0, slash));
  }

 private:
  template <class Setup>
  void show(GtkFileChooserAction action, Answer answer, Setup setup) {
#ifdef VORN_TEST_SEAMS
    if (auto given = seamAnswer()) return answer(std::move(*given));
#endif
    if (!desktop_) return answer(std::nullopt);
    // Captures copies and not this, since the work may run after the caller has returned; mutable
    // lets the answer be moved out.
    desktop_->post([action, answer = std::move(answer), setup]() mutable {
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
      setup(GTK_FILE_CHOOSER(dialog));
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
      g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Pending{std::move(answer)});
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
  }

  Desktop* desktop_;
};

}  // namespace

std::shared_ptr<FileDialogs> makeFileDialogs(Desktop* desktop) {
  return std::make_shared<DesktopFileDialogs>(desktop);
}

}  // namespace vorn::platform
