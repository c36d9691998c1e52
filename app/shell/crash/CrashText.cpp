#include "app/shell/crash/CrashText.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/crash/Exception.h"
#include "platform/crash/SignalSafe.h"

namespace crashtext {
namespace {

struct MapLine {
  uint64_t start, end, offset;
  bool write;
  const char* path;  // "" for an anonymous mapping
};

uint64_t Hex(const char*& p) {
  uint64_t v = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + uint64_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + uint64_t(c - 'a' + 10);
    else
      return v;
  }
}

// "start-end perms offset dev inode   path"
bool ParseLine(char* line, MapLine& out) {
  const char* p = line;
  out.start = Hex(p);
  if (*p++ != '-') return false;
  out.end = Hex(p);
  if (*p++ != ' ' || !p[0] || !p[1]) return false;
  out.write = p[1] == 'w';
  p += 4;
  if (*p++ != ' ') return false;
  out.offset = Hex(p);
  for (int fields = 0; fields < 2; ++fields) {  // dev, inode
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  out.path = p;
  return true;
}

char gChunk[4096];
char gLine[4096 + 256];

// Calls visit for each mapping of this process until it answers false.
template <typename Visit>
void ForEachMapping(Visit&& visit) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t used = 0;
  bool skipping = false;  // a line longer than the buffer is passed over
  for (;;) {
    const ssize_t n = read(fd, gChunk, sizeof(gChunk));
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = gChunk[i];
      if (c != '\n') {
        if (used + 1 < sizeof(gLine))
          gLine[used++] = c;
        else
          skipping = true;
        continue;
      }
      gLine[used] = '\0';
      MapLine m;
      const bool keep = skipping || !ParseLine(gLine, m) || visit(m);
      used = 0;
      skipping = false;
      if (!keep) {
        close(fd);
        return;
      }
    }
  }
  close(fd);
}

bool ReadAt(int fd, void* to, size_t size, uint64_t offset) {
  return pread(fd, to, size, off_t(offset)) == ssize_t(size);
}

// The load bias from the module file's first PT_LOAD, and the section that holds rva.
void LookInFile(ModuleLookup& out, uint64_t address) {
  const int fd = open(out.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  Elf64_Ehdr eh;
  if (ReadAt(fd, &eh, sizeof(eh), 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64) {
    out.bias = out.base;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      if (!ReadAt(fd, &ph, sizeof(ph), eh.e_phoff + uint64_t(i) * eh.e_phentsize)) break;
      if (ph.p_type == PT_LOAD) {
        out.bias = out.base - (ph.p_vaddr & ~uint64_t(ph.p_align > 1 ? ph.p_align - 1 : 0));
        break;
      }
    }
    const uint64_t rva = address - out.bias;
    for (unsigned i = 1; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh;
      if (!ReadAt(fd, &sh, sizeof(sh), eh.e_shoff + uint64_t(i) * eh.e_shentsize)) break;
      if ((sh.sh_flags & SHF_ALLOC) && rva >= sh.sh_addr && rva <= sh.sh_addr + sh.sh_size) {
        out.section = i;
        out.offset = rva - sh.sh_addr;
        break;
      }
    }
  }
  close(fd);
}

}  // namespace

bool FindModule(uint64_t address, ModuleLookup& out) {
  out.path[0] = '\0';
  out.base = out.bias = out.offset = 0;
  out.section = 0;
  ForEachMapping([&](const MapLine& m) {
    if (address < m.start || address >= m.end) return true;
    // A file's mapping: a path that is not one of the kernel's "[name]" areas.
    if (m.path[0] == '/') {
      const size_t n = std::strlen(m.path);
      if (n < sizeof(out.path)) std::memcpy(out.path, m.path, n + 1);
    }
    return false;
  });
  if (!out.path[0]) return false;
  ForEachMapping([&](const MapLine& m) {
    if (m.offset != 0 || std::strcmp(m.path, out.path) != 0) return true;
    out.base = m.start;
    return false;
  });
  if (out.base == 0) {
    out.path[0] = '\0';
    return false;
  }
  LookInFile(out, address);
  return true;
}

bool IsWritable(uint64_t address, size_t length) {
  bool writable = false;
  ForEachMapping([&](const MapLine& m) {
    if (address < m.start || address >= m.end) return true;
    writable = m.write && address + length <= m.end && address + length > address;
    return false;
  });
  return writable;
}

namespace {
ModuleLookup gFrameModule;
char gFrameLine[4096 + 128];
}  // namespace

int AppendFrameChain(char* text, size_t size, size_t& length, uint64_t rip, uint64_t rbp,
                     void (*onFrame)(const char* text, void* arg), void* arg) {
  int lines = 0;
  for (;;) {
    const bool known = FindModule(rip, gFrameModule);
    const int n = win::crash::SafeFormat(gFrameLine, sizeof(gFrameLine), "%016llX \t %016llX \t %04X:%08X \t %s\n",
                                         (unsigned long long)rip, (unsigned long long)rbp,
                                         known ? gFrameModule.section : 0u,
                                         unsigned(known ? gFrameModule.offset : 0), known ? gFrameModule.path : " ");
    if (n < 0 || !win::crash::SafeAppend(text, size, length, gFrameLine)) break;
    ++lines;
    if (onFrame) onFrame(text, arg);
    // A frame after the first was checked as the one before's next frame already.
    if (lines == 1 && (rbp % 8 != 0 || !IsWritable(rbp, 16))) break;
    const uint64_t* words = reinterpret_cast<const uint64_t*>(uintptr_t(rbp));
    const uint64_t nextRbp = words[0];
    const uint64_t nextRip = words[1];
    if (nextRbp % 8 != 0 || nextRbp <= rbp || !IsWritable(nextRbp, 16)) break;
    rip = nextRip;
    rbp = nextRbp;
  }
  return lines;
}

int FormatDumpPath(char* out, size_t size, const char* folder, const SYSTEMTIME& t, long processId,
                   long threadId, const char* version) {
  return win::crash::SafeFormat(out, size, "%s/MorvaneKelda_%04d%02d%02d_%02d%02d%02d%02d_%ld_%ld_v%s.dmp", folder,
                                int(t.wYear), int(t.wMonth), int(t.wDay), int(t.wHour), int(t.wMinute),
                                int(t.wSecond), int(t.wMilliseconds), processId, threadId, version);
}

const char* ExceptionName(DWORD code) {
  struct Named {
    DWORD code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {win::EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {win::EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
      {win::EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
      {win::EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
      {win::EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
      {win::EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {win::EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {win::EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
      {win::EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {win::EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
      {win::EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
      {win::EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
      {win::EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
      {win::EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
      {win::EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
      {win::EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
      {win::EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {win::EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
      {win::EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
      {win::EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
  };
  for (const Named& n : kNames)
    if (n.code == code) return n.name;
  return nullptr;
}

}  // namespace crashtext
