// The phone's MTP interface as the device logic uses it: the phone's portable device opened by
// its interface path, the DEVICE object's texts (serial number, model, friendly name), the
// check that the phone's MTP vendor extension description names this product's extension, and
// the vendor operation that starts the companion app on the phone. The same open device serves
// the phone's MTP file service (FileService.h).
//
// Threads: the device's MTP start thread and the device logic call these, one at a time;
// CloseDevice may come from another thread while an operation runs (the operation keeps its own
// reference to the device and then finds none).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"
#include "platform/wpd/PortableDevice.h"

// The element of the phone's vendor extension description that marks a phone speaking this
// product's extension: the maker's domain name, a slash and the product's name. Compared whole
// and with its letter case.
inline constexpr const wchar_t* MTP_VENDOR_EXTENSION_ID = L"morvane.com/Kelda";

// The vendor operation that starts the phone's app: one parameter (2) and a data phase to the
// phone of MTP_APP_START_DATA_SIZE bytes, of which only bytes 4-7 are set (7, little-endian).
constexpr uint16_t MTP_OPERATION_START_APP = 0x9503;
constexpr uint32_t MTP_APP_START_PARAMETER = 2;
constexpr uint32_t MTP_APP_START_DATA_SIZE = 272;

// The MTP response codes that the service tells apart.
constexpr uint32_t MTP_RESPONSE_OK = 0x2001;
constexpr uint32_t MTP_RESPONSE_GENERAL_ERROR = 0x2002;
constexpr uint32_t MTP_RESPONSE_DEVICE_BUSY = 0x2019;

class MTPService {
 public:
  // How long the service waits between two busy answers; a test gives its own.
  using Wait = std::function<void(win::DWORD milliseconds)>;

  // Builds the client information with which the device is opened.
  explicit MTPService(Wait wait = {});
  // Closes the device.
  ~MTPService();
  MTPService(const MTPService&) = delete;
  MTPService& operator=(const MTPService&) = delete;

  // Opens the portable device that devicePath names (its WPD device id), closing one opened
  // before; without success there is no device. The HRESULT of creating or opening it.
  win::HRESULT OpenDevice(const CString& devicePath);
  // Closes and lets go of the device; operations then find none.
  void CloseDevice();
  // The open device (a reference for the caller, who releases it), or null.
  win::IPortableDevice* GetPortableDevice();

  // The DEVICE object's text for key into out; out is unchanged on any failure.
  void GetDeviceStringProperty(win::REFPROPERTYKEY key, CString& out);

  // Reads the phone's vendor extension description and keeps its element that begins with
  // MTP_VENDOR_EXTENSION_ID. TRUE when that element is exactly the identifier.
  win::BOOL GetMTPVendorExtensionDescription();

  // Starts the phone's app: the MTP response code (MTP_RESPONSE_OK also when the app is not
  // installed: GetAppStartResult then answers 0). MTP_RESPONSE_GENERAL_ERROR at once when the
  // phone did not show this product's extension.
  uint32_t StartDeviceApp();
  // The first response parameter of the last start that the phone answered with OK.
  uint32_t GetAppStartResult() const { return _appStartResult; }
  const CString& GetVendorExtension() const { return _vendorExtension; }

  // The start operation, tried again while the phone answers Device Busy: at most 10 answers,
  // 500 ms apart; then MTP_RESPONSE_DEVICE_BUSY.
  uint32_t CommunicateWaitBusy(const std::vector<uint8_t>* block, std::vector<uint32_t>* response);
  // The start operation once, with block as its data (none: no data); the response's
  // parameters are appended to response when it is given. The MTP response code, or
  // MTP_RESPONSE_DEVICE_BUSY and MTP_RESPONSE_GENERAL_ERROR for a device that failed the
  // request before it answered.
  uint32_t Communicate(const std::vector<uint8_t>* block, std::vector<uint32_t>* response);

  // The part of description from the first occurrence of MTP_VENDOR_EXTENSION_ID up to the next
  // ';' (or the end); empty when it does not occur.
  static CString ExtractVendorExtension(const CString& description);
  // The data block of the start operation.
  static std::vector<uint8_t> AppStartData();

 private:
  win::IPortableDevice* TakeDevice();

  Wait _wait;
  std::mutex _deviceLock;  // guards _portableDevice
  win::IPortableDevice* _portableDevice = nullptr;
  win::IPortableDeviceValues* _clientInformation = nullptr;
  uint32_t _appStartResult = 0;
  CString _vendorExtension;
};
