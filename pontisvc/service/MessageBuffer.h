// The buffers that carry the library server's messages. Every message the server writes lives
// in a buffer of 4095 bytes, whatever its size; the buffers come from a pool and go back to it
// when their write has completed, so a request and its answer allocate nothing once the pool
// holds enough of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr size_t CONNSVC_MESSAGE_BUFFER_SIZE = 4095;

// Gives the buffer back to the pool. Any thread.
struct ConnMessageBufferReturn {
  void operator()(uint8_t* buffer) const;
};
using ConnMessageBuffer = std::unique_ptr<uint8_t[], ConnMessageBufferReturn>;

// A buffer of CONNSVC_MESSAGE_BUFFER_SIZE bytes (contents undefined), or null when memory is
// short. Any thread.
ConnMessageBuffer Connsvc_Service_NewBuffer();

// Buffers the pool holds now and how many it ever had to allocate. For tests and benchmarks.
struct ConnBufferPoolCounts {
  size_t idle;
  size_t allocated;
};
ConnBufferPoolCounts Connsvc_Service_BufferPoolCounts();
