// A unit of work for a send thread. The task's buffers travel with it into the queue: the
// caller builds each task from its own copy of the bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace MorvaneKeldaNamespace {

enum SendTaskType : int {
  TASK_TYPE_PACKET = 0,            // one packet as it is; a failure ends the thread
  TASK_TYPE_SEND_FILE = 1,         // a whole file, then the receiver wait
  TASK_TYPE_CLIPBOARD = 2,         // clipboard text as start, chunks and end
  TASK_TYPE_ENCRYPTED_PACKET = 3,  // one packet, as a record on a protected link
  TASK_TYPE_REQUEST_TO_SEND = 4,   // one packet, then the receiver wait
  TASK_TYPE_LATEST_PACKET = 5,     // as 0; on a datagram looper it replaces everything queued
  TASK_TYPE_COMMON_REQUEST = 6,    // a request as start, chunks and end
  TASK_TYPE_COMMON_RESPONSE = 7,   // a response the same way
};

struct SendTask {
  int type = TASK_TYPE_PACKET;
  int id = 0;  // given by submitTask
  // A common message: the request id. A file: the start offset, then the size.
  int64_t number = 0;
  int64_t fileSize = 0;
  std::vector<uint8_t> data;        // the packet, text or message; a file's path (UTF-8)
  std::vector<uint8_t> secondData;  // a file's relative path (UTF-8)

  static SendTask packet(int type, std::vector<uint8_t> bytes) {
    SendTask task;
    task.type = type;
    task.data = std::move(bytes);
    return task;
  }
  static SendTask message(int type, int64_t requestId, const uint8_t* bytes, size_t length) {
    SendTask task;
    task.type = type;
    task.number = requestId;
    if (length) task.data.assign(bytes, bytes + length);
    return task;
  }
  static SendTask file(std::string_view path, std::string_view relativePath, int64_t offset, int64_t size) {
    SendTask task;
    task.type = TASK_TYPE_SEND_FILE;
    task.number = offset;
    task.fileSize = size;
    task.data.assign(path.begin(), path.end());
    task.secondData.assign(relativePath.begin(), relativePath.end());
    return task;
  }
};

}  // namespace MorvaneKeldaNamespace
