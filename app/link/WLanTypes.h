// What the Wi-Fi discovery hands to the device logic: the record of a phone it found, and the
// interface through which it reports phones that come, go and answer.
#pragma once

#include <memory>

#include "platform/text/CString.h"

// A phone found on the local network (discovery type 4). The receiver of a record owns it.
struct _devInfo {
  int kind = 4;
  CString deviceId;  // the phone's identifier (its MAC text)
  CString deviceName;
  CString ipAddress;       // the phone's address
  CString localIpAddress;  // the PC's address facing the phone
  CString deviceType;
  CString channel;
};

// Implemented by the Wi-Fi auto-connect operator. Called on the discovery's socket threads.
class IDeviceMainEventDelegate {
 public:
  virtual void WifiDeviceAdded(std::unique_ptr<_devInfo> device) = 0;
  virtual void WifiDeviceRemoved(const CString& deviceId) = 0;
  virtual void DeviceCheck(int value) = 0;
  virtual void WifiDeviceAcceptRespOK(std::unique_ptr<_devInfo> device) = 0;
  virtual void WifiDeviceAcceptRespFail(std::unique_ptr<_devInfo> device) = 0;
  virtual void CheckAllowedDeviceList(std::unique_ptr<_devInfo> device) = 0;

 protected:
  ~IDeviceMainEventDelegate() = default;
};
