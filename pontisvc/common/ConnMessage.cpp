#include "pontisvc/common/ConnMessage.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> gSequence{1};

using namespace conn;

struct StatusCode {
  Status status;
  Result result;
};

// kStatusOther stands for every internal code without a row of its own, and kCodeOfStatus9
// only comes in: on the way out it becomes kStatusOther like the other unlisted codes.
constexpr StatusCode kStatusCodes[] = {
    {kStatusSuccess, kSuccess},
    {kStatusCode15, kCodeOfStatus2},
    {kStatusNoMemory, kNoMemory},
    {kStatusSocketFailed, kSocketFailed},
    {kStatusCode16, kCodeOfStatus5},
    {kStatusUnsupported, kUnsupported},
    {kStatusTimeout, kTimeout},
    {kStatusUnknownType, kUnknownType},
    {kStatusCode20, kCodeOfStatus9},
    {kStatusListenSocketFailed, kListenSocketFailed},
    {kStatusSocketOptionFailed, kSocketOptionFailed},
    {kStatusBindFailed, kBindFailed},
    {kStatusListenFailed, kListenFailed},
    {kStatusRuleConflict, kRuleConflict},
    {kStatusBufferSizeFailed, kBufferSizeFailed},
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

ConnFrame ConnMsg_NextFrame(const uint8_t* data, size_t length, size_t capacity) {
  if (length < CONN_PREFIX_SIZE) return {ConnFrame::kNeedMore, 0};
  if (!ConnMsg_CheckPrefix(data, CONN_PREFIX_SIZE, capacity)) return {ConnFrame::kBad, 0};
  const uint32_t size = ConnMsg_GetU32(data + CONN_OFFSET_SIZE);
  if (size > length) return {ConnFrame::kNeedMore, 0};
  return {ConnFrame::kWhole, size};
}

uint32_t ConnMsg_StatusFromResult(int32_t result) {
  if (result == kCodeOfStatus9) return kStatusOther;
  for (const auto& c : kStatusCodes)
    if (c.result == result) return c.status;
  return kStatusOther;
}

int32_t ConnMsg_ResultFromStatus(uint32_t status) {
  for (const auto& c : kStatusCodes)
    if (c.status == status) return c.result;
  return kFailure;
}
