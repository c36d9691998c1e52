#include "app/shell/crash/StackWalker.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crash/ProcessMemory.h"
#include "platform/text/DebugOutput.h"

namespace {

constexpr win::DWORD kModuleNotFound = 126;
// A stack deeper than this is cut: the walk of a runaway recursion must end.
constexpr size_t kMaxFrames = 1024;

const char* const kSymTypes[] = {"-nosymbols-", "COFF", "CV",  "PDB",    "-exported-",
                                 "-deferred-",  "SYM",  "DIA", "Virtual"};
// The symbol types a module has here: DWARF debug information stands where the debug-information
// file kind (3) stood; a symbol table alone is the exported kind.
constexpr win::DWORD kSymDebugInfo = 3, kSymExported = 4, kSymDeferred = 5;

void CopyCut(char* to, size_t size, const char* from) {
  if (!from) from = "";
  const size_t n = std::strlen(from);
  const size_t keep = n < size ? n : size - 1;
  std::memcpy(to, from, keep);
  to[keep] = '\0';
}

// The name alone of a demangled name: what comes before its parameter list.
std::string NameOnly(const std::string& full) {
  int depth = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const char c = full[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == '(' && depth == 0 && i > 0) return full.substr(0, i);
  }
  return full;
}

std::string Demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || !out) return {};
  std::string text(out);
  std::free(out);
  return text;
}

}  // namespace

// The library and the entry points the walker uses, found by name.
class StackWalkerHelper {
 public:
  explicit StackWalkerHelper(StackWalker* owner) : _owner(owner) {}
  ~StackWalkerHelper() {
    if (_dwfl && end) end(_dwfl);
    if (_library) dlclose(_library);
  }

  bool Init(const char* library, const char* searchPath);

  StackWalker* _owner;
  void* _library = nullptr;
  Dwfl* _dwfl = nullptr;
  std::string _searchPath;
  char* _debuginfoPath = nullptr;
  Dwfl_Callbacks _callbacks{};

#define KELDA_DW(name) decltype(&::dwfl_##name) name = nullptr
  KELDA_DW(begin);
  KELDA_DW(end);
  KELDA_DW(report_begin);
  KELDA_DW(report_end);
  KELDA_DW(linux_proc_report);
  KELDA_DW(linux_proc_find_elf);
  KELDA_DW(standard_find_debuginfo);
  KELDA_DW(getmodules);
  KELDA_DW(module_info);
  KELDA_DW(module_getdwarf);
  KELDA_DW(addrmodule);
  KELDA_DW(module_addrinfo);
  KELDA_DW(module_getsrc);
  KELDA_DW(lineinfo);
  KELDA_DW(attach_state);
  KELDA_DW(getthread_frames);
  KELDA_DW(frame_pc);
  KELDA_DW(thread_state_registers);
  decltype(&::dwfl_errno) lastError = nullptr;
  KELDA_DW(errmsg);
#undef KELDA_DW
};

bool StackWalkerHelper::Init(const char* library, const char* searchPath) {
  _library = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!_library) return false;
  bool all = true;
  const auto find = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(_library, name));
    if (!entry) all = false;
  };
  find(begin, "dwfl_begin");
  find(end, "dwfl_end");
  find(report_begin, "dwfl_report_begin");
  find(report_end, "dwfl_report_end");
  find(linux_proc_report, "dwfl_linux_proc_report");
  find(linux_proc_find_elf, "dwfl_linux_proc_find_elf");
  find(standard_find_debuginfo, "dwfl_standard_find_debuginfo");
  find(getmodules, "dwfl_getmodules");
  find(module_info, "dwfl_module_info");
  find(module_getdwarf, "dwfl_module_getdwarf");
  find(addrmodule, "dwfl_addrmodule");
  find(module_addrinfo, "dwfl_module_addrinfo");
  find(module_getsrc, "dwfl_module_getsrc");
  find(lineinfo, "dwfl_lineinfo");
  find(attach_state, "dwfl_attach_state");
  find(getthread_frames, "dwfl_getthread_frames");
  find(frame_pc, "dwfl_frame_pc");
  find(thread_state_registers, "dwfl_thread_state_registers");
  find(lastError, "dwfl_errno");
  find(errmsg, "dwfl_errmsg");
  if (!all) {
    dlclose(_library);
    _library = nullptr;
    return false;
  }
  _searchPath = searchPath ? searchPath : "";
  _debuginfoPath = _searchPath.data();
  _callbacks.find_elf = linux_proc_find_elf;
  _callbacks.find_debuginfo = standard_find_debuginfo;
  _callbacks.debuginfo_path = &_debuginfoPath;
  _dwfl = begin(&_callbacks);
  if (!_dwfl) _owner->ReportSymbolError("SymInitialize", win::DWORD(lastError()), 0);
  const char* user = "";
  if (passwd* pw = getpwuid(getuid())) user = pw->pw_name;
  _owner->ReportSymInit(_searchPath.c_str(), 0x210, user);
  return _dwfl != nullptr;
}

StackWalker::StackWalker(int options, const char* symPath, win::DWORD processId, win::HANDLE process,
                         const char* debugLibrary)
    : _sw(std::make_unique<StackWalkerHelper>(this)),
      _process(process),
      _processId(processId ? processId : win::DWORD(getpid())),
      _options(options) {
  _text[0] = '\0';
  if (symPath) _symPath = strdup(symPath);
  // Loaded by the first walk.
  _debugLibrary = debugLibrary ? debugLibrary : "";
}

StackWalker::~StackWalker() { std::free(_symPath); }

void StackWalker::Output(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  WriteOutput(line);
}

void StackWalker::ReportSymInit(const char* searchPath, win::DWORD symOptions, const char* userName) {
  Output("SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n", searchPath, int(symOptions),
         userName);
  utsname u{};
  if (uname(&u) == 0) {
    int major = 0, minor = 0, build = 0;
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
    Output("OS-Version: %d.%d.%d (%s) 0x%x-0x%x\n", major, minor, build, u.version, 0u, 1u);
  }
}

void StackWalker::ReportModule(const char* img, const char* mod, win::DWORD64 baseAddr, win::DWORD size,
                               win::DWORD result, const char* symType, const char* pdbName,
                               win::ULONGLONG fileVersion) {
  if (fileVersion == 0)
    Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s'\n", img, mod,
           (unsigned long long)baseAddr, int(size), int(result), symType, pdbName);
  else
    Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s', fileVersion: %d.%d.%d.%d\n",
           img, mod, (unsigned long long)baseAddr, int(size), int(result), symType, pdbName,
           int(fileVersion >> 48), int((fileVersion >> 32) & 0xFFFF), int((fileVersion >> 16) & 0xFFFF),
           int(fileVersion & 0xFFFF));
}

void StackWalker::ReportSymbolError(const char* function, win::DWORD lastError, win::DWORD64 address) {
  Output("ERROR: %s, GetLastError: %d (Address: %016llX)\n", function, int(lastError),
         (unsigned long long)address);
}

void StackWalker::WriteOutput(const char* text) { win::OutputDebugStringA(text); }

void StackWalker::ReportFrame(FrameEntryKind kind, CallstackFrameInfo& entry) {
  if (kind == lastEntry || entry.offset == 0) return;
  const char* function = entry.name[0] ? entry.name : "(function-name not available)";
  if (entry.undName[0]) function = entry.undName;
  if (entry.undFullName[0]) function = entry.undFullName;
  // A line is cut at 1023 bytes.
  char line[1024];
  int written;
  if (entry.lineFileName[0]) {
    written = std::snprintf(line, sizeof(line), "%s (%d): %s\n", entry.lineFileName, int(entry.lineNumber),
                            function);
  } else {
    const char* module = entry.moduleName[0] ? entry.moduleName : "(module-name not available)";
    written = std::snprintf(line, sizeof(line), "%016llX (%s): %s: %s\n", (unsigned long long)entry.offset,
                            module, "(filename not available)", function);
  }
  if (written < 0) return;
  const size_t n = std::strlen(line);
  if (!_textFull && _textLength + n < kTextBytes) {
    std::memcpy(_text + _textLength, line, n + 1);
    _textLength += n;
  } else {
    _textFull = true;
  }
  WriteOutput(line);
}

bool StackWalker::LoadModules() {
  if (_modulesLoaded) return true;
  // The search path: the caller's, then where this program's own files lie, then the
  // system's folder of separate debug information.
  std::string path;
  if (_symPath) path += std::string(_symPath) + ":";
  if (_options & SymBuildPath) {
    path += ".:";
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) path += std::string(cwd) + ":";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
      std::string program(self, size_t(n));
      const size_t cut = program.find_last_of('/');
      if (cut != std::string::npos) path += program.substr(0, cut) + ":";
    }
    path += "/usr/lib/debug:";
  }
  if (!path.empty()) path.pop_back();
  if (!_sw->Init(_debugLibrary.c_str(), path.empty() ? nullptr : path.c_str())) {
    if (_sw->_library) ReportSymbolError("Error while initializing dbghelp.dll", 0, 0);
    win::SetLastError(win::ERROR_DLL_INIT_FAILED);
    return false;
  }
  StackWalkerHelper& sw = *_sw;
  sw.report_begin(sw._dwfl);
  const int reported = sw.linux_proc_report(sw._dwfl, pid_t(_processId));
  sw.report_end(sw._dwfl, nullptr, nullptr);
  if (reported != 0) {
    ReportSymbolError("LoadModule", win::DWORD(reported), 0);
    win::SetLastError(win::ERROR_DLL_INIT_FAILED);
    return false;
  }
  struct Each {
    static int Module(Dwfl_Module* mod, void**, const char* name, Dwarf_Addr start, void* arg) {
      StackWalker* self = static_cast<StackWalker*>(arg);
      StackWalkerHelper& sw = *self->_sw;
      Dwarf_Addr low = 0, high = 0;
      const char* mainFile = nullptr;
      const char* debugFile = nullptr;
      sw.module_info(mod, nullptr, &low, &high, nullptr, nullptr, &mainFile, &debugFile);
      // A module's debug information is read when a frame first needs it, not here: the
      // report names it deferred.
      self->ReportModule(mainFile ? mainFile : name, name, start, win::DWORD(high - low), 0,
                         kSymTypes[kSymDeferred], debugFile ? debugFile : "", 0);
      return DWARF_CB_OK;
    }
  };
  sw.getmodules(sw._dwfl, &Each::Module, this, 0);
  _modulesLoaded = true;
  return true;
}

namespace {

struct WalkState {
  pid_t pid;
  pid_t tid;
  win::HANDLE process;
  const win::CONTEXT* context;
  PReadProcessMemoryRoutine readMemory;
  void* userData;
  bool threadGiven = false;
  decltype(&::dwfl_thread_state_registers) setRegisters;
  decltype(&::dwfl_frame_pc) framePc;
  std::vector<Dwarf_Addr> pcs;
  std::vector<bool> activations;
};

pid_t NextThread(Dwfl*, void* arg, void** threadArg) {
  WalkState* state = static_cast<WalkState*>(arg);
  if (state->threadGiven) return 0;
  state->threadGiven = true;
  *threadArg = state;
  return state->tid;
}

bool MemoryRead(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg) {
  WalkState* state = static_cast<WalkState*>(arg);
  if (state->readMemory) {
    win::DWORD read = 0;
    return state->readMemory(state->process, address, result, sizeof(*result), &read, state->userData) &&
           read == sizeof(*result);
  }
  return win::crash::ReadProcessWhole(state->pid, address, result, sizeof(*result));
}

bool SetInitialRegisters(Dwfl_Thread* thread, void* arg) {
  const WalkState* state = static_cast<const WalkState*>(arg);
  const win::CONTEXT& c = *state->context;
  // The DWARF numbering of x86-64: rax rdx rcx rbx rsi rdi rbp rsp r8..r15, then the
  // return-address column, rip.
  const Dwarf_Word regs[17] = {c.Rax, c.Rdx, c.Rcx, c.Rbx, c.Rsi, c.Rdi, c.Rbp, c.Rsp, c.R8,
                               c.R9,  c.R10, c.R11, c.R12, c.R13, c.R14, c.R15, c.Rip};
  return state->setRegisters(thread, 0, 17, regs);
}

int OnFrame(Dwfl_Frame* frame, void* arg) {
  WalkState* state = static_cast<WalkState*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!state->framePc(frame, &pc, &activation)) return DWARF_CB_ABORT;
  state->pcs.push_back(pc);
  state->activations.push_back(activation);
  // Two equal addresses in a row: the walk would never end.
  const size_t n = state->pcs.size();
  if (n >= kMaxFrames || (n >= 2 && state->pcs[n - 1] == state->pcs[n - 2])) return DWARF_CB_ABORT;
  return DWARF_CB_OK;
}

}  // namespace

win::BOOL StackWalker::WalkCallstack(win::DWORD threadId, const win::CONTEXT* context,
                                     PReadProcessMemoryRoutine readMemory, void* userData) {
  if (!LoadModules()) {
    win::SetLastError(win::ERROR_DLL_INIT_FAILED);
    return FALSE;
  }
  win::CONTEXT own{};
  const pid_t self = pid_t(gettid());
  if (!context) {
    if (pid_t(_processId) != getpid() || (threadId && pid_t(threadId) != self)) {
      win::SetLastError(win::ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ucontext_t here;
    getcontext(&here);
    const greg_t* g = here.uc_mcontext.gregs;
    own.Rax = DWORD64(g[REG_RAX]), own.Rbx = DWORD64(g[REG_RBX]), own.Rcx = DWORD64(g[REG_RCX]);
    own.Rdx = DWORD64(g[REG_RDX]), own.Rsi = DWORD64(g[REG_RSI]), own.Rdi = DWORD64(g[REG_RDI]);
    own.Rbp = DWORD64(g[REG_RBP]), own.Rsp = DWORD64(g[REG_RSP]), own.Rip = DWORD64(g[REG_RIP]);
    own.R8 = DWORD64(g[REG_R8]), own.R9 = DWORD64(g[REG_R9]), own.R10 = DWORD64(g[REG_R10]);
    own.R11 = DWORD64(g[REG_R11]), own.R12 = DWORD64(g[REG_R12]), own.R13 = DWORD64(g[REG_R13]);
    own.R14 = DWORD64(g[REG_R14]), own.R15 = DWORD64(g[REG_R15]);
    context = &own;
    threadId = win::DWORD(self);
  }
  StackWalkerHelper& sw = *_sw;
  WalkState state{};
  state.pid = pid_t(_processId);
  state.tid = pid_t(threadId ? threadId : _processId);
  state.process = _process;
  state.context = context;
  state.readMemory = readMemory;
  state.userData = userData;
  state.setRegisters = sw.thread_state_registers;
  state.framePc = sw.frame_pc;
  static const Dwfl_Thread_Callbacks kCallbacks = {NextThread,          nullptr, MemoryRead,
                                                   SetInitialRegisters, nullptr, nullptr};
  // libdw takes one thread source per session: a walker walks once.
  if (!sw.attach_state(sw._dwfl, nullptr, state.pid, &kCallbacks, &state)) {
    ReportSymbolError("StackWalk64", win::DWORD(sw.lastError()), context->Rip);
    return TRUE;
  }
  const int walked = sw.getthread_frames(sw._dwfl, state.tid, OnFrame, &state);
  const bool cleanEnd = walked == 0;
  const int walkError = sw.lastError();

  std::unique_ptr<CallstackFrameInfo> entry = std::make_unique<CallstackFrameInfo>();
  for (size_t i = 0; i < state.pcs.size(); ++i) {
    const Dwarf_Addr pc = state.pcs[i];
    const Dwarf_Addr ret = i + 1 < state.pcs.size() ? state.pcs[i + 1] : 0;
    std::memset(entry.get(), 0, sizeof(*entry));
    entry->offset = pc;
    if (pc == ret) {
      ReportSymbolError("StackWalk64-Endless-Callstack!", 0, pc);
      break;
    }
    if (pc != 0) {
      // A return address points after its call: look up the call itself.
      const Dwarf_Addr at = state.activations[i] ? pc : pc - 1;
      Dwfl_Module* mod = sw.addrmodule(sw._dwfl, at);
      GElf_Off offset = 0;
      GElf_Sym sym{};
      const char* name =
          mod ? sw.module_addrinfo(mod, at, &offset, &sym, nullptr, nullptr, nullptr) : nullptr;
      if (name) {
        CopyCut(entry->name, sizeof(entry->name), name);
        entry->offsetFromSmybol = offset;
        const std::string full = Demangle(name);
        CopyCut(entry->undName, sizeof(entry->undName), NameOnly(full).c_str());
        CopyCut(entry->undFullName, sizeof(entry->undFullName), full.c_str());
      } else {
        ReportSymbolError("SymGetSymFromAddr64", win::ERROR_INVALID_ADDRESS, pc);
      }
      Dwfl_Line* line = mod ? sw.module_getsrc(mod, at) : nullptr;
      int lineNumber = 0;
      const char* file = line ? sw.lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr) : nullptr;
      if (file) {
        CopyCut(entry->lineFileName, sizeof(entry->lineFileName), file);
        entry->lineNumber = win::DWORD(lineNumber);
      } else {
        ReportSymbolError("SymGetLineFromAddr64", win::ERROR_INVALID_ADDRESS, pc);
      }
      if (mod) {
        Dwarf_Addr low = 0;
        const char* mainFile = nullptr;
        const char* moduleName =
            sw.module_info(mod, nullptr, &low, nullptr, nullptr, nullptr, &mainFile, nullptr);
        CopyCut(entry->moduleName, sizeof(entry->moduleName), moduleName);
        CopyCut(entry->loadedImageName, sizeof(entry->loadedImageName), mainFile);
        entry->baseOfImage = low;
        Dwarf_Addr bias = 0;
        entry->symType = sw.module_getdwarf(mod, &bias) ? kSymDebugInfo : kSymExported;
        entry->symTypeString = kSymTypes[entry->symType];
      } else {
        ReportSymbolError("SymGetModuleInfo64", kModuleNotFound, pc);
      }
    }
    ReportFrame(i == 0 ? firstEntry : nextEntry, *entry);
    if (ret == 0) {
      // The unwinder found no frame above this one: the outermost one, or a step it could
      // not take.
      if (cleanEnd) {
        ReportFrame(lastEntry, *entry);
        win::SetLastError(0);
      } else {
        ReportSymbolError("StackWalk64", win::DWORD(walkError), pc);
      }
      break;
    }
  }
  return TRUE;
}
