// The socket library's debug log and the thread that carries its lines to one listener.
//
// SocketLibLog writes every line to the debugger output and, while a listener is set, queues
// it to the log dispatcher thread, which hands the lines one by one to the listener's
// onLogEvent. Lines come from many threads (the sockets' connect, receive and send threads,
// the UI thread); the listener's own logging then never runs inside a socket thread. One
// dispatcher thread serves the whole process: the listener changes, the thread stays until
// the listener is cleared.
#pragma once

#include <string>

#include "platform/text/CString.h"

// The part of a socket that receives the library's log lines.
class IMorvaneKeldaLogEventListener {
 public:
  // On the log dispatcher thread, one line at a time.
  virtual void onLogEvent(CString text) = 0;
  virtual ~IMorvaneKeldaLogEventListener() = default;
};

// Levels of SocketLibLog: below 1 the text is private (masked unless the private log is on),
// from 2 on the line is an error and never masked.
enum SocketLibLogLevel : int {
  SOCKET_LOG_PRIVATE = 0,
  SOCKET_LOG_INFO = 1,
  SOCKET_LOG_ERROR = 2,
};

// Any thread. source is the caller's "Class::Method" text.
void SocketLibLog(int level, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same with the source given as class and method; the socket library's files log through
// SOCKET_LOG, with kLogClass naming the class of the file.
void SocketLibLogIn(int level, const char* className, const char* method, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
#define SOCKET_LOG(level, ...) SocketLibLogIn(level, kLogClass, __func__, __LINE__, __VA_ARGS__)

// The line SocketLibLog writes for an already formatted text, at most 5119 bytes (longer
// lines are cut).
std::string SocketLibLogLine(bool privateLog, int level, const char* source, int line,
                             const std::string& text);

namespace socket_log {

// Makes listener the one that receives the lines (null clears it) and starts the dispatcher
// thread when none runs; clearing stops the thread, dropping the lines still queued. Any
// thread but the dispatcher's own.
void SetLogListener(IMorvaneKeldaLogEventListener* listener);
// Clears the listener only when it is still this one: a socket that goes leaves a later
// socket's listener in place. After it returns no line is being delivered to listener.
void ReleaseLogListener(IMorvaneKeldaLogEventListener* listener);
// Queues one UTF-8 line for the listener; without one nothing happens. Any thread.
void PostLogLine(const char* text);
// Whether the dispatcher thread runs.
bool IsLogListenerSet();

}  // namespace socket_log
