// The library's HTTP client, for the web service client only: a GET read whole into memory, a
// GET streamed through a data and a progress callback, and a multipart form POST of parts
// added beforehand. Each request is synchronous on the calling thread and opens a session of
// its own. Failures are logged and leave their code in _lastError.
//
// An answer whose status is outside 2xx is a failure, whatever body it carries; a body is
// read to its end, and one that ends before its announced length is a failure. Bodies read
// into memory and forms are held to a size limit.
//
// A client belongs to one thread, on which its callbacks run; only Abort may come from
// another.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/CString.h"

class HttpClient {
 public:
  // Called for each block of a download (size 1, count the block's length); a result other
  // than count ends the download as a failure.
  using DataCallback = unsigned (*)(const void* bytes, unsigned size, unsigned count, FILE* sink);
  // Called after each block of a download with its owner's user data; 0 ends the download,
  // which then fails with ERROR_INTERNET_OPERATION_CANCELLED.
  using ProgressCallback = unsigned (*)(void* user, unsigned total, unsigned received, unsigned speed);

  static constexpr size_t kMaxReplyBytes = size_t(16) << 20;
  static constexpr size_t kMaxFormBytes = size_t(128) << 20;
  // _lastError when a request was refused without an answer from the layer.
  static constexpr int32_t kNoFile = 5;             // the address could not be opened
  static constexpr int32_t kTooLarge = 8;           // a body or a form beyond its limit
  static constexpr int32_t kSinkFailed = 29;        // the data callback did not take a block
  static constexpr int32_t kStatusRefused = 12152;  // a status outside 2xx

  HttpClient() = default;
  virtual ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET into _replyBuffer; a timeout of -1 keeps the layer's defaults, others set the send
  // and receive time-outs (not the connect time-out).
  bool getInternetResponse(const wchar_t* url, int timeoutMs);
  // GET passed block by block to the callbacks; true once the body ran to its end.
  bool getInternetFileDownLoad(const wchar_t* url);
  void AddField(const std::string& name, const std::string& value);
  // A file part: with fromFile dataOrPath is the path of a file whose bytes form the part (a
  // file that cannot be read, or is too large for the form, adds nothing), else the part's
  // data itself.
  void AddBoundary(const std::string& name, const std::string& fileName, const std::string& dataOrPath,
                   bool fromFile);
  // POSTs the parts as multipart/form-data and reads the answer into _replyBuffer; true when
  // the status was 200.
  bool sendPost(const wchar_t* url);
  // Stores the code and logs "[where] Error massage:(code)text".
  void LogError(const CString& where, int32_t code);
  // Any thread: ends the request in progress, and every later one, as cancelled.
  void Abort();

  // The reply of the last request read into memory (always followed by a zero byte).
  std::string _replyBuffer;
  // The bytes of that reply; for a download, the announced total (0 when unknown).
  uint32_t _replyLength = 0;
  DataCallback _dataCallback = nullptr;
  ProgressCallback _progressCallback = nullptr;
  void* _progressUser = nullptr;
  FILE* _sink = nullptr;
  int32_t _lastError = 0;
  std::vector<std::string> _formParts;

 private:
  // This request's session, closed when it goes out of scope.
  struct Session {
    HttpClient* client;
    void* handle;
    ~Session();
  };
  // Opens this request's session; its handle is null (with _lastError) when aborted or refused.
  Session OpenSession(const wchar_t* function);
  void CloseSession(void* session);
  // Opens an address on the session; null (logged, with _lastError) when it cannot.
  void* OpenUrl(void* session, const wchar_t* url, DWORD flags, const wchar_t* function);
  // Reads the body of request to its end into _replyBuffer; false (logged) on failure.
  bool ReadReply(void* request, const wchar_t* function);

  std::atomic<void*> _session{nullptr};
  std::atomic<bool> _aborted{false};
};
