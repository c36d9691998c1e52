// The pieces of the crash text that the crash handler builds inside the crashed process: the
// frame list of the frame-pointer chain with each frame's module and section, the dump
// file's name and the exception's name. All async-signal-safe: static buffers, /proc/self/maps
// and the module files read with system calls; one caller at a time (the crash handler).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinDef.h"

namespace crashtext {

// Where an address lies: the module file that maps it (empty: none), the module's load
// address (its mapping of file offset 0) and load bias, and the ELF section that holds it,
// numbered as `readelf -S` numbers them, with the offset from the section's sh_addr (both 0
// when no section does).
struct ModuleLookup {
  char path[4096];
  uint64_t base;
  uint64_t bias;
  unsigned section;
  uint64_t offset;
};
bool FindModule(uint64_t address, ModuleLookup& out);

// True when [address, address + length) lies in one writable mapping of this process.
bool IsWritable(uint64_t address, size_t length);

// Appends one frame line per frame of the chain that starts at rip/rbp to text (size bytes,
// length in use): "%016llX \t %016llX \t %04X:%08X \t %s\n" with the instruction, the frame,
// section:offset and the module path (" " when none holds the instruction). The next frame is
// the word pair at the frame address (saved frame pointer, return address); the chain ends at
// a frame address that is not a multiple of 8, not above the previous one or not writable
// memory for its two words, and when the next line does not fit. onFrame runs after each
// line with the text so far. Answers the number of lines.
int AppendFrameChain(char* text, size_t size, size_t& length, uint64_t rip, uint64_t rbp,
                     void (*onFrame)(const char* text, void* arg), void* arg);

// "<folder>/MorvaneKelda_%04d%02d%02d_%02d%02d%02d%02d_%ld_%ld_v%s.dmp"; -1 when it does not
// fit out.
int FormatDumpPath(char* out, size_t size, const char* folder, const SYSTEMTIME& time, long processId,
                   long threadId, const char* version);

// The Windows constant's name of one of the twenty exception codes of the handler's table, or
// null for any other code.
const char* ExceptionName(DWORD code);

}  // namespace crashtext
