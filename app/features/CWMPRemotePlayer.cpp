#include "app/features/CWMPRemotePlayer.h"

#include "corvex/Log.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"

CWMPRemotePlayer* CWMPRemotePlayer::GetInstance() {
  static CWMPRemotePlayer player;
  return &player;
}

win::HRESULT CWMPRemotePlayer::InitWMPRemotePlayer() {
  constexpr const wchar_t* kFunction = L"CWMPRemotePlayer::InitWMPRemotePlayer";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
  return win::S_OK;
}

win::HRESULT CWMPRemotePlayer::OpenUrlWithTimeStart(const CString& url, float start) {
  constexpr const wchar_t* kFunction = L"CWMPRemotePlayer::OpenUrlWithTimeStart";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[OpenUrlWithTimeStart] url : %s, start : %f sec",
       url.GetString(), double(start));
  if (win::FAILED(InitWMPRemotePlayer())) {
    _Log(1, kFunction, __LINE__, L"InitWMPRemotePlayer failed");
    return win::E_FAIL;
  }
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[OpenUrlWithTimeStart] Put URL: %s", url.GetString());
  const DWORD error = win::process::PlayMediaUrl(win::WideToUtf8(url.str()), int(start));
  const win::HRESULT result = error == win::ERROR_SUCCESS ? win::S_OK : win::E_FAIL;
  _Log(1, kFunction, __LINE__, L"[OpenUrlWithTimeStart] Put current position: %f  result: 0x%08lx",
       double(start), unsigned(result));
  if (win::SUCCEEDED(result)) _Log(1, kFunction, __LINE__, L"[OpenUrlWithTimeStart] Play... ");
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
  return result;
}
