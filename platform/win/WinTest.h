// Hooks of the window layer for tests only: they reset process-wide state that a program
// never resets, drive the layer's clock, and record what windows receive.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Surface.h"
#include "platform/win/WinUser.h"

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::test {

class FakeClock;

// Forgets the backend choice; the next use chooses again from the environment.
void ForgetBackendChoice();

// Stops the clipboard's machinery (the X11 thread and its connection, when running), frees
// the store and forgets the backend choice. The next clipboard call starts afresh; an X11
// clipboard then waits at most `timeout` for another program to answer a request.
void ResetClipboard(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
// Without a display: another program puts this content (format -> the block's bytes) on the
// clipboard, as a change of its own, announced like one. False on a display's clipboard.
bool SetForeignClipboard(std::map<UINT, std::string> content);

// The window layer's timers, message times and waits read this clock from now on (the
// process's clock is left alone); each change of it wakes every queue. The clock must
// outlive its use; UseRealClock goes back to the platform clock.
void UseFakeClock(FakeClock& clock);
void UseRealClock();

// The headless monitor layout ("x,y,width,height;...", primary first, as
// KELDA_HEADLESS_MONITORS), with the taskbar's height taken off the primary's work area;
// false (nothing changed) when it does not parse. And the screen's DPI.
bool SetMonitors(const char* layout, int workAreaBottom = 40);
void SetDpi(int dpi);

// Forgets activation, focus, capture, leave tracking, the keys' state and the last click, and
// puts the cursor at (0, 0), without any message: a test starts from a quiet desktop.
void ResetInput();

// Another program takes the foreground: our active window and our process are deactivated.
void ActivateForeign();
// The window of that other program, as GetForegroundWindow answers it.
HWND ForeignWindow();

// The notification-area icons as the tray would show them, in the order they were added.
struct TrayIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  HICON icon = nullptr;
  std::wstring tip;
  std::wstring info;
  std::wstring infoTitle;
  DWORD infoFlags = 0;
};
std::vector<TrayIcon> TrayIcons();
// The mouse on an icon: posts its callback message (wParam the id, lParam the mouse message)
// to its window; FALSE when there is no such icon or it has no callback.
BOOL ClickTray(HWND hwnd, UINT id, UINT mouseMessage);
void ResetTray();

// A drag from another program over the window that registered a drop target (or over its
// child), carrying this content (format -> block bytes), on the window's thread: enter at a
// screen point, move, then drop or leave. Each answers the effect the target chose, within
// those allowed; DROPEFFECT_NONE without a target. A new DragEnter leaves the drag before.
DWORD DragEnter(HWND hwnd, POINT screen, std::map<UINT, std::string> content, DWORD keyState = MK_LBUTTON,
                DWORD allowed = 3);
DWORD DragOver(POINT screen, DWORD keyState = MK_LBUTTON);
DWORD Drop(POINT screen, DWORD keyState = 0);
void DragLeave();
// Where a drag of ours (DoDragDrop) goes without a display: the drop target of this window,
// which gets the drag's data at the window's centre (enter, then drop or leave as the
// source's QueryContinueDrag says with the buttons released). NULL: the drag is cancelled.
void SetDragTarget(HWND hwnd);

// What a window shows (empty when it has shown nothing yet), and the virtual screen as the
// visible top-level windows make it, back to front over black, each with its opacity.
Pixels WindowPixels(HWND hwnd);
Pixels ScreenPixels();

// Records the messages that windows receive, in the order they arrive (a message sent from
// inside a handler comes after the one being handled). Windows of the log's own class are
// made with Create; an existing window joins with Attach. Any thread; in the sanitizer build
// a log is made before the windows it watches and outlives them.
class MessageLog {
 public:
  struct Entry {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  // What a window of the log does with a message; nullopt leaves it to the window's own
  // procedure (DefWindowProc for the log's class).
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  const wchar_t* ClassName() const { return _className.c_str(); }
  HWND Create(const wchar_t* title = L"", DWORD style = WS_POPUP, RECT rect = RECT{0, 0, 100, 100},
              HWND parent = nullptr, DWORD exStyle = 0);
  void Attach(HWND hwnd);

  // One handler per message, for every window of the log. Set before the messages come.
  void On(UINT msg, Handler handler);
  // Records only these messages from now on (empty: every message).
  void Only(std::vector<UINT> messages);

  std::vector<Entry> Entries() const;
  // The ids recorded, of one window or (NULL) of all.
  std::vector<UINT> Messages(HWND hwnd = nullptr) const;
  // The entries of one message id.
  std::vector<Entry> Of(UINT msg) const;
  void Clear();

  // The procedure of the log's windows.
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, WNDPROC next, bool attached = true);

 public:
  // For the procedure: the messages of a window of this log's class.
  LRESULT HandleAsClass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  std::wstring _className;
  mutable std::mutex _lock;
  std::vector<Entry> _entries;
  std::vector<UINT> _only;
  std::unordered_map<UINT, Handler> _handlers;
  std::unordered_map<HWND, WNDPROC> _attached;
};

// Handles the calling thread's messages (a display's events among them) until done() holds;
// false at the deadline.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace win::test

PLATFORM_API_END
