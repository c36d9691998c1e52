// The input and file link library's one exported class and the two interfaces through which it
// reports to its host.
//
// The host keeps one MorvaneKeldaAPIManager, registers its listeners, connects, sends and
// disconnects. Every result that comes later (connected, data from the phone, file progress,
// errors) arrives as a call of IMorvaneKeldaEventListener on the library's notify thread, and
// every log line as a call of ILogEventListener on its log thread. Results of the methods are
// 0 or a negative code; nothing thrown inside the library crosses these methods.
//
// Strings from the host are copied before a method returns, and so are byte buffers: the host
// may reuse them at once. The host owns its listener objects and keeps them alive until it has
// set them back to null.
#pragma once

#include <cstdint>

#include "platform/text/CString.h"

#define HEXLATCH_API __attribute__((visibility("default")))

// Implemented by the host. All calls come one at a time on the library's notify thread, in the
// order the events happened. Strings are passed by value; the byte buffers belong to the
// library and are valid during the call only.
class HEXLATCH_API IMorvaneKeldaEventListener {
 public:
  // The link stands (after the phone confirmed or the key exchange finished); type is 0 for a
  // USB link (the phone at 127.0.0.1 through the forwarded port), 1 for a network link.
  virtual void onConnected(int connectionType, CString peerAddress) = 0;
  virtual void onConnectFailed(int connectionType, CString peerAddress) = 0;
  virtual void onDisconnected(int connectionType, CString peerAddress) = 0;
  virtual void onConnectionInterrupted(int connectionType, CString peerAddress) = 0;
  virtual void onDisconnectCompletedFromPC(int connectionType, CString peerAddress) = 0;
  virtual void onReceiveDisplayResolution(int sign, int width, int height) = 0;
  virtual void onReceiveDeviceName(CString name) = 0;
  virtual void onReceiveCommonRequest(int requestId, char* data, int length) = 0;
  virtual void onReceiveCommonResponse(int requestId, char* data, int length) = 0;
  // The text is zero-terminated; length counts the terminator.
  virtual void onReceiveClipBoard(char* text, int length) = 0;
  virtual void onError(int code, char* text) = 0;
  virtual void onSendFileTransmissionStart(CString name, int64_t size) = 0;
  virtual void onSendFileTransmissionStatus(CString name, int64_t sent) = 0;
  virtual void onSendFileTransmissionSuccess(CString name, int64_t size) = 0;
  // reason: -1 cancelled by the host or the phone, -2982 cancelled without notice.
  virtual void onSendFileTransmissionCanceled(CString name, int reason) = 0;
  virtual void onReceiveFileTransmissionStart(CString name, CString numberedName, int64_t size) = 0;
  virtual void onReceiveFileTransmissionStatus(CString name, CString numberedName, int64_t received) = 0;
  virtual void onReceiveFileTransmissionSuccess(CString name, CString numberedName, int64_t size) = 0;
  virtual void onReceiveFileTransmissionCanceled(CString name, CString numberedName) = 0;
  virtual void onSendingFileTransmissionFailed(CString name, int code) = 0;
  virtual void onReceivingFileTransmissionFailed() = 0;
  virtual void onReceiveFileTransmissionData(CString name, char* data, int length, int64_t offset) = 0;
  virtual ~IMorvaneKeldaEventListener() = default;
  // Asked on the file channel's receive thread when a file from the phone starts: true numbers
  // the new file when one of its name exists ("a(1).txt"), false replaces the old one once the
  // new one has arrived whole.
  virtual bool queryFileReceiveOption() = 0;
};

// Implemented by the host: one call per log line, on the library's log thread.
class HEXLATCH_API ILogEventListener {
 public:
  virtual void onPrintLog(CString line) = 0;
  virtual ~ILogEventListener() = default;
};

// The facade. It holds no data: the link's state is process-wide. Any host thread may call it.
class HEXLATCH_API MorvaneKeldaAPIManager {
 public:
  // Initialises the link as a TCP client (initialize(false)).
  MorvaneKeldaAPIManager();
  ~MorvaneKeldaAPIManager();

  // Builds the event and file channels for the role: as server the PC listens for the phone.
  // 0; 1 when the socket library cannot start.
  int initialize(bool connectAsServer);
  // Closes both channels and frees them; then, as after any call, stops the log and notify
  // threads. -999 when already destroyed.
  int destroy();
  bool isConnectAsServer();

  // The key exchange's secret: the main channel's session key with the phone (length bytes,
  // copied). A secured connect needs it. Null or a length of 0 forgets it. 0.
  int setSecurityKey(const unsigned char* key, int length);
  // Starts the link to the phone at serverAddress (127.0.0.1 over USB) from localAddress;
  // secured runs the key exchange and then carries every packet of both channels as a
  // protected record (and mouse events over the event channel, not as datagrams). Always 0: the
  // outcome comes as onConnected, onConnectFailed (also for a secured connect without a
  // security key, which sends nothing) or onError.
  int connect(CString serverAddress, CString localAddress, int secured);
  // 0 once both channels are closed (onDisconnectCompletedFromPC follows, or onError -1992
  // when the link never carried data); -999 after destroy.
  int disconnect();

  // A listener starts the notify thread, null stops it (waiting at most 1 s). 0.
  int setEventListener(IMorvaneKeldaEventListener* listener);
  // A listener starts the log thread, null stops it (waiting at most 1 s). 0.
  int setLogListener(ILogEventListener* listener);

  // The first argument of the senders is not used.
  int sendKeyboardEvent(int unused, int action, int reserved, char* keyBytes);  // four key bytes
  int sendMouseEvent(int unused, int action, int x, int y);
  int changeWorkingDevice(bool working);
  // The answers come as onReceiveDisplayResolution and onReceiveDeviceName.
  int requestDisplayResolution(int unused);
  int requestDeviceName(int unused);
  int sendCommonRequest(int unused, int requestId, unsigned char* data, int length);
  int sendCommonResponse(int unused, int requestId, unsigned char* data, int length);
  // UTF-8 text; more than 2048 UTF-16 characters are cut to the first 2047. The queueing
  // result: 0, or why the text could not be queued.
  int sendClipBoard(int unused, unsigned char* utf8Text, int length);

  int setFileRecvFolder(CString folder);
  int sendFile(CString path, CString relativePath, int unused);
  int cancelSendFile();
  int cancelRecvFile();
  // Clamped to 2..15; stored only.
  void setHeartBeatTimeoutCounter(int counter);
};
