// What the input hooks send over the keyboard-and-mouse link: keys, mouse events and the switch
// of input between PC and phone. The program's hooks use the process-wide facade
// (KmsLinkFacade); a test gives its own.
//
// Threads: any thread (the facade's own rule).
#pragma once

class IKmsInputLink {
 public:
  virtual ~IKmsInputLink() = default;
  // The facade's results: 0 on success, a negative code otherwise (-999 when the link is not
  // initialised, -995 without an event channel). action: 0 down, 1 up; keyBytes: four bytes,
  // read by the link as one 32-bit little-endian code.
  virtual int sendKeyboardEvent(int linkId, int action, int reserved, char* keyBytes) = 0;
  virtual int sendMouseEvent(int linkId, int type, int x, int y) = 0;
  virtual int changeWorkingDevice(bool working) = 0;
};

// KmsLinkFacade as the hooks' link.
IKmsInputLink& DefaultKmsInputLink();
