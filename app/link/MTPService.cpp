#include "app/link/MTPService.h"

#include <cstdio>
#include <string>

#include "corvex/Log.h"
#include "platform/sync/Clock.h"

using namespace win;

namespace {

// The values of a command: its category and id.
HRESULT SetCommand(IPortableDeviceValues* values, REFPROPERTYKEY command) {
  HRESULT hr = values->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
  if (SUCCEEDED(hr)) hr = values->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
  return hr;
}

// Sends the command and gives the command's own HRESULT when the send succeeded; results
// stays for the caller to read and release.
HRESULT Send(IPortableDevice* device, IPortableDeviceValues* values, IPortableDeviceValues** results,
             const char* printedStep) {
  HRESULT hr = device->SendCommand(0, values, results);
  if (SUCCEEDED(hr)) {
    HRESULT command = S_OK;
    hr = (*results)->GetErrorValue(WPD_PROPERTY_COMMON_HRESULT, &command);
    if (SUCCEEDED(hr)) hr = command;
    std::printf(printedStep, unsigned(command));
  }
  return hr;
}

}  // namespace

MTPService::MTPService(Wait wait) : _wait(std::move(wait)) {
  if (!_wait) _wait = [](DWORD ms) { win::Sleep(ms); };
  HRESULT hr = CreatePortableDeviceValues(&_clientInformation);
  if (FAILED(hr)) {
    std::printf("! Failed to CoCreateInstance CLSID_PortableDeviceValues, hr = 0x%lx\n", (unsigned long)unsigned(hr));
    return;
  }
  hr = _clientInformation->SetStringValue(WPD_CLIENT_NAME, L"Morvane Kelda");
  if (FAILED(hr)) std::printf("! Failed to set WPD_CLIENT_NAME, hr = 0x%lx\n", (unsigned long)unsigned(hr));
  hr = _clientInformation->SetUnsignedIntegerValue(WPD_CLIENT_MAJOR_VERSION, 1);
  if (FAILED(hr)) std::printf("! Failed to set WPD_CLIENT_MAJOR_VERSION, hr = 0x%lx\n", (unsigned long)unsigned(hr));
  hr = _clientInformation->SetUnsignedIntegerValue(WPD_CLIENT_MINOR_VERSION, 0);
  if (FAILED(hr)) std::printf("! Failed to set WPD_CLIENT_MINOR_VERSION, hr = 0x%lx\n", (unsigned long)unsigned(hr));
  hr = _clientInformation->SetUnsignedIntegerValue(WPD_CLIENT_REVISION, 0);
  if (FAILED(hr)) std::printf("! Failed to set WPD_CLIENT_REVISION, hr = 0x%lx\n", (unsigned long)unsigned(hr));
  hr = _clientInformation->SetUnsignedIntegerValue(WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, SECURITY_IMPERSONATION);
  if (FAILED(hr))
    std::printf("! Failed to set WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, hr = 0x%lx\n", (unsigned long)unsigned(hr));
}

MTPService::~MTPService() {
  _Log(1, L"MTPService::~MTPService", __LINE__, L"MTPService will be destroyed");
  CloseDevice();
  ReleaseAndClear(_clientInformation);
}

HRESULT MTPService::OpenDevice(const CString& devicePath) {
  CloseDevice();
  IPortableDevice* device = nullptr;
  HRESULT hr = CreatePortableDevice(&device);
  if (SUCCEEDED(hr)) hr = device->Open(devicePath, _clientInformation);
  if (FAILED(hr)) {
    ReleaseAndClear(device);
    return hr;
  }
  std::lock_guard<std::mutex> hold(_deviceLock);
  _portableDevice = device;
  return hr;
}

void MTPService::CloseDevice() {
  IPortableDevice* device = nullptr;
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    device = _portableDevice;
    _portableDevice = nullptr;
  }
  if (device) {
    device->Close();
    device->Release();
  }
}

IPortableDevice* MTPService::GetPortableDevice() { return TakeDevice(); }

IPortableDevice* MTPService::TakeDevice() {
  std::lock_guard<std::mutex> hold(_deviceLock);
  if (_portableDevice) _portableDevice->AddRef();
  return _portableDevice;
}

void MTPService::GetDeviceStringProperty(REFPROPERTYKEY key, CString& out) {
  IPortableDevice* device = TakeDevice();
  if (!device) return;
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  IPortableDeviceValues* values = nullptr;
  HRESULT hr = device->Content(&content);
  if (SUCCEEDED(hr)) hr = content->Properties(&properties);
  if (SUCCEEDED(hr)) hr = CreatePortableDeviceKeyCollection(&keys);
  if (SUCCEEDED(hr)) hr = keys->Add(key);
  if (SUCCEEDED(hr)) hr = properties->GetValues(WPD_DEVICE_OBJECT_ID, keys, &values);
  std::wstring text;
  if (SUCCEEDED(hr) && SUCCEEDED(values->GetStringValue(key, &text))) out = text.c_str();
  ReleaseAndClear(values);
  ReleaseAndClear(keys);
  ReleaseAndClear(properties);
  ReleaseAndClear(content);
  device->Release();
}

CString MTPService::ExtractVendorExtension(const CString& description) {
  const std::wstring text = description.GetString();
  const size_t at = text.find(MTP_VENDOR_EXTENSION_ID);
  if (at == std::wstring::npos) return CString();
  const size_t end = text.find(L';', at);
  return text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at).c_str();
}

BOOL MTPService::GetMTPVendorExtensionDescription() {
  static const wchar_t* const kFn = L"MTPService::GetMTPVendorExtensionDescription";
  IPortableDevice* device = TakeDevice();
  if (!device) return FALSE;
  IPortableDeviceValues* values = nullptr;
  IPortableDeviceValues* results = nullptr;
  std::wstring description;
  HRESULT hr = CreatePortableDeviceValues(&values);
  if (SUCCEEDED(hr)) hr = SetCommand(values, WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION);
  if (SUCCEEDED(hr)) hr = Send(device, values, &results, "Driver return code (initiating): 0x%08X\n");
  if (SUCCEEDED(hr)) hr = results->GetStringValue(WPD_PROPERTY_MTP_EXT_VENDOR_EXTENSION_DESCRIPTION, &description);
  _Log(1, kFn, __LINE__, L"%s", description.c_str());
  ReleaseAndClear(results);
  ReleaseAndClear(values);
  device->Release();
  if (FAILED(hr)) return FALSE;
  _vendorExtension = ExtractVendorExtension(description.c_str());
  return _vendorExtension == MTP_VENDOR_EXTENSION_ID ? TRUE : FALSE;
}

std::vector<uint8_t> MTPService::AppStartData() {
  std::vector<uint8_t> block(MTP_APP_START_DATA_SIZE, 0);
  block[4] = 7;  // bytes 0-3 stay 0; 4-7 hold 7, little-endian
  return block;
}

uint32_t MTPService::StartDeviceApp() {
  static const wchar_t* const kFn = L"MTPService::StartDeviceApp";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] StartDeviceApp");
  if (_vendorExtension != MTP_VENDOR_EXTENSION_ID) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] MTP Extension is unknown version.");
    return MTP_RESPONSE_GENERAL_ERROR;
  }
  const std::vector<uint8_t> block = AppStartData();
  std::vector<uint32_t> response;
  const uint32_t result = CommunicateWaitBusy(&block, &response);
  if (result == MTP_RESPONSE_OK && !response.empty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] returnValue(0x%x)", response[0]);
    _appStartResult = response[0];
    if (_appStartResult == 0) _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] Apk is NOT installed in device");
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] StartDeviceApp Failed(0x%x)", result);
  }
  return result;
}

uint32_t MTPService::CommunicateWaitBusy(const std::vector<uint8_t>* block, std::vector<uint32_t>* response) {
  static const wchar_t* const kFn = L"MTPService::CommunicateWaitBusy";
  uint32_t result = MTP_RESPONSE_GENERAL_ERROR;
  for (int attempt = 0; attempt < 10; ++attempt) {
    {
      std::lock_guard<std::mutex> hold(_deviceLock);
      if (!_portableDevice) {
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] portable device is NULL");
        return result;
      }
    }
    result = Communicate(block, response);
    if (result != MTP_RESPONSE_DEVICE_BUSY) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] MtpResponse is NOT busy");
      return result;
    }
    // The busy answer's parameters are not the answer that counts.
    if (response) response->clear();
    if (attempt < 9) _wait(500);
  }
  return MTP_RESPONSE_DEVICE_BUSY;
}

uint32_t MTPService::Communicate(const std::vector<uint8_t>* block, std::vector<uint32_t>* response) {
  static const wchar_t* const kFn = L"MTPService::Communicate";
  IPortableDevice* device = TakeDevice();
  if (!device) {
    _Log(3, kFn, __LINE__, L"_pPortableDevice == NULL");
    return MTP_RESPONSE_GENERAL_ERROR;
  }
  IPortableDeviceValues* values = nullptr;
  IPortableDevicePropVariantCollection* parameters = nullptr;
  CreatePortableDeviceValues(&values);
  CreatePortableDevicePropVariantCollection(&parameters);
  if (!values || !parameters) {
    _Log(3, kFn, __LINE__, L"spParameters == NULL || pMtspParameters == NULL");
    ReleaseAndClear(values);
    ReleaseAndClear(parameters);
    device->Release();
    return MTP_RESPONSE_GENERAL_ERROR;
  }
  const ULONGLONG size = block ? block->size() : 0;
  uint32_t result = MTP_RESPONSE_OK;
  IPortableDeviceValues* results = nullptr;
  std::wstring context;

  PROPVARIANT parameter;
  parameter.vt = VT_UI4;
  parameter.ulVal = MTP_APP_START_PARAMETER;
  HRESULT hr = parameters->Add(&parameter);

  // Initiate: the operation, its parameter and the size of its data.
  if (SUCCEEDED(hr)) hr = SetCommand(values, WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE);
  if (SUCCEEDED(hr)) hr = values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPERATION_CODE, MTP_OPERATION_START_APP);
  if (SUCCEEDED(hr)) hr = values->SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, parameters);
  if (SUCCEEDED(hr)) hr = values->SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, size);
  if (SUCCEEDED(hr)) hr = Send(device, values, &results, "Driver return code (initiating): 0x%08X\n");
  if (SUCCEEDED(hr)) hr = results->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, &context);
  ReleaseAndClear(results);

  // Write the data.
  if (SUCCEEDED(hr) && block) {
    values->Clear();
    hr = SetCommand(values, WPD_COMMAND_MTP_EXT_WRITE_DATA);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
    if (SUCCEEDED(hr)) hr = values->SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, size);
    if (SUCCEEDED(hr)) hr = values->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, block->data(), DWORD(size));
    if (SUCCEEDED(hr)) hr = Send(device, values, &results, "Driver return code (sending data): 0x%08X\n");
    ULONGLONG written = 0;
    if (SUCCEEDED(hr)) hr = results->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, &written);
    ReleaseAndClear(results);
  }

  // End the transfer: the phone's response.
  if (SUCCEEDED(hr)) {
    values->Clear();
    hr = SetCommand(values, WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
    if (SUCCEEDED(hr)) hr = Send(device, values, &results, "Driver return code: 0x%08X\n");
    ULONG code = 0;
    if (SUCCEEDED(hr)) hr = results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &code);
    if (SUCCEEDED(hr)) {
      std::printf("MTP Response code: 0x%X\n", unsigned(code));
      result = code;
    }
    if (SUCCEEDED(hr) && response) {
      IPortableDevicePropVariantCollection* answered = nullptr;
      hr = results->GetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS, &answered);
      DWORD count = 0;
      if (SUCCEEDED(hr)) hr = answered->GetCount(&count);
      if (SUCCEEDED(hr)) {
        _Log(1, kFn, __LINE__, L"paramCount = %d", int(count));
        for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
          PROPVARIANT value;
          hr = answered->GetAt(i, &value);
          if (SUCCEEDED(hr)) {
            _Log(1, kFn, __LINE__, L"param = %d(0x%X)", int(value.ulVal), unsigned(value.ulVal));
            response->push_back(value.ulVal);
          }
        }
      }
      ReleaseAndClear(answered);
    }
    ReleaseAndClear(results);
  }

  if (FAILED(hr) && result == MTP_RESPONSE_OK) {
    _Log(3, kFn, __LINE__, L"hr = %d(0x%x)", int(hr), unsigned(hr));
    if (hr == E_WPD_DEVICE_BUSY) {
      _Log(3, kFn, __LINE__, L"Busy");
      result = MTP_RESPONSE_DEVICE_BUSY;
    } else {
      result = MTP_RESPONSE_GENERAL_ERROR;
    }
  }
  if (result != MTP_RESPONSE_OK) _Log(1, kFn, __LINE__, L"error = %d(0x%x)", int(result), unsigned(result));
  ReleaseAndClear(parameters);
  ReleaseAndClear(values);
  device->Release();
  return result;
}
