#include "event/Reassembly.h"

#include <algorithm>

#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "packet/LinkPacket.h"

namespace MorvaneKeldaNamespace {
namespace {

// Appends what still fits the announced length; bytes beyond it are not kept.
void append(std::vector<char>& buffer, uint64_t announced, const uint8_t* payload, size_t length) {
  const size_t room = size_t(announced) - buffer.size();
  const size_t take = std::min(room, length);
  buffer.insert(buffer.end(), payload, payload + take);
}

}  // namespace

int ClipboardReassembly::start(const uint8_t* payload, size_t length) {
  if (length > 0 && length < sizeof(ClipboardStartPayload)) {
    LINK_LOG_ERROR("DATA_CLIPBOARD_START - packet is broken");
    return 1;
  }
  _receiving = true;
  _buffer.reset();
  if (length == 0) {
    LINK_LOG_ERROR("Clipboard buffer is empty ");
    _receiving = false;
    return LINK_EMPTY_BUFFER;
  }
  const auto start = readPayload<ClipboardStartPayload>(payload, length);
  const uint64_t announced = readBe(start->length);
  LINK_LOG_INFO("DATA_CLIPBOARD_START length=%d", int(uint32_t(announced)));
  if (announced == 0 || announced > kMaxLength) {
    LINK_LOG_ERROR("Clipboard buffer is empty");
    _receiving = false;
    return LINK_BUFFER_REFUSED;
  }
  _announced = size_t(announced);
  _buffer.emplace();
  _buffer->reserve(_announced);
  return LINK_OK;
}

int ClipboardReassembly::buffer(const uint8_t* payload, size_t length) {
  if (!_receiving) {
    LINK_LOG_ERROR("Start clipboard packet was not received");
    return LINK_START_NOT_RECEIVED;
  }
  if (_buffer) append(*_buffer, _announced, payload, length);
  return LINK_OK;
}

int ClipboardReassembly::end(Reassembled& out) {
  if (!_receiving) {
    LINK_LOG_ERROR("Start clipboard packet was not received");
    return LINK_START_NOT_RECEIVED;
  }
  if (!_buffer) {
    LINK_LOG_ERROR("Clipabord end error.");
    return LINK_EMPTY_BUFFER;
  }
  _receiving = false;
  out.bytes = std::move(*_buffer);
  out.hasBuffer = true;
  _buffer.reset();
  return LINK_OK;
}

int CommonMessageReassembly::start(const uint8_t* payload, size_t length) {
  if (length > 0 && length < sizeof(CommonStartPayload)) {
    LINK_LOG_ERROR("DATA_COMMON_MESSAGE_START - packet is broken");
    return 1;
  }
  _receiving = true;
  _buffer.reset();
  if (length == 0) {
    LINK_LOG_ERROR("Clipboard buffer is empty ");
    return LINK_EMPTY_BUFFER;
  }
  const auto start = readPayload<CommonStartPayload>(payload, length);
  _requestId = int(uint32_t(readBe(start->requestId)));
  _announced = readBe(start->length);
  LINK_LOG_INFO("DATA_COMMON_MESSAGE_START length=%lld", static_cast<long long>(_announced));
  if (_announced == 0) {
    LINK_LOG_ERROR("Clipboard buffer is empty");
    return LINK_BUFFER_REFUSED;
  }
  if (_announced > kMaxLength) {
    LINK_LOG_ERROR("Common message of %lld bytes refused", static_cast<long long>(_announced));
    _receiving = false;
    return LINK_BUFFER_REFUSED;
  }
  _buffer.emplace();
  _buffer->reserve(size_t(_announced));
  return LINK_OK;
}

int CommonMessageReassembly::buffer(const uint8_t* payload, size_t length) {
  LINK_LOG_INFO("DATA_COMMON_REQUEST(RESPONSE)_BUFFER ");
  if (!_receiving) {
    LINK_LOG_ERROR("Start clipboard packet was not received");
    return LINK_START_NOT_RECEIVED;
  }
  if (_buffer) append(*_buffer, _announced, payload, length);
  return LINK_OK;
}

int CommonMessageReassembly::end(Reassembled& out) {
  LINK_LOG_INFO("DATA_COMMON_REQUEST(RESPONSE)_END ");
  if (!_receiving) {
    LINK_LOG_ERROR("Start clipboard packet was not received");
    return LINK_START_NOT_RECEIVED;
  }
  _receiving = false;
  out.requestId = _requestId;
  out.hasBuffer = _buffer.has_value();
  if (_buffer) out.bytes = std::move(*_buffer);
  _buffer.reset();
  LINK_LOG_INFO("Common message received successfully - length: %lld",
                static_cast<long long>(out.bytes.size()));
  return LINK_OK;
}

}  // namespace MorvaneKeldaNamespace
