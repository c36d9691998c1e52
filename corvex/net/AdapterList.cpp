#include "corvex/net/AdapterList.h"

#include <new>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

namespace corvex {

bool AdapterList::Read(const wchar_t* logName) {
  _first = nullptr;
  ULONG size = sizeof(win::IP_ADAPTER_INFO);
  for (int attempt = 0; attempt < 2; ++attempt) {
    _block.reset(new (std::nothrow) unsigned char[size]);
    if (!_block) {
      _Log(1, logName, __LINE__, L"pAdapterInfo = NULL. Allocating memory is failed\n");
      return false;
    }
    auto* info = reinterpret_cast<win::IP_ADAPTER_INFO*>(_block.get());
    const ULONG result = win::GetAdaptersInfo(info, &size);
    if (result == 0) {
      _first = info;
      return true;
    }
    if (result != win::ERROR_BUFFER_OVERFLOW || attempt == 1) {
      _Log(1, logName, __LINE__, L"GetAdaptersInfo() returns error: %d\n", int(result));
      break;
    }
  }
  _block.reset();
  return false;
}

bool ForEachNetworkAdapter(const wchar_t* logName,
                           const std::function<bool(const win::IP_ADAPTER_INFO&, const CString&)>& visit) {
  const unsigned long major = SUtil::GetWindowMajorVersion();
  AdapterList adapters;
  if (!adapters.Read(logName)) return false;
  // Names and addresses tell who the user is: private lines.
  constexpr int kPrivate = 1 | LOG_PRIVATE;
  for (const win::IP_ADAPTER_INFO* a = adapters.First(); a; a = a->Next) {
    if (!SUtil::IsNetworkInterface(major, a->Type)) continue;
    const CString address(win::AnsiToWide(a->IpAddressList.IpAddress.String));
    _Log(kPrivate, logName, __LINE__, L"Adapter Type: \t%d\n", int(a->Type));
    _Log(kPrivate, logName, __LINE__, L"Adapter Name: \t%S\n", a->AdapterName);
    _Log(kPrivate, logName, __LINE__, L"Adapter Desc: \t%S\n", a->Description);
    _Log(kPrivate, logName, __LINE__, L"IP Address: \t%s\n", address.GetString());
    if (visit(*a, address)) break;
  }
  return true;
}

}  // namespace corvex
