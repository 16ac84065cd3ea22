#include "backup/drives/drive_watcher.hpp"

#include <vector>

namespace vorn::host::backup::drives {

DriveWatcher::DriveWatcher(DriveRoots roots, Emit emit, std::chrono::milliseconds interval)
    : roots_(std::move(roots)), emit_(std::move(emit)), interval_(interval) {}

DriveWatcher::~DriveWatcher() {
  {
    std::lock_guard g(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DriveWatcher::start() {
  thread_ = std::thread([this] { run(); });
}

void DriveWatcher::scan() {
  std::set<std::string> current;
  std::vector<DriveInfo> arrived;
  for (DriveInfo& drive : listDrives(roots_, {})) {
    std::string key = drive.letter + '\n' + drive.serial;
    if (!previous_.contains(key) && readDriveMarker(drive.root)) arrived.push_back(drive);
    current.insert(std::move(key));
  }
  previous_ = std::move(current);
  // Drives already plugged in at start are reported by the first look, perhaps before any page
  // listens; such an event is simply lost, and a failed emission changes nothing here.
  for (const DriveInfo& drive : arrived)
    emit_(kUsbArrived, {{"serial", drive.serial}, {"letter", drive.letter}});
}

void DriveWatcher::run() {
  std::unique_lock g(lock_);
  while (!stopping_) {
    g.unlock();
    scan();
    g.lock();
    wake_.wait_for(g, interval_, [this] { return stopping_; });
  }
}

}  // namespace vorn::host::backup::drives
