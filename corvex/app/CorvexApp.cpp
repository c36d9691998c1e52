#include "corvex/app/CorvexApp.h"

CorvexApp::CorvexApp() : win::CWinApp(win::CWinApp::LibraryModule{}) {}

CorvexApp::~CorvexApp() = default;

BOOL CorvexApp::InitInstance() {
  win::CWinApp::InitInstance();
  return TRUE;
}

BEGIN_MESSAGE_MAP(CorvexApp, win::CWinApp)
END_MESSAGE_MAP()
