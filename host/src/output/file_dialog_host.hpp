// The managed state holding the running host's file dialogs (the platform's FileDialogs);
// none until the desktop is ready (dialog commands then answer as cancelled, the hand-offs
// fail). Set once by the output feature's desktop hook; commands on any thread read it.
#pragma once

#include <memory>
#include <mutex>

#include "platform/file_dialogs.hpp"

namespace vorn::host {

using platform::DialogFilter;
using platform::FileDialogs;

class FileDialogHost {
 public:
  void set(std::shared_ptr<FileDialogs> dialogs) {
    std::lock_guard g(lock_);
    dialogs_ = std::move(dialogs);
  }
  std::shared_ptr<FileDialogs> get() const {
    std::lock_guard g(lock_);
    return dialogs_;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace vorn::host
