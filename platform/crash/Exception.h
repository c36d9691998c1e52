// Unhandled exceptions: the fatal signals of a thread, handed to one process-wide filter as
// the exception record and processor context that a filter reads.
//
// SetUnhandledExceptionFilter installs a handler (SA_SIGINFO, SA_ONSTACK) for SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP. When one of them reaches a thread, the record
// is filled from the siginfo and the context from the ucontext, the filter runs on the
// thread's alternate signal stack (256 KiB; the calling thread gets one at installation,
// threads of platform/sync get one when they start), and then the signal's default action
// is restored and the signal raised again, so the process ends as the signal ends it: a
// filter here never resumes the program, whatever it answers.
//
// The filter runs inside a signal handler: it may only do what is async-signal-safe (no
// allocation, no lock, no stdio). One fault is handled at a time; a second thread that
// faults meanwhile waits until the first has ended the process.
#pragma once

#include <csignal>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003;
constexpr DWORD EXCEPTION_SINGLE_STEP = 0x80000004;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;
constexpr DWORD EXCEPTION_INVALID_DISPOSITION = 0xC0000026;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
// abort() after a C++ exception that nothing caught, and abort() otherwise.
constexpr DWORD EXCEPTION_CPP_UNCAUGHT = 0xE06D7363;
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015;

constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

// The record of one fault. For an access violation ExceptionInformation[0] tells what was
// done (0 read, 1 write, 8 instruction fetch) and [1] the address touched. SignalInfo is this
// platform's addition: the siginfo as the kernel gave it, for the dump's NT_SIGINFO note.
struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
  siginfo_t SignalInfo;
};

// The x86-64 general registers at the fault, as the ucontext held them.
struct CONTEXT {
  DWORD64 Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rbp, Rsp;
  DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
  DWORD EFlags;
  WORD SegCs, SegGs, SegFs;
  DWORD64 ErrorCode;  // the page fault's error code (REG_ERR)
  DWORD64 TrapNo;
};

struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  CONTEXT* ContextRecord;
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);

// Installs filter for the whole process (null: the signals' default actions again) and
// answers the filter it replaces. Call it from the thread that starts the others, before
// they start; the calling thread gets its alternate stack here.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

namespace crash {

// The exception code of a fatal signal, as the system's table names it: signal and si_code,
// the address touched and the stack pointer at the fault (a fault within 64 KiB below the
// stack pointer, or a page above it, is taken as a stack overflow). uncaughtCpp: std::terminate
// ran for an exception nothing caught.
DWORD ExceptionCodeOf(int signal, int code, uint64_t faultAddress, uint64_t stackPointer, bool uncaughtCpp);

// Fills record and context from a signal's siginfo and ucontext (async-signal-safe).
void FillException(const siginfo_t& info, const void* ucontext, bool uncaughtCpp, EXCEPTION_RECORD& record,
                   CONTEXT& context);

}  // namespace crash
}  // namespace win

PLATFORM_API_END
