#include "pontisvc/common/ConnMessage.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> gSequence{1};

struct StatusCode {
  uint32_t status;
  int32_t result;
};

// Status 1 stands for every internal code without a row of its own, and internal code -20
// only comes in (status 9): on the way out it becomes 1 like the other unlisted codes.
constexpr StatusCode kStatusCodes[] = {
    {0, 0},   {2, -15},  {3, -2},   {4, -10},  {5, -16},  {6, -8},   {7, -7},   {8, -17},
    {9, -20}, {10, -21}, {11, -22}, {12, -23}, {13, -24}, {14, -25}, {15, -26},
};

}  // namespace

void ConnMsg_PutText(uint8_t* field, size_t n, const char* text) {
  std::memset(field, 0, n);
  if (!text || n == 0) return;
  const size_t len = strnlen(text, n - 1);
  std::memcpy(field, text, len);
}

uint32_t ConnMsg_NextSequence() { return gSequence.fetch_add(1); }

uint32_t ConnMsg_WriteHeader(uint8_t* msg, uint32_t type, uint32_t size, uint32_t kind, uint32_t sequence) {
  ConnMsg_PutU32(msg + CONN_OFFSET_MAGIC, CONN_MAGIC);
  ConnMsg_PutU32(msg + CONN_OFFSET_TYPE, type);
  ConnMsg_PutU32(msg + CONN_OFFSET_SIZE, size);
  ConnMsg_PutU32(msg + CONN_OFFSET_KIND, kind);
  if (kind == CONN_KIND_INDICATION) return 0;
  if (kind == CONN_KIND_REQUEST) sequence = ConnMsg_NextSequence();
  ConnMsg_PutU32(msg + CONN_OFFSET_SEQUENCE, sequence);
  return sequence;
}

bool ConnMsg_CheckPrefix(const uint8_t* prefix, size_t bytesRead, size_t capacity) {
  if (bytesRead != CONN_PREFIX_SIZE) return false;
  if (ConnMsg_GetU32(prefix + CONN_OFFSET_MAGIC) != CONN_MAGIC) return false;
  const uint32_t size = ConnMsg_GetU32(prefix + CONN_OFFSET_SIZE);
  return size >= CONN_MIN_MESSAGE_SIZE && size <= capacity;
}

uint32_t ConnMsg_StatusFromResult(int32_t result) {
  if (result == -20) return 1;
  for (const auto& c : kStatusCodes)
    if (c.result == result) return c.status;
  return 1;
}

int32_t ConnMsg_ResultFromStatus(uint32_t status) {
  for (const auto& c : kStatusCodes)
    if (c.status == status) return c.result;
  return -1;
}
