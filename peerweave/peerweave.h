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
