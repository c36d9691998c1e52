#include "platform/crash/core/ElfCore.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/crash/ProcessMemory.h"
#include "platform/process/Process.h"

namespace win::crash {
namespace {

constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_DISK_FULL = 112;
// Below the stack pointer the x86-64 ABI lets a function keep data without moving it.
constexpr uint64_t kRedZone = 128;
constexpr size_t kChunk = 1 << 20;

uint64_t PageSize() { return uint64_t(::sysconf(_SC_PAGESIZE)); }

std::string ProcFile(pid_t pid, const char* name) {
  std::string text;
  base::UniqueFd fd(::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd) base::ReadToEnd(fd.get(), text, size_t(64) << 20);
  return text;
}

// Appends one note: the header, the owner's name and the description, each padded to 4.
void AddNote(std::string& notes, const char* owner, uint32_t type, const void* desc, size_t size) {
  Elf64_Nhdr header{};
  header.n_namesz = uint32_t(std::strlen(owner) + 1);
  header.n_descsz = uint32_t(size);
  header.n_type = type;
  notes.append(reinterpret_cast<const char*>(&header), sizeof(header));
  notes.append(owner, header.n_namesz);
  notes.append((4 - header.n_namesz % 4) % 4, '\0');
  notes.append(static_cast<const char*>(desc), size);
  notes.append((4 - size % 4) % 4, '\0');
}

// "Uid:\t1000\t1000 ..." of /proc/<pid>/status: the real id.
unsigned StatusId(const std::string& status, const char* key) {
  const size_t at = status.find(key);
  if (at == std::string::npos) return 0;
  return unsigned(std::strtoul(status.c_str() + at + std::strlen(key), nullptr, 10));
}

struct ProcessIds {
  pid_t ppid = 0, pgrp = 0, sid = 0;
};

ProcessIds IdsOf(const process::ProcStat& stat) {
  return {pid_t(stat.Number(1)), pid_t(stat.Number(2)), pid_t(stat.Number(3))};
}

void AddPrstatus(std::string& notes, const ThreadState& thread, const ProcessIds& ids,
                 const siginfo_t* fault) {
  elf_prstatus status{};
  const int signal = fault ? fault->si_signo : thread.stopSignal;
  status.pr_info.si_signo = signal;
  if (fault) status.pr_info.si_code = fault->si_code;
  status.pr_cursig = short(signal);
  status.pr_pid = thread.tid;
  status.pr_ppid = ids.ppid;
  status.pr_pgrp = ids.pgrp;
  status.pr_sid = ids.sid;
  static_assert(sizeof(status.pr_reg) == sizeof(thread.regs));
  std::memcpy(&status.pr_reg, &thread.regs, sizeof(thread.regs));
  status.pr_fpvalid = thread.haveFpregs ? 1 : 0;
  AddNote(notes, "CORE", NT_PRSTATUS, &status, sizeof(status));
}

void AddFpregs(std::string& notes, const ThreadState& thread) {
  if (thread.haveFpregs) AddNote(notes, "CORE", NT_FPREGSET, &thread.fpregs, sizeof(thread.fpregs));
}

void AddPrpsinfo(std::string& notes, pid_t pid, const process::ProcStat& stat, const ProcessIds& ids) {
  elf_prpsinfo info{};
  const char state = stat.State() ? stat.State() : 'R';
  static const char kStates[] = "RSDTZW";
  const char* at = std::strchr(kStates, state);
  info.pr_state = char(at ? at - kStates : 0);
  info.pr_sname = state;
  info.pr_zomb = state == 'Z';
  info.pr_nice = char(stat.Number(16));
  info.pr_flag = uint64_t(stat.Number(6));
  const std::string status = ProcFile(pid, "status");
  info.pr_uid = StatusId(status, "Uid:");
  info.pr_gid = StatusId(status, "Gid:");
  info.pr_pid = pid;
  info.pr_ppid = ids.ppid;
  info.pr_pgrp = ids.pgrp;
  info.pr_sid = ids.sid;
  std::strncpy(info.pr_fname, stat.commandName.c_str(), sizeof(info.pr_fname) - 1);
  std::string args = ProcFile(pid, "cmdline");
  std::replace(args.begin(), args.end(), '\0', ' ');
  while (!args.empty() && args.back() == ' ') args.pop_back();
  std::strncpy(info.pr_psargs, args.c_str(), sizeof(info.pr_psargs) - 1);
  AddNote(notes, "CORE", NT_PRPSINFO, &info, sizeof(info));
}

void AddFiles(std::string& notes, const std::vector<Mapping>& mappings) {
  const uint64_t page = PageSize();
  std::vector<uint64_t> table{0, page};
  std::string names;
  for (const Mapping& m : mappings) {
    if (m.path.empty() || m.path[0] != '/') continue;
    table.insert(table.end(), {m.start, m.end, m.offset / page});
    names.append(m.path).push_back('\0');
    ++table[0];
  }
  std::string desc(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(uint64_t));
  desc += names;
  AddNote(notes, "CORE", NT_FILE, desc.data(), desc.size());
}

void AddDescriptors(std::string& notes, pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<long> fds;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0') fds.push_back(fd);
    }
    ::closedir(dir);
  }
  std::sort(fds.begin(), fds.end());
  std::string text;
  for (long fd : fds) {
    char target[4096];
    const ssize_t n = ::readlink((folder + "/" + std::to_string(fd)).c_str(), target, sizeof(target) - 1);
    text += std::to_string(fd) + " " + (n > 0 ? std::string(target, size_t(n)) : std::string("?")) + "\n";
  }
  AddNote(notes, "KELDA", NT_KELDA_FDS, text.data(), text.size());
}

// Copies [start, end) of the process into the file; what cannot be read becomes zeros.
bool CopyMemory(pid_t pid, uint64_t start, uint64_t end, int fd) {
  const uint64_t page = PageSize();
  std::vector<char> buffer(kChunk);
  for (uint64_t at = start; at < end;) {
    const size_t want = size_t(std::min<uint64_t>(kChunk, end - at));
    ssize_t got = ReadProcessBytes(pid, at, buffer.data(), want);
    if (got <= 0) {
      // Page by page, so one unreadable page costs only itself.
      const size_t one = size_t(std::min<uint64_t>(page, end - at));
      if (!ReadProcessWhole(pid, at, buffer.data(), one)) std::memset(buffer.data(), 0, one);
      got = ssize_t(one);
    }
    if (!base::WriteAll(fd, buffer.data(), size_t(got))) return false;
    at += uint64_t(got);
  }
  return true;
}

bool Pad(int fd, uint64_t bytes) {
  static const char zeros[4096] = {};
  while (bytes > 0) {
    const size_t n = size_t(std::min<uint64_t>(bytes, sizeof(zeros)));
    if (!base::WriteAll(fd, zeros, n)) return false;
    bytes -= n;
  }
  return true;
}

DWORD WriteError() { return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT; }

}  // namespace

std::vector<Mapping> ParseMaps(std::string_view text) {
  std::vector<Mapping> mappings;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    char perms[8] = {}, device[16] = {};
    int consumed = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %15s %llu%n", &start, &end, perms, &offset, device,
                    &inode, &consumed) != 6)
      continue;
    Mapping m;
    m.start = start;
    m.end = end;
    m.offset = offset;
    m.read = perms[0] == 'r';
    m.write = perms[1] == 'w';
    m.execute = perms[2] == 'x';
    size_t at = size_t(consumed);
    while (at < line.size() && line[at] == ' ') ++at;
    m.path = line.substr(at);
    mappings.push_back(std::move(m));
  }
  return mappings;
}

std::vector<Segment> ChooseSegments(const std::vector<Mapping>& mappings, MINIDUMP_TYPE type,
                                    const std::vector<uint64_t>& stackPointers) {
  const uint64_t page = PageSize();
  std::vector<Segment> segments;
  for (const Mapping& m : mappings) {
    // The legacy page of the old system call gate cannot be read by anyone.
    if (!m.read || m.path == "[vsyscall]") continue;
    Segment s{m.start, m.end, m.read, m.write, m.execute};
    if ((type & MiniDumpWithFullMemory) || m.path == "[stack]" || m.path == "[vdso]") {
      segments.push_back(s);
      continue;
    }
    // A thread's stack: the live part only, from below its stack pointer to the top.
    uint64_t from = m.end;
    for (uint64_t sp : stackPointers)
      if (sp >= m.start && sp < m.end)
        from = std::min(from, std::max(m.start, (sp - kRedZone) & ~(page - 1)));
    if (from < m.end) {
      s.start = from;
      segments.push_back(s);
    }
  }
  return segments;
}

DWORD WriteCore(pid_t pid, const std::vector<ThreadState>& threads, MINIDUMP_TYPE type, int fd,
                const Fault* fault) {
  const std::vector<Mapping> mappings = ParseMaps(ProcFile(pid, "maps"));
  std::vector<uint64_t> stackPointers;
  for (const ThreadState& t : threads) stackPointers.push_back(t.regs.rsp);
  const std::vector<Segment> segments = ChooseSegments(mappings, type, stackPointers);
  if (segments.size() + 1 >= PN_XNUM) return ERROR_NOT_SUPPORTED;

  // The notes in the order of the kernel's own cores: the first thread with the process's
  // notes, then each further thread.
  // Read once: the process's numbers in every thread's note and its name and state agree.
  process::ProcStat stat;
  process::ReadProcStat("/proc/" + std::to_string(pid), stat);
  const ProcessIds ids = IdsOf(stat);
  std::string notes;
  for (size_t i = 0; i < threads.size(); ++i) {
    AddPrstatus(notes, threads[i], ids, i == 0 && fault ? &fault->info : nullptr);
    if (i == 0) {
      AddPrpsinfo(notes, pid, stat, ids);
      if (fault) AddNote(notes, "CORE", NT_SIGINFO, &fault->info, sizeof(fault->info));
      const std::string auxv = ProcFile(pid, "auxv");
      AddNote(notes, "CORE", NT_AUXV, auxv.data(), auxv.size());
      AddFiles(notes, mappings);
      if (type & MiniDumpWithHandleData) AddDescriptors(notes, pid);
    }
    AddFpregs(notes, threads[i]);
  }

  const uint64_t page = PageSize();
  const uint64_t headers = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) * (segments.size() + 1);
  const uint64_t dataStart = (headers + notes.size() + page - 1) & ~(page - 1);

  Elf64_Ehdr elf{};
  std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
  elf.e_ident[EI_CLASS] = ELFCLASS64;
  elf.e_ident[EI_DATA] = ELFDATA2LSB;
  elf.e_ident[EI_VERSION] = EV_CURRENT;
  elf.e_ident[EI_OSABI] = ELFOSABI_NONE;
  elf.e_type = ET_CORE;
  elf.e_machine = EM_X86_64;
  elf.e_version = EV_CURRENT;
  elf.e_phoff = sizeof(Elf64_Ehdr);
  elf.e_ehsize = sizeof(Elf64_Ehdr);
  elf.e_phentsize = sizeof(Elf64_Phdr);
  elf.e_phnum = uint16_t(segments.size() + 1);

  std::vector<Elf64_Phdr> programHeaders;
  Elf64_Phdr note{};
  note.p_type = PT_NOTE;
  note.p_offset = headers;
  note.p_filesz = notes.size();
  note.p_align = 4;
  programHeaders.push_back(note);
  uint64_t offset = dataStart;
  for (const Segment& s : segments) {
    Elf64_Phdr load{};
    load.p_type = PT_LOAD;
    load.p_flags = (s.read ? PF_R : 0) | (s.write ? PF_W : 0) | (s.execute ? PF_X : 0);
    load.p_offset = offset;
    load.p_vaddr = s.start;
    load.p_memsz = s.end - s.start;
    load.p_filesz = load.p_memsz;
    load.p_align = page;
    offset += load.p_filesz;
    programHeaders.push_back(load);
  }

  if (!base::WriteAll(fd, &elf, sizeof(elf)) ||
      !base::WriteAll(fd, programHeaders.data(), programHeaders.size() * sizeof(Elf64_Phdr)) ||
      !base::WriteAll(fd, notes) || !Pad(fd, dataStart - headers - notes.size()))
    return WriteError();
  for (const Segment& s : segments)
    if (!CopyMemory(pid, s.start, s.end, fd)) return WriteError();
  return ERROR_SUCCESS;
}

}  // namespace win::crash
