// A main window for programs and tests that have none of their own: a top-level frame that
// offers the main window's services, records the menu notifications and commands the skinned
// menus send it (WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP, WM_COMMAND) and keeps
// its restore rectangle as the window layer's placement gives it. UI thread.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/SMainWindowServices.h"

class SMainWindowStandIn : public SWindowFrame, public SMainWindowServices {
 public:
  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  explicit SMainWindowStandIn(win::CWnd* owner = nullptr) : SWindowFrame(owner) {}

  // What arrived, in order; the listener hears of each as it arrives.
  std::vector<Received> received;
  std::function<void(const Received&)> listener;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  afx_msg LRESULT OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMenuSelectMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUninitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnWindowPosChanged(win::WINDOWPOS* pos);

  DECLARE_MESSAGE_MAP()

 private:
  LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam);
};
