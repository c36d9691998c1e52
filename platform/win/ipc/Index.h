// The run folder's files: each process's index of its top-level windows and the shared atom
// table. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/WinDef.h"

namespace win::ipc {

struct IndexEntry {
  uint64_t localIndex = 0;
  DWORD threadId = 0;
  std::wstring className;
  std::wstring title;
};

// run/win, created 0700; empty when it cannot be had.
std::string WinFolder();
std::string IndexPath(DWORD pid);
std::string SocketPath(DWORD pid);

// One line per window, "<localIndex hex>\t<thread id>\t<class>\t<title>\n", UTF-8, with '\\',
// tab, CR and LF in the texts written as \\, \t, \r and \n so that no title can add a line.
std::string FormatIndex(const std::vector<IndexEntry>& entries);
// The entries of an index; lines that do not parse are skipped.
std::vector<IndexEntry> ParseIndex(const std::string& text);

// Rewrites this process's index whole (write and rename); false when it could not.
bool WriteOwnIndex(const std::vector<IndexEntry>& entries);
// The index of a process that is alive; nullopt, and its files removed, when kill(pid, 0)
// says it is gone; nullopt too when it has no index.
std::optional<std::vector<IndexEntry>> ReadIndexOf(DWORD pid);
// The pids of the other processes' indexes, ascending, their stale files removed.
std::vector<DWORD> OtherPids();
// Removes this process's index and socket.
void RemoveOwnFiles();

// The id of a name in run/atoms (one name a line, ASCII case not counted), from 0xC000; 0 for
// an empty name or one with a line break, a full table or an unreadable file.
UINT AtomOf(const std::wstring& name);

}  // namespace win::ipc
