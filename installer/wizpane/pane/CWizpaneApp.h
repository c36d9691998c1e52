// The library's one application object and what its parts share: the debugger trace and the
// message boxes that the dialogs raise. Installer's thread.
#pragma once

#include <memory>
#include <string>

#include "platform/win/WinDef.h"

class SImage;

namespace wizpane {

class CWizpaneApp {
 public:
  CWizpaneApp();
  // A message box of the library's dialogs: the setup caption, owned by the thread's active
  // window when it has one, else by none. The button clicked.
  int DoMessageBox(const std::wstring& text, UINT type);
};

CWizpaneApp& TheWizpaneApp();

// One text to the debugger output.
void Trace(const std::wstring& text);

// ResourceMessageBox: the text of the id in the language, each "#" a line feed, in a message
// box with the setup caption over the owner (may be null).
int ShowResourceMessage(HWND owner, unsigned language, unsigned id, UINT type);

// The picture of a PNG resource of the program folder (resources/png/<id>.png), as the
// toolkit loads its resources; null when it is missing or no picture. Any picture may be
// missing: what it would show is left out.
std::unique_ptr<SImage> LoadPngResource(unsigned id);

}  // namespace wizpane
