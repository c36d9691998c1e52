#include "app/link/UsbDeviceInstanceId.h"

#include <vector>

#include "platform/usb/CfgMgr.h"

namespace {

WORD IdAfter(const CString& instanceId, const wchar_t* prefix) {
  CString text = instanceId;
  text.MakeUpper();
  const int at = text.Find(prefix);
  if (at < 0) return 0;
  CString token = text.Mid(at);
  const int end = token.FindOneOf(L"&#\\?");
  if (end >= 0) token = token.Left(end);
  token.Replace(prefix, L"");
  return HexTextToWord(token);
}

}  // namespace

CString DevicePathToInstanceId(const CString& path) {
  CString id = path;
  id.Replace(L"\\\\?\\", L"");
  const int last = id.ReverseFind(L'#');
  if (last >= 0) id = id.Left(last);
  id.Replace(L'#', L'\\');
  id.MakeUpper();
  return id;
}

CString GetParentDeviceInstanceId(const CString& instanceId) {
  win::DEVINST node = 0, parent = 0;
  win::ULONG length = 0;
  if (win::CM_Locate_DevNodeW(&node, instanceId.GetString(), win::CM_LOCATE_DEVNODE_NORMAL) !=
          win::CR_SUCCESS ||
      win::CM_Get_Parent(&parent, node, 0) != win::CR_SUCCESS ||
      win::CM_Get_Device_ID_Size(&length, parent, 0) != win::CR_SUCCESS)
    return CString();
  std::vector<wchar_t> buffer(size_t(length) + 1, L'\0');
  if (win::CM_Get_Device_IDW(parent, buffer.data(), length + 1, 0) != win::CR_SUCCESS) return CString();
  return CString(buffer.data());
}

CString GetUsbDeviceInstanceId(const CString& path) {
  CString id = DevicePathToInstanceId(path);
  const WORD vendor = GetVIDFromDeviceID(id);
  const WORD product = GetPIDFromDeviceID(id);
  for (;;) {
    const CString parent = GetParentDeviceInstanceId(id);
    if (parent.IsEmpty() || GetVIDFromDeviceID(parent) != vendor || GetPIDFromDeviceID(parent) != product)
      break;
    id = parent;
  }
  return id;
}

CString GetDeviceIdFromInstancePath(const CString& path) { return GetUsbDeviceInstanceId(path); }

WORD HexTextToWord(const CString& text) {
  CString upper = text;
  upper.MakeUpper();
  int i = upper.Left(2) == L"0X" ? 2 : 0;
  unsigned value = 0;
  for (; i < upper.GetLength(); ++i) {
    const wchar_t c = upper[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9')
      digit = unsigned(c - L'0');
    else if (c >= L'A' && c <= L'F')
      digit = unsigned(c - L'A' + 10);
    else
      break;
    value = value * 16 + digit;  // unsigned: only the low 16 bits are kept in the end
  }
  return WORD(value & 0xFFFF);
}

WORD GetVIDFromDeviceID(const CString& instanceId) { return IdAfter(instanceId, L"VID_"); }

WORD GetPIDFromDeviceID(const CString& instanceId) { return IdAfter(instanceId, L"PID_"); }
