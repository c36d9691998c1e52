#include "corvex/SUtil.h"
#include "corvex/net/AdapterList.h"

int SUtil::IsNetworkInterface(unsigned long majorVersion, unsigned int type) {
  return type == win::MIB_IF_TYPE_ETHERNET || (type == win::IF_TYPE_IEEE80211 && majorVersion > 5) ? 1 : 0;
}

void SUtil::GetIpAddressList(CStringArray* out) {
  if (!out) return;
  corvex::ForEachNetworkAdapter(L"SUtil::GetIpAddressList", [&](const win::IP_ADAPTER_INFO&, const CString& address) {
    if (address != L"0.0.0.0") out->Add(address);
    return false;
  });
}
