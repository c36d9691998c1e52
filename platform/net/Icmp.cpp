#include "platform/net/Icmp.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/UniqueFd.h"

namespace win {
namespace net {
namespace {

std::mutex gProberLock;
std::shared_ptr<IcmpProber> gProber;

std::shared_ptr<IcmpProber> CurrentProber() {
  std::lock_guard<std::mutex> lock(gProberLock);
  if (!gProber) gProber = SystemIcmpProber();
  return gProber;
}

uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
  if (size & 1) sum += uint32_t(data[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

class KernelProber : public IcmpProber {
 public:
  bool Echo(IPAddr destination, const void* payload, WORD size, DWORD timeoutMs,
            DWORD& roundTripMs) override {
    // The datagram socket is the unprivileged one; the kernel then owns the identifier and
    // hands us only our own replies.
    bool raw = false;
    base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!fd) {
      fd.reset(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
      raw = true;
    }
    if (!fd) return false;
    static std::atomic<uint16_t> sequence{1};
    const uint16_t identifier = uint16_t(::getpid());
    const uint16_t seq = sequence++;
    std::vector<uint8_t> packet(8 + size);
    packet[0] = ICMP_ECHO;
    packet[4] = uint8_t(identifier >> 8);
    packet[5] = uint8_t(identifier);
    packet[6] = uint8_t(seq >> 8);
    packet[7] = uint8_t(seq);
    if (size) std::memcpy(packet.data() + 8, payload, size);
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(fd.get(), packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) != ssize_t(packet.size()))
      return false;
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> in(65536);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t n =
          ::recvfrom(fd.get(), in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (n <= 0) continue;
      size_t at = 0;
      if (raw) {
        if (size_t(n) < sizeof(iphdr)) continue;
        at = size_t(in[0] & 0x0F) * 4;
      }
      if (size_t(n) < at + 8 || from.sin_addr.s_addr != destination) continue;
      const uint8_t* reply = in.data() + at;
      // A raw socket sees every ICMP message of the machine: ours carry our identifier.
      if (reply[0] != ICMP_ECHOREPLY) continue;
      if (raw && (reply[4] != packet[4] || reply[5] != packet[5])) continue;
      if (reply[6] != packet[6] || reply[7] != packet[7]) continue;
      roundTripMs = DWORD(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count());
      return true;
    }
  }
};

// Each handle is only a token: the socket is opened per echo.
struct IcmpHandle {
  uint32_t magic = 0x49434D50;
};

}  // namespace

std::shared_ptr<IcmpProber> SystemIcmpProber() { return std::make_shared<KernelProber>(); }

namespace test {
void SetIcmpProber(std::shared_ptr<IcmpProber> prober) {
  std::lock_guard<std::mutex> lock(gProberLock);
  gProber = std::move(prober);
}
}  // namespace test

}  // namespace net

HANDLE IcmpCreateFile() { return new net::IcmpHandle; }

BOOL IcmpCloseHandle(HANDLE icmp) {
  auto* handle = static_cast<net::IcmpHandle*>(icmp);
  if (!handle || icmp == INVALID_HANDLE_VALUE || handle->magic != 0x49434D50) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  handle->magic = 0;
  delete handle;
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, void* requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* /*options*/, void* replyBuffer, DWORD replySize, DWORD timeoutMs) {
  const auto* handle = static_cast<net::IcmpHandle*>(icmp);
  if (!handle || icmp == INVALID_HANDLE_VALUE || handle->magic != 0x49434D50) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + 8 ||
      (requestSize && !requestData)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD roundTrip = 0;
  if (!net::CurrentProber()->Echo(destination, requestData, requestSize, timeoutMs, roundTrip)) {
    SetLastError(IP_REQ_TIMED_OUT);
    return 0;
  }
  auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
  std::memset(reply, 0, sizeof *reply);
  reply->Address = destination;
  reply->Status = IP_SUCCESS;
  reply->RoundTripTime = roundTrip;
  reply->DataSize = requestSize;
  reply->Data = reply + 1;
  if (requestSize) std::memcpy(reply + 1, requestData, requestSize);
  return 1;
}

}  // namespace win
