#include "app/screen/SCustomUibcSocket.h"

#include <ctime>
#include <vector>

#include "app/link/Settings.h"
#include "corvex/Log.h"

namespace {

// One disable at a time in the process: the slot registry closes every slot's socket while a
// display panel may be closing its own.
std::atomic<bool> g_disableBusy{false};

const char* MessageName(int kind) {
  switch (kind) {
    case CUSTOM_UIBC_TOUCH_EVENT:
      return "TOUCH_EVENT";
    case CUSTOM_UIBC_KEY_EVENT:
      return "KEY_EVENT";
    case CUSTOM_UIBC_MOUSE_EVENT:
      return "MOUSE_EVENT";
    default:
      return nullptr;
  }
}

}  // namespace

void SCustomUibcSocket::EnabledMainUIBC(const std::wstring& address) {
  constexpr const wchar_t* kFn = L"SCustomUibcSocket::EnabledMainUIBC";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (Initialize(_phonePort, 0) != SOCKET_SUCCESS) {
    _Log(1, kFn, __LINE__, L"[%s] SCustomUibcSocket Initialize error!", kFn);
    return;
  }
  if (Connect(address.c_str()) == SOCKET_SUCCESS)
    _Log(1, kFn, __LINE__, L"[%s] SCustomUibcSocket Connect Success.", kFn);
  else
    _Log(1, kFn, __LINE__, L"[%s] SCustomUibcSocket Connect error!", kFn);
}

void SCustomUibcSocket::DisableMainUIBC() {
  constexpr const wchar_t* kFn = L"SCustomUibcSocket::DisableMainUIBC";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (g_disableBusy.exchange(true)) return;
  Disconnect();
  Destroy();
  g_disableBusy = false;
}

void SCustomUibcSocket::SendTouch(int eventType, int x, int y) {
  json::Object param;
  param.emplace_back("eventType", eventType);
  param.emplace_back("pointerCount", 1);
  param.emplace_back("id0", 0);
  param.emplace_back("x0", x);
  param.emplace_back("y0", y);
  SendMessageReq(param, CUSTOM_UIBC_TOUCH_EVENT);
}

void SCustomUibcSocket::SendKey(int key, int motion) {
  json::Object param;
  param.emplace_back("key", key);
  param.emplace_back("motion", motion);
  SendMessageReq(param, CUSTOM_UIBC_KEY_EVENT);
}

void SCustomUibcSocket::SendTouchDown(int x, int y) { SendTouch(0, x, y); }
void SCustomUibcSocket::SendTouchUp(int x, int y) { SendTouch(1, x, y); }
void SCustomUibcSocket::SendTouchMove(int x, int y) { SendTouch(2, x, y); }
void SCustomUibcSocket::SendKeyDown(int key) { SendKey(key, 0); }
void SCustomUibcSocket::SendKeyUp(int key) { SendKey(key, 1); }

void SCustomUibcSocket::SendMessageReq(const json::Object& param, int kind) {
  constexpr const wchar_t* kFn = L"SCustomUibcSocket::SendMessageReq";
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  if (const char* name = MessageName(kind)) message.emplace_back("MSG", name);
  message.emplace_back("PARAM", param);
  std::string text;
  if (!json::Write(message, text) || text.empty()) return;

  // The phone reads the text up to its 0 byte, which the length counts.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  int number = _requestCounter.load();
  while (!_requestCounter.compare_exchange_weak(number, number >= kMaxRequestNumber ? 1 : number + 1)) {
  }
  number = number >= kMaxRequestNumber ? 1 : number + 1;
  const int size = int(buffer.size());
  const int result = SendRequest(0, number, buffer.data(), size);
  if (result == SOCKET_SUCCESS)
    _Log(1, kFn, __LINE__, L"[%s] SendPacket MainUIBC: (bufSize=%d) (SidUIBC = %d) returns OK  ", kFn, size, number);
  else
    _Log(1, kFn, __LINE__, L"[%s] SendPacket MainUIBC: (bufSize=%d)  (SidUIBC = %d) returns %d.", kFn, size, number,
         result);
  // The download throttle counts the input whether or not it reached the phone.
  _Log(1, kFn, __LINE__, L"Server:: Saving Mouse event Time");
  Settings::GetInstance()->SetLastInputTime(int64_t(std::time(nullptr)));
}
