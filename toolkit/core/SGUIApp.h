// The application base of the programs with windows: it owns the dispatcher, takes the
// screen's DPI when it is constructed, starts the image-binding worker in InitInstance, runs
// the dispatcher as its loop and stops the worker again in ExitInstance. UI thread.
#pragma once

#include "platform/afx/WinApp.h"
#include "toolkit/core/SDispatcher.h"

class SGUIApp : public win::CWinAppEx {
 public:
  explicit SGUIApp(const wchar_t* appName = nullptr);
  ~SGUIApp() override;

  // The first application constructed, until its ExitInstance.
  static SGUIApp* GetInstance();

  BOOL InitInstance() override;
  // The dispatcher's loop with the animations on, until the quit message; answers what
  // ExitInstance answers.
  int Run() override;
  int ExitInstance() override;

  SDispatcher& GetDispatcher() { return _dispatcher; }

 private:
  SDispatcher _dispatcher;
};
