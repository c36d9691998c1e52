#include "app/features/SCallInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "platform/win/WinDef.h"

namespace {

struct NameNumber {
  const wchar_t* name;
  int number;
};

constexpr NameNumber kCodecs[] = {
    {L"PCMU", 1},  {L"PCMA", 2},  {L"G.729", 3}, {L"AMR-NB", 4}, {L"EVRC", 5},
    {L"EVRC0", 6}, {L"EVRC1", 7}, {L"G.722", 8}, {L"AMR-WB", 9}, {L"SILK", 10},
};
constexpr NameNumber kCallTypes[] = {{L"TYPE_NORMAL", SCallInfo::CALL_TYPE_NORMAL},
                                     {L"TYPE_VT", SCallInfo::CALL_TYPE_VT},
                                     {L"TYPE_WIFI", SCallInfo::CALL_TYPE_WIFI}};
constexpr NameNumber kCallStates[] = {{L"Idle", SCallInfo::CALL_STATE_IDLE},
                                      {L"Ringing", SCallInfo::CALL_STATE_RINGING},
                                      {L"Offhook", SCallInfo::CALL_STATE_OFFHOOK}};

template <size_t N>
int Lookup(const NameNumber (&table)[N], const CString& name) {
  for (const NameNumber& entry : table)
    if (name == entry.name) return entry.number;
  return 0;
}

constexpr int kCloseTries = 10;

void CloseInternetHandle(win::HINTERNET handle) {
  if (!handle) return;
  for (int retry = 0; retry < kCloseTries; ++retry) {
    if (win::InternetCloseHandle(handle)) return;
    _Log(1, L"SCallInfo::CloseHttpResource", __LINE__,
         L"InternetCloseHandle Error: ErrorCode = %d (retry:%d)", int(win::GetLastError()), retry);
  }
  _Log(1, L"SCallInfo::CloseHttpResource", __LINE__, L"CloseHandle failed");
}

}  // namespace

int SCallInfo::CodecNumber(const CString& name) { return Lookup(kCodecs, name); }
int SCallInfo::CallTypeNumber(const CString& name) { return Lookup(kCallTypes, name); }
int SCallInfo::CallStateNumber(const CString& text) { return Lookup(kCallStates, text); }

void SCallInfo::Clear() {
  _callState = CALL_STATE_IDLE;
  _codecNumber = 0;
  _codecName.Empty();
  _callTypeNumber = CALL_TYPE_NORMAL;
  _callTypeName.Empty();
  _callerNumber.Empty();
  _callerName.Empty();
  _callerImageUrl.Empty();
  _callForwardFeature = 0;
}

CString SCallInfo::ImageFileName(const CString& url) {
  // The last part of the path, whichever separator ends it: a name from the phone never
  // reaches outside the Avatar folder. Its extension goes; the picture is kept as ".jpg".
  const int slash = std::max(url.ReverseFind(L'/'), url.ReverseFind(L'\\'));
  CString name = slash < 0 ? url : url.Mid(slash + 1);
  if (const int dot = name.ReverseFind(L'.'); dot >= 0) name = name.Left(dot);
  bool plain = !name.IsEmpty();
  for (int i = 0; i < name.GetLength() && plain; ++i) plain = name[i] >= 0x20 && name[i] != L':';
  return (plain ? name : CString(kFallbackImageName)) + L".jpg";
}

void SCallInfo::CloseHttpResource(win::HINTERNET internet, win::HINTERNET request, FILE* file) {
  if (file && std::fclose(file) != 0)
    _Log(1, L"SCallInfo::CloseHttpResource", __LINE__, L"FileCloseHandle Error: ErrorCode=%d (retry:%d)",
         errno, 0);
  CloseInternetHandle(request);
  CloseInternetHandle(internet);
}

CString SCallInfo::SetCallImagePath(CString url) {
  constexpr const wchar_t* kFunction = L"SCallInfo::SetCallImagePath";
  if (url.IsEmpty()) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Image url is invalid (value : %s) ",
         url.GetString());
    return CString();
  }
  if (const int query = url.Find(L'?'); query >= 0) {
    _Log(1, kFunction, __LINE__, L"There is a parameter in url address.");
    url = url.Left(query);
  }
  _callerImageBytes.clear();
  if (url.GetLength() >= kMaxUrlLength) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Image url is too long (%d)",
         url.GetLength());
    return CString();
  }
  const CString path = SUtil::GetUserTempFolder(L"Avatar") + L"/" + ImageFileName(url);
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"url : %s", url.GetString());

  win::HINTERNET internet =
      win::InternetOpenW(L"Morvane Kelda", win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internet) {
    _Log(1, kFunction, __LINE__, L"InternetOpen Error: ErrorCode = %d", int(win::GetLastError()));
    return CString();
  }
  DWORD connectMs = kConnectTimeoutMs, silenceMs = kSilenceTimeoutMs;
  win::InternetSetOptionW(internet, win::INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof(connectMs));
  win::InternetSetOptionW(internet, win::INTERNET_OPTION_RECEIVE_TIMEOUT, &silenceMs, sizeof(silenceMs));
  win::InternetSetOptionW(internet, win::INTERNET_OPTION_SEND_TIMEOUT, &silenceMs, sizeof(silenceMs));
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] request : %s", url.GetString());
  win::HINTERNET request = win::InternetOpenUrlW(internet, url, nullptr, 0, win::INTERNET_FLAG_RELOAD, 0);
  if (!request) {
    _Log(1, kFunction, __LINE__, L"InternetOpenUrl Error: ErrorCode = %d", int(win::GetLastError()));
    CloseHttpResource(internet, nullptr, nullptr);
    return CString();
  }
  // An error page is no picture of the caller.
  DWORD status = 0, statusSize = sizeof(status);
  if (!win::HttpQueryInfoW(request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status,
                           &statusSize, nullptr) ||
      status < 200 || status > 299) {
    _Log(1, kFunction, __LINE__, L"InternetOpenUrl Error: ErrorCode = %d", int(status));
    CloseHttpResource(internet, request, nullptr);
    return CString();
  }
  const std::string narrowPath = win::WideToUtf8(path.str());
  FILE* file = std::fopen(narrowPath.c_str(), "wb");
  if (!file) {
    _Log(1, kFunction, __LINE__, L"CreateFile %s  Error: ErrorCode=%d", path.GetString(), errno);
    CloseHttpResource(internet, request, nullptr);
    return CString();
  }
  std::vector<char> block(kReadBlockBytes);
  bool complete = false;
  for (;;) {
    DWORD read = 0;
    if (!win::InternetReadFile(request, block.data(), kReadBlockBytes, &read)) {
      _Log(1, kFunction, __LINE__, L"InternetReadFile Error: ErrorCode = %d", int(win::GetLastError()));
      break;
    }
    if (read == 0) {
      complete = true;
      break;
    }
    if (_callerImageBytes.size() + read > kMaxImageBytes) {
      _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Image is larger than %d bytes",
           int(kMaxImageBytes));
      break;
    }
    if (std::fwrite(block.data(), 1, read, file) != read) {
      _Log(1, kFunction, __LINE__, L"WriteFile %s  Error: ErrorCode=%d", path.GetString(), errno);
      break;
    }
    _callerImageBytes.append(block.data(), read);
  }
  _Log(1, kFunction, __LINE__, L"StreamLength = %d", int(_callerImageBytes.size()));
  const bool flushed = std::fflush(file) == 0;
  CloseHttpResource(internet, request, file);
  if (!complete || !flushed) {
    // A picture cut short is no picture: nothing of it stays.
    std::remove(narrowPath.c_str());
    _callerImageBytes.clear();
    return CString();
  }
  return path;
}
