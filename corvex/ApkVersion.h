// The version of the phone's app as the device logic keeps it for a connected phone: four
// parts, most significant first.
#pragma once

#include <cstdint>

struct ApkVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t third = 0;
  int32_t fourth = 0;
};
