// The library's one application object and what its parts share: the folder list of the
// empty-folder walk, the application title, and the debugger trace. Installer's thread.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinDef.h"

class CSetupixApp {
 public:
  CSetupixApp();

  // The folders that the last walks found empty, in the order they were found.
  std::vector<std::string>& EmptyFolders() { return _emptyFolders; }

  // Text 57344 of the string table: the caption of the library's message boxes and the
  // agent name of its plain requests.
  std::wstring Title() const;

  // Asks the first process whose executable has that name to exit; 1 when one matched.
  static int DestroyProcess(const std::wstring& moduleName);

 private:
  std::vector<std::string> _emptyFolders;
};

CSetupixApp& TheSetupixApp();

// One text to the debugger output.
void Trace(const std::wstring& text);

// The library's message box: the application title as caption over the owner (may be null),
// which is disabled while it shows. The button clicked.
int SetupixMessageBox(HWND owner, const std::wstring& text, UINT type);
// The confirmation before a process is ended (text 57345, OK and Cancel) over the thread's
// active window, as the framework's message boxes go: true for OK.
bool ConfirmClose();

// Narrow text of the installer (UTF-8 here) and back; a null pointer is empty.
std::wstring FromInstaller(const char* text);
std::string ToInstaller(const std::wstring& text);
