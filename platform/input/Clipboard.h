// The clipboard: one store per process, shared by every thread, with the Windows calls.
//
// OpenClipboard takes the clipboard for the calling thread; while one thread holds it,
// another thread's OpenClipboard answers FALSE with ERROR_ACCESS_DENIED. EmptyClipboard and
// SetClipboardData change the content, which belongs to the clipboard from then on (a block
// handed to SetClipboardData is freed by the store, never by the caller). CloseClipboard
// commits the change: with a display it makes the content the desktop's CLIPBOARD selection
// and returns once the process owns it. Any thread; calls that need another program's data
// wait on the clipboard's own X connection (never on the UI thread), at most about a second
// per step when the other program does not answer.
//
// Without a display the store is the clipboard. With one, content that another program put
// on the desktop's clipboard is read on demand: text (CF_TEXT, CF_UNICODETEXT) from UTF-8
// or Latin-1 text, file lists (CF_HDROP, as a wide DROPFILES block) from text/uri-list or
// x-special/gnome-copied-files, "HTML Format" from text/html (in the layout described in
// backend/x11/ClipboardTargets.h), and every other format from the other Kelda process that
// offers it. What is offered the other way round is described in
// backend/x11/ClipboardTargets.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/win/WinIpc.h"  // RegisterClipboardFormatW

PLATFORM_API_BEGIN

namespace win {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

constexpr LONG ERROR_CLIPBOARD_NOT_OPEN = 1418;

// The owner window plays no part yet: nothing here asks who owns the clipboard.
BOOL OpenClipboard(HWND owner);
// FALSE with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread holds the clipboard. With a
// display, a change that could not be made the desktop's clipboard stays in the store,
// where this process still reads it.
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes the block (a handle from GlobalAlloc) under the format and answers it; a block held
// under the same format before is freed. NULL (delayed rendering) is not offered here.
HANDLE SetClipboardData(UINT format, HANDLE mem);
// The clipboard's block of the format, valid until the content changes or, for another
// program's data, until the clipboard is next opened. NULL when the format is not there.
HANDLE GetClipboardData(UINT format);
// Needs no OpenClipboard.
BOOL IsClipboardFormatAvailable(UINT format);

// Every change of the clipboard, this process's (at CloseClipboard) or another program's, is
// announced: WM_CLIPBOARDUPDATE posted to each listener, WM_DRAWCLIPBOARD sent to the first
// window of the viewer chain, whose procedure passes it to the next viewer (the one that
// SetClipboardViewer answered it). Messages to another thread's windows are handed over
// without waiting, so a change made on any thread never waits for a busy window.
BOOL AddClipboardFormatListener(HWND hwnd);
BOOL RemoveClipboardFormatListener(HWND hwnd);
// Puts the window first in the chain and answers the viewer it follows (NULL when none); the
// window is sent WM_DRAWCLIPBOARD at once.
HWND SetClipboardViewer(HWND hwnd);
HWND GetClipboardViewer();
// Takes `remove` out of the chain (`next` is the viewer after it); WM_CHANGECBCHAIN goes to
// the first viewer, which passes it on.
BOOL ChangeClipboardChain(HWND remove, HWND next);

// The block of the registered format "HTML Format" around a piece of HTML (UTF-8): the
// 97-byte description ("Version:0.9" and StartHTML, EndHTML, StartFragment, EndFragment as 8
// digits, each on a line ending in CR LF), "<html><body>" CR LF "<!--StartFragment -->" CR LF,
// the piece, and CR LF "<!--EndFragment-->" CR LF "</body>" CR LF "</html>", with a
// terminating zero. So StartHTML is 97, StartFragment 134 and EndHTML EndFragment + 38. The
// piece loses a leading byte-order mark and trailing zeros; UTF-16 (with its mark) becomes
// UTF-8.
std::string HtmlFormatAround(std::string_view html);

}  // namespace win

PLATFORM_API_END
