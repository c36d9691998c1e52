// dumpscribe --processId <pid> --dumpType <flags> --fileName <path>
//
// Writes a dump of another running process (an ELF core, see core(5)) into the file, from
// outside the process: the crash handler starts it so that a failing process need not dump
// itself. Exit code 0 when the dump was written or the usage printed, 1 for an argument
// error, 2 when the file, the process or the dump failed. Messages go to standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/crash/MiniDump.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"

namespace {

// Linux keeps 8 bits of an exit code: the invalid-argument and system-error results become
// these two.
constexpr int kArgumentError = 1;
constexpr int kSystemError = 2;


struct Options {
  bool haveProcessId = false, haveDumpType = false, haveFileName = false;
  DWORD processId = 0;
  DWORD dumpType = 0;
  std::string fileName;
};

// Decimal, hexadecimal after "0x", octal after a leading "0"; the whole text, and within 32 bits.
bool ParseNumber(const std::string& text, DWORD& value) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = DWORD(parsed);
  return true;
}

void Usage(const char* program) {
  std::printf("%s [--help | -? | /?]\n", program);
  std::printf("%s --processId <processId> --dumpType <dumpType> --fileName <fileName>\n", program);
  std::printf("\n");
  std::printf("See core(5)\n");
}

// Stops at the first error, after printing it.
bool Parse(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& word = args[i];
    const bool last = i + 1 >= args.size();
    if (win::base::AsciiEqualNoCase(word, "--processId")) {
      if (options.haveProcessId) return std::printf("ERROR: Multiple --processId arguments\n"), false;
      if (last) return std::printf("ERROR: --processId is missing the process ID\n"), false;
      if (!ParseNumber(args[i + 1], options.processId))
        return std::printf("ERROR: Could not parse process ID %s\n", args[i + 1].c_str()), false;
      options.haveProcessId = true;
    } else if (win::base::AsciiEqualNoCase(word, "--dumpType")) {
      if (options.haveDumpType) return std::printf("ERROR: Multiple --dumpType arguments\n"), false;
      if (last) return std::printf("ERROR: --dumpType is missing the dump type\n"), false;
      if (!ParseNumber(args[i + 1], options.dumpType))
        return std::printf("ERROR: Could not parse dump type %s\n", args[i + 1].c_str()), false;
      options.haveDumpType = true;
    } else if (win::base::AsciiEqualNoCase(word, "--fileName")) {
      if (options.haveFileName) return std::printf("ERROR: Multiple --fileName arguments\n"), false;
      if (last) return std::printf("ERROR: --fileName is missing the file name\n"), false;
      options.fileName = args[i + 1];
      options.haveFileName = true;
    } else {
      return std::printf("ERROR: Unexpected argument: %s\n", word.c_str()), false;
    }
  }
  if (!options.haveProcessId) return std::printf("ERROR: --processId <processId> is required\n"), false;
  if (!options.haveDumpType) return std::printf("ERROR: --dumpType <dumpType> is required\n"), false;
  if (!options.haveFileName) return std::printf("ERROR: --fileName <fileName> is required\n"), false;
  return true;
}

int Write(const Options& options) {
  // The dump holds the process's memory: only its owner may read it, and a link planted at
  // the name is not followed.
  const int fd =
      ::open(options.fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const DWORD error =
        errno == ELOOP ? DWORD(win::ERROR_ACCESS_DENIED) : win::process::ErrorFromErrno(errno);
    std::printf("ERROR: Creating file %s failed with error %d\n", options.fileName.c_str(), int(error));
    return kSystemError;
  }
  // An existing file keeps its mode through the truncation.
  ::fchmod(fd, 0600);
  DWORD access = win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ;
  if (options.dumpType & win::MiniDumpWithHandleData) access |= win::PROCESS_DUP_HANDLE;
  HANDLE process = win::OpenProcess(access, FALSE, options.processId);
  if (!process) {
    std::printf("ERROR: Opening process %d failed with error %d\n", int(options.processId),
                int(win::GetLastError()));
    ::close(fd);
    return kSystemError;
  }
  int result = 0;
  if (!win::MiniDumpWriteDump(process, options.processId, fd, options.dumpType, nullptr, nullptr, nullptr)) {
    std::printf("ERROR: MiniDumpWriteDump failed with error %d\n", int(win::GetLastError()));
    result = kSystemError;
  }
  win::CloseHandle(process);
  if (::close(fd) != 0 && result == 0) {
    std::printf("ERROR: MiniDumpWriteDump failed with error %d\n", int(win::process::ErrorFromErrno(errno)));
    result = kSystemError;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* program = argc > 0 ? argv[0] : "dumpscribe";
  if (args.empty() ||
      (args.size() == 1 && (win::base::AsciiEqualNoCase(args[0], "--help") || args[0] == "-?" || args[0] == "/?"))) {
    Usage(program);
    return 0;
  }
  Options options;
  if (!Parse(args, options)) return kArgumentError;
  return Write(options);
}
