#include "app/link/SocketBufferStream.h"

#include <algorithm>
#include <cstring>

SocketBufferStream::SocketBufferStream() { win::InitializeCriticalSectionAndSpinCount(&_lock, 1024); }

SocketBufferStream::~SocketBufferStream() { win::DeleteCriticalSection(&_lock); }

void SocketBufferStream::append(const char* bytes, size_t count) {
  win::CriticalSectionLock lock(&_lock);
  // What was read already is dropped before the buffer grows, so a long stream of small
  // packets does not keep every byte it ever held.
  if (_readPosition > 0 && _readPosition >= _bytes.size() / 2) {
    _bytes.erase(0, _readPosition);
    _readPosition = 0;
  }
  _bytes.append(bytes, count);
}

size_t SocketBufferStream::read(char* destination, size_t count, bool keepPosition) {
  win::CriticalSectionLock lock(&_lock);
  const size_t n = std::min(count, _bytes.size() - _readPosition);
  if (n) std::memcpy(destination, _bytes.data() + _readPosition, n);
  if (!keepPosition) _readPosition += n;
  return n;
}

size_t SocketBufferStream::available() {
  win::CriticalSectionLock lock(&_lock);
  return _bytes.size() - _readPosition;
}

void SocketBufferStream::reset() {
  win::CriticalSectionLock lock(&_lock);
  std::string().swap(_bytes);
  _readPosition = 0;
}
