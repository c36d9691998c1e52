// Whole reads and writes on a descriptor, resumed after a signal (EINTR) and after a short
// transfer. One place for the loops that every socket and file writer needs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace win::base {

// Writes all of data. True when every byte went; false on an error (errno tells which) or
// when the descriptor would block (a non-blocking descriptor is not waited on).
bool WriteAll(int fd, const void* data, size_t length);
inline bool WriteAll(int fd, std::string_view data) { return WriteAll(fd, data.data(), data.size()); }

// Reads exactly length bytes. Answers the count read: length on success, less when the peer
// ended the stream first (errno 0) or on an error (errno tells which).
size_t ReadAll(int fd, void* data, size_t length);

// One read() resumed after EINTR; answers what read() answers.
ssize_t ReadSome(int fd, void* data, size_t length);

// Reads until end of stream, at most limit bytes. False on an error or when more than limit
// bytes would come (out then holds the first limit bytes).
bool ReadToEnd(int fd, std::string& out, size_t limit);

// Writes all of data to a socket. A peer that has gone fails the write with EPIPE instead of
// raising SIGPIPE in the process.
bool SendAll(int fd, const void* data, size_t length);

// The reads above with a deadline on the steady clock, for a peer that may never answer: what
// is there is read, and a read that would wait past the deadline fails with errno ETIMEDOUT
// (what came before it is kept).
using Deadline = std::chrono::steady_clock::time_point;
ssize_t ReadSomeBefore(int fd, void* data, size_t length, Deadline deadline);
size_t ReadAllBefore(int fd, void* data, size_t length, Deadline deadline);
bool ReadToEndBefore(int fd, std::string& out, size_t limit, Deadline deadline);

}  // namespace win::base
