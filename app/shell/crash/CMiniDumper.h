// The crash handler: log lines that name an unhandled exception, a minidump of the process,
// the crash text (the frame list and the call stack) in the log, and a second dump that
// dumpscribe takes from outside.
//
// The filter runs in the faulting thread's signal handler (platform/crash/Exception.h), so
// all it does itself is async-signal-safe: static buffers prepared at installation, lines
// written by corvex::SignalSafeLog, programs started by a raw clone and execve. What needs
// more (ptrace, libdw) runs in kelda-crashhelper, a program beside this one that the handler
// starts and waits for (10 s): it writes the in-process dump with the exception record and
// walks the faulting thread's stack (StackWalker), and sends back what the handler logs.
// dumpscribe, also from this program's folder, is waited for up to 30 s: once the handler
// returns, the process ends before the writer could attach.
//
// Install is called once, early, from the thread that starts the others.
#pragma once

#include "platform/crash/Exception.h"

class CMiniDumper {
 public:
  static constexpr int kDumpType = 0;  // MiniDumpNormal
  // GenerateDump's and CreateDumpMMF's result when the stack runs through the peer-to-peer
  // library.
  static constexpr int kP2PLibraryResult = -9999;

  virtual ~CMiniDumper() = default;

  // Prepares what the handler needs (paths, the dump folder, the version, the program's load
  // address, the log's descriptor and time offset) and installs UnhandledExceptionHandler as
  // the process's unhandled-exception filter.
  static void Install();

  // The filter: logs the exception, runs both dump steps, answers EXCEPTION_CONTINUE_SEARCH.
  static LONG UnhandledExceptionHandler(win::EXCEPTION_POINTERS* pointers);
  // The in-process dump (through the helper), then the crash text: 1, 0 when the dump file
  // could not be created, or -9999.
  static int GenerateDump(win::EXCEPTION_POINTERS* pointers);
  // Builds and logs the crash text: 0, or -9999 when the peer-to-peer library is on the stack.
  static int CreateDumpMMF(win::EXCEPTION_POINTERS* pointers);
  // Starts dumpscribe on this process.
  static void GenerateDumpExternally();
};
