// HTTP requests as WinINet and the URL monikers offer them, on libcurl: a session with its
// agent name, proxy and time-outs, requests opened from an address or built on a connection,
// their status and headers, the body read as a stream, a body sent with a request, and the
// closing of handles, which also cancels what a handle is doing on another thread.
//
// Only http and https are spoken; TLS certificates and host names are always verified
// against the system's trust store. There is no cache here: the cache flags change nothing.
// Redirects of a request without a body are followed (at most 10, to http and https only).
//
// Time-outs are measured on the clock a session was given (http::UseClock), else on the
// platform's clock (platform/sync). A limit of 0 or INFINITE waits
// without limit. Defaults: 60 s to connect, 30 s of silence while sending or receiving.
//
// A handle is used by one thread at a time; InternetCloseHandle may come from any thread:
// an operation in progress on the handle (or on a handle opened from it) then ends with
// ERROR_INTERNET_OPERATION_CANCELLED, and closing a handle closes the handles opened from it.
// Handle values are never reused, so closing a handle twice is harmless.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"  // S_OK, E_FAIL, E_INVALIDARG
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

using HINTERNET = void*;
using INTERNET_PORT = WORD;

// InternetOpen access types. PRECONFIG takes the proxy from the environment (http_proxy,
// https_proxy, no_proxy), DIRECT uses none, PROXY the first entry of the proxy text
// ("host:port"; an empty text connects directly). The bypass list is not used.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the scheme's default port
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;  // https on a request built on a connection
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;

// InternetSetOption: time-outs in milliseconds (a DWORD). Set on a session, they hold for
// the handles opened from it afterwards.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;

// HttpQueryInfo levels and modifier.
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// HttpAddRequestHeaders modifiers.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// Errors (GetLastError after a failed call).
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// HttpSendRequestEx / HttpEndRequest buffers: only dwBufferTotal (the length of the body that
// InternetWriteFile will send) is read.
struct INTERNET_BUFFERSW {
  DWORD dwStructSize;
  INTERNET_BUFFERSW* Next;
  const wchar_t* lpcszHeader;
  DWORD dwHeadersLength;
  DWORD dwHeadersTotal;
  void* lpvBuffer;
  DWORD dwBufferLength;
  DWORD dwBufferTotal;
  DWORD dwOffsetLow;
  DWORD dwOffsetHigh;
};

// InternetCrackUrl.
enum INTERNET_SCHEME : int {
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
};

struct URL_COMPONENTSW {
  DWORD dwStructSize;
  wchar_t* lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  wchar_t* lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  wchar_t* lpszUserName;
  DWORD dwUserNameLength;
  wchar_t* lpszPassword;
  DWORD dwPasswordLength;
  wchar_t* lpszUrlPath;
  DWORD dwUrlPathLength;
  wchar_t* lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

// URLDownloadToFile's failure.
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = HRESULT(0x800C0008u);

HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t* proxy,
                        const wchar_t* proxyBypass, DWORD flags);
BOOL InternetSetOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD length);

// Sends a GET for an http or https address and returns once the final answer's status and
// headers are in (or the whole answer, when it is short). headers: extra request lines
// ("Name: value\r\n"), headersLength in characters or -1 (as DWORD) for a terminated text.
HINTERNET InternetOpenUrlW(HINTERNET session, const wchar_t* url, const wchar_t* headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);

// A request built step by step: a connection to a server, a request on it, headers, the
// body's length announced by HttpSendRequestEx, the body written, and HttpEndRequest, which
// sends it all and returns once the answer's status and headers are in. The IPv6 literal of
// a server is given without brackets.
HINTERNET InternetConnectW(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port,
                           const wchar_t* userName, const wchar_t* password, DWORD service, DWORD flags,
                           DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connect, const wchar_t* verb, const wchar_t* objectName,
                           const wchar_t* version, const wchar_t* referrer, const wchar_t** acceptTypes,
                           DWORD flags, DWORD_PTR context);
BOOL HttpAddRequestHeadersW(HINTERNET request, const wchar_t* headers, DWORD headersLength, DWORD modifiers);
BOOL HttpSendRequestExW(HINTERNET request, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW* buffersOut,
                        DWORD flags, DWORD_PTR context);
// HttpSendRequest: sends the request with optional extra header lines (headersLength in
// characters, or -1 as DWORD for a terminated text) and optional body, and returns once the
// answer's status and headers are in. A request is sent once.
BOOL HttpSendRequestW(HINTERNET request, const wchar_t* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength);
// Writing more than the announced length fails with ERROR_INVALID_PARAMETER.
BOOL InternetWriteFile(HINTERNET file, const void* buffer, DWORD numberOfBytesToWrite,
                       DWORD* numberOfBytesWritten);
// Fails with ERROR_INTERNET_INCORRECT_HANDLE_STATE when less than the announced length was
// written.
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context);

// The status code or a header of the final answer. With HTTP_QUERY_FLAG_NUMBER the value is
// a DWORD; otherwise wide text, with *bufferLength in bytes: on success the bytes written
// without the terminator, on ERROR_INSUFFICIENT_BUFFER the bytes needed with it. A header
// the answer does not carry: ERROR_HTTP_HEADER_NOT_FOUND. The index is not used.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);

// Reads the body: waits until the buffer is full or the body has ended. TRUE with 0 bytes
// read at its end. A body that ends before its Content-Length, or a connection that breaks,
// fails (once what arrived before has been read) with the error of the break.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead);

// InternetQueryDataAvailable: the bytes that the next read can return without waiting,
// waiting for the first ones when none are in yet; 0 once the body has ended. FALSE with the
// error of a transfer that broke before anything was there to read.
BOOL InternetQueryDataAvailable(HINTERNET file, DWORD* numberOfBytesAvailable, DWORD flags, DWORD_PTR context);

BOOL InternetCloseHandle(HINTERNET internet);

// Splits an http or https address. For each part whose length is not 0: with a null
// pointer, the pointer is set into the address and the length to the part's characters;
// with a buffer, the part is copied there with a terminator (ERROR_INSUFFICIENT_BUFFER and
// the characters needed with the terminator when it does not fit). The path starts at the
// first "/" after the host; the extra information is the query and fragment ("?..." and
// "#..."). An absent port gives the scheme's default. urlLength 0 means a terminated text.
// ERROR_INTERNET_UNRECOGNIZED_SCHEME for any other scheme, ERROR_INTERNET_INVALID_URL for an
// address that is not of the form scheme://[user[:password]@]host[:port][/path][?query].
BOOL InternetCrackUrlW(const wchar_t* url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components);

// Downloads an http or https address into fileName: S_OK once the whole body (of an answer
// with a 2xx status) is in the file. The file is written under a temporary name and takes
// its place only then: on any failure (INET_E_DOWNLOAD_FAILURE, E_INVALIDARG for a missing
// argument) nothing is left at fileName that was not there before. The caller object and
// the progress callback are not used.
HRESULT URLDownloadToFileW(void* caller, const wchar_t* url, const wchar_t* fileName, DWORD reserved,
                           void* callback);

class Clock;

namespace http {
// The clock on which a session, and every handle opened from it afterwards, measures its
// time-outs; null gives back the platform's (platform/sync's DefaultClock). A test hands its
// session a clock of its own, leaving every other session on the real one. Called before the
// session's handles are in use on other threads. FALSE for a handle that is not an open
// session (ERROR_INVALID_HANDLE, ERROR_INTERNET_INCORRECT_HANDLE_TYPE).
BOOL UseClock(HINTERNET session, std::shared_ptr<Clock> clock);

// The message of an error of this layer ("The operation timed out"), as the system's
// message tables word it; empty for a code that is not of this layer.
std::wstring ErrorText(DWORD error);

namespace test {
// Certificates (a PEM file) that every request trusts in place of the system's store, so
// that a test reaches its own TLS server by name and certificate checks stay on; empty gives
// back the system's store. Host names are still verified.
void SetTrustedCaFile(std::string pemFile);
}  // namespace test
}  // namespace http

}  // namespace win

using win::HINTERNET;

PLATFORM_API_END
