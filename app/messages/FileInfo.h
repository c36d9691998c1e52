// One file of the keyboard-and-mouse channel's file-transfer messages. A record received
// from the phone holds each JSON key in its namesake field, as wire text (the receiving side
// checks the names before it uses them as paths); a record built for sending holds the
// file's local path in `name`.
#pragma once

#include <cstdint>

#include "platform/text/CString.h"

namespace MorvaneKelda {

struct FileInfo {
  CString name;
  int64_t size = 0;  // bytes
  CString completePath;
  CString parentFolder;
};

}  // namespace MorvaneKelda
