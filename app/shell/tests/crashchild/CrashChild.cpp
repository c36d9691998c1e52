// The program the crash handler's tests crash: it installs the handler, prints its pid and
// load address, and faults as its argument says ("write", "read", "abort", "throw", or
// "p2p": a null write called back from the test's libpeerweave.so beside it, "overflow": a
// recursion without end on a thread of platform/sync). Built without
// the sanitizers' instrumentation, so the faults are the program's own.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/shell/crash/CMiniDumper.h"
#include "platform/sync/Sync.h"
#include "platform/sync/Thread.h"

namespace {
volatile uintptr_t gNowhere = 0;
volatile int gSink = 0;
int gMode = 0;

// The first mapping of this program's file.
unsigned long long LoadAddress() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 0;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return 0;
  char line[8192];
  unsigned long long base = 0;
  while (std::fgets(line, sizeof(line), maps)) {
    const char* path = std::strchr(line, '/');
    if (!path) continue;
    std::string p(path);
    if (!p.empty() && p.back() == '\n') p.pop_back();
    if (p == self) {
      base = std::strtoull(line, nullptr, 16);
      break;
    }
  }
  std::fclose(maps);
  return base;
}
}  // namespace

__attribute__((noinline)) void Level3(int mode) {
  switch (mode) {
    case 1:
      *reinterpret_cast<volatile int*>(gNowhere) = 1;
      break;
    case 2:
      gSink = *reinterpret_cast<volatile int*>(gNowhere);
      break;
    case 3:
      std::abort();
    case 4:
      throw std::runtime_error("nobody catches this");
  }
  gSink = gSink + 1;
}

__attribute__((noinline)) void Level2() {
  if (gMode == 5) {
    char library[4096] = {};
    if (readlink("/proc/self/exe", library, sizeof(library) - 1) > 0) {
      std::strcpy(std::strrchr(library, '/') + 1, "libpeerweave.so");
      void* handle = dlopen(library, RTLD_NOW);
      auto through = handle ? reinterpret_cast<void (*)(void (*)(int), int)>(dlsym(handle, "PeerweaveCallBack")) : nullptr;
      if (through) through(Level3, 1);
    }
  } else {
    Level3(gMode);
  }
  gSink = gSink + 1;
}

__attribute__((noinline)) int Deeper(int n) {
  volatile char frame[256];
  frame[0] = char(n);
  // gNowhere is never 1; the compiler cannot know that the recursion has no end.
  return gNowhere == 1 ? 0 : Deeper(n + 1) + frame[0];
}

DWORD OverflowThread(void*) { return DWORD(Deeper(0)); }

__attribute__((noinline)) void Level1() {
  Level2();
  gSink = gSink + 1;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  gMode = mode == "write" ? 1 : mode == "read" ? 2 : mode == "abort" ? 3 : mode == "throw" ? 4 : mode == "p2p" ? 5
        : mode == "overflow" ? 6 : 0;
  if (gMode == 0) return 2;
  CMiniDumper::Install();
  std::printf("pid %d base %llX\n", int(getpid()), LoadAddress());
  std::fflush(stdout);
  if (gMode == 6) {
    DWORD id = 0;
    HANDLE thread = win::CreateThread(nullptr, 0, OverflowThread, nullptr, 0, &id);
    std::printf("thread %u\n", unsigned(id));
    std::fflush(stdout);
    win::WaitForSingleObject(thread, win::INFINITE);
    return 0;
  }
  Level1();
  return 0;
}
