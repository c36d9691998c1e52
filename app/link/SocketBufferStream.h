// The bytes a socket has received and not yet cut into packets: a growing buffer with a
// separate read position. Any thread; every operation takes the stream's own lock.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sync/Sync.h"

class SocketBufferStream {
 public:
  SocketBufferStream();
  ~SocketBufferStream();
  SocketBufferStream(const SocketBufferStream&) = delete;
  SocketBufferStream& operator=(const SocketBufferStream&) = delete;

  void append(const char* bytes, size_t count);
  // Copies up to count bytes from the read position; with keepPosition the position stays
  // (a peek). Answers the count copied.
  size_t read(char* destination, size_t count, bool keepPosition);
  // The bytes from the read position to the end.
  size_t available();
  // Empties the buffer and gives its storage back.
  void reset();

 private:
  win::CRITICAL_SECTION _lock;
  std::string _bytes;
  size_t _readPosition = 0;
};
