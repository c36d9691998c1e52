// Modeless dialogs made from an in-memory template: a captioned top-level window that gets
// WM_CREATE, then WM_INITDIALOG (OnInitDialog). Escape is Cancel and Return is OK (through
// PreTranslateMessage); OnOK and OnCancel end the dialog, which for a modeless one means it
// hides and keeps its result. WM_CLOSE reaching the framework's handling is Cancel.
#pragma once

#include "platform/afx/Wnd.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18, "the dialog template's header");

class CDialog : public CWnd {
 public:
  CDialog();

  // Reads the style, extended style, position and size (dialog units: 4 horizontal and 8
  // vertical to a character of 6 x 13 pixels) of the template; its items are not made (the
  // system's templates have none). DS_CENTER centres it over its owner.
  BOOL CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent = nullptr);
  BOOL CreateIndirect(HGLOBAL dialogTemplate, CWnd* parent = nullptr);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Hides a modeless dialog; the result stays in m_nModalResult.
  void EndDialog(int result);
  int m_nModalResult = -1;

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The class of every dialog.
  static const wchar_t* const kClassName;
};

}  // namespace win

PLATFORM_API_END
