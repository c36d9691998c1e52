// The version of the phone's app as the device logic keeps it for a connected phone: four
// parts, most significant first. The device logic's record of a phone names this type
// DeviceInfo::_sApkVersion (an alias of it); the library holds it so that it need not know
// that record.
#pragma once

#include <cstdint>

struct ApkVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t third = 0;
  int32_t fourth = 0;
};

// Passed by value between the device logic and the library: four 32-bit ints and nothing more.
static_assert(sizeof(ApkVersion) == 16);
