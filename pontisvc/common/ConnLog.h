// The log file unit of the connectivity service and its library: each line goes to the
// debugger output and, when the caller asks for it, to the newer of two alternating files
// "<base>-0.log" and "<base>-1.log" in the folder "Morvane/Relaxis" of the common application
// data folder. No file stays open between lines, so the files may be moved away at any time.
//
// The folder and the files are the process's own: the folder is created private, a folder
// that is a link, belongs to another user or is writable by others is not used, and no file
// is opened through a link.
#pragma once

#include <cstdint>

struct ConnLogIdentity {
  const char* tag;       // "PTSVC", "PTLIB"
  const char* baseName;  // "ptsvc2", "ptlib2"
};
extern const ConnLogIdentity CONNLOG_SERVICE;
extern const ConnLogIdentity CONNLOG_LIBRARY;

// Categories of the callers' lines.
constexpr uint32_t CONNLOG_CATEGORY_COMMON = 0x1;
constexpr uint32_t CONNLOG_CATEGORY_PROCESS = 0x4;
constexpr uint32_t CONNLOG_CATEGORY_SERVER = 0x8;
constexpr uint32_t CONNLOG_CATEGORY_REQUEST = 0x10;
constexpr uint32_t CONNLOG_CATEGORY_LIBRARY = 0x100;

// Level 1 marks failures, 2 every other line; higher levels are below the threshold.
constexpr uint32_t CONNLOG_LEVEL_ERROR = 1;
constexpr uint32_t CONNLOG_LEVEL_INFO = 2;

constexpr uint32_t CONNLOG_FILE_SIZE_LIMIT = 0x500000;

// Sets tag, base name, mask, threshold and size limit, and gives every pool buffer back.
void ConnLog_Init(const ConnLogIdentity& identity = CONNLOG_SERVICE);
// Writes one line "[tag\t][function:line\t] text" to the debugger output and, with toFile,
// to the log file; the line is formed only when some output takes it. Never fails towards
// the caller. Any thread.
void ConnLog_Print(uint32_t category, uint32_t level, const char* function, int line, bool toFile,
                   const wchar_t* format, ...);
// With on, every line that goes to the log file also goes to the systemd journal (level 1 as
// an error): for a service that systemd started. Any thread.
void ConnLog_SetJournal(bool on);
// Appends the line with a local time stamp to the current log file.
void ConnLog_WriteFile(const wchar_t* line);
// How many lines ConnLog_Print has formatted since the process began: a line that no output
// takes (below the threshold, outside the mask, or a trace point while no debugger output
// is taken) is never formatted. For tests.
uint64_t ConnLog_FormattedLines();

// A line for the log file (and the debugger output).
#define CONN_LOG(category, level, format, ...) \
  ConnLog_Print(category, level, __func__, __LINE__, true, format __VA_OPT__(, ) __VA_ARGS__)
// A trace point: the debugger output only.
#define CONN_TRACE(category, level, format, ...) \
  ConnLog_Print(category, level, __func__, __LINE__, false, format __VA_OPT__(, ) __VA_ARGS__)
