/* A chat and file-exchange node on the SDK's C interface, driven line by line.
 *
 *   lattix_chat INCOMING-FOLDER [LOG-FILE]
 *
 * Commands on standard input, one per line (words separated by spaces):
 *   secret HEX   secure 0|1   iface NAME:ADDRESS   udp 0|1   limit N   start   stop   quit
 *   join CHANNEL   leave CHANNEL   channels   nodes CHANNEL   port NODE   ip NODE CHANNEL
 *   send NODE|* CHANNEL TYPE TEXT
 *   share NODE CHANNEL PATH   multishare NODE CHANNEL PATH...
 *   accept CHANNEL ID   acceptmulti CHANNEL TASK   reject CHANNEL ID   rejectmulti CHANNEL TASK
 *   cancel CHANNEL ID   cancelmulti CHANNEL TASK   status TASK
 * Each command answers one line that starts with its word in capitals; every callback prints
 * one line (empty texts as "-"). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peerweave/peerweave.h"

static FILE* logFile;

static const char* Or(const char* text) { return text && *text ? text : "-"; }

static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void Print(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  /* One write per line: lines of the event thread and of the command loop stay whole. */
  fprintf(stdout, "%s\n", line);
  fflush(stdout);
}

static void LogLine(const char* line) {
  if (logFile) {
    fputs(line, logFile);
    fflush(logFile);
  }
}

/* --- Callbacks (the agent's event thread) --------------------------------------------------- */

static void OnListening(const char* name) {
  Print("LISTENING %s %s %d", Or(name), Or(LattixGetMyIP()), LattixGetMyPortNumber());
}
static void OnStopped(void) { Print("STOPPED"); }
static void OnPeers(void) { Print("PEERS"); }
static void OnNoPeers(void) { Print("NOPEERS"); }
static void OnJoin(LattixHeader* h) {
  Print("JOIN %s %s", Or(LattixHeaderGetNodeName(h)), Or(LattixHeaderGetChannel(h)));
}
static void OnLeave(LattixHeader* h) {
  Print("LEAVE %s %s %d", Or(LattixHeaderGetNodeName(h)), Or(LattixHeaderGetChannel(h)),
        LattixHeaderGetReason(h));
}

static void OnData(LattixHeader* h, LattixPayload* payload) {
  char text[1024] = "-";
  LattixData* first = LattixPayloadFirst(payload);
  if (first) {
    int size = LattixDataGetSize(first);
    if (size > (int)sizeof(text) - 1) size = (int)sizeof(text) - 1;
    memcpy(text, LattixDataGetContents(first), (size_t)size);
    text[size] = '\0';
  }
  Print("DATA %s %s %s %d %s", Or(LattixHeaderGetNodeName(h)), Or(LattixHeaderGetChannel(h)),
        Or(LattixHeaderGetType(h)), LattixPayloadCount(payload), text);
}

#define HEADER_WORDS(h) Or(LattixHeaderGetNodeName(h)), Or(LattixHeaderGetChannel(h))

static void OnFileNotified(LattixHeader* h, LattixTransferInfo* t) {
  Print("FILE_NOTIFIED %s %s %s %s %s %lld", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetExchangeId(t)), Or(LattixHeaderGetType(h)), LattixTransferInfoGetFileSize(t));
}
static void OnFileReceived(LattixHeader* h, LattixTransferInfo* t) {
  Print("FILE_RECEIVED %s %s %s %s %lld %s", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetExchangeId(t)), LattixTransferInfoGetFileSize(t),
        Or(LattixTransferInfoGetTmpPath(t)));
}
static void OnFileFailed(LattixHeader* h, LattixTransferInfo* t) {
  Print("FILE_FAILED %s %s %s %s %d", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetExchangeId(t)), LattixTransferInfoGetReason(t));
}
static void OnFileSent(LattixHeader* h, LattixTransferInfo* t) {
  Print("FILE_SENT %s %s %s %s %lld", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetExchangeId(t)), LattixTransferInfoGetFileSize(t));
}
static void OnMultiNotified(LattixHeader* h, LattixTransferInfo* t) {
  Print("MULTI_NOTIFIED %s %s %s %s %d %lld", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetTaskId(t)), LattixTransferInfoGetIndex(t), LattixTransferInfoGetFileSize(t));
}
static void OnMultiReceived(LattixHeader* h, LattixTransferInfo* t) {
  Print("MULTI_RECEIVED %s %s %s %s %d %lld %s", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetTaskId(t)), LattixTransferInfoGetIndex(t), LattixTransferInfoGetFileSize(t),
        Or(LattixTransferInfoGetTmpPath(t)));
}
static void OnMultiFailed(LattixHeader* h, LattixTransferInfo* t) {
  Print("MULTI_FAILED %s %s %s %s %d %d", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetTaskId(t)), LattixTransferInfoGetIndex(t), LattixTransferInfoGetReason(t));
}
static void OnMultiSent(LattixHeader* h, LattixTransferInfo* t) {
  Print("MULTI_SENT %s %s %s %s %d %lld", HEADER_WORDS(h), Or(LattixTransferInfoGetFilename(t)),
        Or(LattixTransferInfoGetTaskId(t)), LattixTransferInfoGetIndex(t), LattixTransferInfoGetFileSize(t));
}
static void OnMultiFinished(LattixHeader* h, LattixTransferInfo* t) {
  Print("MULTI_FINISHED %s %s %s %d", HEADER_WORDS(h), Or(LattixTransferInfoGetTaskId(t)),
        LattixTransferInfoGetReason(t));
}
static void OnDiscoveryFailed(const char* node, const char* address, int port, int error) {
  Print("DISCOVERY_FAILED %s %s %d %d", Or(node), Or(address), port, error);
}
static void OnServiceError(int code) { Print("SERVICE_ERROR %d", code); }

/* --- Commands ------------------------------------------------------------------------------- */

static LattixHeader* Header(const char* node, const char* channel, const char* type) {
  LattixHeader* h = LattixHeaderInit();
  if (node && strcmp(node, "*") != 0) LattixHeaderSetNodeName(h, node);
  if (channel) LattixHeaderSetChannel(h, channel);
  if (type) LattixHeaderSetType(h, type);
  return h;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void PrintList(const char* word, char** names, int count) {
  char line[4096];
  int used = snprintf(line, sizeof(line), "%s %d", word, count);
  for (int i = 0; i < count && used < (int)sizeof(line); ++i)
    used += snprintf(line + used, sizeof(line) - (size_t)used, " %s", names[i]);
  Print("%s", line);
}

static void Status(const char* taskId) {
  LattixTransferTaskInfo* task = LattixGetTransferStatus(taskId);
  if (!task) {
    Print("STATUS -");
    return;
  }
  char line[4096];
  int used = snprintf(line, sizeof(line), "STATUS %s %s %d %lld",
                      Or(LattixTransferTaskInfoGetStatusType(task)), Or(LattixTransferTaskInfoGetNode(task)),
                      LattixTransferTaskInfoGetFileCount(task), LattixTransferTaskInfoGetFileTotalSize(task));
  LattixTransferInfoList* list = LattixTransferTaskInfoGetList(task);
  for (LattixTransferInfo* t = LattixTransferInfoListFirst(list); t && used < (int)sizeof(line);
       t = LattixTransferInfoListNext(list))
    used += snprintf(line + used, sizeof(line) - (size_t)used, " %s:%lld:%lld:%d",
                     Or(LattixTransferInfoGetFilename(t)), LattixTransferInfoGetFileSize(t),
                     LattixTransferInfoGetOffset(t), LattixTransferInfoGetReason(t));
  Print("%s", line);
  LattixTransferTaskInfoDestroy(task);
}

static int Command(char* line) {
  char* words[64];
  int n = 0;
  for (char* w = strtok(line, " \t\r\n"); w && n < 64; w = strtok(NULL, " \t\r\n")) words[n++] = w;
  if (n == 0) return 1;
  const char* c = words[0];
#define IS(name, count) (strcmp(c, name) == 0 && n >= (count))
  if (IS("quit", 1)) return 0;
  if (IS("secret", 2)) {
    unsigned char secret[256];
    int length = 0;
    for (const char* p = words[1]; p[0] && p[1] && length < (int)sizeof(secret); p += 2)
      secret[length++] = (unsigned char)(HexValue(p[0]) * 16 + HexValue(p[1]));
    Print("SECRET %d", LattixSetSecureSecret(secret, length));
  } else if (IS("secure", 2)) {
    Print("SECURE %d", LattixSetSecureMode(atoi(words[1]) != 0));
  } else if (IS("iface", 2)) {
    Print("IFACE %d", LattixSetUsingNetworkInterface(words[1]));
  } else if (IS("udp", 2)) {
    Print("UDP %d", LattixSetUdpDiscover(atoi(words[1])));
  } else if (IS("limit", 2)) {
    LattixSetSendFileLimit(atoi(words[1]));
    Print("LIMIT");
  } else if (IS("start", 1)) {
    Print("START %d", LattixStart());
  } else if (IS("stop", 1)) {
    Print("STOP %d", LattixStop());
  } else if (IS("join", 2)) {
    Print("JOINCHANNEL %d", LattixJoinChannel(words[1]));
  } else if (IS("leave", 2)) {
    Print("LEAVECHANNEL %d", LattixLeaveChannel(words[1]));
  } else if (IS("channels", 1)) {
    int count = 0;
    char** names = LattixGetJoinedChannels(&count);
    PrintList("CHANNELS", names, count);
    LattixFreeChannels(names, count);
  } else if (IS("nodes", 2)) {
    int count = 0;
    char** names = LattixGetConnectedNodes(words[1], &count);
    PrintList("NODES", names, count);
    LattixFreeConnectedNodes(names, count);
  } else if (IS("port", 2)) {
    LattixHeader* h = Header(words[1], NULL, NULL);
    Print("PORT %d", LattixgetNodePort(h));
    LattixHeaderDestroy(&h);
  } else if (IS("ip", 3)) {
    Print("IP %s", Or(LattixGetNodeIpAddress(words[1], words[2])));
  } else if (IS("send", 5)) {
    LattixHeader* h = Header(words[1], words[2], words[3]);
    LattixPayload* payload = LattixPayloadInit();
    LattixPayloadAppendBlob(payload, words[4], (int)strlen(words[4]));
    Print("SEND %d", LattixSendData(h, &payload));
    LattixHeaderDestroy(&h);
  } else if (IS("share", 4)) {
    LattixHeader* h = Header(words[1], words[2], "file");
    int error = 0;
    char* id = LattixShareFile(h, words[3], 60000, &error);
    Print("SHARE %s %d", Or(id), error);
    free(id);
    LattixHeaderDestroy(&h);
  } else if (IS("multishare", 4)) {
    LattixHeader* h = Header(words[1], words[2], "files");
    LattixPayload* paths = LattixPayloadInit();
    for (int i = 3; i < n; ++i) LattixPayloadAppendBlob(paths, words[i], (int)strlen(words[i]));
    int error = 0;
    char* task = LattixMultiShareFiles(h, &paths, 60000, &error);
    Print("MULTISHARE %s %d", Or(task), error);
    free(task);
    LattixHeaderDestroy(&h);
  } else if (IS("accept", 3)) {
    Print("ACCEPT %d", LattixAcceptFile(words[1], words[2], 0, 0, 0));
  } else if (IS("acceptmulti", 3)) {
    Print("ACCEPTMULTI %d", LattixAcceptMultiFiles(words[1], words[2], 0, 0, 0));
  } else if (IS("reject", 3)) {
    Print("REJECT %d", LattixRejectFile(words[1], words[2]));
  } else if (IS("rejectmulti", 3)) {
    Print("REJECTMULTI %d", LattixRejectMultiFiles(words[1], words[2]));
  } else if (IS("cancel", 3)) {
    Print("CANCEL %d", LattixCancelFile(words[1], words[2]));
  } else if (IS("cancelmulti", 3)) {
    Print("CANCELMULTI %d", LattixCancelMultiFiles(words[1], words[2]));
  } else if (IS("status", 2)) {
    Status(words[1]);
  } else {
    Print("UNKNOWN %s", c);
  }
#undef IS
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s INCOMING-FOLDER [LOG-FILE]\n", argv[0]);
    return 2;
  }
  if (argc > 2) logFile = fopen(argv[2], "a");
  LattixSetLoggingFunc(LogLine);
  if (!LattixInit(argv[1])) {
    Print("INIT 0");
    return 1;
  }
  LattixListener* l = LattixListenerInit();
  LattixListenerSetOnListeningCB(l, OnListening);
  LattixListenerSetOnStoppedCB(l, OnStopped);
  LattixListenerSetOnPeersCB(l, OnPeers);
  LattixListenerSetOnNoPeersCB(l, OnNoPeers);
  LattixListenerSetOnJoinCB(l, OnJoin);
  LattixListenerSetOnLeaveCB(l, OnLeave);
  LattixListenerSetOnDataReceivedCB(l, OnData);
  LattixListenerSetOnFileNotifiedCB(l, OnFileNotified);
  LattixListenerSetOnFileReceivedCB(l, OnFileReceived);
  LattixListenerSetOnFileFailedCB(l, OnFileFailed);
  LattixListenerSetOnFileSentCB(l, OnFileSent);
  LattixListenerSetOnMultiFileNotifiedCB(l, OnMultiNotified);
  LattixListenerSetOnMultiFileReceivedCB(l, OnMultiReceived);
  LattixListenerSetOnMultiFileFailedCB(l, OnMultiFailed);
  LattixListenerSetOnMultiFileSentCB(l, OnMultiSent);
  LattixListenerSetOnMultiFileFinishedCB(l, OnMultiFinished);
  LattixListenerSetOnDiscoveryFailedCB(l, OnDiscoveryFailed);
  LattixListenerSetOnServiceErrorCB(l, OnServiceError);
  LattixSetListener(l);
  Print("INIT 1 %s", LattixGetVersion());

  char line[8192];
  while (fgets(line, sizeof(line), stdin) && Command(line)) {
  }
  LattixStop();
  Print("RELEASE %d", LattixRelease());
  if (logFile) fclose(logFile);
  return 0;
}
