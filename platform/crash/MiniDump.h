// Dumps of another process, written from outside it (MiniDumpWriteDump).
//
// A dump here is an ELF core file, what gdb, readelf and eu-stack read: the process is
// stopped over ptrace (every thread seized and interrupted), its threads' registers, its
// mappings (/proc/<pid>/maps) and the chosen memory (process_vm_readv) are written, and the
// process goes on as before. The notes are those of the kernel's own cores: per thread
// NT_PRSTATUS and NT_FPREGSET, for the process NT_PRPSINFO, NT_AUXV and NT_FILE. Of the
// dump type's flags three have a meaning here; the others are accepted and change nothing:
//   MiniDumpNormal (0)          the memory of the stacks: the main stack, the vDSO, and of
//                               each thread's stack the live part, from its stack pointer
//                               (and red zone) to the end of its mapping;
//   MiniDumpWithFullMemory (2)  every readable mapping (a page that cannot be read is
//                               written as zeros, so the layout stays true);
//   MiniDumpWithHandleData (4)  adds the open descriptors: a note of owner "KELDA" and type
//                               NT_KELDA_FDS, text lines "<fd> <target>".
// Memory that is not dumped has no segment at all, so that a debugger answers that it cannot
// read it (rather than reading zeros); a program's code it reads from the program's file,
// which NT_FILE names.
//
// Attaching needs the right to trace the process: root, or a process of the same user that
// Yama allows (ptrace_scope 0, or a target that named its tracer with PR_SET_PTRACER, as a
// crash handler does before it starts the writer). Any thread may call; one dump at a time
// per target.
#pragma once

#include "platform/base/Export.h"
#include "platform/crash/Exception.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

using MINIDUMP_TYPE = DWORD;
constexpr MINIDUMP_TYPE MiniDumpNormal = 0x00000000;
constexpr MINIDUMP_TYPE MiniDumpWithDataSegs = 0x00000001;
constexpr MINIDUMP_TYPE MiniDumpWithFullMemory = 0x00000002;
constexpr MINIDUMP_TYPE MiniDumpWithHandleData = 0x00000004;

// The type of the descriptor note (owner "KELDA").
constexpr uint32_t NT_KELDA_FDS = 1;

// The fault a dump is taken for. With ClientPointers the pointers (the EXCEPTION_POINTERS and
// what it points to) are addresses in the dumped process, read from there; else in this one.
struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  EXCEPTION_POINTERS* ExceptionPointers;
  BOOL ClientPointers;
};

// Writes the dump of processId into fd (an open, writable descriptor; written from its
// current offset, which a regular file should have at 0). process is the handle OpenProcess
// gave for it and must not be null. exceptionParam, when given, is a
// MINIDUMP_EXCEPTION_INFORMATION: that thread comes first (a debugger's current thread), its
// general registers are those of the context (the thread at its fault rather than in its
// handler), and the notes gain NT_SIGINFO with the record's siginfo. The user-stream and
// callback records have no counterpart and must be null. FALSE with GetLastError:
// ERROR_INVALID_PARAMETER (no such process, a null handle, a record given, exception
// pointers that cannot be read or a thread that is not the process's), ERROR_ACCESS_DENIED (not allowed to trace it),
// ERROR_INVALID_HANDLE (fd not writable), ERROR_TIMEOUT (a thread did not stop within 10 s),
// ERROR_DISK_FULL or ERROR_WRITE_FAULT (the file could not take it all).
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, int fd, MINIDUMP_TYPE dumpType,
                       const void* exceptionParam, const void* userStreamParam, const void* callbackParam);

}  // namespace win

PLATFORM_API_END
