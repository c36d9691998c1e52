// Low-level keyboard and mouse hooks and injected input.
//
// A hook belongs to the thread that installs it, which must pump messages: each event
// reaches it as a call handled inside that thread's message functions, before any window
// sees the event. Chains run newest first; a non-zero answer swallows the event (no later
// hook and no window gets it); CallNextHookEx answers 0 and the layer then calls the next
// hook. A hook that does not answer within the LowLevelHooksTimeout setting (HKCU
// "Control Panel\Desktop", 5000 ms when it is not set, read when the hook is installed and
// never written) lets the event pass, "[input] hook %p timed out" goes to the debugger
// output, and the hook stays installed.
//
// SendInput, keybd_event and mouse_event feed the same road with LLKHF_INJECTED /
// LLMHF_INJECTED set; the test injectors act as hardware. Hooks see where the pointer is
// going, which may lie outside every monitor; the cursor itself stays inside the virtual
// screen. Any thread.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr int WH_KEYBOARD_LL = 13;
constexpr int WH_MOUSE_LL = 14;
constexpr int HC_ACTION = 0;

constexpr DWORD LLKHF_EXTENDED = 0x01;
constexpr DWORD LLKHF_LOWER_IL_INJECTED = 0x02;
constexpr DWORD LLKHF_INJECTED = 0x10;
constexpr DWORD LLKHF_ALTDOWN = 0x20;
constexpr DWORD LLKHF_UP = 0x80;
constexpr DWORD LLMHF_INJECTED = 0x01;

constexpr LONG ERROR_INVALID_HOOK_HANDLE = 1404;
constexpr LONG ERROR_INVALID_HOOK_FILTER = 1426;
constexpr LONG ERROR_INVALID_FILTER_PROC = 1427;
constexpr LONG ERROR_GLOBAL_ONLY_HOOK = 1429;

// Only the low-level hooks, for all threads (threadId 0).
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;
constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr DWORD MOUSEEVENTF_XDOWN = 0x0080;
constexpr DWORD MOUSEEVENTF_XUP = 0x0100;
constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
constexpr DWORD MOUSEEVENTF_HWHEEL = 0x1000;
constexpr DWORD MOUSEEVENTF_VIRTUALDESK = 0x4000;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;
constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct HARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
};
struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
};
static_assert(sizeof(INPUT) == 40, "the 64-bit INPUT record");

// Answers how many events went in; a size other than sizeof(INPUT) puts none in
// (ERROR_INVALID_PARAMETER). Absolute moves are in 0..65535 over the primary monitor (over
// the virtual screen with MOUSEEVENTF_VIRTUALDESK); relative ones add to the cursor position
// unaccelerated. A key given by scan code takes its virtual key from the key table and the
// other way round. KEYEVENTF_UNICODE is not offered (nothing of the system sends it).
UINT SendInput(UINT count, const INPUT* inputs, int size);
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo);

}  // namespace win

PLATFORM_API_END
