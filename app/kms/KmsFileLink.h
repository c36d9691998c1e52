// What the file-transfer handlers of the keyboard-and-mouse link ask of the input and file link
// library: the operations of its facade that carry a transfer. The handlers are given one of
// these; the program's handlers use the process-wide facade (KmsLinkFacade), a test gives its own.
//
// Threads: any thread (the facade's own rule).
#pragma once

#include <functional>

#include "platform/text/CString.h"

class MorvaneKeldaAPIManager;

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

// The one facade of the process, made on first use (its constructor initialises the link as a
// client) and shared by the keyboard-and-mouse manager and every handler.
MorvaneKeldaAPIManager& KmsLinkFacade();
// KmsLinkFacade as the handlers' link.
IKmsFileLink& DefaultKmsFileLink();

// A message's two-call encode (a first call without a buffer answers its length, the second
// fills a buffer of that length plus one), then the link's sendCommonResponse (response) or
// sendCommonRequest with the id. The length sent; -1 when it did not encode or the link refused.
int SendEncodedMessage(IKmsFileLink& link, bool response, int requestId,
                       const std::function<int(char* buffer, int* length)>& encode);
