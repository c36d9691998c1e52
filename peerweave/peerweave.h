/* The peer-to-peer SDK: nodes on one network find each other, join channels and exchange
 * data and files. Plain C functions with the C calling convention; texts are zero-terminated
 * UTF-8, results are integers or pointers, and no function throws. */
#ifndef PEERWEAVE_H
#define PEERWEAVE_H

#if defined(__GNUC__)
#define LATTIX_API __attribute__((visibility("default")))
#else
#define LATTIX_API
#endif

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Records ------------------------------------------------------------------------------- */
/* Opaque records: made, read, changed and destroyed only through the functions below. Every
 * text inside a record is the record's own copy; getters return that copy, which stays the
 * record's. A function given NULL for its record does nothing and answers NULL or 0. */
typedef struct LattixListener LattixListener;
typedef struct LattixHeader LattixHeader;
typedef struct LattixData LattixData;
typedef struct LattixPayload LattixPayload;
typedef struct LattixTransferInfo LattixTransferInfo;
typedef struct LattixTransferInfoList LattixTransferInfoList;
typedef struct LattixTransferTaskInfo LattixTransferTaskInfo;

/* The callbacks of a listener table. Records handed to them live for the call only: copy what
 * you keep, destroy nothing. */
typedef void (*LattixListeningCB)(const char* nodeName);
typedef void (*LattixEventCB)(void);
typedef void (*LattixHeaderCB)(LattixHeader* header);
typedef void (*LattixDataReceivedCB)(LattixHeader* header, LattixPayload* payload);
typedef void (*LattixTransferCB)(LattixHeader* header, LattixTransferInfo* info);
typedef void (*LattixDiscoveryFailedCB)(const char* nodeName, const char* address, int port, int error);
typedef void (*LattixServiceErrorCB)(int code);

/* Callback table: all entries NULL when made. */
LATTIX_API LattixListener* LattixListenerInit(void);
LATTIX_API void LattixListenerDestroy(LattixListener** listener);
#define LATTIX_LISTENER_ENTRY(Name, Type)                                                      \
  LATTIX_API LattixListener* LattixListenerSetOn##Name##CB(LattixListener* listener, Type cb); \
  LATTIX_API Type LattixListenerGetOn##Name##CB(const LattixListener* listener);
LATTIX_LISTENER_ENTRY(Listening, LattixListeningCB)
LATTIX_LISTENER_ENTRY(Stopped, LattixEventCB)
LATTIX_LISTENER_ENTRY(Peers, LattixEventCB)
LATTIX_LISTENER_ENTRY(NoPeers, LattixEventCB)
LATTIX_LISTENER_ENTRY(Join, LattixHeaderCB)
LATTIX_LISTENER_ENTRY(Leave, LattixHeaderCB)
LATTIX_LISTENER_ENTRY(DataReceived, LattixDataReceivedCB)
LATTIX_LISTENER_ENTRY(FileNotified, LattixTransferCB)
LATTIX_LISTENER_ENTRY(ChunkReceived, LattixTransferCB)
LATTIX_LISTENER_ENTRY(FileReceived, LattixTransferCB)
LATTIX_LISTENER_ENTRY(FileFailed, LattixTransferCB)
LATTIX_LISTENER_ENTRY(ChunkSent, LattixTransferCB)
LATTIX_LISTENER_ENTRY(FileSent, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiFileNotified, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiChunkReceived, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiFileReceived, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiFileFailed, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiChunkSent, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiFileSent, LattixTransferCB)
LATTIX_LISTENER_ENTRY(MultiFileFinished, LattixTransferCB)
LATTIX_LISTENER_ENTRY(DiscoveryFailed, LattixDiscoveryFailedCB)
LATTIX_LISTENER_ENTRY(ServiceError, LattixServiceErrorCB)
#undef LATTIX_LISTENER_ENTRY

/* Message header: node name, channel, type (texts, NULL when unset) and a reason. Dup copies
 * the texts; its reason is 0. */
LATTIX_API LattixHeader* LattixHeaderInit(void);
LATTIX_API LattixHeader* LattixHeaderDup(const LattixHeader* header);
LATTIX_API void LattixHeaderSetNodeName(LattixHeader* header, const char* nodeName);
LATTIX_API void LattixHeaderSetChannel(LattixHeader* header, const char* channel);
LATTIX_API void LattixHeaderSetType(LattixHeader* header, const char* type);
LATTIX_API const char* LattixHeaderGetNodeName(const LattixHeader* header);
LATTIX_API const char* LattixHeaderGetChannel(const LattixHeader* header);
LATTIX_API const char* LattixHeaderGetType(const LattixHeader* header);
LATTIX_API LattixHeader* LattixHeaderSetReason(LattixHeader* header, int reason);
LATTIX_API int LattixHeaderGetReason(const LattixHeader* header);
LATTIX_API void LattixHeaderDestroy(LattixHeader** header);

/* Byte buffer. Contents set from NULL or from 0 bytes become one zero byte of size 1. */
LATTIX_API LattixData* LattixDataInit(void);
LATTIX_API LattixData* LattixDataInitAndSet(const void* bytes, int size);
LATTIX_API int LattixDataSetContents(LattixData* data, const void* bytes, int size);
LATTIX_API const void* LattixDataGetContents(const LattixData* data);
LATTIX_API int LattixDataGetSize(const LattixData* data);
LATTIX_API const void* LattixDataGet(const LattixData* data, int* size);
LATTIX_API void LattixDataDestroy(LattixData** data);

/* Ordered data buffers with a read cursor. Append hands the record to the payload. */
LATTIX_API LattixPayload* LattixPayloadInit(void);
LATTIX_API int LattixPayloadAppend(LattixPayload* payload, LattixData* data);
LATTIX_API int LattixPayloadAppendBlob(LattixPayload* payload, const void* bytes, int size);
LATTIX_API int LattixPayloadCount(const LattixPayload* payload);
LATTIX_API LattixData* LattixPayloadFirst(LattixPayload* payload);
LATTIX_API LattixData* LattixPayloadNext(LattixPayload* payload);
LATTIX_API LattixPayload* LattixPayloadDup(LattixPayload* payload);
LATTIX_API void LattixPayloadDestroy(LattixPayload** payload);

/* One file of a transfer. */
LATTIX_API LattixTransferInfo* LattixTransferInfoInit(void);
LATTIX_API void LattixTransferInfoSetFilename(LattixTransferInfo* info, const char* text);
LATTIX_API void LattixTransferInfoSetHash(LattixTransferInfo* info, const char* text);
LATTIX_API void LattixTransferInfoSetExchangeId(LattixTransferInfo* info, const char* text);
LATTIX_API void LattixTransferInfoSetTmpPath(LattixTransferInfo* info, const char* text);
LATTIX_API void LattixTransferInfoSetTaskId(LattixTransferInfo* info, const char* text);
LATTIX_API const char* LattixTransferInfoGetFilename(const LattixTransferInfo* info);
LATTIX_API const char* LattixTransferInfoGetHash(const LattixTransferInfo* info);
LATTIX_API const char* LattixTransferInfoGetExchangeId(const LattixTransferInfo* info);
LATTIX_API const char* LattixTransferInfoGetTmpPath(const LattixTransferInfo* info);
LATTIX_API const char* LattixTransferInfoGetTaskId(const LattixTransferInfo* info);
LATTIX_API void LattixTransferInfoSetFileSize(LattixTransferInfo* info, long long size);
LATTIX_API void LattixTransferInfoSetOffset(LattixTransferInfo* info, long long offset);
LATTIX_API long long LattixTransferInfoGetFileSize(const LattixTransferInfo* info);
LATTIX_API long long LattixTransferInfoGetOffset(const LattixTransferInfo* info);
LATTIX_API LattixTransferInfo* LattixTransferInfoSetChunkSize(LattixTransferInfo* info, int chunkSize);
LATTIX_API LattixTransferInfo* LattixTransferInfoSetReason(LattixTransferInfo* info, int reason);
LATTIX_API LattixTransferInfo* LattixTransferInfoSetIndex(LattixTransferInfo* info, int index);
LATTIX_API int LattixTransferInfoGetChunkSize(const LattixTransferInfo* info);
LATTIX_API int LattixTransferInfoGetReason(const LattixTransferInfo* info);
LATTIX_API int LattixTransferInfoGetIndex(const LattixTransferInfo* info);
LATTIX_API void LattixTransferInfoDestroy(LattixTransferInfo** info);

/* The files of a task (made by the library only). Destroy takes the list itself. */
LATTIX_API int LattixTransferInfoListCount(const LattixTransferInfoList* list);
LATTIX_API LattixTransferInfo* LattixTransferInfoListFirst(LattixTransferInfoList* list);
LATTIX_API LattixTransferInfo* LattixTransferInfoListNext(LattixTransferInfoList* list);
LATTIX_API void LattixTransferInfoListDestroy(LattixTransferInfoList* list);

/* A task's state (made by LattixGetTransferStatus only). Destroy takes the record itself. */
LATTIX_API const char* LattixTransferTaskInfoGetStatusType(const LattixTransferTaskInfo* task);
LATTIX_API const char* LattixTransferTaskInfoGetNode(const LattixTransferTaskInfo* task);
LATTIX_API int LattixTransferTaskInfoGetFileCount(const LattixTransferTaskInfo* task);
LATTIX_API long long LattixTransferTaskInfoGetFileTotalSize(const LattixTransferTaskInfo* task);
LATTIX_API LattixTransferInfoList* LattixTransferTaskInfoGetList(const LattixTransferTaskInfo* task);
LATTIX_API void LattixTransferTaskInfoDestroy(LattixTransferTaskInfo* task);

/* --- The agent ------------------------------------------------------------------------------ */
/* One agent per process. Order of calls: LattixSetLoggingFunc (any time), LattixInit,
 * LattixSetListener, settings, LattixStart; the listening callback brings the node's own
 * name and the public channel "Lattix" is joined by itself; then channels, data and files;
 * LattixStop (the stopped callback follows; LattixStart may run again); LattixRelease (then
 * LattixInit may make a new agent). Callbacks run on the agent's event thread; the failure
 * and finish callbacks of transfers that LattixStop, LattixLeaveChannel or a cancel end run
 * on the calling thread before the call returns.
 *
 * Before LattixInit and after LattixRelease every function answers its failure value (0,
 * -1 or NULL) and does nothing. */

/* Agent states (LattixGetState). */
enum {
  LATTIX_STATE_NEVER_INITIALISED = 0,
  LATTIX_STATE_INITIALISED = 1,
  LATTIX_STATE_STARTING = 2,
  LATTIX_STATE_RUNNING = 3,
  LATTIX_STATE_STOPPING = 4,
  LATTIX_STATE_STOPPED = 5,
  LATTIX_STATE_RELEASING = 6,
  LATTIX_STATE_RELEASED = 7
};

/* Result codes. */
enum {
  LATTIX_OK = 0,
  LATTIX_JOIN_NAME_EMPTY = 2001,
  LATTIX_SEND_NOT_JOINED = 4001,
  LATTIX_SEND_TYPE_EMPTY = 4002,
  LATTIX_SEND_STOPPED = 4004,
  LATTIX_FILE_NOTHING_TO_SEND = 5100,
  LATTIX_FILE_NO_TARGET = 5101,
  LATTIX_FILE_NO_TMP_PATH = 5102,
  LATTIX_FILE_NO_TASK = 5103,
  LATTIX_FILE_ALREADY_ACCEPTED = 5104,
  LATTIX_FILE_REFUSED = 5105
};

typedef void (*LattixLogFunc)(const char* line);

/* 1 when a new agent was made, 0 when one exists or it could not be made. tmpPath: the folder
 * for incoming files; NULL leaves the agent without one and every file call fails with 5102. */
LATTIX_API int LattixInit(const char* tmpPath);
/* The agent takes the table (made with LattixListenerInit) and frees it at LattixRelease; a
 * second call replaces the pointer and leaves the first table to the caller. */
LATTIX_API void LattixSetListener(LattixListener* listener);
LATTIX_API LattixListener* LattixGetListener(void);
/* 1 when the start is under way (the listening callback tells when the node listens). */
LATTIX_API int LattixStart(void);
/* 0 unless the agent runs (state 3); else 1 when a running core was stopped. */
LATTIX_API int LattixStop(void);
/* 1 when this call released the agent, 0 when there was none or it was released already. */
LATTIX_API int LattixRelease(void);
LATTIX_API int LattixGetState(void);
/* The application's word on the network: nonzero when it came back (a stopped agent starts
 * again), 0 when it was lost (a running agent stops). */
LATTIX_API void LattixSetConnectedState(int connected);
/* Changes only what LattixGetTmpPath answers once the agent exists. 1 when copied. */
LATTIX_API int LattixSetTmpPath(const char* tmpPath);
LATTIX_API const char* LattixGetTmpPath(void);
LATTIX_API const char* LattixGetVersion(void);
/* Every log line goes to the function (NULL: the debugger output again); answers it. */
LATTIX_API LattixLogFunc LattixSetLoggingFunc(LattixLogFunc function);

/* Channels: names begin with a letter or a digit, or with "#" for a secure channel (the name
 * keeps the sign). 1 when joined or already joined. */
LATTIX_API int LattixJoinChannel(const char* channel);
/* Does nothing: the "#" of a name asks for a secure channel. 0. */
LATTIX_API int LattixJoinSecureChannel(const char* channel);
/* 1 when the leave was passed on, 0 for NULL, "" or the public channel. */
LATTIX_API int LattixLeaveChannel(const char* channel);
/* New arrays of new strings (free with the matching Free function), their number in *count;
 * NULL with 0 when there is none. */
LATTIX_API char** LattixGetJoinedChannels(int* count);
LATTIX_API void LattixFreeChannels(char** channels, int count);
/* The nodes seen in a joined channel; NULL channel: NULL, *count unchanged. */
LATTIX_API char** LattixGetConnectedNodes(const char* channel, int* count);
LATTIX_API void LattixFreeConnectedNodes(char** nodes, int count);
/* Sends the payload's buffers as one message to the header's node (NULL or "": every node of
 * the channel) on its channel (NULL: the public channel) with its type. The payload is taken
 * in every case and *payload set to NULL. 0, or a result code. */
LATTIX_API int LattixSendData(LattixHeader* header, LattixPayload** payload);

/* Files. The header names node, channel and type as for LattixSendData; a file goes to one
 * node. ShareFile answers the exchange id, MultiShareFiles (each payload item is one path;
 * missing and empty files are left out) the task id: new texts to free with free(), or NULL
 * with the reason in *error. */
LATTIX_API char* LattixShareFile(LattixHeader* header, const char* path, int timeoutMs, int* error);
LATTIX_API char* LattixMultiShareFiles(LattixHeader* header, LattixPayload** paths, int timeoutMs,
                                       int* error);
/* The chunk time-out (ms), retries and chunk size: 0 takes the default (20000 ms, 2, 305600). */
LATTIX_API int LattixAcceptFile(const char* channel, const char* exchangeId, int chunkTimeoutMs, int retries,
                                int chunkSize);
LATTIX_API int LattixAcceptMultiFiles(const char* channel, const char* taskId, int chunkTimeoutMs,
                                      int retries, int chunkSize);
LATTIX_API int LattixRejectFile(const char* channel, const char* exchangeId);
LATTIX_API int LattixCancelFile(const char* channel, const char* exchangeId);
LATTIX_API int LattixRejectMultiFiles(const char* channel, const char* taskId);
LATTIX_API int LattixCancelMultiFiles(const char* channel, const char* taskId);
/* The task's files as this node sees them ("RECV" or "SEND"); each entry's reason is the
 * file's state (1 to 9), its offset the bytes moved so far. Destroy it when done. */
LATTIX_API LattixTransferTaskInfo* LattixGetTransferStatus(const char* taskId);
/* Files of one task in flight at a time (1 at first); 0 or less is ignored. */
LATTIX_API void LattixSetSendFileLimit(int limit);

/* Discovery and network: settings given before LattixStart take effect at the start, most of
 * them also while the node runs. */
LATTIX_API int LattixSetLivenessTimeout(int ms);
LATTIX_API int LattixSetPeriodicBeaconTimeOut(int ms);
LATTIX_API int LattixResetSmartDiscoveryPeriod(void);
LATTIX_API int LattixSetUdpDiscover(int on);
LATTIX_API int LattixSetNodeExpiry(int on);
LATTIX_API int LattixSetPeriodicBeacon(int on);
LATTIX_API int LattixSetSmartDiscovery(bool on);
LATTIX_API int LattixSetMultiHopDiscovery(bool on);
/* 1 when secure mode was switched; it needs LattixSetSecureSecret first and a stopped node. */
LATTIX_API int LattixSetSecureMode(bool on);
/* Does nothing. 0. */
LATTIX_API int LattixSetSecurePublicChannel(bool on);
/* "name:IPv4-address" of the interface to run on ("lo:127.0.0.1" keeps a node on loopback).
 * 1, or 0 for NULL. */
LATTIX_API int LattixSetUsingNetworkInterface(const char* interfaceInfo);
/* The texts of these four stay valid on the calling thread until its next call of the same
 * function. */
LATTIX_API const char* LattixGetUsingInterface(void);
LATTIX_API const char* LattixGetMyIP(void);
LATTIX_API const char* LattixGetNodeIpAddress(const char* nodeName, const char* channel);
LATTIX_API int LattixGetMyPortNumber(void);
/* The port that the header's node name carries, or -1. */
LATTIX_API int LattixgetNodePort(LattixHeader* header);
/* The ports the node may bind: first 49152 to 65534, last 49153 to 65535 (1 otherwise). */
LATTIX_API int LattixsetPortRange(int first, int last);
/* Asks a node at a known address to join; key NULL or "": the node is named "address-port".
 * -1 for a NULL address or a port below 1, else 0. */
LATTIX_API int LattixDiscoverNode(const char* key, const char* address, int port, int useMonitor);
LATTIX_API int LattixUndiscoverNode(const char* key);

/* --- Security ------------------------------------------------------------------------------ */

/* The group secret that every node of a group shares: 16 bytes or more. Secure mode cannot
 * be switched on without it; nodes with another secret neither exchange keys with this one
 * nor read its protected messages. The library keeps a copy (wiped when replaced) and never
 * logs it. 1 when taken, 0 for NULL or fewer than 16 bytes (the previous secret stays). */
LATTIX_API int LattixSetSecureSecret(const unsigned char* secret, int length);

/* Legacy RSA helpers, kept for callers that size their buffers for them. WEAK: they make
 * 512-bit keys and use PKCS#1 v1.5 encryption padding, neither of which protects anything
 * today; the SDK's own key exchange never uses them.
 *
 * RSAOnly_generate_key writes a 512-bit key (exponent 65537) as DER PKCS#1: the public key
 * (RSAPublicKey, 74 bytes; room for 128) and the private key (RSAPrivateKey, about 320 bytes;
 * room for 1024), with their lengths. 0, or -1 when generation failed.
 * RSAOnly_public_encrypt encrypts with a DER PKCS#1 public key (output: the modulus size, 64
 * bytes for a 512-bit key) and RSAOnly_private_decrypt decrypts with a DER PKCS#1 private key
 * (output: at most the modulus size); both answer the length written, or -1 when the key
 * cannot be read or the operation fails. */
LATTIX_API int RSAOnly_generate_key(unsigned char* publicKey, int* publicLength, unsigned char* privateKey,
                                    int* privateLength);
LATTIX_API int RSAOnly_public_encrypt(const unsigned char* publicKey, int publicLength,
                                      const unsigned char* input, int inputLength, unsigned char* output);
LATTIX_API int RSAOnly_private_decrypt(const unsigned char* privateKey, int privateLength,
                                       const unsigned char* input, int inputLength, unsigned char* output);

#ifdef __cplusplus
}
#endif

#endif
