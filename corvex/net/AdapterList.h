// The PC's adapter list as the library's network routines read it: a first try with room for
// one record, and when that is too small one more with the size the system asks for.
#pragma once

#include <functional>
#include <memory>

#include "platform/net/Net.h"
#include "platform/text/CString.h"

namespace corvex {

class AdapterList {
 public:
  // false when the list cannot be read; the failure is logged under logName.
  bool Read(const wchar_t* logName);
  // The first record of the chain, or null.
  const win::IP_ADAPTER_INFO* First() const { return _first; }

 private:
  std::unique_ptr<unsigned char[]> _block;
  const win::IP_ADAPTER_INFO* _first = nullptr;
};

// Walks the Ethernet and Wi-Fi adapters (SUtil::IsNetworkInterface) in list order, logging
// each one's type, name, description and first IPv4 address as private lines under logName.
// visit answers true to stop the walk. false when the list cannot be read.
bool ForEachNetworkAdapter(
    const wchar_t* logName,
    const std::function<bool(const win::IP_ADAPTER_INFO& adapter, const CString& address)>& visit);

}  // namespace corvex
