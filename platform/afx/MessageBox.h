// Message boxes. The line "MessageBox: <caption>: <text>" goes to the debugger output. Without
// a display that is all, and the answer is the one a test has chosen (IDOK unless set). With
// one, a window of our own shows the wrapped text and the buttons of MB_OK, MB_OKCANCEL or
// MB_YESNO (other types show OK) and runs a loop of its own, with the thread's modal-idle hook,
// until a button is clicked (the first one also with Return or Space); Escape and closing the
// window answer IDOK or IDCANCEL, and a Yes/No box is not closed that way. The owner is
// disabled meanwhile. The quit message ends the box (and goes on to the next loop) with the
// answer of closing it, IDNO for a Yes/No box.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// Any thread.
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// The application's name as the caption, the main window as the owner.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);

}  // namespace win

PLATFORM_API_END
