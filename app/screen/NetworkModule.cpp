#include "app/screen/NetworkModule.h"

#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "app/link/Settings.h"
#include "corvex/Log.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/win/Queue.h"

namespace {

constexpr wchar_t kAgent[] = L"Morvane Kelda";
constexpr DWORD kLengthBufferBytes = 512;

// The announced Content-Length; false when the answer has none.
bool QueryContentLength(HINTERNET request, int64_t& size) {
  wchar_t text[kLengthBufferBytes / sizeof(wchar_t)] = {};
  DWORD length = sizeof text - sizeof(wchar_t);
  if (!win::HttpQueryInfoW(request, win::HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) return false;
  size = std::wcstoll(text, nullptr, 10);
  return true;
}

// Whether the answer is one a file may be made of; a 404 or 500 page is not the phone's file.
bool IsSuccessStatus(HINTERNET request, DWORD& status) {
  DWORD length = sizeof status;
  status = 0;
  if (!win::HttpQueryInfoW(request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &length,
                           nullptr))
    return false;
  return status >= 200 && status < 300;
}

}  // namespace

NetworkModule* NetworkModule::GetInstance() {
  // Never destroyed: a download thread may still use it while statics go.
  static NetworkModule* instance = new NetworkModule;
  return instance;
}

NetworkModule::NetworkModule(NetworkModuleSettings settings)
    : _settings(std::move(settings)), G_hCancelEvent(win::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

NetworkModule::~NetworkModule() {
  CloseNetwork();
  if (G_hCancelEvent) win::CloseHandle(G_hCancelEvent);
}

int64_t NetworkModule::NowSeconds() const {
  return _settings.nowSeconds ? _settings.nowSeconds() : int64_t(std::time(nullptr));
}

std::wstring NetworkModule::ProxyFor(const std::wstring& url) const {
  const std::wstring port = L":" + std::to_wstring(_settings.fileSharePort);
  const size_t at = url.find(port);
  const size_t scheme = url.find(L"://");
  if (at == std::wstring::npos || scheme == std::wstring::npos || at < scheme + 3) return {};
  return url.substr(scheme + 3, at + port.size() - (scheme + 3));
}

void NetworkModule::Report(const DownloadStatusCallback& callback, int status, const std::wstring& path,
                           int64_t transferred, int64_t total) {
  _lastDownloadStatus = status;
  if (callback) callback(status, path, transferred, total);
}

int64_t NetworkModule::GetContentLength(const std::wstring& url) {
  constexpr const wchar_t* kFn = L"NetworkModule::GetContentLength";
  HINTERNET session = win::InternetOpenW(kAgent, win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) {
    _Log(1, kFn, __LINE__, L"InternetOpen Error: ErrorCode=%d", int(win::GetLastError()));
    return 0;
  }
  int64_t size = 0;
  HINTERNET request = win::InternetOpenUrlW(session, url.c_str(), nullptr, 0, win::INTERNET_FLAG_RELOAD, 1);
  if (!request) {
    _Log(1, kFn, __LINE__, L"InternetOpenUrl Error: ErrorCode=%d", int(win::GetLastError()));
  } else {
    DWORD status = 0;
    if (!IsSuccessStatus(request, status) || !QueryContentLength(request, size)) size = 0;
    win::InternetCloseHandle(request);
  }
  win::InternetCloseHandle(session);
  return size;
}

void NetworkModule::CloseNetwork() {
  constexpr const wchar_t* kFn = L"NetworkModule::CloseNetwork";
  std::lock_guard<std::mutex> lock(_handleLock);
  auto close = [&](HINTERNET& handle, const wchar_t* failure) {
    if (!handle) return;
    for (int attempt = 0; attempt < _settings.closeAttempts && !win::InternetCloseHandle(handle); ++attempt)
      _Log(1, kFn, __LINE__, failure, int(win::GetLastError()));
    handle = nullptr;
  };
  close(G_hHTTPRequest, L"G_hHTTPRequest Close Error: ErrorCode=%d");
  close(m_hHTTPOpen, L"m_hHTTPOpen Close Error: ErrorCode=%d");
}

bool NetworkModule::DownloadOneFile(const std::wstring& url, const std::wstring& path,
                                    const DownloadStatusCallback& callback) {
  constexpr const wchar_t* kFn = L"NetworkModule::DownloadOneFile";
  for (;;) {
    const std::wstring proxy = ProxyFor(url);
    _Log(1, kFn, __LINE__, L"*** InternetOpen Begin ***");
    HINTERNET session = win::InternetOpenW(kAgent, win::INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
    if (!session) {
      _Log(1, kFn, __LINE__, L"InternetOpen Error: ErrorCode=%d", int(win::GetLastError()));
      CloseNetwork();
      Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, 0);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(_handleLock);
      m_hHTTPOpen = session;
    }
    HINTERNET request = win::InternetOpenUrlW(session, url.c_str(), nullptr, 0, win::INTERNET_FLAG_RELOAD, 1);
    if (!request) {
      _Log(1, kFn, __LINE__, L"InternetOpenUrl Error: ErrorCode=%d", int(win::GetLastError()));
      CloseNetwork();
      Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, 0);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(_handleLock);
      G_hHTTPRequest = request;
    }
    _Log(1, kFn, __LINE__, L"InternetOpenUrl URL Success");
    win::ResetEvent(G_hCancelEvent);
    if (DownloadThreadFunc(path, callback) == Attempt::kDone) return true;
  }
}

NetworkModule::Attempt NetworkModule::DownloadThreadFunc(const std::wstring& path,
                                                         const DownloadStatusCallback& callback) {
  constexpr const wchar_t* kFn = L"NetworkModule::DownloadThreadFunc";
  _cancelJobCompleted = false;
  HINTERNET request;
  {
    std::lock_guard<std::mutex> lock(_handleLock);
    request = G_hHTTPRequest;
  }
  std::ofstream file;
  auto endAbnormally = [&] {
    if (file.is_open()) file.close();
    CloseNetwork();
    if (_lastDownloadStatus == DOWNLOAD_STATUS_CANCELLED) _cancelJobCompleted = true;
    _Log(1, kFn, __LINE__, L"######## DownloadThreadFunc Ended abnormally #########");
    return Attempt::kDone;
  };

  DWORD httpStatus = 0;
  if (!IsSuccessStatus(request, httpStatus)) {
    _Log(1, kFn, __LINE__, L"[%s] the phone answered %d", kFn, int(httpStatus));
    Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, 0);
    return endAbnormally();
  }
  file.open(win::WideToUtf8(path), std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"CreateFile %s  Error: ErrorCode=%d", path.c_str(), errno);
    Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, 0);
    return endAbnormally();
  }
  int64_t size = 0;
  if (!QueryContentLength(request, size)) {
    _Log(1, kFn, __LINE__, L"HttpQueryInfo failed. errorCode=%d", int(win::GetLastError()));
    Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, 0);
    return endAbnormally();
  }
  if (size == 0) {
    _Log(1, kFn, __LINE__, L"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@");
    _Log(1, kFn, __LINE__, L"HttpQueryInfo total size return value is zero. FAILED");
    _Log(1, kFn, __LINE__, L"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@");
    file.close();
    CloseNetwork();
    Report(callback, DOWNLOAD_STATUS_STARTED, path, 0, 0);
    std::this_thread::sleep_for(_settings.emptyFileGap);
    Report(callback, DOWNLOAD_STATUS_COMPLETED, path, 0, 0);
    return Attempt::kDone;
  }
  _Log(1, kFn, __LINE__, L"==> Target File Size = %d", int(size));
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"Target File: %s Downloading Begin", path.c_str());
  Report(callback, DOWNLOAD_STATUS_STARTED, path, 0, size);

  std::vector<char> chunk(_settings.chunkBytes);
  int64_t received = 0;
  for (;;) {
    if (Settings::GetInstance()->IsSlowDown()) {
      _Log(1, kFn, __LINE__, L"[PAUSE] Vesk->PC File Transfer pause for %dms", int(_settings.slowPause.count()));
      std::this_thread::sleep_for(_settings.slowPause);
    }
    DWORD read = 0;
    if (!win::InternetReadFile(request, chunk.data(), DWORD(chunk.size()), &read)) {
      const DWORD error = win::GetLastError();
      // The phone closed before the announced size: what came is in, and the short end is
      // handled as the end of data below, which repeats the download.
      if (error != win::ERROR_INTERNET_CONNECTION_ABORTED) {
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"Reading file : %s from internet failed. ErrorCode=%d", path.c_str(),
             int(error));
        file.flush();
        Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, size);
        return endAbnormally();
      }
      read = 0;
    }
    received += read;
    if (read > 0 && !file.write(chunk.data(), read)) {
      _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] writing %s failed", kFn, path.c_str());
      Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, size);
      return endAbnormally();
    }
    Report(callback, DOWNLOAD_STATUS_PROGRESS, path, received, size);
    if (win::WaitForSingleObject(G_hCancelEvent, 0) == win::WAIT_OBJECT_0) {
      _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"File: %s Downloading Canceled", path.c_str());
      Report(callback, DOWNLOAD_STATUS_CANCELLED, path, 0, size);
      return endAbnormally();
    }
    if (read != 0) continue;
    if (received != size && _retryCount < _settings.retryLimit) {
      _Log(1, kFn, __LINE__, L"[%s] ---------------- Download Failed ----------------", kFn);
      file.flush();
      file.close();
      CloseNetwork();
      ++_retryCount;
      return Attempt::kRetry;
    }
    if (received == size) {
      _Log(1, kFn, __LINE__, L"[%s] ---------------- Download Completed ----------------", kFn);
      _retryCount = 0;
    }
    if (received >= size) {
      file.flush();
      file.close();
      _Log(1, kFn, __LINE__, L"######## DownloadThreadFunc Ended Before Close Network #########");
      CloseNetwork();
      _Log(1, kFn, __LINE__, L"######## DownloadThreadFunc Ended After Close Network #########");
      _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"Target File: %s Downloading End", path.c_str());
      Report(callback, DOWNLOAD_STATUS_COMPLETED, path, size, size);
      return Attempt::kDone;
    }
    _Log(1, kFn, __LINE__, L"######### llTotalSize(%d) >  llTotalReadByte(%d)  Download Failed ##########", int(size),
         int(received));
    Report(callback, DOWNLOAD_STATUS_FAILED, path, 0, size);
    return endAbnormally();
  }
}

void NetworkModule::SpeedMonitorPass() {
  constexpr const wchar_t* kFn = L"NetworkModule::SpeedMonitorThread";
  Settings* settings = Settings::GetInstance();
  const double idle = double(NowSeconds() - settings->GetLastInputTime());
  if (idle > _settings.fullSpeedAfterSeconds && settings->IsSlowDown()) {
    settings->SetSlowDown(false);
    _Log(1, kFn, __LINE__, L"file transfer full speed %f", idle);
  } else if (idle <= _settings.fullSpeedAfterSeconds && !settings->IsSlowDown()) {
    settings->SetSlowDown(true);
    _Log(1, kFn, __LINE__, L"file transfer slow speed %f", idle);
  }
}

void NetworkModule::SpeedMonitorThread() {
  constexpr const wchar_t* kFn = L"NetworkModule::SpeedMonitorThread";
  _Log(1, kFn, __LINE__, L"SpeedMonitorThread() - IN");
  constexpr auto kSlice = std::chrono::milliseconds(50);
  while (_speedMonitorRun) {
    // In slices, so that a stop is seen within one.
    for (auto waited = std::chrono::milliseconds(0); waited < _settings.monitorPeriod && _speedMonitorRun;
         waited += kSlice)
      std::this_thread::sleep_for(std::min(kSlice, _settings.monitorPeriod - waited));
    if (!_speedMonitorRun) break;
    SpeedMonitorPass();
  }
  _Log(1, kFn, __LINE__, L"SpeedMonitorThread() - OUT");
}

void NetworkModule::PumpMessages() {
  win::MSG msg{};
  while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      // Left for the loop that owns the thread.
      win::PostQuitMessage(int(msg.wParam));
      return;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageW(&msg);
  }
}

bool NetworkModule::RequestCancel() {
  const int last = _lastDownloadStatus;
  if (last == DOWNLOAD_STATUS_COMPLETED || last == DOWNLOAD_STATUS_FAILED || last == DOWNLOAD_STATUS_FILE_DONE)
    return false;
  win::SetEvent(G_hCancelEvent);
  return true;
}

void NetworkModule::CancelCurrentFileDownloading() {
  constexpr const wchar_t* kFn = L"NetworkModule::CancelCurrentFileDownloading";
  if (!RequestCancel()) return;
  _Log(1, kFn, __LINE__, L"### CancelCurrentFileDownloading Waiting begin ###");
  for (int pass = 1; !_cancelJobCompleted; ++pass) {
    std::this_thread::sleep_for(_settings.cancelPass);
    PumpMessages();
    const int status = _lastDownloadStatus;
    if (status == DOWNLOAD_STATUS_FAILED || status == DOWNLOAD_STATUS_COMPLETED) {
      _Log(1, kFn, __LINE__, L"### Downloading has been failed while waitting for Canceling Job completed ###");
      break;
    }
    if (pass >= _settings.cancelPasses) {
      _lastDownloadStatus = DOWNLOAD_STATUS_CANCELLED;
      _cancelJobCompleted = true;
      break;
    }
  }
  _Log(1, kFn, __LINE__, L"### CancelCurrentFileDownloading Waiting Completed ###");
}
