#include "toolkit/popups/SMainWindowServices.h"

#include "platform/afx/WinApp.h"

win::CWnd* GetLiveMainWindow() {
  win::CWinThread* thread = win::AfxGetThread();
  win::CWnd* main = thread ? thread->m_pMainWnd : nullptr;
  return main && win::IsWindow(main->m_hWnd) ? main : nullptr;
}

SMainWindowServices* GetMainWindowServices() {
  return dynamic_cast<SMainWindowServices*>(GetLiveMainWindow());
}
