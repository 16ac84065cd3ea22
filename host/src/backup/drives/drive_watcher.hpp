// DriveWatcher: looks at the mounted drives every 3 seconds and tells the pages when a marked
// drive comes up, with the event "usb-arrived" {serial, letter}. A drive is reported once when
// its mount appears, and again only after it was gone for at least one look; a drive that is
// marked while plugged in is not reported, nor is one without a readable marker.
//
// Owns one thread, started by start() and stopped (joined) by the destructor. scan() is the
// thread's one look and is public so that a test can take looks itself without the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "backup/drives/drives.hpp"

namespace vorn::host::backup::drives {

inline constexpr const char* kUsbArrived = "usb-arrived";

class DriveWatcher {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  DriveWatcher(DriveRoots roots, Emit emit,
               std::chrono::milliseconds interval = std::chrono::seconds(3));
  ~DriveWatcher();
  DriveWatcher(const DriveWatcher&) = delete;
  DriveWatcher& operator=(const DriveWatcher&) = delete;

  void start();
  void scan();

 private:
  void run();

  DriveRoots roots_;
  Emit emit_;
  std::chrono::milliseconds interval_;
  // The drives of the previous look, as "<mount point>\n<serial>": a different stick mounted
  // at the same place is a new arrival.
  std::set<std::string> previous_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorn::host::backup::drives
