#include "platform/http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/http/HeadLines.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

constexpr DWORD kDefaultConnectMs = 60000;
constexpr DWORD kDefaultSilenceMs = 30000;
// A reader that falls behind makes the transfer wait once this much is buffered.
constexpr size_t kPauseBytes = size_t(1) << 20;
// How long one wait for the sockets lasts before time-outs and cancels are looked at again.
constexpr int kSliceMs = 20;
constexpr long kMaxRedirects = 10;

std::mutex gCaLock;
std::string gCaFile;  // empty: the system's store

std::string TrustedCaFile() {
  std::lock_guard<std::mutex> lock(gCaLock);
  return gCaFile;
}

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Timeouts {
  DWORD connect = kDefaultConnectMs;
  DWORD send = kDefaultSilenceMs;
  DWORD receive = kDefaultSilenceMs;
};

bool Unlimited(DWORD ms) { return ms == 0 || ms == INFINITE; }

enum class Kind { Session, Connection, Request };

struct Object {
  explicit Object(Kind k, std::shared_ptr<Object> p) : kind(k), parent(std::move(p)) {
    if (parent) {
      timeouts = parent->timeouts;
      clock = parent->clock;
    }
  }

  // Milliseconds on the clock this handle measures its time-outs on: the one its session was
  // given, else the platform's.
  uint64_t Now() const { return clock ? clock->TickMs() : DefaultClock().TickMs(); }
  virtual ~Object() = default;

  // Closed itself, or through a handle it was opened from.
  bool Cancelled() const {
    for (const Object* o = this; o; o = o->parent.get())
      if (o->closed.load()) return true;
    return false;
  }
  bool DescendsFrom(const Object* ancestor) const {
    for (const Object* o = parent.get(); o; o = o->parent.get())
      if (o == ancestor) return true;
    return false;
  }

  const Kind kind;
  const std::shared_ptr<Object> parent;
  std::atomic<bool> closed{false};
  Timeouts timeouts;
  std::shared_ptr<Clock> clock;
};

struct Session : Object {
  Session() : Object(Kind::Session, nullptr) {}
  std::string agent;
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;  // the proxy to use with PROXY; empty for none
};

struct Connection : Object {
  explicit Connection(std::shared_ptr<Object> session) : Object(Kind::Connection, std::move(session)) {}
  std::string host;
  INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
};

using http::FindHeader;
using http::HeaderList;
using http::ParseHeaderLines;
using http::TrimSpace;

struct Request : Object {
  explicit Request(std::shared_ptr<Object> from) : Object(Kind::Request, std::move(from)) {}
  ~Request() override {
    if (easy && multi) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }

  const Session* TheSession() const {
    for (const Object* o = this; o; o = o->parent.get())
      if (o->kind == Kind::Session) return static_cast<const Session*>(o);
    return nullptr;
  }

  // What goes out.
  std::string url;
  std::string method = "GET";
  HeaderList requestHeaders;
  bool announced = false;  // HttpSendRequestEx has given the body's length
  size_t bodyTotal = 0;
  std::string body;
  bool started = false;

  // The transfer.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headerList = nullptr;
  bool follow = false;
  std::string caFile;  // kept while curl may read it
  uint64_t start = 0;
  uint64_t lastActivity = 0;
  bool connected = false;
  curl_off_t uploaded = 0;

  // What came back.
  long status = 0;
  HeaderList headers;
  bool headersDone = false;
  std::string pending;
  size_t pendingOffset = 0;
  bool paused = false;
  bool done = false;
  DWORD result = 0;  // the error that ended the transfer, 0 when it ran to its end
};

// --- Handles -----------------------------------------------------------------------------

struct Table {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x1000;
};

Table& TheTable() {
  // Never destroyed: a worker may still close a handle while the process exits.
  static Table* table = new Table;
  return *table;
}

HINTERNET Register(std::shared_ptr<Object> object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  const uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HINTERNET>(id);
}

// The object of a handle of any kind; null (ERROR_INVALID_HANDLE) for an unknown or closed one.
std::shared_ptr<Object> Find(HINTERNET handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it != t.objects.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle, Kind kind) {
  std::shared_ptr<Object> object = Find(handle);
  if (!object) return nullptr;
  if (object->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(std::move(object));
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

HINTERNET FailHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// --- Text --------------------------------------------------------------------------------

std::string Narrow(const wchar_t* text, DWORD length) {
  if (!text) return std::string();
  if (length == DWORD(-1) || length == 0) return WideToUtf8(text);
  return WideToUtf8(std::wstring_view(text, length));
}

// The first entry of a WinINet proxy list ("host:port", "http=host:port https=...").
std::string FirstProxy(const std::string& list) {
  const size_t start = list.find_first_not_of(" ;");
  if (start == std::string::npos) return std::string();
  std::string entry = list.substr(start, list.find_first_of(" ;", start) - start);
  if (const size_t eq = entry.find('='); eq != std::string::npos) entry = entry.substr(eq + 1);
  if (entry.empty()) return entry;
  return entry.find("://") == std::string::npos ? "http://" + entry : entry;
}

// --- The transfer ------------------------------------------------------------------------

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t length = size * count;
  r->lastActivity = r->Now();
  switch (http::ReadHeadLine(std::string_view(data, length), r->status, r->headers)) {
    case http::HeadLine::Status:
      r->headersDone = false;
      break;
    case http::HeadLine::End:
      if (r->status >= 200 &&
          !(r->follow && IsFollowedRedirect(r->status) && FindHeader(r->headers, "Location")))
        r->headersDone = true;
      break;
    default:
      break;
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t length = size * count;
  if (r->pending.size() - r->pendingOffset >= kPauseBytes) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (r->pendingOffset > 0 && r->pendingOffset == r->pending.size()) {
    r->pending.clear();
    r->pendingOffset = 0;
  }
  r->headersDone = true;
  r->pending.append(data, length);
  r->lastActivity = r->Now();
  return length;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto* r = static_cast<Request*>(user);
  r->connected = true;
  r->lastActivity = r->Now();
  return CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadNow) {
  auto* r = static_cast<Request*>(user);
  if (uploadNow > r->uploaded) {
    r->uploaded = uploadNow;
    r->lastActivity = r->Now();
  }
  return r->Cancelled() ? 1 : 0;
}

DWORD ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

void Finish(Request& r, DWORD error) {
  if (r.done) return;
  r.done = true;
  r.result = error;
  curl_multi_remove_handle(r.multi, r.easy);
}

void Collect(Request& r) {
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(r.multi, &left)) {
    if (m->msg != CURLMSG_DONE || m->easy_handle != r.easy) continue;
    const CURLcode code = m->data.result;
    Finish(r, r.Cancelled() ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorOf(code));
  }
}

// Drives the transfer until enough() holds or it has ended; time-outs and cancels are
// looked at between waits.
template <typename Enough>
void Pump(Request& r, Enough enough) {
  while (!enough() && !r.done) {
    if (r.Cancelled()) {
      Finish(r, ERROR_INTERNET_OPERATION_CANCELLED);
      break;
    }
    const uint64_t now = r.Now();
    const bool sending = r.announced && size_t(r.uploaded) < r.body.size();
    const DWORD limit = !r.connected ? r.timeouts.connect : (sending ? r.timeouts.send : r.timeouts.receive);
    const uint64_t since = r.connected ? r.lastActivity : r.start;
    if (!Unlimited(limit) && now >= since && now - since >= limit) {
      Finish(r, ERROR_INTERNET_TIMEOUT);
      break;
    }
    int running = 0;
    curl_multi_perform(r.multi, &running);
    Collect(r);
    if (enough() || r.done) break;
    curl_multi_poll(r.multi, nullptr, 0, kSliceMs, nullptr);
  }
}

bool Configure(Request& r) {
  InitCurl();
  r.easy = curl_easy_init();
  r.multi = curl_multi_init();
  if (!r.easy || !r.multi) return false;
  CURL* e = r.easy;
  const Session* session = r.TheSession();
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  r.caFile = TrustedCaFile();
  if (!r.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  r.follow = !r.announced;
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.follow ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &r);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  if (session && !session->agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
  if (session && session->access != INTERNET_OPEN_TYPE_PRECONFIG)
    curl_easy_setopt(e, CURLOPT_PROXY, session->proxy.c_str());
  for (const auto& [name, value] : r.requestHeaders) {
    // curl's form of a header with an empty value is "Name;".
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(r.headerList, line.c_str());
    if (!grown) return false;
    r.headerList = grown;
  }
  if (r.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList);
  if (r.announced) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else if (r.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  return curl_multi_add_handle(r.multi, e) == CURLM_OK;
}

// Starts the transfer and waits for the answer's status and headers.
bool StartAndWaitForHeaders(Request& r) {
  if (!Configure(r)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  r.started = true;
  r.start = r.lastActivity = r.Now();
  Pump(r, [&] { return r.headersDone; });
  if (r.headersDone || (r.done && r.result == ERROR_SUCCESS && r.status >= 200)) {
    r.headersDone = true;
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  return Fail(r.done && r.result != ERROR_SUCCESS ? r.result : ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

// Lets the transfer bring more of the body (resuming one that waits for the reader); false
// once it has ended or was cancelled, so that no more will come.
bool WaitForBody(Request& r) {
  if (r.done) return false;
  if (r.Cancelled()) {
    Finish(r, ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
  }
  if (r.paused) {
    r.paused = false;
    curl_easy_pause(r.easy, CURLPAUSE_CONT);
    return true;
  }
  Pump(r, [&] { return r.pending.size() > r.pendingOffset || r.paused; });
  return true;
}

// Whether url is an http or https address with a host; when not, InternetCrackUrl has set
// the error.
bool IsHttpAddress(const wchar_t* url) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  return InternetCrackUrlW(url, 0, 0, &parts);
}

}  // namespace

// --- Sessions and options ----------------------------------------------------------------

HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t* proxy, const wchar_t*, DWORD) {
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY)
    return FailHandle(ERROR_INVALID_PARAMETER);
  auto session = std::make_shared<Session>();
  session->agent = agent ? WideToUtf8(agent) : std::string();
  session->access = accessType;
  if (accessType == INTERNET_OPEN_TYPE_PROXY && proxy) session->proxy = FirstProxy(WideToUtf8(proxy));
  return Register(session);
}

BOOL http::UseClock(HINTERNET handle, std::shared_ptr<Clock> clock) {
  auto session = Lookup<Session>(handle, Kind::Session);
  if (!session) return FALSE;
  session->clock = std::move(clock);
  return TRUE;
}

BOOL InternetSetOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD length) {
  const std::shared_ptr<Object> object = Find(internet);
  if (!object) return FALSE;
  if (!buffer || length < sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  DWORD value = 0;
  std::memcpy(&value, buffer, sizeof(value));
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      object->timeouts.connect = value;
      break;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
      object->timeouts.send = value;
      break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
      object->timeouts.receive = value;
      break;
    default:
      return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// --- Requests ----------------------------------------------------------------------------

HINTERNET InternetOpenUrlW(HINTERNET session, const wchar_t* url, const wchar_t* headers, DWORD headersLength,
                           DWORD, DWORD_PTR) {
  auto owner = Lookup<Session>(session, Kind::Session);
  if (!owner) return nullptr;
  if (!url) return FailHandle(ERROR_INVALID_PARAMETER);
  if (!IsHttpAddress(url)) return nullptr;
  auto r = std::make_shared<Request>(owner);
  r->url = WideToUtf8(url);
  if (headers && !ParseHeaderLines(Narrow(headers, headersLength), r->requestHeaders))
    return FailHandle(ERROR_INVALID_PARAMETER);
  if (!StartAndWaitForHeaders(*r)) return nullptr;
  return Register(r);
}

HINTERNET InternetConnectW(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port, const wchar_t*,
                           const wchar_t*, DWORD service, DWORD, DWORD_PTR) {
  auto owner = Lookup<Session>(session, Kind::Session);
  if (!owner) return nullptr;
  if (!serverName || !*serverName || service != INTERNET_SERVICE_HTTP)
    return FailHandle(ERROR_INVALID_PARAMETER);
  auto c = std::make_shared<Connection>(owner);
  c->host = WideToUtf8(serverName);
  if (c->host.find_first_of("/?#@ \t\r\n") != std::string::npos)
    return FailHandle(ERROR_INTERNET_INVALID_URL);
  c->port = port;
  return Register(c);
}

HINTERNET HttpOpenRequestW(HINTERNET connect, const wchar_t* verb, const wchar_t* objectName, const wchar_t*,
                           const wchar_t*, const wchar_t**, DWORD flags, DWORD_PTR) {
  auto c = Lookup<Connection>(connect, Kind::Connection);
  if (!c) return nullptr;
  auto r = std::make_shared<Request>(c);
  r->method = verb && *verb ? WideToUtf8(verb) : std::string("GET");
  if (r->method.find_first_of(" \t\r\n") != std::string::npos) return FailHandle(ERROR_INVALID_PARAMETER);
  std::string object = objectName && *objectName ? WideToUtf8(objectName) : std::string("/");
  if (object[0] != '/') object = "/" + object;
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  const INTERNET_PORT standard = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  const INTERNET_PORT port = c->port == INTERNET_INVALID_PORT_NUMBER ? standard : c->port;
  const std::string host = c->host.find(':') != std::string::npos ? "[" + c->host + "]" : c->host;
  r->url = std::string(secure ? "https://" : "http://") + host +
           (port == standard ? "" : ":" + std::to_string(port)) + object;
  return Register(r);
}

BOOL HttpAddRequestHeadersW(HINTERNET request, const wchar_t* headers, DWORD headersLength, DWORD modifiers) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (r->started) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  HeaderList added;
  if (!headers || !ParseHeaderLines(Narrow(headers, headersLength), added))
    return Fail(ERROR_INVALID_PARAMETER);
  for (auto& header : added) {
    const std::string& name = header.first;
    const bool present = FindHeader(r->requestHeaders, name) != nullptr;
    if ((modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) && present) continue;
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
      std::erase_if(r->requestHeaders, [&](const auto& h) { return base::AsciiEqualNoCase(h.first, name); });
    }
    r->requestHeaders.emplace_back(name, header.second);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL HttpSendRequestExW(HINTERNET request, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW*, DWORD,
                        DWORD_PTR) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (r->started || r->announced) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  r->announced = true;
  r->bodyTotal = buffersIn ? buffersIn->dwBufferTotal : 0;
  r->body.reserve(r->bodyTotal);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL HttpSendRequestW(HINTERNET request, const wchar_t* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (r->started || r->announced) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (!optional && optionalLength > 0) return Fail(ERROR_INVALID_PARAMETER);
  if (headers && !ParseHeaderLines(Narrow(headers, headersLength), r->requestHeaders))
    return Fail(ERROR_INVALID_PARAMETER);
  if (optionalLength > 0) {
    r->announced = true;
    r->body.assign(static_cast<const char*>(optional), optionalLength);
    r->bodyTotal = optionalLength;
  }
  return StartAndWaitForHeaders(*r) ? TRUE : FALSE;
}

BOOL InternetWriteFile(HINTERNET file, const void* buffer, DWORD numberOfBytesToWrite,
                       DWORD* numberOfBytesWritten) {
  auto r = Lookup<Request>(file, Kind::Request);
  if (!r) return FALSE;
  if (!r->announced || r->started) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if ((!buffer && numberOfBytesToWrite > 0) || !numberOfBytesWritten ||
      r->body.size() + numberOfBytesToWrite > r->bodyTotal)
    return Fail(ERROR_INVALID_PARAMETER);
  r->body.append(static_cast<const char*>(buffer), numberOfBytesToWrite);
  *numberOfBytesWritten = numberOfBytesToWrite;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW*, DWORD, DWORD_PTR) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (!r->announced || r->started || r->body.size() != r->bodyTotal)
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  return StartAndWaitForHeaders(*r) ? TRUE : FALSE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (!r->headersDone) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER);
  std::string value;
  switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE:
      value = std::to_string(r->status);
      break;
    case HTTP_QUERY_CONTENT_LENGTH: {
      const std::string* v = FindHeader(r->headers, "Content-Length");
      if (!v) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
      value = *v;
      break;
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(value) > 0xFFFFFFFFull)
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    if (!buffer || *bufferLength < sizeof(DWORD)) {
      *bufferLength = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const DWORD number = DWORD(std::stoull(value));
    std::memcpy(buffer, &number, sizeof(number));
    *bufferLength = sizeof(DWORD);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const std::wstring text = Utf8ToWide(value);
  const DWORD needed = DWORD((text.size() + 1) * sizeof(wchar_t));
  if (!buffer || *bufferLength < needed) {
    *bufferLength = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *bufferLength = needed - DWORD(sizeof(wchar_t));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead) {
  auto r = Lookup<Request>(file, Kind::Request);
  if (!r) return FALSE;
  if (!numberOfBytesRead || (!buffer && numberOfBytesToRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
  *numberOfBytesRead = 0;
  if (!r->started) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // The silence that ends a read is counted from here: the time the reader took since its
  // last read is not the server's.
  r->lastActivity = r->Now();
  auto* out = static_cast<char*>(buffer);
  DWORD copied = 0;
  while (copied < numberOfBytesToRead) {
    const size_t available = r->pending.size() - r->pendingOffset;
    if (available > 0) {
      const size_t n = std::min<size_t>(available, numberOfBytesToRead - copied);
      std::memcpy(out + copied, r->pending.data() + r->pendingOffset, n);
      r->pendingOffset += n;
      copied += DWORD(n);
      continue;
    }
    r->pending.clear();
    r->pendingOffset = 0;
    if (!WaitForBody(*r)) break;
  }
  *numberOfBytesRead = copied;
  if (copied == 0 && r->done && r->result != ERROR_SUCCESS) return Fail(r->result);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET file, DWORD* numberOfBytesAvailable, DWORD, DWORD_PTR) {
  auto r = Lookup<Request>(file, Kind::Request);
  if (!r) return FALSE;
  if (!numberOfBytesAvailable) return Fail(ERROR_INVALID_PARAMETER);
  *numberOfBytesAvailable = 0;
  if (!r->started) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  r->lastActivity = r->Now();
  while (r->pending.size() == r->pendingOffset && WaitForBody(*r)) {
  }
  if (const size_t available = r->pending.size() - r->pendingOffset; available > 0) {
    *numberOfBytesAvailable = DWORD(std::min<size_t>(available, 0xFFFFFFFFu));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (r->result != ERROR_SUCCESS) return Fail(r->result);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET internet) {
  std::vector<std::shared_ptr<Object>> released;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(internet));
    if (it == t.objects.end()) return Fail(ERROR_INVALID_HANDLE);
    Object* closing = it->second.get();
    closing->closed = true;
    for (auto child = t.objects.begin(); child != t.objects.end();) {
      if (child->second.get() == closing || child->second->DescendsFrom(closing)) {
        child->second->closed = true;
        released.push_back(std::move(child->second));
        child = t.objects.erase(child);
      } else {
        ++child;
      }
    }
  }
  // The objects go (and their transfers with them) outside the table's lock; one that an
  // operation on another thread still uses goes when that operation ends.
  released.clear();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// --- Downloads to a file -----------------------------------------------------------------

HRESULT URLDownloadToFileW(void*, const wchar_t* url, const wchar_t* fileName, DWORD, void*) {
  if (!url || !*url || !fileName || !*fileName) return E_INVALIDARG;
  HINTERNET session = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return INET_E_DOWNLOAD_FAILURE;
  HRESULT result = INET_E_DOWNLOAD_FAILURE;
  if (HINTERNET request = InternetOpenUrlW(session, url, nullptr, 0, INTERNET_FLAG_RELOAD, 0)) {
    DWORD status = 0, size = sizeof(status);
    if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        status >= 200 && status < 300) {
      fs::ReplacingFile file(WideToUtf8(fileName));
      bool ok = file.IsOpen();
      char buffer[16384];
      while (ok) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer, sizeof(buffer), &read))
          ok = false;
        else if (read == 0)
          break;
        else if (std::fwrite(buffer, 1, read, file.Stream()) != read)
          ok = false;
      }
      if (ok && file.Commit()) result = S_OK;
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return result;
}

namespace http {

std::wstring ErrorText(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      return L"The operation timed out";
    case ERROR_INTERNET_INTERNAL_ERROR:
      return L"An internal error occurred";
    case ERROR_INTERNET_INVALID_URL:
      return L"The URL is invalid";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return L"The URL does not use a recognized protocol";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return L"The server name or address could not be resolved";
    case ERROR_INTERNET_INVALID_OPTION:
      return L"The option is invalid";
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return L"The operation was canceled";
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
      return L"The type of handle supplied is incorrect for this operation";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
      return L"The handle is in the wrong state for the requested operation";
    case ERROR_INTERNET_CANNOT_CONNECT:
      return L"A connection with the server could not be established";
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return L"The connection with the server was terminated abnormally";
    case ERROR_INTERNET_CONNECTION_RESET:
      return L"The connection with the server was reset";
    case ERROR_INTERNET_INVALID_CA:
      return L"The certificate authority is invalid or incorrect";
    case ERROR_HTTP_HEADER_NOT_FOUND:
      return L"The requested header could not be located";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return L"The server returned an invalid or unrecognized response";
    case ERROR_HTTP_REDIRECT_FAILED:
      return L"The redirection failed";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return L"An error occurred in the secure channel support";
    default:
      return std::wstring();
  }
}

namespace test {
void SetTrustedCaFile(std::string pemFile) {
  std::lock_guard<std::mutex> lock(gCaLock);
  gCaFile = std::move(pemFile);
}
}  // namespace test

}  // namespace http
}  // namespace win
