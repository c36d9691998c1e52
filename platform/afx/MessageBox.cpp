#include "platform/afx/MessageBox.h"

#include <atomic>

#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/WinApp.h"
#include "platform/text/DebugOutput.h"

namespace win {
namespace {
std::atomic<int> gAnswer{IDOK};
}  // namespace

int MessageBoxW(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
  std::wstring line = L"MessageBox: ";
  line += caption ? caption : L"Error";
  line += L": ";
  line += text ? text : L"";
  line += L"\n";
  OutputDebugStringW(line.c_str());
  return gAnswer.load();
}

int AfxMessageBox(const wchar_t* text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  return MessageBoxW(main ? main->m_hWnd : nullptr, text, app ? app->m_pszAppName : nullptr, type);
}

namespace test {
void SetMessageBoxAnswer(int answer) { gAnswer = answer; }
}  // namespace test

}  // namespace win
