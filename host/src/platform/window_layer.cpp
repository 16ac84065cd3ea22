#include "platform/window_layer.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace vorn::platform {
namespace {

constexpr const char* kModuleName = "vorn-pos-windows.so";

struct Loaded {
  const WindowLayer* layer = nullptr;
  std::string error;
};

// The module sits beside the executable.
Loaded load() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {nullptr, "the program's own path cannot be read: " + ec.message()};
  const std::filesystem::path module = self.parent_path() / kModuleName;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return {nullptr, why ? why : module.string() + " cannot be loaded"};
  }
  auto entry = reinterpret_cast<const WindowLayer* (*)()>(dlsym(handle, kWindowLayerEntry));
  if (!entry) return {nullptr, module.string() + " has no window layer"};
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
