// Working memory of one operation: count elements taken from the heap zero-filled, wiped and
// released at the end of the scope, since they may hold secrets. ok() is false when the
// allocation failed.
#pragma once

#include <cstddef>

#include "QvntMemory.h"

namespace qvnt {

template <typename T>
class HeapBuffer {
 public:
  explicit HeapBuffer(size_t count) : _count(count), _p(static_cast<T*>(QVNT_Malloc(count * sizeof(T)))) {}
  ~HeapBuffer() {
    if (_p != nullptr) {
      QVNT_Wipe(_p, _count * sizeof(T));
      QVNT_Free(_p);
    }
  }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  bool ok() const { return _p != nullptr; }
  T* get() const { return _p; }
  size_t size() const { return _count; }

 private:
  size_t _count;
  T* _p;
};

}  // namespace qvnt
