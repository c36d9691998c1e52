// What the file-transfer handlers of the keyboard-and-mouse link ask of the input and file link
// library: the operations of its facade that carry a transfer. The handlers are given one of
// these; the program's handlers use the process-wide facade (KmsLinkFacade), a test gives its own.
//
// Threads: any thread (the facade's own rule).
#pragma once

#include <functional>

#include "platform/text/CString.h"

class MorvaneKeldaAPIManager;
class IMorvaneKeldaEventListener;
class ILogEventListener;

class IKmsFileLink {
 public:
  virtual ~IKmsFileLink() = default;
  // The results are the facade's: 0 on success, a negative code otherwise (-999 when the link is
  // not initialised). The byte buffers are copied before the call returns.
  virtual int sendCommonRequest(int unused, int requestId, unsigned char* data, int length) = 0;
  virtual int sendCommonResponse(int unused, int requestId, unsigned char* data, int length) = 0;
  virtual int sendFile(CString path, CString relativePath, int unused) = 0;
  virtual int cancelSendFile() = 0;
  virtual int cancelRecvFile() = 0;
  virtual int setFileRecvFolder(CString folder) = 0;
};

// What the keyboard-and-mouse manager and its link states ask of the facade besides the file
// operations: the link's connect and disconnect, the switch of input between PC and phone, the
// manager's two listeners and the security key of a secured link. The manager is given one of
// these; the program's manager uses the process-wide facade, a test gives its own.
//
// Threads: any thread (the facade's own rule).
class IKmsLink : public IKmsFileLink {
 public:
  // The facade's results: connect is always 0 (the outcome comes as a listener call); the
  // others 0 on success, a negative code otherwise, -999 when the link is not initialised.
  virtual int connect(CString serverAddress, CString localAddress, int secured) = 0;
  virtual int disconnect() = 0;
  virtual int changeWorkingDevice(bool working) = 0;
  virtual int setEventListener(IMorvaneKeldaEventListener* listener) = 0;
  virtual int setLogListener(ILogEventListener* listener) = 0;
  virtual int setSecurityKey(const unsigned char* key, int length) = 0;
  virtual int destroy() = 0;
};

// The one facade of the process, made on first use (its constructor initialises the link as a
// client) and shared by the keyboard-and-mouse manager and every handler.
MorvaneKeldaAPIManager& KmsLinkFacade();
// KmsLinkFacade as the handlers' link.
IKmsFileLink& DefaultKmsFileLink();
// KmsLinkFacade as the manager's link (the same object as DefaultKmsFileLink).
IKmsLink& DefaultKmsLink();

// A message's two-call encode (a first call without a buffer answers its length, the second
// fills a buffer of that length plus one), then the link's sendCommonResponse (response) or
// sendCommonRequest with the id. The length sent; -1 when it did not encode or the link refused.
int SendEncodedMessage(IKmsFileLink& link, bool response, int requestId,
                       const std::function<int(char* buffer, int* length)>& encode);
