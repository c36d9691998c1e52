// Limits and a cancel for one download from the phone at a time (SUtil's downloads that take
// one). The downloading thread owns the object while it downloads; Cancel may come from any
// thread and ends a waiting connect or read at once.
#pragma once

#include <cstdint>
#include <mutex>

#include "corvex/CorvexApi.h"

class CORVEX_API SDownloadControl {
 public:
  SDownloadControl() = default;
  SDownloadControl(const SDownloadControl&) = delete;
  SDownloadControl& operator=(const SDownloadControl&) = delete;

  // A body longer than this fails the download (0: no limit).
  uint64_t maxBytes = 0;
  // Milliseconds to connect, and of silence while sending or receiving (0: the HTTP layer's
  // defaults).
  uint32_t connectTimeoutMs = 0;
  uint32_t silenceTimeoutMs = 0;

  // Ends the running download and every later one until Reset.
  void Cancel();
  void Reset();
  bool IsCancelled() const;

  // The download's side: the session that Cancel closes. Attach answers false (and keeps
  // nothing) once cancelled; Detach answers whether the session is still the caller's to
  // close (false when Cancel closed it).
  bool Attach(void* session);
  bool Detach();

 private:
  mutable std::mutex _lock;
  void* _session = nullptr;
  bool _cancelled = false;
};
