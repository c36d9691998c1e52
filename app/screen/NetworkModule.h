// The download of one file from the phone's file share during screen sharing: the file is
// fetched over HTTP (through the phone's file-share port as proxy when the address names it),
// written as it arrives, reported step by step to a status callback, repeated when it ends
// short of its announced size, and slowed down while the user works on the phone screen so
// that the stream and the input stay responsive. One download runs at a time in the process.
//
// Threads: DownloadOneFile and GetContentLength on the caller's worker thread (the screen-
// sharing file copy runs its downloads one after another on one thread); the callback runs
// there too. SpeedMonitorThread on a thread of its own. CancelCurrentFileDownloading on the
// thread that cancels (the UI thread, or the device logic's disconnect thread). The flags are
// atomic; the open handles are under a lock, so that a cancel never closes a freed handle.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/http/Http.h"

// What the status callback is told, with (transferred, total).
enum DownloadStatus : int {
  DOWNLOAD_STATUS_STARTED = 1,    // (0, size)
  DOWNLOAD_STATUS_PROGRESS = 2,   // (received so far, size), after each chunk written
  DOWNLOAD_STATUS_COMPLETED = 3,  // (size, size)
  DOWNLOAD_STATUS_CANCELLED = 4,  // (0, size)
  DOWNLOAD_STATUS_FAILED = 5,     // (0, size), or (0, 0) when the size was never known
  // Reported by the file copy, never by the module: its progress popup's "completed".
  DOWNLOAD_STATUS_FILE_DONE = 6,
};

// Called on the downloading thread; path is the job's target path.
using DownloadStatusCallback =
    std::function<void(int status, const std::wstring& path, int64_t transferred, int64_t total)>;

struct NetworkModuleSettings {
  // The phone-side port of its file share; an address that names it is fetched through it.
  int fileSharePort = 6007;
  DWORD chunkBytes = 65536;
  // Before every chunk while the user gives input on the phone screen.
  std::chrono::milliseconds slowPause{200};
  // Repeats of a download that ended short, counted across files until one completes exactly.
  int retryLimit = 5;
  // Between "started" and "completed" of a file whose size is 0.
  std::chrono::milliseconds emptyFileGap{100};
  std::chrono::milliseconds monitorPeriod{1000};
  // Input older than this lets downloads run at full speed.
  double fullSpeedAfterSeconds = 2.0;
  std::chrono::milliseconds cancelPass{100};
  int cancelPasses = 21;
  // Tries of InternetCloseHandle on one handle; a handle that cannot be closed is given up.
  int closeAttempts = 10;
  // Seconds since 1970, compared with the last input time; time(nullptr) when empty.
  std::function<int64_t()> nowSeconds;
};

class NetworkModule {
 public:
  // The process's module, made on first use and never destroyed.
  static NetworkModule* GetInstance();

  explicit NetworkModule(NetworkModuleSettings settings = {});
  ~NetworkModule();
  NetworkModule(const NetworkModule&) = delete;
  NetworkModule& operator=(const NetworkModule&) = delete;

  // The announced size of url, 0 when it cannot be opened or read. Uses the system's proxy
  // configuration.
  static int64_t GetContentLength(const std::wstring& url);

  // Downloads url into path and returns when the download has ended; true when the address
  // was opened (the outcome went to the callback), false when it could not be (status 5 with
  // (0, 0) already reported). A cancelled or failed download leaves its partial file.
  bool DownloadOneFile(const std::wstring& url, const std::wstring& path, const DownloadStatusCallback& callback);

  // Closes the request and the session of the running download, each only when open.
  void CloseNetwork();

  // Asks the running download to stop and waits a bounded time for it (cancelPasses of
  // cancelPass), keeping the calling thread's messages moving. Nothing when the last status is
  // completed, failed or file-done.
  void CancelCurrentFileDownloading();
  // The first step of the cancel alone: asks the running download to stop after its current
  // chunk, without waiting. False (nothing asked) in the same cases as above.
  bool RequestCancel();

  // The throttle: runs until SetSpeedMonitorRun(false), one SpeedMonitorPass per period.
  void SpeedMonitorThread();
  // One look at the last input time: sets or clears the slow-transfer flag.
  void SpeedMonitorPass();

  void SetSpeedMonitorRun(bool run) { _speedMonitorRun = run; }
  bool IsSpeedMonitorRunning() const { return _speedMonitorRun; }
  // Set by the device logic's disconnect-all while a transfer runs; the file copy treats it
  // like a cancel. Cleared by the display panel when it changes its display mode.
  void SetDisconnectAbort(bool abort) { _disconnectAbort = abort; }
  bool IsDisconnectAbort() const { return _disconnectAbort; }
  // The status last reported (3 before any download).
  int GetLastDownloadStatus() const { return _lastDownloadStatus; }
  bool IsCancelJobCompleted() const { return _cancelJobCompleted; }
  int GetRetryCount() const { return _retryCount; }
  // The proxy text for url: its host followed by ":<fileSharePort>" when url names that port,
  // else empty (a direct connection).
  std::wstring ProxyFor(const std::wstring& url) const;

 private:
  enum class Attempt { kDone, kRetry };
  // One fetch of an opened address; kRetry when it ended short and a repeat is allowed.
  Attempt DownloadThreadFunc(const std::wstring& path, const DownloadStatusCallback& callback);
  void Report(const DownloadStatusCallback& callback, int status, const std::wstring& path, int64_t transferred,
              int64_t total);
  void PumpMessages();
  int64_t NowSeconds() const;

  const NetworkModuleSettings _settings;
  std::mutex _handleLock;
  HINTERNET m_hHTTPOpen = nullptr;     // under _handleLock
  HINTERNET G_hHTTPRequest = nullptr;  // under _handleLock
  HANDLE G_hCancelEvent = nullptr;     // auto-reset
  std::atomic<int> _lastDownloadStatus{DOWNLOAD_STATUS_COMPLETED};
  std::atomic<bool> _cancelJobCompleted{false};
  std::atomic<bool> _speedMonitorRun{false};
  std::atomic<bool> _disconnectAbort{false};
  std::atomic<int> _retryCount{0};
};
