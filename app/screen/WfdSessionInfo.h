// The records that the sink hands its owner, filled by the sink and valid for the duration
// of the call that carries them.
#pragma once

#include <cstdint>

namespace MorvaneKeldaMain {

// What the phone offered for its input back channel, as ConnectUIBC receives it.
struct UibcCapabilityInfo {
  char inputCategoryList[128];
  char genericCapList[128];
  char hidcCapList[128];
  int32_t uibcPort;
  int32_t uibcEnabled;
};

// What RTSP_SetupResponseReceived receives: the input channel's fields, then the size of the
// video the phone chose.
struct WfdSessionInfo {
  char inputCategoryList[128];
  char genericCapList[128];
  char hidcCapList[128];
  int32_t uibcPort;
  int32_t uibcEnabled;
  int32_t videoWidth;
  int32_t videoHeight;
  int32_t reserved;  // always 0
};

}  // namespace MorvaneKeldaMain
