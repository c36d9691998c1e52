// The link's process-wide settings. Created on first use; the fields are words that several
// threads read and write without a lock, so each is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace MorvaneKeldaNamespace {

class Settings {
 public:
  static Settings& getInstance();
  virtual ~Settings();

  // While 1 a file send pauses in steps of 500 ms; nothing in the library sets it.
  std::atomic<int> pauseFlag{0};
  std::atomic<int> ownProtocolVersion{3};
  // From byte 0 of the phone's CONFIRM_CONNECTED and SECURITY_KEY_EXCHANGE packets; chooses the
  // packet forms that depend on the phone.
  std::atomic<int> peerProtocolVersion{3};
  // Set by the framework when the link stands, cleared when it drops: a send thread waits for
  // the receiver after a file only while it is set.
  std::atomic<bool> waitForReceiver{false};
  // Seconds since 1970 of the last keyboard or mouse event sent or received.
  std::atomic<int64_t> lastInputTime;
  // Clamped to 2..15 by its setter; stored only.
  std::atomic<int> heartBeatTimeoutCounter{4};

  void touchLastInputTime();
  void setHeartBeatTimeoutCounter(int counter);

  // The folder for received files, UTF-8; none until the host sets one.
  void setReceiveFolder(std::optional<std::string> folder);
  std::optional<std::string> receiveFolder();

 private:
  Settings();
  std::mutex _folderLock;
  std::optional<std::string> _receiveFolder;
};

}  // namespace MorvaneKeldaNamespace
