// What the device notifier's tests share: a controller that records what the notifier asks of
// it and answers the device of a suid from a table, and the library's application records
// laid out byte by byte as the library gives them.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/DeviceInterfaces.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "platform/text/Convert.h"

namespace device_test {

inline std::string Narrow(const CString& text) { return win::WideToUtf8(text.GetString()); }

// Calls as "ArrivalMorvaneKeldaDriver <device id> <usb text> <suid>", "RemoveMorvaneKeldaDriver
// <text>", "RemoveDeviceSuid <suid>" and "OnConnServiceEnd <restart>".
class RecordingNotifierDelegate : public SDeviceNotifierDelegate, public CallRecord {
 public:
  void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText, CString suid) override {
    Add("ArrivalMorvaneKeldaDriver " + Narrow(deviceId) + " " + Narrow(usbText) + " " + Narrow(suid));
  }
  void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText) override {
    Add("ArrivalMorvaneKeldaDriver " + Narrow(deviceId) + " " + Narrow(usbText));
  }
  void ArrivalMtpDriver(win::GUID, CString deviceId, CString path) override {
    Add("ArrivalMtpDriver " + Narrow(deviceId) + " " + Narrow(path));
  }
  void RemoveMtpDriver(CString deviceId) override { Add("RemoveMtpDriver " + Narrow(deviceId)); }
  void RemoveMorvaneKeldaDriver(CString deviceId, CString text) override {
    Add("RemoveMorvaneKeldaDriver " + Narrow(deviceId) + " " + Narrow(text));
  }
  void RemoveMorvaneKeldaDriver(CString text) override { Add("RemoveMorvaneKeldaDriver " + Narrow(text)); }
  void InsertDeviceSuid(CString suid, CString deviceId) override {
    Add("InsertDeviceSuid " + Narrow(suid) + " " + Narrow(deviceId));
  }
  void OnConnServiceEnd(int restart) override { Add("OnConnServiceEnd " + std::to_string(restart)); }
  CString RemoveDeviceSuid(CString suid) override {
    Add("RemoveDeviceSuid " + Narrow(suid));
    return CString();
  }
  CString GetDeviceIdFromSuid(CString) override { return CString(); }
  BOOL IsDeviceIdInSuidMap(CString) override { return FALSE; }
  CString GetLastSuid() override { return CString(); }
  void ConnectWifiDeviceIfIdle(CString ipAddress, CString deviceId) override {
    Add("ConnectWifiDeviceIfIdle " + Narrow(ipAddress) + " " + Narrow(deviceId));
  }
  VexaDevice* GetDeviceFromSuid(CString suid) override {
    std::lock_guard<std::mutex> hold(_devicesLock);
    const auto found = _devices.find(Narrow(suid));
    return found == _devices.end() ? nullptr : found->second;
  }

  // The device GetDeviceFromSuid answers for suid; null forgets it.
  void SetDevice(const std::string& suid, VexaDevice* device) {
    std::lock_guard<std::mutex> hold(_devicesLock);
    _devices[suid] = device;
  }
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : Calls()) n += call.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::mutex _devicesLock;
  std::map<std::string, VexaDevice*> _devices;
};

inline void PutU32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// An application-attach record (324 bytes: header 1, 1, 324; the tag at 4, 256 bytes; the
// usb id at 260, 64 bytes), each text cut to its field and left unterminated when it fills it.
inline std::vector<unsigned char> AppAttachRecord(const std::string& tag, const std::string& usbId) {
  std::vector<unsigned char> bytes(324, 0);
  bytes[0] = 1;
  bytes[1] = 1;
  bytes[2] = 324 & 0xFF;
  bytes[3] = 324 >> 8;
  std::memcpy(bytes.data() + 4, tag.data(), std::min<size_t>(256, tag.size()));
  std::memcpy(bytes.data() + 260, usbId.data(), std::min<size_t>(64, usbId.size()));
  return bytes;
}

// A service-end record (8 bytes: header 1, 1, 8; the end code at 4).
inline std::vector<unsigned char> ServiceEndRecord(uint32_t code) {
  std::vector<unsigned char> bytes(8, 0);
  bytes[0] = 1;
  bytes[1] = 1;
  bytes[2] = 8;
  PutU32(bytes.data() + 4, code);
  return bytes;
}

}  // namespace device_test
