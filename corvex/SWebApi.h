// The client of the maker's web services: the update service's version query, downloads with
// progress, the error-report upload and the notice text.
//
// The version query, the downloads and the error report each run on a worker thread of their
// own and report through the owner's callback, on that worker; the notice query is a static,
// synchronous call. Where the services are is deployment configuration (see
// corvex/settings/HelperSettings.h); the download and error-report addresses come from the
// caller.
//
// Destroying an SWebApi cancels its workers' requests and waits for the workers to end;
// once destruction has begun the callback is no longer called. The callback must therefore
// not destroy the object it reports for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

class HttpClient;

enum WEBAPI_RES_TYPE : int32_t {
  WEBAPI_RES_END = 0,       // the operation ended: it failed, or an error report was answered
  WEBAPI_RES_VERSION = 1,   // the update information is ready
  WEBAPI_RES_PROGRESS = 2,  // download progress
  WEBAPI_RES_COMPLETE = 3,  // the download is complete: the file is whole at its path
};

enum WEBAPI_ERROR : int32_t {
  WEBAPI_ERROR_NONE = 0,
  WEBAPI_ERROR_REFUSED = 1,    // the service answered but refused, or its answer lacks what was asked
  WEBAPI_ERROR_FILE = 2,       // the download's target file could not be opened or written
  WEBAPI_ERROR_NETWORK = 4,    // no internet connection, the service is unreachable, or the request failed
  WEBAPI_ERROR_CANCELLED = 8,  // the progress callback ended the download
};

// The update service's answer (8-bit texts, as extracted from the reply).
struct UpdateVersionInfo {
  std::string reply;
  std::string version;
  std::string downloadUrl;
  std::string isMandatory;
};

struct DownloadProgress {
  uint32_t total;     // from Content-Length, 0 when unknown
  uint32_t received;  // bytes so far
  uint32_t percent;   // received * 100 / total, truncated; 0 when the total is 0
  uint32_t speed;     // bytes per second
};

// What the callback gets; the record and what it points to live only during the call.
struct WEBAPI_DATA {
  WEBAPI_RES_TYPE type;
  WEBAPI_ERROR error;
  UpdateVersionInfo* result;   // the version query only
  DownloadProgress* progress;  // progress reports only
};
static_assert(offsetof(WEBAPI_DATA, error) == 4 && offsetof(WEBAPI_DATA, result) == 8 &&
              offsetof(WEBAPI_DATA, progress) == 16 && sizeof(WEBAPI_DATA) == 24);

// The crash record that the crash handling fills (also in a shared memory block of this
// layout): 8-bit fields in the ANSI code page, wide fields in UTF-16, each zero-terminated
// inside its field.
struct _BUGREPORT {
  char szMacAddress[1024];
  char szOSVersion[256];
  char szOSLocale[256];
  char szSWVersion[33];
  char szDate[33];
  char16_t tszComments[1];
  char szExceptionType[16];
  char16_t tszLastCallstack[512];
  char szFaultMethod[64];
  char szApplication[16];
  char16_t tszCallStack[4000];
  char szExceptionFileName[260];
  char szDumpFileName[260];
  char16_t tszOriginalDumpFileName[260];
  char szRegionCode[16];
  char szModelName[16];
};
static_assert(sizeof(_BUGREPORT) == 11796);
static_assert(offsetof(_BUGREPORT, tszComments) == 1602 && offsetof(_BUGREPORT, szExceptionType) == 1604 &&
              offsetof(_BUGREPORT, tszLastCallstack) == 1620 && offsetof(_BUGREPORT, szFaultMethod) == 2644 &&
              offsetof(_BUGREPORT, tszCallStack) == 2724 &&
              offsetof(_BUGREPORT, szExceptionFileName) == 10724 &&
              offsetof(_BUGREPORT, tszOriginalDumpFileName) == 11244 &&
              offsetof(_BUGREPORT, szRegionCode) == 11764 && offsetof(_BUGREPORT, szModelName) == 11780);

using WEBAPI_CALLBACK = bool (*)(WEBAPI_DATA* data);

class CORVEX_API SWebApi {
 public:
  // callback may be null: then nobody is told.
  explicit SWebApi(WEBAPI_CALLBACK callback);
  ~SWebApi();
  SWebApi(const SWebApi&) = delete;
  SWebApi& operator=(const SWebApi&) = delete;

  // The update service's endpoint, by the `UpdateServer` setting: 1 the QA service, 2 the
  // production service's staging path, anything else production.
  static CString GetUpdateServerURL();
  static CString GetDuettoUpdateUrl(const CString& unused1, bool unused2, const CString& unused3);

  // Starts the version query: {VERSION, NONE, result} when the service answered "ok", else
  // {END, REFUSED} or {END, NETWORK}. Returns at once. The arguments are not used.
  void GetUpdateVersion(const CString& unused1, bool unused2, const CString& unused3);
  // Starts a download of url to path: progress reports, then {COMPLETE, NONE} once the file is
  // whole at path; on failure {END, FILE / NETWORK / CANCELLED}, and nothing new is left at
  // path. Returns at once. A false answer to a progress report ends the download.
  void GetDownLoad(const CString& url, const CString& path);
  // On the calling thread: reads the page and downloads, as GetDownLoad, the address of its
  // refresh redirect ("URL=" up to the next double quote); {END, NETWORK} when the page
  // cannot be read, {END, REFUSED} when it names no address.
  void GetDownLoadQuillary(const CString& pageUrl, const CString& path);
  // On the calling thread: the notice text, empty when there is none or on any failure.
  static CString GetNoticeFromServer();
  // Starts the upload of an error report to url; {END, NONE} when the service took it, else
  // {END, REFUSED} or {END, NETWORK}. The record must stay valid until the callback has run.
  // A dump that does not lie inside the crash dump folder is not sent.
  void SendFaultcast(const CString& url, _BUGREPORT& report);
  // Whether a request of this object is in progress.
  bool IsWorking();

  // The data and progress callbacks of the downloads. writeCallbackFile writes size * count
  // bytes to the sink and answers count (0 without a sink or when the write fails);
  // progressCallback reports to the SWebApi that user points to and answers its callback's
  // answer (1 when it has no callback, 0 once it is being destroyed).
  static unsigned writeCallbackFile(const void* bytes, unsigned size, unsigned count, FILE* sink);
  static unsigned progressCallback(void* user, unsigned total, unsigned received, unsigned speed);

 protected:
  // The crash text of the current record (empty without one).
  std::string GetCrashData();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  bool CallData(WEBAPI_DATA* data, WEBAPI_RES_TYPE type, WEBAPI_ERROR error);
  bool CallData(WEBAPI_RES_TYPE type, WEBAPI_ERROR error);
  void Start(std::function<void()> work);
  // The client of a request in progress, so that destruction can cancel it.
  void Register(HttpClient* client);
  void Unregister(HttpClient* client);

  void Callback_UpdateVersion(CString url);
  void Callback_DownLoad(CString url, CString path);
  void Callback_SendFaultcast(CString url, _BUGREPORT* report);

  WEBAPI_CALLBACK _callback;
  CString _url;
  CString _path;
  _BUGREPORT* _report = nullptr;
  std::mutex _lock;
  std::vector<HttpClient*> _clients;
  std::vector<Worker> _workers;
  std::atomic<bool> _stopping{false};
};
