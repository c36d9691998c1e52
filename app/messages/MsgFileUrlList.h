// "FILE_SHR": the text under which the phone offers its shared files, at the top level as
// "Info" (newer phones send the Base64 text of the enciphered URL; the receiver tells the
// two apart). Received only.
#pragma once

#include <string>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

class MsgFileUrlList : public ServiceMessage {
 public:
  explicit MsgFileUrlList(int kind = KIND_AUTH) : ServiceMessage(kind, 34) {}

  // The PC never sends it: -1, and *length stays as it was.
  int Encode(char*, int*) override { return -1; }
  // Neither "TYPE" nor "PARAM" is read.
  bool Decode(const json::Value& value) override;

  std::string urlInfo;  // the bytes as received
};

}  // namespace MorvaneKelda
