// The library's application object: built on the framework, the library has one of its own,
// made while the library loads (with no name: it takes the library's file name) and gone
// when it is unloaded. It never becomes the program's (AfxGetApp answers the program that
// loaded the library). The loader's thread.
#pragma once

#include "platform/afx/WinApp.h"

class CorvexApp : public win::CWinApp {
 public:
  CorvexApp();
  ~CorvexApp() override;

  // The framework's own step and TRUE; it runs once, as the library loads.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

namespace corvex {
// The one instance, and the framework's load and unload of it (CorvexStatics.cpp).
extern CorvexApp theApp;
extern win::AfxLibraryApp theAppLoad;
}  // namespace corvex
