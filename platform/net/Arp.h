// ARP (IP Helper's SendARP): the hardware address of a neighbour on one of the PC's links.
//
// The answer comes from the kernel's neighbour table over a netlink route socket: an entry
// that already holds an address is the answer at once; otherwise a datagram to the
// neighbour's discard port (9) makes the kernel resolve it, and the call waits until the
// kernel reports the entry resolved or failed (its own retries, three one-second probes by
// default), at most the answer time. A test installs a table of its own with
// win::net::test::SetNeighbours. The PC's addresses come from GetAdaptersInfo, and so from
// the layer's one source of adapters. Any thread may call these functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/net/Net.h"

PLATFORM_API_BEGIN

namespace win {

using IPAddr = ULONG;  // an IPv4 address in network byte order

constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_BAD_NET_NAME = 67;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// SendARP: on success NO_ERROR, the address in macAddress (at most *physicalAddressLength
// bytes of it) and its length in *physicalAddressLength. ERROR_INVALID_PARAMETER for null
// arguments, ERROR_INVALID_USER_BUFFER for a length of 0, ERROR_NOT_FOUND when source is
// neither 0 nor an address of the PC, ERROR_BAD_NET_NAME when destination is not on the link
// of source (for source 0: of any of the PC's addresses) or does not answer. The length is 0
// after every failure.
DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* physicalAddressLength);

namespace net {

// Where SendARP learns a neighbour's hardware address.
class Neighbours {
 public:
  virtual ~Neighbours() = default;
  // The address of destination on the interface with that index, asked from source (both in
  // network byte order); false when it does not answer.
  virtual bool Resolve(DWORD interfaceIndex, uint32_t source, uint32_t destination,
                       std::vector<BYTE>& hardwareAddress) = 0;
};

// The kernel's neighbour table, waiting at most answerTimeoutMs for one resolution.
std::shared_ptr<Neighbours> KernelNeighbours(DWORD answerTimeoutMs = 5000);

namespace test {
// Installs a table for the whole process; null restores the kernel's.
void SetNeighbours(std::shared_ptr<Neighbours> neighbours);
}  // namespace test

}  // namespace net
}  // namespace win

PLATFORM_API_END
