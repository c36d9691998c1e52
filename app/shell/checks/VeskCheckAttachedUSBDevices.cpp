#include "app/shell/VeskCheckAttachedUSBDevices.h"

#include <vector>

#include "app/link/UsbDeviceInstanceId.h"
#include "corvex/Log.h"
#include "platform/usb/Usb.h"

namespace {

constexpr win::GUID kPortableDevicesClass = {
    0x6AC27878, 0xA6FA, 0x4155, {0xBA, 0x85, 0xF9, 0x8F, 0x49, 0x1D, 0x4F, 0x33}};
constexpr const wchar_t* kDriverClassText = L"{F1D70CEB-7C27-4B57-9D79-BD14DAA075F3}";
// The largest interface detail the walk reads.
constexpr win::DWORD kLongestDetail = 1024;

const win::GUID* ClassOf(int index) {
  switch (index) {
    case VeskCheckAttachedUSBDevices::kPortableDevices:
      return &kPortableDevicesClass;
    case VeskCheckAttachedUSBDevices::kConnectivityDriver:
      return &win::GUID_DEVINTERFACE_PHONE_LINK;
    default:
      return nullptr;
  }
}

CString ClassText(const win::GUID& g) {
  CString text;
  text.Format(L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1, g.Data2, g.Data3,
              g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace

bool VeskCheckAttachedUSBDevices::IsConnectedDevicePath(const CString& path) {
  CString upper = path;
  upper.MakeUpper();
  return GetVIDFromDeviceID(upper) == kVendorId && GetPIDFromDeviceID(upper) == kProductId &&
         upper.Find(kDriverClassText) >= 0 && upper.Find(L"CONN2") >= 0;
}

bool VeskCheckAttachedUSBDevices::CheckAlreadyAttachedDevices(int index) {
  constexpr const wchar_t* kWho = L"VeskCheckAttachedUSBDevices::CheckAlreadyAttachedDevices";
  _Log(1, kWho, __LINE__, L"[%s](+)", kWho);
  const win::GUID* cls = ClassOf(index);
  win::HDEVINFO set = cls ? win::SetupDiGetClassDevsW(cls, nullptr, nullptr,
                                                      win::DIGCF_DEVICEINTERFACE | win::DIGCF_PRESENT)
                          : win::INVALID_HDEVINFO;
  if (set == win::INVALID_HDEVINFO) return false;
  // A Windows interface path ends with its class; the layer's paths leave it out, as the set
  // they come from names it. It is put back, so the test sees the path Windows would give.
  const CString classSuffix = L"#" + ClassText(*cls);
  bool attached = false;
  win::SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (win::DWORD member = 0; !attached && win::SetupDiEnumDeviceInterfaces(set, nullptr, cls, member, &data);
       ++member) {
    win::DWORD size = 0;
    win::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    if (size == 0 || size > kLongestDetail) continue;
    std::vector<unsigned char> room(size);
    auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(room.data());
    detail->cbSize = sizeof(win::SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!win::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
    CString devicePath(detail->DevicePath);
    if (devicePath.IsEmpty()) continue;
    if (devicePath.Find(L'{') < 0) devicePath += classSuffix;
    devicePath.MakeLower();
    if (IsConnectedDevicePath(devicePath)) {
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] Already connected deviceInstancePath = %s",
           devicePath.GetString());
      attached = true;
    }
  }
  win::SetupDiDestroyDeviceInfoList(set);
  _Log(1, kWho, __LINE__, L"[%s](-)", kWho);
  return attached;
}
