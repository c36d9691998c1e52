// The records of the C interface as the library sees them. Every record and every text in it
// comes from the C runtime allocator, so that records the library hands out and records the
// application makes are freed the same way.
#pragma once

#include <cstdint>

#include "peerweave/peerweave.h"

struct LattixListener {
  LattixListeningCB listening;
  LattixEventCB stopped;
  LattixEventCB peers;
  LattixEventCB noPeers;
  LattixHeaderCB join;
  LattixHeaderCB leave;
  LattixDataReceivedCB dataReceived;
  LattixTransferCB fileNotified;
  LattixTransferCB chunkReceived;
  LattixTransferCB fileReceived;
  LattixTransferCB fileFailed;
  LattixTransferCB chunkSent;
  LattixTransferCB fileSent;
  LattixTransferCB multiFileNotified;
  LattixTransferCB multiChunkReceived;
  LattixTransferCB multiFileReceived;
  LattixTransferCB multiFileFailed;
  LattixTransferCB multiChunkSent;
  LattixTransferCB multiFileSent;
  LattixTransferCB multiFileFinished;
  LattixDiscoveryFailedCB discoveryFailed;
  LattixServiceErrorCB serviceError;
};

struct LattixHeader {
  char* nodeName;
  char* channel;
  char* type;
  int reason;
};

struct LattixData {
  unsigned char* contents;
  int size;
};

// An ordered sequence with a read cursor, of data records or of transfer infos.
template <typename Item>
struct LattixSequence {
  Item** items;
  int count;
  int capacity;
  int cursor;  // index of the record First or Next returned last; count when past the end
};

struct LattixPayload : LattixSequence<LattixData> {};

struct LattixTransferInfo {
  char* fileName;
  char* hash;
  char* exchangeId;
  char* tmpPath;
  long long fileSize;
  long long offset;
  int chunkSize;
  int reason;
  char* taskId;
  int index;
};

struct LattixTransferInfoList : LattixSequence<LattixTransferInfo> {};

struct LattixTransferTaskInfo {
  char* statusType;
  char* node;
  int fileCount;
  long long fileTotalSize;
  LattixTransferInfoList* list;
};

namespace lattix {

// A new empty list, and an append that hands the record to it; for the library's own
// task records.
LattixTransferInfoList* transfer_info_list_new();
bool transfer_info_list_append(LattixTransferInfoList* list, LattixTransferInfo* info);
// A new task record (its list empty), NULL when memory runs out.
LattixTransferTaskInfo* transfer_task_info_new(const char* statusType, const char* node, int fileCount,
                                               long long totalSize);

}  // namespace lattix
