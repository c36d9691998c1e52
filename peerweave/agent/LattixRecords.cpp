#include "peerweave/agent/LattixRecords.h"

#include <cstdlib>
#include <cstring>

namespace {

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void SetText(char*& field, const char* text) {
  std::free(field);
  field = CopyText(text);
}

template <typename T>
T* Zeroed() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

template <typename Item>
bool Append(LattixSequence<Item>* s, Item* item) {
  if (s->count == s->capacity) {
    const int capacity = s->capacity ? s->capacity * 2 : 4;
    auto* grown = static_cast<Item**>(std::realloc(s->items, sizeof(Item*) * size_t(capacity)));
    if (!grown) return false;
    s->items = grown;
    s->capacity = capacity;
  }
  s->items[s->count++] = item;
  return true;
}

template <typename Item>
Item* First(LattixSequence<Item>* s) {
  if (!s) return nullptr;
  s->cursor = 0;
  return s->count ? s->items[0] : nullptr;
}

template <typename Item>
Item* Next(LattixSequence<Item>* s) {
  if (!s || s->cursor >= s->count) return nullptr;
  ++s->cursor;
  return s->cursor < s->count ? s->items[s->cursor] : nullptr;
}

void FreeInfo(LattixTransferInfo* info) {
  if (!info) return;
  std::free(info->fileName);
  std::free(info->hash);
  std::free(info->exchangeId);
  std::free(info->tmpPath);
  std::free(info->taskId);
  std::free(info);
}

void FreeData(LattixData* data) {
  if (!data) return;
  std::free(data->contents);
  std::free(data);
}

template <typename Item>
void FreeItems(LattixSequence<Item>* s, void (*free)(Item*)) {
  for (int i = 0; i < s->count; ++i) free(s->items[i]);
  std::free(s->items);
}

}  // namespace

namespace lattix {

LattixTransferInfoList* transfer_info_list_new() { return Zeroed<LattixTransferInfoList>(); }

bool transfer_info_list_append(LattixTransferInfoList* list, LattixTransferInfo* info) {
  return list && info && Append(list, info);
}

LattixTransferTaskInfo* transfer_task_info_new(const char* statusType, const char* node, int fileCount,
                                               long long totalSize) {
  auto* task = Zeroed<LattixTransferTaskInfo>();
  if (!task) return nullptr;
  task->statusType = CopyText(statusType);
  task->node = CopyText(node);
  task->fileCount = fileCount;
  task->fileTotalSize = totalSize;
  task->list = transfer_info_list_new();
  if (!task->list) {
    LattixTransferTaskInfoDestroy(task);
    return nullptr;
  }
  return task;
}

}  // namespace lattix

extern "C" {

// --- Listener -----------------------------------------------------------------------------------
LattixListener* LattixListenerInit(void) { return Zeroed<LattixListener>(); }

void LattixListenerDestroy(LattixListener** listener) {
  if (!listener) return;
  std::free(*listener);
  *listener = nullptr;
}

#define LATTIX_LISTENER_ENTRY(Name, Type, field)                                     \
  LattixListener* LattixListenerSetOn##Name##CB(LattixListener* listener, Type cb) { \
    if (listener) listener->field = cb;                                              \
    return listener;                                                                 \
  }                                                                                  \
  Type LattixListenerGetOn##Name##CB(const LattixListener* listener) {               \
    return listener ? listener->field : nullptr;                                     \
  }
LATTIX_LISTENER_ENTRY(Listening, LattixListeningCB, listening)
LATTIX_LISTENER_ENTRY(Stopped, LattixEventCB, stopped)
LATTIX_LISTENER_ENTRY(Peers, LattixEventCB, peers)
LATTIX_LISTENER_ENTRY(NoPeers, LattixEventCB, noPeers)
LATTIX_LISTENER_ENTRY(Join, LattixHeaderCB, join)
LATTIX_LISTENER_ENTRY(Leave, LattixHeaderCB, leave)
LATTIX_LISTENER_ENTRY(DataReceived, LattixDataReceivedCB, dataReceived)
LATTIX_LISTENER_ENTRY(FileNotified, LattixTransferCB, fileNotified)
LATTIX_LISTENER_ENTRY(ChunkReceived, LattixTransferCB, chunkReceived)
LATTIX_LISTENER_ENTRY(FileReceived, LattixTransferCB, fileReceived)
LATTIX_LISTENER_ENTRY(FileFailed, LattixTransferCB, fileFailed)
LATTIX_LISTENER_ENTRY(ChunkSent, LattixTransferCB, chunkSent)
LATTIX_LISTENER_ENTRY(FileSent, LattixTransferCB, fileSent)
LATTIX_LISTENER_ENTRY(MultiFileNotified, LattixTransferCB, multiFileNotified)
LATTIX_LISTENER_ENTRY(MultiChunkReceived, LattixTransferCB, multiChunkReceived)
LATTIX_LISTENER_ENTRY(MultiFileReceived, LattixTransferCB, multiFileReceived)
LATTIX_LISTENER_ENTRY(MultiFileFailed, LattixTransferCB, multiFileFailed)
LATTIX_LISTENER_ENTRY(MultiChunkSent, LattixTransferCB, multiChunkSent)
LATTIX_LISTENER_ENTRY(MultiFileSent, LattixTransferCB, multiFileSent)
LATTIX_LISTENER_ENTRY(MultiFileFinished, LattixTransferCB, multiFileFinished)
LATTIX_LISTENER_ENTRY(DiscoveryFailed, LattixDiscoveryFailedCB, discoveryFailed)
LATTIX_LISTENER_ENTRY(ServiceError, LattixServiceErrorCB, serviceError)
#undef LATTIX_LISTENER_ENTRY

// --- Header -------------------------------------------------------------------------------------
LattixHeader* LattixHeaderInit(void) { return Zeroed<LattixHeader>(); }

LattixHeader* LattixHeaderDup(const LattixHeader* header) {
  if (!header) return nullptr;
  LattixHeader* copy = LattixHeaderInit();
  if (!copy) return nullptr;
  copy->nodeName = CopyText(header->nodeName);
  copy->channel = CopyText(header->channel);
  copy->type = CopyText(header->type);
  return copy;
}

void LattixHeaderSetNodeName(LattixHeader* header, const char* nodeName) {
  if (header) SetText(header->nodeName, nodeName);
}
void LattixHeaderSetChannel(LattixHeader* header, const char* channel) {
  if (header) SetText(header->channel, channel);
}
void LattixHeaderSetType(LattixHeader* header, const char* type) {
  if (header) SetText(header->type, type);
}
const char* LattixHeaderGetNodeName(const LattixHeader* header) {
  return header ? header->nodeName : nullptr;
}
const char* LattixHeaderGetChannel(const LattixHeader* header) { return header ? header->channel : nullptr; }
const char* LattixHeaderGetType(const LattixHeader* header) { return header ? header->type : nullptr; }

LattixHeader* LattixHeaderSetReason(LattixHeader* header, int reason) {
  if (header) header->reason = reason;
  return header;
}
int LattixHeaderGetReason(const LattixHeader* header) { return header ? header->reason : 0; }

void LattixHeaderDestroy(LattixHeader** header) {
  if (!header || !*header) return;
  std::free((*header)->nodeName);
  std::free((*header)->channel);
  std::free((*header)->type);
  std::free(*header);
  *header = nullptr;
}

// --- Data ---------------------------------------------------------------------------------------
LattixData* LattixDataInit(void) { return Zeroed<LattixData>(); }

LattixData* LattixDataInitAndSet(const void* bytes, int size) {
  LattixData* data = LattixDataInit();
  if (data) LattixDataSetContents(data, bytes, size);
  return data;
}

int LattixDataSetContents(LattixData* data, const void* bytes, int size) {
  if (!data) return 0;
  std::free(data->contents);
  data->contents = nullptr;
  data->size = 0;
  // Nothing given is kept as an empty text, so that contents are never NULL.
  const bool empty = !bytes || size <= 0;
  const size_t n = empty ? 1 : size_t(size);
  data->contents = static_cast<unsigned char*>(std::malloc(n));
  if (!data->contents) return 0;
  if (empty) {
    data->contents[0] = 0;
  } else {
    std::memcpy(data->contents, bytes, n);
  }
  data->size = int(n);
  return data->size;
}

const void* LattixDataGetContents(const LattixData* data) { return data ? data->contents : nullptr; }
int LattixDataGetSize(const LattixData* data) { return data ? data->size : 0; }

const void* LattixDataGet(const LattixData* data, int* size) {
  if (size) *size = data ? data->size : 0;
  return data ? data->contents : nullptr;
}

void LattixDataDestroy(LattixData** data) {
  if (!data) return;
  FreeData(*data);
  *data = nullptr;
}

// --- Payload ------------------------------------------------------------------------------------
LattixPayload* LattixPayloadInit(void) { return Zeroed<LattixPayload>(); }

int LattixPayloadAppend(LattixPayload* payload, LattixData* data) {
  return payload && data && Append(payload, data) ? 1 : 0;
}

int LattixPayloadAppendBlob(LattixPayload* payload, const void* bytes, int size) {
  if (!payload) return 0;
  LattixData* data = LattixDataInitAndSet(bytes, size);
  if (data && Append(payload, data)) return 1;
  FreeData(data);
  return 0;
}

int LattixPayloadCount(const LattixPayload* payload) { return payload ? payload->count : 0; }
LattixData* LattixPayloadFirst(LattixPayload* payload) { return First(payload); }
LattixData* LattixPayloadNext(LattixPayload* payload) { return Next(payload); }

LattixPayload* LattixPayloadDup(LattixPayload* payload) {
  if (!payload) return nullptr;
  LattixPayload* copy = LattixPayloadInit();
  if (!copy) return nullptr;
  for (LattixData* d = First(payload); d; d = Next(payload)) {
    if (!LattixPayloadAppendBlob(copy, d->contents, d->size)) {
      LattixPayloadDestroy(&copy);
      return nullptr;
    }
  }
  return copy;
}

void LattixPayloadDestroy(LattixPayload** payload) {
  if (!payload || !*payload) return;
  FreeItems(*payload, FreeData);
  std::free(*payload);
  *payload = nullptr;
}

// --- Transfer info ------------------------------------------------------------------------------
LattixTransferInfo* LattixTransferInfoInit(void) { return Zeroed<LattixTransferInfo>(); }

#define LATTIX_INFO_TEXT(Name, field)                                            \
  void LattixTransferInfoSet##Name(LattixTransferInfo* info, const char* text) { \
    if (info) SetText(info->field, text);                                        \
  }                                                                              \
  const char* LattixTransferInfoGet##Name(const LattixTransferInfo* info) {      \
    return info ? info->field : nullptr;                                         \
  }
LATTIX_INFO_TEXT(Filename, fileName)
LATTIX_INFO_TEXT(Hash, hash)
LATTIX_INFO_TEXT(ExchangeId, exchangeId)
LATTIX_INFO_TEXT(TmpPath, tmpPath)
LATTIX_INFO_TEXT(TaskId, taskId)
#undef LATTIX_INFO_TEXT

void LattixTransferInfoSetFileSize(LattixTransferInfo* info, long long size) {
  if (info) info->fileSize = size;
}
void LattixTransferInfoSetOffset(LattixTransferInfo* info, long long offset) {
  if (info) info->offset = offset;
}
long long LattixTransferInfoGetFileSize(const LattixTransferInfo* info) { return info ? info->fileSize : 0; }
long long LattixTransferInfoGetOffset(const LattixTransferInfo* info) { return info ? info->offset : 0; }

#define LATTIX_INFO_INT(Name, field)                                                     \
  LattixTransferInfo* LattixTransferInfoSet##Name(LattixTransferInfo* info, int value) { \
    if (info) info->field = value;                                                       \
    return info;                                                                         \
  }                                                                                      \
  int LattixTransferInfoGet##Name(const LattixTransferInfo* info) { return info ? info->field : 0; }
LATTIX_INFO_INT(ChunkSize, chunkSize)
LATTIX_INFO_INT(Reason, reason)
LATTIX_INFO_INT(Index, index)
#undef LATTIX_INFO_INT

void LattixTransferInfoDestroy(LattixTransferInfo** info) {
  if (!info) return;
  FreeInfo(*info);
  *info = nullptr;
}

// --- Transfer info list and task ------------------------------------------------------------------
int LattixTransferInfoListCount(const LattixTransferInfoList* list) { return list ? list->count : 0; }
LattixTransferInfo* LattixTransferInfoListFirst(LattixTransferInfoList* list) { return First(list); }
LattixTransferInfo* LattixTransferInfoListNext(LattixTransferInfoList* list) { return Next(list); }

void LattixTransferInfoListDestroy(LattixTransferInfoList* list) {
  if (!list) return;
  FreeItems(list, FreeInfo);
  std::free(list);
}

const char* LattixTransferTaskInfoGetStatusType(const LattixTransferTaskInfo* task) {
  return task ? task->statusType : nullptr;
}
const char* LattixTransferTaskInfoGetNode(const LattixTransferTaskInfo* task) {
  return task ? task->node : nullptr;
}
int LattixTransferTaskInfoGetFileCount(const LattixTransferTaskInfo* task) {
  return task ? task->fileCount : 0;
}
long long LattixTransferTaskInfoGetFileTotalSize(const LattixTransferTaskInfo* task) {
  return task ? task->fileTotalSize : 0;
}
LattixTransferInfoList* LattixTransferTaskInfoGetList(const LattixTransferTaskInfo* task) {
  return task ? task->list : nullptr;
}

void LattixTransferTaskInfoDestroy(LattixTransferTaskInfo* task) {
  if (!task) return;
  std::free(task->statusType);
  std::free(task->node);
  LattixTransferInfoListDestroy(task->list);
  std::free(task);
}

}  // extern "C"
