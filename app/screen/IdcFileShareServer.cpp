// The inter-device channel's HTTP file share (the phone fetches offered files by number) and
// the readers of the file-share links that the phone sends for its own files.
#include <civetweb.h>
#include <sys/stat.h>

#include <cstring>

#include "app/screen/CInterDevicesCommand.h"
#include "corvex/Log.h"
#include "platform/text/Convert.h"

namespace {

constexpr char kFileSharePrefix[] = "/fileshare/";
// A file name the phone sends is at most this many bytes once decoded.
constexpr size_t kUrlDecodeLimit = 261;

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// What the channel owns while its share runs; the server's user data.
struct IdcFileShareServer {
  CInterDevicesCommand* owner = nullptr;
  std::string phoneAddress;
  mg_context* context = nullptr;

  // On a server thread: every request is answered here, nothing by the library's own file
  // serving.
  static int OnFileShareRequest(mg_connection* connection);
};

void IdcFileShareServerDeleter::operator()(IdcFileShareServer* server) const { delete server; }

int IdcFileShareServer::OnFileShareRequest(mg_connection* connection) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::OnFileShareRequest";
  const mg_request_info* request = mg_get_request_info(connection);
  auto* self = request ? static_cast<IdcFileShareServer*>(request->user_data) : nullptr;
  if (!self) return 0;
  // The address filter of the listener already keeps everyone else out.
  if (self->phoneAddress != request->remote_addr) {
    mg_send_http_error(connection, 403, "%s", "Forbidden");
    return 1;
  }
  const char* method = request->request_method ? request->request_method : "";
  const bool readOnly = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
  const char* uri = request->local_uri_raw ? request->local_uri_raw : request->request_uri;
  const int index = readOnly ? CInterDevicesCommand::FileShareIndexFromUri(uri) : -1;
  const std::string path = index >= 0 ? win::WideToUtf8(self->owner->SharedFile(index)) : std::string();
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    _Log(1, kFn, __LINE__, L"[%s] not offered: %d", kFn, index);
    mg_send_http_error(connection, 404, "%s", "Not Found");
    return 1;
  }
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] sending %s", kFn, win::Utf8ToWide(path).c_str());
  mg_send_file(connection, path.c_str());
  return 1;
}

int CInterDevicesCommand::FileShareIndexFromUri(const char* uri) {
  if (!uri || std::strncmp(uri, kFileSharePrefix, sizeof kFileSharePrefix - 1) != 0) return -1;
  const char* digits = uri + sizeof kFileSharePrefix - 1;
  const size_t count = std::strlen(digits);
  if (count == 0 || count > 9) return -1;
  int index = 0;
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    index = index * 10 + (digits[i] - '0');
  }
  return index;
}

int CInterDevicesCommand::AddSharedFile(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(_sharedFilesLock);
  _sharedFiles.push_back(path);
  return int(_sharedFiles.size()) - 1;
}

std::wstring CInterDevicesCommand::SharedFile(int index) {
  std::lock_guard<std::mutex> lock(_sharedFilesLock);
  return index >= 0 && size_t(index) < _sharedFiles.size() ? _sharedFiles[size_t(index)] : std::wstring();
}

void CInterDevicesCommand::StartFileShare(const std::wstring& localAddress, const std::wstring& phoneAddress) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::StartFileShare";
  std::lock_guard<std::mutex> lock(_fileShareLock);
  if (_fileShare) return;
  std::unique_ptr<IdcFileShareServer, IdcFileShareServerDeleter> share(new IdcFileShareServer);
  share->owner = this;
  share->phoneAddress = win::WideToUtf8(phoneAddress);
  char port[16];
  std::snprintf(port, sizeof port, "%d", _settings.fileSharePort);
  const std::string listening = win::WideToUtf8(localAddress) + ":" + port;
  const std::string acl = "-0.0.0.0/0,+" + share->phoneAddress;
  const char* options[] = {"listening_ports", listening.c_str(), "num_threads", "10", "enable_keep_alive", "yes",
                           "access_control_list", acl.c_str(), nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &IdcFileShareServer::OnFileShareRequest;
  share->context = mg_start(&callbacks, share.get(), options);
  if (!share->context) {
    // The channel runs on without the share.
    _Log(3, kFn, __LINE__, L"[%s] the file share cannot listen on port %d", kFn, _settings.fileSharePort);
    return;
  }
  _fileShare = std::move(share);
}

void CInterDevicesCommand::StopFileShare() {
  std::unique_ptr<IdcFileShareServer, IdcFileShareServerDeleter> share;
  {
    std::lock_guard<std::mutex> lock(_fileShareLock);
    share = std::move(_fileShare);
  }
  // Returns once the server's threads have ended: no request runs on a freed record.
  if (share && share->context) mg_stop(share->context);
}

int CInterDevicesCommand::GetFileSharePort() {
  std::lock_guard<std::mutex> lock(_fileShareLock);
  if (!_fileShare || !_fileShare->context) return 0;
  mg_server_port port{};
  return mg_get_server_ports(_fileShare->context, 1, &port) == 1 ? port.port : 0;
}

// --- File-share links -----------------------------------------------------------------------

std::wstring CInterDevicesCommand::UrlDecode(const std::wstring& text) {
  const std::string in = win::WideToAnsi(text);
  std::string out;
  size_t i = 0;
  for (; i < in.size() && out.size() < kUrlDecodeLimit; ++i) {
    const unsigned char c = uint8_t(in[i]);
    if (c == '%' && i + 2 < in.size()) {
      const int high = HexValue(uint8_t(in[i + 1])), low = HexValue(uint8_t(in[i + 2]));
      if (high >= 0 && low >= 0) {
        out += char(high << 4 | low);
        i += 2;
        continue;
      }
    }
    out += char(c);
  }
  if (i < in.size()) {
    // Cut short: a character whose bytes did not all fit is dropped whole.
    size_t lead = out.size();
    while (lead > 0 && (uint8_t(out[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const unsigned char first = uint8_t(out[lead - 1]);
      const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (out.size() - (lead - 1) < need) out.resize(lead - 1);
    }
  }
  _Log(1, L"CInterDevicesCommand::UrlDecode", __LINE__, L"index:[%d]", int(out.size()));
  return win::Utf8ToWide(out);
}

void CInterDevicesCommand::ParseFileShareUrl(const std::wstring& link, std::wstring& baseUrl, std::wstring& fileName,
                                             int64_t& size) {
  static constexpr wchar_t kNoSingleName[] = L"duet|to";
  size_t begin = link.find(L"http://");
  if (begin == std::wstring::npos) begin = link.find(L"https://");
  if (begin == std::wstring::npos) begin = 0;
  const std::wstring text = link.substr(begin);
  const bool noSingleName = link.find(kNoSingleName) != std::wstring::npos;
  auto valueAfter = [&](const wchar_t* key, std::wstring& value) {
    const size_t at = text.find(key);
    if (at == std::wstring::npos) return false;
    const size_t from = at + std::wcslen(key);
    value = text.substr(from, text.find(L'&', from) - from);
    return true;
  };
  const size_t query = text.find(L'?');
  if (query != std::wstring::npos) {
    baseUrl = text.substr(0, query);
    if (!valueAfter(L"&fn=", fileName) && !valueAfter(L"?fn=", fileName)) fileName = text;
    std::wstring sizeText;
    size = valueAfter(L"&size=", sizeText) ? std::wcstoll(sizeText.c_str(), nullptr, 10) : 0;
    if (size < 0) size = 0;
    if (noSingleName) {
      fileName = kNoSingleName;
      size = 0;
      if (baseUrl.find(kNoSingleName) == std::wstring::npos) baseUrl += std::wstring(L"/") + kNoSingleName;
    }
    return;
  }
  baseUrl = text;
  const size_t slash = baseUrl.rfind(L'/');
  fileName = slash == std::wstring::npos ? baseUrl : baseUrl.substr(slash + 1);
  if (fileName.empty() && noSingleName) fileName = kNoSingleName;
  if (baseUrl.find(L"!@#$%") == std::wstring::npos) fileName = UrlDecode(fileName);
  size = 0;
}

int CInterDevicesCommand::GetPortFromUrl(const std::wstring& url) {
  const size_t first = url.find(L':');
  if (first == std::wstring::npos) return -1;
  const size_t second = url.find(L':', first + 1);
  if (second == std::wstring::npos) return -1;
  const std::wstring field = url.substr(second + 1, url.find(L':', second + 1) - second - 1);
  return int(std::wcstol(field.substr(0, field.find(L'/')).c_str(), nullptr, 10));
}

int CInterDevicesCommand::GetFileSharePort(const std::wstring& list) {
  const size_t scheme = list.find(L"://");
  if (scheme == std::wstring::npos) return 0;
  const size_t host = scheme + 3;
  const size_t end = list.find(L'/', host);
  const size_t colon = list.find(L':', host);
  if (colon == std::wstring::npos || (end != std::wstring::npos && colon > end)) return 0;
  const std::wstring digits = list.substr(colon + 1, end == std::wstring::npos ? std::wstring::npos : end - colon - 1);
  if (digits.empty() || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
  const long port = std::wcstol(digits.c_str(), nullptr, 10);
  return port > 0 && port < 65536 ? int(port) : 0;
}
