// Lists the phone interfaces that the USB area finds, one line each: the path, the speed and
// the length of configuration descriptor 0. Run by the tests under umockdev.
#include <cstdio>
#include <string>

#include "platform/usb/Usb.h"

int main() {
  win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVINTERFACE_PHONE_LINK, nullptr, nullptr,
                                                win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
  win::SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  for (win::DWORD i = 0;
       win::SetupDiEnumDeviceInterfaces(set, nullptr, &win::GUID_DEVINTERFACE_PHONE_LINK, i, &data); ++i) {
    win::DWORD needed = 0;
    win::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    std::string room(needed, '\0');
    auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(room.data());
    detail->cbSize = 6;
    if (!win::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) return 1;
    std::string path;
    for (const wchar_t* c = detail->DevicePath; *c; ++c) path += char(*c);
    uint8_t config[512];
    std::printf("%s speed %d config %d\n", path.c_str(), win::usb::DeviceSpeed(path),
                win::usb::ConfigDescriptor(path, config, sizeof config));
  }
  win::SetupDiDestroyDeviceInfoList(set);
  return 0;
}
