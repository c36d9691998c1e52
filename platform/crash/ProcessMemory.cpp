#include "platform/crash/ProcessMemory.h"

#include <sys/uio.h>

namespace win::crash {

ssize_t ReadProcessBytes(pid_t pid, uint64_t address, void* to, size_t size) {
  iovec local{to, size};
  iovec remote{reinterpret_cast<void*>(uintptr_t(address)), size};
  return ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
}

bool ReadProcessWhole(pid_t pid, uint64_t address, void* to, size_t size) {
  return address != 0 && ReadProcessBytes(pid, address, to, size) == ssize_t(size);
}

}  // namespace win::crash
