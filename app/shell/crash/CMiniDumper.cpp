#include "app/shell/crash/CMiniDumper.h"

#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "app/shell/crash/CrashText.h"
#include "app/shell/crash/CrashHelperProtocol.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/ProductFolders.h"
#include "platform/crash/SignalSafe.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

using win::crash::SafeFormat;

constexpr int kHelperWaitMs = 10000;
constexpr int kWriterWaitMs = 30000;
// The peer-to-peer library's file name, as a frame line names its module.
constexpr char kP2PLibrary[] = "libpeerweave.so";

// Everything the handler reads, made at installation.
struct Prepared {
  char helperPath[PATH_MAX];
  char writerPath[PATH_MAX];
  char folder[PATH_MAX];
  char version[128];
  char processId[24];
  uint64_t base = 0;
  bool ready = false;
};
Prepared gPrepared;

// The handler's working buffers.
char gLine[16384];
char gCrashText[4096];
size_t gCrashLength = 0;
char gWalkerText[crashhelper::kWalkerTextBytes];
char gRecords[crashhelper::kWalkerTextBytes + 256];
char gHelperDump[PATH_MAX];
char gWriterDump[PATH_MAX];
char gThreadId[24];
char gPointers[24];
char gDumpType[8];

void Line(const char* func, unsigned long line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Line(const char* func, unsigned long line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = win::crash::SafeFormatV(gLine, sizeof(gLine), format, args);
  va_end(args);
  if (n > 0) corvex::SignalSafeLog(1, func, line, gLine);
}

void Copy(char* to, size_t size, const std::string& from) {
  const size_t n = from.size() < size ? from.size() : size - 1;
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// The main program's load address: where its first loaded segment lies.
int FindProgramBase(dl_phdr_info* info, size_t, void* data) {
  uint64_t lowest = UINT64_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
      lowest = info->dlpi_phdr[i].p_vaddr;
  *static_cast<uint64_t*>(data) = info->dlpi_addr + (lowest == UINT64_MAX ? 0 : lowest & ~uint64_t(0xFFF));
  return 1;  // the first entry is the program
}

long CurrentThreadId() { return long(syscall(SYS_gettid)); }

// The dump file's path for now, in a prepared folder; false when the folder is refused.
bool DumpPath(char* out, size_t size) {
  if (!win::crash::SafePrepareFolder(gPrepared.folder)) return false;
  SYSTEMTIME now;
  win::crash::SafeGetLocalTime(&now);
  return crashtext::FormatDumpPath(out, size, gPrepared.folder, now, long(getpid()), CurrentThreadId(),
                                   gPrepared.version) > 0;
}

// The helper's records, as they come: dump lines logged at once, the walker's text kept.
struct HelperOutcome {
  bool fileCreated = false;
  bool answered = false;
};

void TakeRecord(char* record, HelperOutcome& outcome) {
  const char kind = record[0];
  const char* body = record + 1;
  unsigned long error = 0;
  for (const char* p = body; *p >= '0' && *p <= '9'; ++p) error = error * 10 + unsigned(*p - '0');
  if (kind == crashhelper::kCreateFailed) {
    outcome.answered = true;
    Line("GenerateDump", __LINE__, "[MiniDump] CreateFile failed : %lu", error);
  } else if (kind == crashhelper::kDumpResult) {
    outcome.answered = outcome.fileCreated = true;
    if (error == 0)
      Line("GenerateDump", __LINE__, "[MiniDump] Minidump created.");
    else
      Line("GenerateDump", __LINE__, "[MiniDump] MiniDumpWriteDump failed. Error: %lu", error);
  } else if (kind == crashhelper::kWalkerText) {
    const size_t n = std::strlen(body);
    const size_t keep = n < sizeof(gWalkerText) ? n : sizeof(gWalkerText) - 1;
    std::memcpy(gWalkerText, body, keep);
    gWalkerText[keep] = '\0';
  }
}

// Reads the helper's records until it closes its end or the deadline passes.
void ReadHelper(int fd, int64_t deadline, HelperOutcome& outcome) {
  size_t used = 0;
  for (;;) {
    const int64_t left = deadline - win::crash::SafeNowMs();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (used == sizeof(gRecords)) used = 0;  // a record too long for the buffer is dropped
    const ssize_t n = read(fd, gRecords + used, sizeof(gRecords) - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    used += size_t(n);
    size_t start = 0;
    for (size_t i = 0; i < used; ++i) {
      if (gRecords[i] != '\0') continue;
      if (i > start) TakeRecord(gRecords + start, outcome);
      start = i + 1;
    }
    std::memmove(gRecords, gRecords + start, used - start);
    used -= start;
  }
}

void LogGrowingText(const char* text, void*) {
  Line("CreateDumpMMF", __LINE__, "[MiniDump] szDebugMsg = %s", text);
  Line("CreateDumpMMF", __LINE__, "[MiniDump] szDebugMsg End");
}

}  // namespace

void CMiniDumper::Install() {
  Prepared& p = gPrepared;
  const std::string folder = win::fs::ModuleFolder();
  Copy(p.helperPath, sizeof(p.helperPath), folder + "/kelda-crashhelper");
  Copy(p.writerPath, sizeof(p.writerPath), folder + "/dumpscribe");
  Copy(p.folder, sizeof(p.folder), corvex::DumpFolder());
  Copy(p.version, sizeof(p.version), win::WideToUtf8(EnvironVar::GetMorvaneKeldaVersion().GetString()));
  SafeFormat(p.processId, sizeof(p.processId), "%ld", long(getpid()));
  dl_iterate_phdr(FindProgramBase, &p.base);
  corvex::PrepareSignalSafeLog();
  p.ready = true;
  win::SetUnhandledExceptionFilter(&CMiniDumper::UnhandledExceptionHandler);
}

LONG CMiniDumper::UnhandledExceptionHandler(win::EXCEPTION_POINTERS* pointers) {
  static const char kFunc[] = "CMiniDumper::UnhandledExceptionHandler";
  const win::EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
  Line(kFunc, __LINE__, "-------##########-------Exception Occured--------##########--------");
  const DWORD code = record ? record->ExceptionCode : 0;
  if (const char* name = crashtext::ExceptionName(code)) {
    Line(kFunc, __LINE__, "Exception Type : %s", name);
  } else {
    Line(kFunc, __LINE__, "Exception Type : UNKNOWN EXCEPTION");
    Line(kFunc, __LINE__, "Exception Code : %d", int(code));
  }
  Line(kFunc, __LINE__, "Base Address : 0x%016llX", (unsigned long long)gPrepared.base);
  Line(kFunc, __LINE__, "Exception Address : 0x%016llX",
       (unsigned long long)(record ? uintptr_t(record->ExceptionAddress) : 0));
  Line(kFunc, __LINE__, "Error Message : %lu",
       (unsigned long)(record && record->NumberParameters > 0 ? record->ExceptionInformation[0] : 0));
  Line(kFunc, __LINE__, "Minidump type : %d", kDumpType);
  GenerateDump(pointers);
  GenerateDumpExternally();
  return win::EXCEPTION_CONTINUE_SEARCH;
}

int CMiniDumper::GenerateDump(win::EXCEPTION_POINTERS* pointers) {
  gWalkerText[0] = '\0';
  if (!gPrepared.ready || !DumpPath(gHelperDump, sizeof(gHelperDump))) {
    Line("GenerateDump", __LINE__, "[MiniDump] CreateFile failed : %u", unsigned(win::ERROR_ACCESS_DENIED));
    return 0;
  }
  SafeFormat(gThreadId, sizeof(gThreadId), "%ld", CurrentThreadId());
  SafeFormat(gPointers, sizeof(gPointers), "0x%llx", (unsigned long long)uintptr_t(pointers));
  SafeFormat(gDumpType, sizeof(gDumpType), "%d", kDumpType);
  char* argv[] = {gPrepared.helperPath, const_cast<char*>("--processId"), gPrepared.processId,
                  const_cast<char*>("--threadId"), gThreadId, const_cast<char*>("--exceptionPointers"), gPointers,
                  const_cast<char*>("--dumpType"), gDumpType, const_cast<char*>("--filename"), gHelperDump,
                  nullptr};
  // Our own descendants may trace us from now on: the helper and the writer.
  prctl(PR_SET_PTRACER, long(getpid()), 0, 0, 0);
  HelperOutcome outcome;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    const pid_t helper = win::crash::SafeStart(gPrepared.helperPath, argv, -1, fds[1]);
    close(fds[1]);
    if (helper > 0) {
      const int64_t deadline = win::crash::SafeNowMs() + kHelperWaitMs;
      ReadHelper(fds[0], deadline, outcome);
      const int64_t left = deadline - win::crash::SafeNowMs();
      win::crash::SafeWait(helper, left > 0 ? int(left) : 0);
    }
    close(fds[0]);
  }
  if (!outcome.answered)
    // The helper is missing or did not answer in time: no dump, but the frame list still
    // tells where the program was.
    Line("GenerateDump", __LINE__, "[MiniDump] MiniDumpWriteDump failed. Error: %u", unsigned(win::ERROR_TIMEOUT));
  else if (!outcome.fileCreated)
    return 0;
  const int result = CreateDumpMMF(pointers);
  if (result == kP2PLibraryResult) {
    Line("GenerateDump", __LINE__, "[Lattix Lib Exception Handler] res : %d", result);
    return kP2PLibraryResult;
  }
  return 1;
}

int CMiniDumper::CreateDumpMMF(win::EXCEPTION_POINTERS* pointers) {
  static const char kFunc[] = "CreateDumpMMF";
  if (!pointers || !pointers->ExceptionRecord || !pointers->ContextRecord) return 0;
  Line(kFunc, __LINE__, "[MiniDump] Exception code : %08X ", unsigned(pointers->ExceptionRecord->ExceptionCode));
  static crashtext::ModuleLookup faulting;
  if (!crashtext::FindModule(uint64_t(uintptr_t(pointers->ExceptionRecord->ExceptionAddress)), faulting)) return 0;
  gCrashText[0] = '\0';
  gCrashLength = 0;
  crashtext::AppendFrameChain(gCrashText, sizeof(gCrashText), gCrashLength, pointers->ContextRecord->Rip,
                              pointers->ContextRecord->Rbp, LogGrowingText, nullptr);
  const bool p2p = std::strstr(gCrashText, kP2PLibrary) != nullptr;
  if (win::crash::SafeAppend(gCrashText, sizeof(gCrashText), gCrashLength, "\n[StackWalker Start]\n")) {
    // As much of the walker's text as fits, cut at a line's end.
    const size_t room = sizeof(gCrashText) - gCrashLength - 1;
    size_t take = std::strlen(gWalkerText);
    if (take > room) {
      take = room;
      while (take > 0 && gWalkerText[take - 1] != '\n') --take;
    }
    std::memcpy(gCrashText + gCrashLength, gWalkerText, take);
    gCrashLength += take;
    gCrashText[gCrashLength] = '\0';
  }
  Line(kFunc, __LINE__, "[MiniDump] szDebugMsg(CallStack Added) = %s", gCrashText);
  Line(kFunc, __LINE__, "[MiniDump] szDebugMsg(CallStack Added End)");
  if (p2p) {
    Line(kFunc, __LINE__, "[MiniDump] Exception from lattixLib.");
    return kP2PLibraryResult;
  }
  return 0;
}

void CMiniDumper::GenerateDumpExternally() {
  static const char kFunc[] = "CMiniDumper::GenerateDumpExternally";
  if (!gPrepared.ready || !DumpPath(gWriterDump, sizeof(gWriterDump))) return;
  SafeFormat(gDumpType, sizeof(gDumpType), "%d", kDumpType);
  Line(kFunc, __LINE__, "ShellExecute = %s  --processId %s --dumpType %d --filename \"%s\"", gPrepared.writerPath,
       gPrepared.processId, kDumpType, gWriterDump);
  char* argv[] = {gPrepared.writerPath, const_cast<char*>("--processId"), gPrepared.processId,
                  const_cast<char*>("--dumpType"), gDumpType, const_cast<char*>("--filename"), gWriterDump, nullptr};
  prctl(PR_SET_PTRACER, long(getpid()), 0, 0, 0);
  const pid_t writer = win::crash::SafeStart(gPrepared.writerPath, argv, -1, -1);
  if (writer > 0) win::crash::SafeWait(writer, kWriterWaitMs);
}
