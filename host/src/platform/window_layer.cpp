#include "platform/window_layer.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

// The module's bytes, carried by the executable (window_module.S).
extern "C" const unsigned char vorn_window_module[];
extern "C" const unsigned char vorn_window_module_end[];

namespace vorn::platform {
namespace {

constexpr const char* kModuleName = "vorn-pos-windows.so";

struct Loaded {
  const WindowLayer* layer = nullptr;
  std::string error;
};

std::string failed(const std::string& what, int err) {
  return "the window module " + what + ": " + std::strerror(err);
}

// The module is written to a file in memory and loaded from it; nothing beside the
// executable is read, so a copied or updated program always runs with its own windows. The
// file stays open for the life of the process and is named by the process's id, so that a
// symbolizer or a debugger this process starts reads the module's symbols through it.
Loaded load() {
  const auto size = static_cast<std::size_t>(vorn_window_module_end - vorn_window_module);
  const int fd = memfd_create(kModuleName, MFD_CLOEXEC);
  if (fd < 0) return {nullptr, failed("cannot be put in memory", errno)};
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, vorn_window_module + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      close(fd);
      return {nullptr, failed("cannot be written to memory", err)};
    }
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    close(fd);
    return {nullptr, std::string("the window module (") + kModuleName + ") cannot be loaded: " +
                         (why ? why : path)};
  }
  auto entry = reinterpret_cast<const WindowLayer* (*)()>(dlsym(handle, kWindowLayerEntry));
  if (!entry) return {nullptr, std::string("the window module (") + kModuleName + ") has no window layer"};
  return {entry(), ""};
}

// Forwards to the layer's dialogs, made with no desktop, loading the layer on first use.
class DialogsWithoutWindows : public FileDialogs {
 public:
  void chooseFile(DialogFilter filter, Answer answer) override {
    if (auto* d = dialogs()) return d->chooseFile(std::move(filter), std::move(answer));
    answer(std::nullopt);
  }
  void chooseFolder(Answer answer) override {
    if (auto* d = dialogs()) return d->chooseFolder(std::move(answer));
    answer(std::nullopt);
  }
  void saveFile(std::string suggestedName, std::optional<DialogFilter> filter,
                Answer answer) override {
    if (auto* d = dialogs())
      return d->saveFile(std::move(suggestedName), std::move(filter), std::move(answer));
    answer(std::nullopt);
  }
  bool openWithDefault(const std::string& path) override {
    auto* d = dialogs();
    return d && d->openWithDefault(path);
  }
  bool reveal(const std::string& path) override {
    auto* d = dialogs();
    return d && d->reveal(path);
  }

 private:
  FileDialogs* dialogs() {
    std::call_once(made_, [this] {
      if (const WindowLayer* layer = windowLayer()) dialogs_ = layer->makeFileDialogs(nullptr);
    });
    return dialogs_.get();
  }

  std::once_flag made_;
  std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace

const WindowLayer* windowLayer(std::string* error) {
  static const Loaded loaded = load();
  if (!loaded.layer && error) *error = loaded.error;
  return loaded.layer;
}

std::shared_ptr<FileDialogs> fileDialogsWithoutWindows() {
  return std::make_shared<DialogsWithoutWindows>();
}

LinkOpener linkOpenerWithoutWindows() {
  struct Opener {
    std::once_flag made;
    LinkOpener open;
  };
  auto opener = std::make_shared<Opener>();
  return [opener](const std::string& url) {
    std::call_once(opener->made, [&] {
      if (const WindowLayer* layer = windowLayer()) opener->open = layer->systemLinkOpener(nullptr);
    });
    if (opener->open) opener->open(url);
  };
}

}  // namespace vorn::platform
