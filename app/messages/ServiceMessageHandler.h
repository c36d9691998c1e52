// The factory of the keyboard-and-mouse channel: one received JSON text becomes the decoded
// message of the class that its "MSG" names, or nothing. Only the names the phone sends are
// known; a text with the name of a message that only the PC sends is refused.
#pragma once

#include <memory>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class ServiceMessageHandler {
 public:
  // Reads exactly length bytes at data (no terminator needed; trailing NULs and white space
  // are allowed) and answers the decoded message, which the caller owns, or null when the
  // text is not JSON, not an object, has no "MSG" string, names no known class or does not
  // decode. Every cause is logged once; the received text is logged only as private. Nothing
  // throws. Runs on the channel's receive thread; the handler keeps no state between calls.
  std::unique_ptr<ServiceMessage> Decode(const char* data, int length) const;
};

}  // namespace MorvaneKelda
