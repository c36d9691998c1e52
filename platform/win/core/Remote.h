// The window calls' way to the windows of other processes (WinIpc.h), and the index's news
// of this process's own top-levels.
#pragma once

#include "platform/win/WinUser.h"

namespace win::ipc {

// A handle of the kind that names a window of another process.
bool IsRemote(HWND hwnd);
HWND MakeRemote(DWORD pid, uint64_t localIndex);

// A top-level window of this process was created, destroyed or retitled: the index is
// rewritten, and the first time the process starts serving its socket. Never under the
// window table's lock.
void TopLevelsChanged();

BOOL RemoteIsWindow(HWND hwnd);
int RemoteTitle(HWND hwnd, wchar_t* buffer, int count);
DWORD RemoteThreadProcess(HWND hwnd, DWORD* processId);
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// False with the last error set (ERROR_TIMEOUT when the other side did not answer in time).
bool RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);
BOOL RemoteActivate(HWND hwnd);
HWND RemoteLastActivePopup(HWND hwnd);

}  // namespace win::ipc
