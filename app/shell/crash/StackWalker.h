// The call stack of a thread as text, for the crash handler: modules, symbols, source lines
// and the unwinding come from the debug-information library libdw, loaded at run time
// ("libdw.so.1"), and names are undecorated by the C++ runtime's demangler. Every line goes to
// the debugger output; the frame lines are also collected (at most 4000 bytes, a line that
// does not fit is dropped with all after it) for the owner to read after the walk.
//
// The crash helper walks another process (the crashed one, held in its handler); a walker of
// the current process serves the tests. One walk at a time per walker, on the thread that
// made it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/crash/CrashHelperProtocol.h"
#include "platform/crash/Exception.h"
#include "platform/win/WinDef.h"

// Reads size bytes at address of the walked process into buffer; answers TRUE when all came.
using PReadProcessMemoryRoutine = win::BOOL (*)(win::HANDLE process, win::DWORD64 address, void* buffer,
                                                win::DWORD size, win::DWORD* read, void* userData);

class StackWalkerHelper;

class StackWalker {
 public:
  enum StackWalkOptions {
    RetrieveNone = 0,
    RetrieveSymbol = 1,
    RetrieveLine = 2,
    RetrieveModuleInfo = 4,
    RetrieveFileVersion = 8,
    SymBuildPath = 16,
    SymUseSymSrv = 32,
    OptionsAll = 63,
  };
  enum FrameEntryKind { firstEntry = 0, nextEntry = 1, lastEntry = 2 };

  static constexpr size_t kTextBytes = crashhelper::kWalkerTextBytes;
  static constexpr size_t kNameBytes = 1024;

  struct CallstackFrameInfo {
    win::DWORD64 offset;  // the instruction address
    char name[kNameBytes];
    char undName[kNameBytes];
    char undFullName[kNameBytes];
    win::DWORD64 offsetFromSmybol;
    win::DWORD offsetFromLine;
    win::DWORD lineNumber;
    char lineFileName[kNameBytes];
    win::DWORD symType;
    const char* symTypeString;
    char moduleName[kNameBytes];
    win::DWORD64 baseOfImage;
    char loadedImageName[kNameBytes];
  };

  // debugLibrary is the file dlopen looks for; another name is only for tests.
  StackWalker(int options = OptionsAll, const char* symPath = nullptr, win::DWORD processId = 0,
              win::HANDLE process = nullptr, const char* debugLibrary = "libdw.so.1");
  virtual ~StackWalker();
  StackWalker(const StackWalker&) = delete;
  StackWalker& operator=(const StackWalker&) = delete;

  // Walks thread threadId of the process from context (its registers at the point to start
  // from; null: the calling thread, from here, when it is that thread). FALSE with
  // ERROR_DLL_INIT_FAILED when libdw could not be loaded, ERROR_INVALID_PARAMETER for a null
  // context of another thread; TRUE otherwise, even when the walk stopped on an error.
  win::BOOL WalkCallstack(win::DWORD threadId, const win::CONTEXT* context,
                          PReadProcessMemoryRoutine readMemory = nullptr, void* userData = nullptr);

  const char* Text() const { return _text; }

 protected:
  virtual void ReportSymInit(const char* searchPath, win::DWORD symOptions, const char* userName);
  virtual void ReportModule(const char* img, const char* mod, win::DWORD64 baseAddr, win::DWORD size,
                            win::DWORD result, const char* symType, const char* pdbName, win::ULONGLONG fileVersion);
  virtual void ReportFrame(FrameEntryKind kind, CallstackFrameInfo& entry);
  virtual void ReportSymbolError(const char* function, win::DWORD lastError, win::DWORD64 address);
  virtual void WriteOutput(const char* text);

 private:
  friend class StackWalkerHelper;
  bool LoadModules();
  // Formats one report line (at most 1023 bytes) and writes it out.
  void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));

  char _text[kTextBytes];
  size_t _textLength = 0;
  bool _textFull = false;
  std::unique_ptr<StackWalkerHelper> _sw;
  win::HANDLE _process;
  win::DWORD _processId;
  bool _modulesLoaded = false;
  char* _symPath = nullptr;
  std::string _debugLibrary;
  int _options;
};
