// The factory of the main control channel: one received JSON text becomes the decoded message
// of the class that its "MSG" names, or nothing. The device tells the messages apart by their
// id; a class that serves several names records which one in its own members. Only the names
// the phone sends are known: the text of a message that the PC only sends is refused.
#pragma once

#include <memory>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMessageHandler {
 public:
  virtual ~MainMessageHandler() = default;

  // Reads exactly *length bytes at data (no terminator needed; trailing NULs and white space
  // are allowed; *length is left as it is) and answers the decoded message, which the caller
  // owns, or null when the text is not JSON, not an object, has no "MSG" string, names no
  // known class or does not decode. Every cause but a "MSG" that is not a string is logged;
  // the received text only ever in private lines. Nothing throws. Any receive thread: the
  // factory keeps no state.
  std::unique_ptr<MainServiceMessage> Decode(const char* data, const int* length) const;
};

}  // namespace MorvaneKeldaMain
