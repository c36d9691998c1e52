// One event of the core on its way to the channel manager: made by the messaging layer on the
// core thread, owned by the queue once pushed, delivered and destroyed by the event worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lattix {

enum mesh_event_kind : int {
  EVENT_DATA_RECEIVED = 0,
  EVENT_FILE_NOTIFIED = 2,
  EVENT_FILE_CHUNK_RECEIVED = 3,
  EVENT_FILE_RECEIVED = 4,
  EVENT_FILE_FAILED = 5,
  EVENT_FILE_CHUNK_SENT = 6,
  EVENT_FILE_SENT = 7,
  EVENT_CORE_LISTENING = 8,
  EVENT_NODE_APPEARED = 9,
  EVENT_NODE_DISAPPEARED = 10,
  EVENT_NODE_JOINED = 11,
  EVENT_NODE_PARTED = 12,
  EVENT_ACTIVE_IFACE = 13,
  EVENT_CORE_STOPPED = 14,
  EVENT_CORE_START_FAILURE = 15,
};

struct MeshMessage {
  int kind = -1;
  std::string nodeName, channel, address, fileName, hash, exchangeId, type, tmpPath, event;
  std::string ifaceName, ifaceAddress, ifaceExtra;
  uint64_t fileSize = 0;
  uint64_t offset = 0;
  int chunkSize = 0;
  int reason = 0;
  std::vector<std::string> payload;  // the frames of a data message, in order
  int port = 0;
};

}  // namespace lattix
