#include "corvex/SWebApi.h"

#include <algorithm>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/settings/HelperSettings.h"
#include "corvex/web/HttpClient.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/http/Http.h"
#include "platform/text/Convert.h"

namespace {

constexpr int kServiceTimeoutMs = 3000;

}  // namespace

SWebApi::SWebApi(WEBAPI_CALLBACK callback) : _callback(callback) {}

SWebApi::~SWebApi() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _stopping = true;
    for (HttpClient* client : _clients) client->Abort();
    workers = std::move(_workers);
  }
  for (Worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

void SWebApi::Start(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(_lock);
  if (_stopping) return;
  // Workers that have ended are joined here, so that their threads do not pile up.
  auto ended =
      std::partition(_workers.begin(), _workers.end(), [](const Worker& w) { return !w.done->load(); });
  for (auto it = ended; it != _workers.end(); ++it) it->thread.join();
  _workers.erase(ended, _workers.end());
  auto done = std::make_shared<std::atomic<bool>>(false);
  _workers.push_back({std::thread([work = std::move(work), done] {
                        work();
                        done->store(true);
                      }),
                      done});
}

void SWebApi::Register(HttpClient* client) {
  std::lock_guard<std::mutex> guard(_lock);
  _clients.push_back(client);
  if (_stopping) client->Abort();
}

void SWebApi::Unregister(HttpClient* client) {
  std::lock_guard<std::mutex> guard(_lock);
  std::erase(_clients, client);
}

bool SWebApi::IsWorking() {
  std::lock_guard<std::mutex> guard(_lock);
  return !_clients.empty();
}

bool SWebApi::CallData(WEBAPI_DATA* data, WEBAPI_RES_TYPE type, WEBAPI_ERROR error) {
  data->type = type;
  data->error = error;
  if (!_callback || _stopping) return false;
  return _callback(data);
}

bool SWebApi::CallData(WEBAPI_RES_TYPE type, WEBAPI_ERROR error) {
  WEBAPI_DATA data{};
  return CallData(&data, type, error);
}

CString SWebApi::GetUpdateServerURL() {
  constexpr const wchar_t* kFunction = L"SWebApi::GetUpdateServerURL";
  switch (EnvironVar::GetShouldUseTestUpdateServer()) {
    case 1:
      _Log(1, kFunction, __LINE__, L"Using QA server to update Morvane Kelda");
      return corvex::settings::UpdateServiceUrl(true) + L"/version/Windows";
    case 2:
      _Log(1, kFunction, __LINE__, L"Using Staging server to update Morvane Kelda");
      return corvex::settings::UpdateServiceUrl(false) + L"/staging/version/Windows";
    default:
      _Log(1, kFunction, __LINE__, L"Using production server to update Morvane Kelda");
      return corvex::settings::UpdateServiceUrl(false) + L"/version/Windows";
  }
}

CString SWebApi::GetDuettoUpdateUrl(const CString&, bool, const CString&) { return GetUpdateServerURL(); }

void SWebApi::GetUpdateVersion(const CString&, bool, const CString&) {
  _url = GetUpdateServerURL();
  Start([this, url = _url] { Callback_UpdateVersion(url); });
}

void SWebApi::GetDownLoad(const CString& url, const CString& path) {
  _url = url;
  _path = path;
  Start([this, url, path] { Callback_DownLoad(url, path); });
}

void SWebApi::Callback_UpdateVersion(CString url) {
  constexpr const wchar_t* kFunction = L"SWebApi::Callback_UpdateVersion";
  UpdateVersionInfo info;
  WEBAPI_DATA data{};
  data.result = &info;
  const INTERNET_STATUS internet = SUtil::IsConnectedToInternet();
  const int alive = SUtil::IsUrlAlive(url);
  if (internet != INTERNET_CONNECTED || !alive) {
    CallData(&data, WEBAPI_RES_END, WEBAPI_ERROR_NETWORK);
    _Log(1, kFunction, __LINE__, L"[AWS Response] Internet Status: %d | Server Status: %d | WEBAPI_ERROR: %d",
         int(internet), alive, int(data.error));
    return;
  }
  HttpClient client;
  Register(&client);
  if (!client.getInternetResponse(url.GetString(), kServiceTimeoutMs)) {
    _Log(1, kFunction, __LINE__, L"[AWS Response] doGet Error...");
    CallData(&data, WEBAPI_RES_END, WEBAPI_ERROR_NETWORK);
    Unregister(&client);
    return;
  }
  info.reply = client._replyBuffer;
  _Log(1, kFunction, __LINE__, L"[AWS Response] :%S, Buffer Size: %d", info.reply.c_str(),
       int(client._replyLength));
  if (SUtil::getjsonevalue(info.reply, "resultMessage") != "ok") {
    CallData(&data, WEBAPI_RES_END, WEBAPI_ERROR_REFUSED);
  } else {
    info.version = SUtil::getjsonevalue(info.reply, "version");
    info.downloadUrl = SUtil::getjsonevalue(info.reply, "downloadUrl");
    info.isMandatory = SUtil::getjsonevalue(info.reply, "isMandatory");
    _Log(1, kFunction, __LINE__, L"[AWS Response] Completed");
    CallData(&data, WEBAPI_RES_VERSION, WEBAPI_ERROR_NONE);
  }
  Unregister(&client);
}

void SWebApi::Callback_DownLoad(CString url, CString path) {
  constexpr const wchar_t* kFunction = L"SWebApi::Callback_DownLoad";
  _Log(1, kFunction, __LINE__, L"Path:%s, Url:%s", path.GetString(), url.GetString());
  // The file takes the place of path only once it is whole.
  win::fs::ReplacingFile file(win::WideToAnsi(path.str()));
  if (!file.IsOpen()) {
    _Log(1, kFunction, __LINE__, L"the target file cannot be created");
    CallData(WEBAPI_RES_END, WEBAPI_ERROR_FILE);
    return;
  }
  HttpClient client;
  client._dataCallback = writeCallbackFile;
  client._sink = file.Stream();
  client._progressCallback = progressCallback;
  client._progressUser = this;
  Register(&client);
  if (client.getInternetFileDownLoad(url.GetString())) {
    if (file.Commit()) {
      _Log(1, kFunction, __LINE__, L"Completed");
      CallData(WEBAPI_RES_COMPLETE, WEBAPI_ERROR_NONE);
    } else {
      _Log(1, kFunction, __LINE__, L"the file could not be written whole");
      CallData(WEBAPI_RES_END, WEBAPI_ERROR_FILE);
    }
  } else {
    file.Discard();
    WEBAPI_ERROR error = WEBAPI_ERROR_NETWORK;
    if (client._lastError == int32_t(win::ERROR_INTERNET_OPERATION_CANCELLED)) error = WEBAPI_ERROR_CANCELLED;
    if (client._lastError == HttpClient::kSinkFailed) error = WEBAPI_ERROR_FILE;
    CallData(WEBAPI_RES_END, error);
  }
  Unregister(&client);
}

void SWebApi::GetDownLoadQuillary(const CString& pageUrl, const CString& path) {
  HttpClient client;
  Register(&client);
  if (!client.getInternetResponse(pageUrl.GetString(), -1)) {
    CallData(WEBAPI_RES_END, WEBAPI_ERROR_NETWORK);
    Unregister(&client);
    return;
  }
  const CString page(win::AnsiToWide(client._replyBuffer));
  CString target;
  const int at = page.Find(L"URL=");
  if (at >= 0) {
    const int start = at + 4;
    const int quote = page.Find(L'"', start);
    if (quote >= 0) target = page.Mid(start, quote - start);
  }
  Unregister(&client);
  if (target.IsEmpty()) {
    CallData(WEBAPI_RES_END, WEBAPI_ERROR_REFUSED);
    return;
  }
  GetDownLoad(target, path);
}

CString SWebApi::GetNoticeFromServer() {
  HttpClient client;
  client.getInternetResponse(GetUpdateServerURL().GetString(), kServiceTimeoutMs);
  std::string reply = client._replyBuffer;
  return SUtil::ParseCarriageReturnString(SUtil::ConvertstringTowstring(reply));
}

unsigned SWebApi::writeCallbackFile(const void* bytes, unsigned size, unsigned count, FILE* sink) {
  if (!sink) return 0;
  const size_t length = size_t(size) * count;
  return std::fwrite(bytes, 1, length, sink) == length ? count : 0;
}

unsigned SWebApi::progressCallback(void* user, unsigned total, unsigned received, unsigned speed) {
  auto* self = static_cast<SWebApi*>(user);
  if (!self || self->_stopping) return 0;
  if (!self->_callback) return 1;
  DownloadProgress progress{total, received, total == 0 ? 0u : unsigned(uint64_t(received) * 100 / total),
                            speed};
  WEBAPI_DATA data{};
  data.progress = &progress;
  return self->CallData(&data, WEBAPI_RES_PROGRESS, WEBAPI_ERROR_NONE) ? 1 : 0;
}
