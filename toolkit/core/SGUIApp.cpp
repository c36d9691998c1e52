#include "toolkit/core/SGUIApp.h"

#include <atomic>

#include "platform/sync/Clock.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SImageBindingTaskOperator.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {
std::atomic<SGUIApp*> processApp{nullptr};
}

SGUIApp::SGUIApp(const wchar_t* appName) : win::CWinAppEx(appName) {
  ReadDisplayValuesFromScreen();
  SGUIApp* none = nullptr;
  processApp.compare_exchange_strong(none, this);
}

SGUIApp::~SGUIApp() {
  SGUIApp* self = this;
  processApp.compare_exchange_strong(self, nullptr);
}

SGUIApp* SGUIApp::GetInstance() { return processApp.load(); }

BOOL SGUIApp::InitInstance() {
  if (!win::CWinAppEx::InitInstance()) return FALSE;
  // The window layer's picture functions need no start-up of their own.
  SImageBindingTaskOperator::GetInstance()->Start();
  return TRUE;
}

int SGUIApp::Run() {
  _dispatcher.SetUIThreadId(win::GetCurrentThreadId());
  SAnimationEngine::SetEnabled(1);
  SAnimationEngine::ResetLastDrawTick();
  _dispatcher.PushFrame(nullptr);
  SAnimationEngine::SetEnabled(0);
  _dispatcher.SetUIThreadId(0);
  return ExitInstance();
}

int SGUIApp::ExitInstance() {
  SGUIApp* self = this;
  processApp.compare_exchange_strong(self, nullptr);
  SImageBindingTaskOperator::GetInstance()->Stop();
  return win::CWinAppEx::ExitInstance();
}
