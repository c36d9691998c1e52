// The process's log file: one per process, a new one once the current file passes 10 MiB,
// and day-old log files and crash dumps deleted at start and at each new file. The size is
// counted as lines are written (the file is looked at only when it is opened), so a line costs
// no look at the disk. Files are made readable by their owner only.
#pragma once

#include <cstdint>
#include <string>

#include "corvex/CorvexApi.h"
#include "platform/sync/Sync.h"

class CORVEX_API FileLogger {
 public:
  static constexpr int64_t kRotateBytes = 10485760;          // 10 MiB
  static constexpr uint64_t kMaxAge100ns = 864000000000ULL;  // 24 hours

  static FileLogger& getInstance();
  // True on the thread that is building the logger right now. A line that the building
  // itself logs (a failed settings write-back while the file name is formed) goes to the
  // debugger output only: waiting for the logger from inside its own building would never
  // end.
  static bool isBeingBuiltOnThisThread();

  // Any thread. Writes one finished line (UTF-8 in the file, every "\n" stored as "\r\n"),
  // starting a new file first when the current one is above the limit.
  void write(const std::wstring& line);
  // The open file (O_APPEND), or -1: what a signal handler writes a whole line to. Takes no
  // lock; a rotation may close it just after it was read, and that line is then lost.
  static int currentDescriptor();

  // Makes sure a file is open: up to five attempts.
  void createNewFile();
  // Size of the current file: what it held when it was opened and every byte written to it
  // since, or -1 without a file.
  int64_t getFileSize();
  // Deletes log files and crash dumps last written more than 24 hours ago.
  void removeOldFiles();

  // The current file's path (for the error reporter and tests).
  std::string currentPath();
  // Closes the file; used at exit. Later lines reach the debugger output only.
  void shutdown();

 private:
  FileLogger();
  std::string buildNewPath();

  win::CRITICAL_SECTION _lock;
  std::string _path;
  std::string _closedPath;
  int64_t _size = -1;  // of the open file, counted
  bool _shutDown = false;
  bool _inside = false;  // guards against a line logged while the logger itself opens a file
};
