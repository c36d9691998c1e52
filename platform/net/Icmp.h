// ICMP echo (IP Helper's IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle): whether a host on
// the network answers a ping.
//
// An echo goes out on an ICMP datagram socket (the kernel's unprivileged ping, which needs
// the caller's group in net.ipv4.ping_group_range) or, where that is refused, on a raw ICMP
// socket (which needs CAP_NET_RAW). Tests install a prober of their own with
// win::net::test::SetIcmpProber, so that a probe never leaves the machine. Any thread may call
// these functions; one handle may serve several threads.
#pragma once

#include <memory>

#include "platform/base/Export.h"
#include "platform/net/Arp.h"  // IPAddr

PLATFORM_API_BEGIN

namespace win {

constexpr ULONG IP_SUCCESS = 0;
constexpr ULONG IP_REQ_TIMED_OUT = 11010;

// The IP options of a request; accepted and not used (the kernel's defaults go out).
struct IP_OPTION_INFORMATION {
  BYTE Ttl;
  BYTE Tos;
  BYTE Flags;
  BYTE OptionsSize;
  BYTE* OptionsData;
};

struct ICMP_ECHO_REPLY {
  IPAddr Address;  // who answered, network byte order
  ULONG Status;    // IP_SUCCESS for an echo reply
  ULONG RoundTripTime;
  USHORT DataSize;
  USHORT Reserved;
  void* Data;  // the echoed payload, inside the caller's reply buffer
  IP_OPTION_INFORMATION Options;
};

// INVALID_HANDLE_VALUE never comes back: the socket is opened per echo, so a handle is always
// given and an echo that cannot be sent fails instead.
HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE icmp);
// Sends one echo with requestSize bytes of requestData and waits at most timeoutMs for the
// answer. Answers the number of replies written to replyBuffer (0 or 1). 0 with
// ERROR_INSUFFICIENT_BUFFER when replySize is below sizeof(ICMP_ECHO_REPLY) + requestSize + 8;
// 0 with IP_REQ_TIMED_OUT as the last error when nothing answered in time, or with
// ERROR_GEN_FAILURE when no ICMP socket could be opened.
DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, void* requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, void* replyBuffer, DWORD replySize, DWORD timeoutMs);

namespace net {

// Sends an echo and waits for its answer.
class IcmpProber {
 public:
  virtual ~IcmpProber() = default;
  // True when destination answered within timeoutMs; payload is the request's data. Sets
  // roundTripMs on success.
  virtual bool Echo(IPAddr destination, const void* payload, WORD size, DWORD timeoutMs,
                    DWORD& roundTripMs) = 0;
};

// The kernel's ICMP sockets.
std::shared_ptr<IcmpProber> SystemIcmpProber();

namespace test {
// Installs a prober for the whole process; null restores the kernel's.
void SetIcmpProber(std::shared_ptr<IcmpProber> prober);
}  // namespace test

}  // namespace net
}  // namespace win

PLATFORM_API_END
