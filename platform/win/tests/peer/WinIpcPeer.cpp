// Another process of ours for the tests of messages between processes: it finds a window by
// its title and acts on it, one action after the other, printing what each answered.
//
//   win_ipc_peer <title> [post MSG W L] [send MSG W L] [copydata TEXT] [settext TEXT]
//                        [atom NAME] [activate] [popup]
//
// Numbers may be given in hex (0x...). Exit code 0 when every action worked, 2 when no
// window has the title, 3 when an action failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinIpc.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

unsigned long long Number(const char* text) { return strtoull(text, nullptr, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::wstring title = Utf8ToWide(argv[1]);
  int status = 0;
  HWND target = nullptr;
  const auto find = [&] {
    if (!target) target = FindWindowW(nullptr, title.c_str());
    return target != nullptr;
  };
  for (int i = 2; i < argc; ++i) {
    const std::string action = argv[i];
    const auto args = [&](int n) { return i + n < argc; };
    if (action == "atom" && args(1)) {
      printf("atom=%u\n", RegisterWindowMessageW(Utf8ToWide(argv[++i]).c_str()));
      continue;
    }
    if (!find()) return 2;
    if (action == "post" && args(3)) {
      const UINT msg = UINT(Number(argv[i + 1]));
      const BOOL ok = PostMessageW(target, msg, WPARAM(Number(argv[i + 2])), LPARAM(Number(argv[i + 3])));
      i += 3;
      if (!ok) status = 3;
    } else if (action == "send" && args(3)) {
      const UINT msg = UINT(Number(argv[i + 1]));
      DWORD_PTR result = 0;
      const LRESULT ok = SendMessageTimeoutW(target, msg, WPARAM(Number(argv[i + 2])),
                                             LPARAM(Number(argv[i + 3])), 0, 5000, &result);
      i += 3;
      printf("send=%lld\n", ok ? static_cast<long long>(result) : -1LL);
      if (!ok) status = 3;
    } else if (action == "copydata" && args(1)) {
      const std::string bytes = WideToUtf16LeBytes(Utf8ToWide(argv[++i]), false);
      COPYDATASTRUCT copy{7, DWORD(bytes.size()), const_cast<char*>(bytes.data())};
      printf("copydata=%lld\n", static_cast<long long>(SendMessageW(target, WM_COPYDATA, 0, LPARAM(&copy))));
    } else if (action == "settext" && args(1)) {
      const std::wstring text = Utf8ToWide(argv[++i]);
      PostMessageW(target, WM_SETTEXT, 0, LPARAM(text.c_str()));
      printf("settext=%lld\n",
             static_cast<long long>(SendMessageW(target, WM_SETTEXT, 0, LPARAM(text.c_str()))));
    } else if (action == "activate") {
      if (!SetForegroundWindow(target)) status = 3;
    } else if (action == "popup") {
      printf("popup=%s\n", GetLastActivePopup(target) == target ? "self" : "other");
    } else {
      fprintf(stderr, "unknown action %s\n", action.c_str());
      return 64;
    }
    fflush(stdout);
  }
  return status;
}
