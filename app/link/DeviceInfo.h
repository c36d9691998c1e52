// The two records of a phone that the device logic shares: DeviceInfo, the phone's identity as
// MTP and its TerminalInfo tell it (one per device id, kept by the device controller), and
// ConnectionInfo, how the device is connected right now (owned by the device).
//
// Threads: DeviceInfo is written by the device's connect and receive threads while the
// main-channel connection lock is held, and read by the sub logic and the windows afterwards.
// The texts that the device's MTP start thread writes (the identity that both MTP and
// TerminalInfo give, the MTP path, the app start mode and the storage names) are written, and
// read by other threads meanwhile, under the record's identity lock.
// ConnectionInfo's fields are read and written from every thread of the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "corvex/ApkVersion.h"
#include "platform/text/CString.h"

class DeviceInfo {
 public:
  using _sApkVersion = ApkVersion;

  DeviceInfo();
  ~DeviceInfo();
  DeviceInfo(const DeviceInfo&) = delete;
  DeviceInfo& operator=(const DeviceInfo&) = delete;

  // Reads "major.minor.third.fourth": the first three non-empty pieces as decimal numbers (a
  // missing piece reads 0) and the fourth from at most the two characters after the third
  // piece's separator, as the phone's app has always been read ("3.2.1.123" gives 12).
  void SetApkVersion(const CString& text);

  CString _modelName;
  CString _baseModel;
  CString _version;
  CString _serialNumber;
  CString _imei;
  CString _phoneNumber;
  CString _appStartMode;
  CString _productCode;
  CString _platformVersion;
  CString _userFriendlyDisplayName;
  CString _wifiMacAddress;
  int32_t _browser = 0;
  int32_t _idcConnectBeforehand = 0;
  int32_t _connected = 0;
  char _ipAddress[16] = {};
  int32_t _port = 0;
  CString _mtpDeviceInstancePath;
  CString _deviceId;
  CString _storageName[2];
  CString _orientation;
  CString _platformVersionCopy;
  int32_t _hardwareMenuKey = 1;
  int32_t _cocktailBar = 0;
  int32_t _wfdPause = 1;
  int32_t _simState = 0;
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _symmetric = 0;
  int32_t _bypassHardwareKey = 1;
  int32_t _callForwarding = 0;
  int32_t _wfdSupport = 1;
  int32_t _zepSupport = 1;
  int32_t _video = 1;
  int32_t _hardwareKey = 1;
  _sApkVersion _apkVersion;
  int32_t _isVersion3211OrLater = 0;
  CString _callForwardVersion;
  int32_t _appSwitchLongClick = 0;
  int32_t _unsupportedRotation = 0;
  int32_t _wfdResolutionChange = 0;
  int32_t _extendedClipboard = 0;
  int32_t _securedKmsSupport = 0;
  int32_t _deviceType = 0;

  mutable std::mutex _identityLock;
};

struct ConnectionInfo {
  enum Type : int32_t { TYPE_USB = 0, TYPE_WIFI = 1, TYPE_NONE = 2 };

  ConnectionInfo();
  // Back to the values of a device that was never connected.
  void Reset();

  std::atomic<int32_t> _connectionType{TYPE_NONE};
  std::atomic<int32_t> _isConnected{0};        // the main channel of that type is up
  std::atomic<int32_t> _isMtpConnected{0};     // the MTP service has started
  std::atomic<int32_t> _isUsbThreadRunning{0};
};
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(ConnectionInfo) == 16);
