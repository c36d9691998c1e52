#include "corvex/web/HttpClient.h"

#include <sys/stat.h>

#include <cinttypes>
#include <random>

#include "corvex/Log.h"
#include "platform/fs/Fs.h"
#include "platform/http/Http.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace {

constexpr DWORD kContext = 1;
constexpr DWORD kBlock = 4096;
constexpr char kBoundaryPrefix[] = "--------------------------";

// Closes a handle of the layer when it goes out of scope.
struct Handle {
  explicit Handle(HINTERNET h = nullptr) : h(h) {}
  ~Handle() {
    if (h) win::InternetCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET h;
};

// The program's own name, as the framework names its sessions.
std::wstring AgentName() {
  const std::string path = win::fs::ModulePath();
  return win::Utf8ToWide(path.substr(path.rfind('/') + 1));
}

// A name or file name inside a part's header: a quote or a line break would end the header
// early, so they become "_".
std::string HeaderSafe(std::string text) {
  for (char& c : text)
    if (c == '"' || c == '\r' || c == '\n' || c == '\0') c = '_';
  return text;
}

bool IsSuccess(DWORD status) { return status >= 200 && status < 300; }

}  // namespace

HttpClient::~HttpClient() = default;

HttpClient::Session HttpClient::OpenSession(const wchar_t* function) {
  HINTERNET session =
      win::InternetOpenW(AgentName().c_str(), win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) {
    LogError(function, int32_t(win::GetLastError()));
    return Session{this, nullptr};
  }
  _session.store(session);
  if (_aborted.load()) {
    CloseSession(session);
    LogError(function, int32_t(win::ERROR_INTERNET_OPERATION_CANCELLED));
    return Session{this, nullptr};
  }
  return Session{this, session};
}

HttpClient::Session::~Session() {
  if (handle) client->CloseSession(handle);
}

void* HttpClient::OpenUrl(void* session, const wchar_t* url, DWORD flags, const wchar_t* function) {
  HINTERNET file = win::InternetOpenUrlW(session, url, nullptr, 0, flags, kContext);
  if (file) return file;
  const DWORD error = win::GetLastError();
  if (error == win::ERROR_INTERNET_UNRECOGNIZED_SCHEME || error == win::ERROR_INTERNET_INVALID_URL) {
    _Log(3, function, __LINE__, L"Error massage:CHttpFile isn't created");
    _lastError = kNoFile;
  } else {
    LogError(function, int32_t(error));
  }
  return nullptr;
}

void HttpClient::CloseSession(void* session) {
  _session.store(nullptr);
  if (session) win::InternetCloseHandle(session);
}

void HttpClient::Abort() {
  _aborted.store(true);
  // Closing the session cancels what its request is doing; closing it a second time, when
  // the request ends, is harmless.
  if (void* session = _session.load()) win::InternetCloseHandle(session);
}

void HttpClient::LogError(const CString& where, int32_t code) {
  _lastError = code;
  std::wstring message = win::http::ErrorText(DWORD(code));
  if (message.size() > 260) message.resize(260);
  _Log(3, L"HttpClient::LogError", __LINE__, L"[%s] Error massage:(%d)%s", where.GetString(), code,
       message.c_str());
}

bool HttpClient::ReadReply(void* request, const wchar_t* function) {
  DWORD announced = 0, size = sizeof(announced);
  if (win::HttpQueryInfoW(request, win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER, &announced,
                          &size, nullptr) &&
      announced > kMaxReplyBytes) {
    LogError(function, kTooLarge);
    return false;
  }
  std::string body;
  char block[65536];
  for (;;) {
    DWORD n = 0;
    if (!win::InternetReadFile(request, block, sizeof(block), &n)) {
      LogError(function, int32_t(win::GetLastError()));
      return false;
    }
    if (n == 0) break;
    if (body.size() + n > kMaxReplyBytes) {
      LogError(function, kTooLarge);
      return false;
    }
    body.append(block, n);
  }
  _replyBuffer = std::move(body);
  _replyLength = uint32_t(_replyBuffer.size());
  return true;
}

bool HttpClient::getInternetResponse(const wchar_t* url, int timeoutMs) {
  constexpr const wchar_t* kFunction = L"HttpClient::getInternetResponse";
  _replyBuffer.clear();
  _replyLength = 0;
  const Session scope = OpenSession(kFunction);
  void* session = scope.handle;
  if (!session) return false;
  if (timeoutMs != -1) {
    DWORD ms = DWORD(timeoutMs);
    for (DWORD option : {win::INTERNET_OPTION_RECEIVE_TIMEOUT, win::INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                         win::INTERNET_OPTION_SEND_TIMEOUT, win::INTERNET_OPTION_DATA_SEND_TIMEOUT})
      win::InternetSetOptionW(session, option, &ms, sizeof(ms));
  }
  Handle file(OpenUrl(session, url, win::INTERNET_FLAG_TRANSFER_BINARY, kFunction));
  if (!file.h) return false;
  DWORD status = 0, size = sizeof(status);
  if (!win::HttpQueryInfoW(file.h, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                           nullptr)) {
    _Log(1, L"HttpClient::GetStatusCode", __LINE__, L"Error: QueryInfo failed with error code: %d",
         win::GetLastError());
    status = 0;
  }
  _Log(1, kFunction, __LINE__, L"Status Code: %d", status);
  if (!IsSuccess(status)) {
    _lastError = kStatusRefused;
    return false;
  }
  if (!ReadReply(file.h, kFunction)) return false;
  _lastError = 0;
  return true;
}

bool HttpClient::getInternetFileDownLoad(const wchar_t* url) {
  constexpr const wchar_t* kFunction = L"HttpClient::getInternetFileDownLoad";
  _replyLength = 0;
  const Session scope = OpenSession(kFunction);
  void* session = scope.handle;
  if (!session) return false;
  Handle file(OpenUrl(session, url,
                      win::INTERNET_FLAG_NO_CACHE_WRITE | win::INTERNET_FLAG_PRAGMA_NOCACHE |
                          win::INTERNET_FLAG_TRANSFER_BINARY,
                      kFunction));
  if (!file.h) return false;
  DWORD status = 0, size = sizeof(status);
  win::HttpQueryInfoW(file.h, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr);
  if (!IsSuccess(status)) {
    _Log(3, kFunction, __LINE__, L"Status Code: %d", status);
    _lastError = kStatusRefused;
    return false;
  }
  const uint64_t start = win::GetTickCount64();
  DWORD total = 0;
  size = sizeof(total);
  if (!win::HttpQueryInfoW(file.h, win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER, &total,
                           &size, nullptr))
    total = 0;
  _replyLength = total;
  char block[kBlock];
  unsigned received = 0;
  for (;;) {
    DWORD n = 0;
    if (!win::InternetReadFile(file.h, block, kBlock - 1, &n)) {
      LogError(kFunction, int32_t(win::GetLastError()));
      return false;
    }
    if (n == 0) break;
    block[n] = '\0';
    if (_dataCallback && _dataCallback(block, 1, n, _sink) != n) {
      _Log(3, kFunction, __LINE__, L"the received block could not be stored");
      _lastError = kSinkFailed;
      return false;
    }
    received += n;
    if (_progressCallback) {
      const uint64_t elapsed = win::GetTickCount64() - start;
      const unsigned speed = elapsed < 500 ? received : unsigned(received / ((elapsed + 500) / 1000));
      if (_progressCallback(_progressUser, total, received, speed) == 0) {
        _Log(1, kFunction, __LINE__, L"ended by its progress callback after %u bytes", received);
        _lastError = int32_t(win::ERROR_INTERNET_OPERATION_CANCELLED);
        return false;
      }
    }
  }
  _lastError = 0;
  return true;
}

void HttpClient::AddField(const std::string& name, const std::string& value) {
  std::string part =
      "Content-Disposition: form-data; name=\"" + HeaderSafe(name) + "\";\r\n\r\n" + value + "\r\n";
  size_t used = 0;
  for (const auto& p : _formParts) used += p.size();
  if (used + part.size() > kMaxFormBytes) {
    _Log(3, L"HttpClient::AddField", __LINE__, L"the form is full; %S is left out", name.c_str());
    return;
  }
  _formParts.push_back(std::move(part));
}

void HttpClient::AddBoundary(const std::string& name, const std::string& fileName,
                             const std::string& dataOrPath, bool fromFile) {
  constexpr const wchar_t* kFunction = L"HttpClient::AddBoundary";
  size_t used = 0;
  for (const auto& p : _formParts) used += p.size();
  std::string header = "Content-Disposition: form-data; name=\"" + HeaderSafe(name) + "\"; filename=\"" +
                       HeaderSafe(fileName) + "\"";
  std::string data;
  if (fromFile) {
    struct stat st;
    if (stat(dataOrPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      _Log(1, kFunction, __LINE__, L"File not found : %S", dataOrPath.c_str());
      return;
    }
    if (uint64_t(st.st_size) + used + header.size() > kMaxFormBytes) {
      _Log(3, kFunction, __LINE__, L"File too large for the form : %S", dataOrPath.c_str());
      return;
    }
    if (!win::fs::ReadWholeFile(dataOrPath, data)) {
      _Log(1, kFunction, __LINE__, L"File not found : %S", dataOrPath.c_str());
      return;
    }
    // The service reads the length in exactly this form, a quote and a semicolon after it.
    header += "; filelength=" + std::to_string(data.size()) + "\";";
  } else {
    data = dataOrPath;
  }
  if (used + header.size() + data.size() + 6 > kMaxFormBytes) {
    _Log(3, kFunction, __LINE__, L"the form is full; %S is left out", name.c_str());
    return;
  }
  _formParts.push_back(header + "\r\n\r\n" + data + "\r\n");
}

bool HttpClient::sendPost(const wchar_t* url) {
  constexpr const wchar_t* kFunction = L"HttpClient::sendPost";
  _replyBuffer.clear();
  _replyLength = 0;
  win::URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!url || !win::InternetCrackUrlW(url, 0, 0, &parts)) {
    LogError(kFunction, int32_t(win::GetLastError()));
    return false;
  }
  const std::wstring server(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object[0] != L'/') object = L"/" + object;

  // A boundary that none of the parts holds, so that no part can end the form early.
  std::random_device random;
  std::string boundary;
  for (int attempt = 0;; ++attempt) {
    const uint64_t value = (uint64_t(random()) << 32) | random();
    char hex[20];
    std::snprintf(hex, sizeof(hex), "%" PRIx64, value);
    boundary = std::string(kBoundaryPrefix) + hex;
    bool clash = false;
    for (const auto& p : _formParts) clash = clash || p.find("--" + boundary) != std::string::npos;
    if (!clash) break;
    if (attempt == 16) {
      LogError(kFunction, kTooLarge);
      return false;
    }
  }
  const std::string delimiter = "--" + boundary;
  std::string body = delimiter;
  for (const auto& p : _formParts) body += "\r\n" + p + delimiter;
  body += "--\r\n";

  const Session scope = OpenSession(kFunction);
  void* session = scope.handle;
  if (!session) return false;
  Handle connection(win::InternetConnectW(session, server.c_str(), parts.nPort, nullptr, nullptr,
                                          win::INTERNET_SERVICE_HTTP, 0, kContext));
  if (!connection.h) {
    LogError(kFunction, int32_t(win::GetLastError()));
    return false;
  }
  const DWORD flags = win::INTERNET_FLAG_KEEP_CONNECTION |
                      (parts.nScheme == win::INTERNET_SCHEME_HTTPS ? win::INTERNET_FLAG_SECURE : 0);
  Handle request(win::HttpOpenRequestW(connection.h, L"POST", object.c_str(), nullptr, nullptr, nullptr,
                                       flags, kContext));
  if (!request.h) {
    LogError(kFunction, int32_t(win::GetLastError()));
    return false;
  }
  const std::wstring contentType =
      L"Content-Type: multipart/form-data; boundary=" + win::Utf8ToWide(boundary) + L"\r\n";
  for (const std::wstring& header : {contentType, std::wstring(L"Expect: 100-continue\r\n"),
                                     std::wstring(L"User-Agent: MorvaneKelda-faultcast")})
    win::HttpAddRequestHeadersW(request.h, header.c_str(), DWORD(-1), win::HTTP_ADDREQ_FLAG_ADD_IF_NEW);
  win::INTERNET_BUFFERSW buffers{};
  buffers.dwStructSize = sizeof(buffers);
  buffers.dwBufferTotal = DWORD(body.size());
  DWORD written = 0;
  if (!win::HttpSendRequestExW(request.h, &buffers, nullptr, 0, kContext) ||
      !win::InternetWriteFile(request.h, body.data(), DWORD(body.size()), &written) ||
      !win::HttpEndRequestW(request.h, nullptr, 0, kContext)) {
    LogError(kFunction, int32_t(win::GetLastError()));
    return false;
  }
  DWORD status = 0, size = sizeof(status);
  win::HttpQueryInfoW(request.h, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr);
  if (status != 200) {
    _Log(3, kFunction, __LINE__, L"Status Code: %d", status);
    _lastError = kStatusRefused;
    return false;
  }
  if (!ReadReply(request.h, kFunction)) return false;
  _lastError = 0;
  return true;
}
