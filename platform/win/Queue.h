// The message functions: every thread that calls one of them, or owns a window, has its own
// queue.
//
// One pass of PeekMessage, in this order: every message sent from another thread is handled
// (and never returned); the first posted message that matches the filter; the quit request
// of PostQuitMessage once no matching posted message is left; the first input message; a
// WM_PAINT for a visible window of this thread with a non-empty update region; a WM_TIMER
// for the earliest due timer. GetMessage repeats the pass and waits. Waits and timers read
// the layer's clock (a fake one in tests).
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Answers 0 for WM_QUIT (posted, or the request of PostQuitMessage), -1 for a filter window
// that is not a window of this thread, 1 otherwise.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// PM_NOREMOVE leaves the message where it is; WM_PAINT stays until the window is validated
// either way. The filter window (HWND)-1 takes only thread messages.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Waits until something is in the queue.
BOOL WaitMessage();
// Key downs of the input models make WM_CHAR (WM_SYSCHAR after WM_SYSKEYDOWN), posted
// ahead of the next input message. Answers whether it made any.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (a WM_TIMER with a TIMERPROC in lParam calls that instead).
LRESULT DispatchMessageW(const MSG* msg);

// PostMessage with a NULL window posts to the calling thread. Both fail with
// ERROR_NOT_ENOUGH_QUOTA when the target queue already holds 10,000 posted messages, and
// PostThreadMessage with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// On the window's own thread, a direct call of its procedure. From another thread, the
// message waits in the owner's queue until the owner's next message function, and the
// sender meanwhile handles what is sent to it (so a send back to the sender completes). A
// window or thread that goes first answers 0. A wait over 5 s is logged once to the
// debugger output, as "[win] SendMessage 0x%04X to thread %u waiting %u ms".
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage with a limit: 0 and ERROR_TIMEOUT when the owner has not answered in time
// (it may still handle the message later).
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
// True while the calling thread handles a message sent from another thread.
BOOL InSendMessage();

// Waits for a handle (WAIT_OBJECT_0 + i), for the queue (WAIT_OBJECT_0 + count), or for
// the time-out (WAIT_TIMEOUT). The queue counts when it holds something of the kinds in
// wakeMask (QS_*), whether or not it arrived during the wait, or when WakeThread woke it.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
// Ends the thread's current or next MsgWaitForMultipleObjects (WAIT_OBJECT_0 + count) and
// makes a waiting GetMessage look again. FALSE when the thread has no queue. Any thread.
BOOL WakeThread(DWORD threadId);

// Of the last message the calling thread retrieved.
LONG GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();

}  // namespace win

PLATFORM_API_END
