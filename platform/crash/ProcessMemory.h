// Reading the memory of a process, this one or another (process_vm_readv): what the dump
// writer, the crash helper and the stack walker read through. Reading another process needs
// the right to trace it (see MiniDump.h); a process may always read itself. A read never
// faults: memory that is not mapped or not readable is reported, not touched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::crash {

// Reads up to size bytes at address of process pid into to. Answers the count read, which is
// less than size where the range runs into memory the process cannot read, or -1 (errno set)
// when not even its first byte could be read.
ssize_t ReadProcessBytes(pid_t pid, uint64_t address, void* to, size_t size);

// All size bytes at address, or false; a null address is never read.
bool ReadProcessWhole(pid_t pid, uint64_t address, void* to, size_t size);

}  // namespace win::crash

PLATFORM_API_END
