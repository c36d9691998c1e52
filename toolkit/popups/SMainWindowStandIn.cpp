#include "toolkit/popups/SMainWindowStandIn.h"

#include "platform/afx/MessageCrackers.h"

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SMainWindowStandIn, SWindowFrame)
ON_MESSAGE(win::WM_INITMENUPOPUP, &SMainWindowStandIn::OnInitMenuPopupMessage)
ON_MESSAGE(win::WM_MENUSELECT, &SMainWindowStandIn::OnMenuSelectMessage)
ON_MESSAGE(win::WM_UNINITMENUPOPUP, &SMainWindowStandIn::OnUninitMenuPopupMessage)
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

LRESULT SMainWindowStandIn::Record(UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back(Received{message, wParam, lParam});
  // A copy: the listener may close the menu that sent this, and with it change the listener.
  if (auto hear = listener) hear(received.back());
  return Default();
}

LRESULT SMainWindowStandIn::OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam) {
  return Record(win::WM_INITMENUPOPUP, wParam, lParam);
}

LRESULT SMainWindowStandIn::OnMenuSelectMessage(WPARAM wParam, LPARAM lParam) {
  return Record(win::WM_MENUSELECT, wParam, lParam);
}

LRESULT SMainWindowStandIn::OnUninitMenuPopupMessage(WPARAM wParam, LPARAM lParam) {
  return Record(win::WM_UNINITMENUPOPUP, wParam, lParam);
}

BOOL SMainWindowStandIn::OnCommand(WPARAM wParam, LPARAM lParam) {
  received.push_back(Received{win::WM_COMMAND, wParam, lParam});
  if (auto hear = listener) hear(received.back());
  return SWindowFrame::OnCommand(wParam, lParam);
}

void SMainWindowStandIn::OnWindowPosChanged(win::WINDOWPOS* pos) {
  SWindowFrame::OnWindowPosChanged(pos);
  win::WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (win::GetWindowPlacement(m_hWnd, &placement)) restoreRect = placement.rcNormalPosition;
}
