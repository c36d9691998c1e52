// Two values that the phone-screen input senders and the file download share: the time of the
// last input sent to the phone and whether downloads slow down for it.
#pragma once

#include <atomic>
#include <cstdint>

class Settings {
 public:
  // Created on first use and kept for the process. Any thread.
  static Settings* GetInstance();

  // Any thread.
  bool IsSlowDown() const { return _slowDown; }
  void SetSlowDown(bool slowDown) { _slowDown = slowDown; }
  // Seconds since the epoch.
  int64_t GetLastInputTime() const { return _lastInputTime; }
  void SetLastInputTime(int64_t seconds) { _lastInputTime = seconds; }

 private:
  Settings();
  ~Settings();

  std::atomic<bool> _slowDown{false};
  std::atomic<int64_t> _lastInputTime;
};
