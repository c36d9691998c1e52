#include "platform/net/Arp.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/base/UniqueFd.h"

namespace win {
namespace net {
namespace {

constexpr uint16_t kUsableStates =
    NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;

using base::UniqueFd;

enum class Entry { None, Resolved, Failed };

// Looks through a batch of netlink messages for the entry of destination on the interface.
// done is set at the end of a dump.
Entry Scan(const char* data, size_t length, DWORD interfaceIndex, uint32_t destination,
           std::vector<BYTE>& address, bool& done) {
  Entry found = Entry::None;
  int remaining = int(length);
  for (auto* h = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(h, remaining);
       h = NLMSG_NEXT(h, remaining)) {
    if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
      done = true;
      break;
    }
    if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) continue;
    const auto* n = static_cast<const ndmsg*>(NLMSG_DATA(h));
    if (n->ndm_family != AF_INET || DWORD(n->ndm_ifindex) != interfaceIndex) continue;
    bool matches = false;
    std::vector<BYTE> link;
    int attributeBytes = int(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto* a =
             reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(n) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(a, attributeBytes); a = RTA_NEXT(a, attributeBytes)) {
      const size_t payload = RTA_PAYLOAD(a);
      if (a->rta_type == NDA_DST && payload == 4) {
        uint32_t d = 0;
        std::memcpy(&d, RTA_DATA(a), 4);
        matches = d == destination;
      } else if (a->rta_type == NDA_LLADDR) {
        const auto* bytes = static_cast<const BYTE*>(RTA_DATA(a));
        link.assign(bytes, bytes + payload);
      }
    }
    if (!matches) continue;
    if ((n->ndm_state & kUsableStates) && !link.empty()) {
      address = link;
      found = Entry::Resolved;
    } else if (n->ndm_state & NUD_FAILED) {
      found = Entry::Failed;
    }
  }
  return found;
}

// The entry as the table holds it now.
Entry Lookup(DWORD interfaceIndex, uint32_t destination, std::vector<BYTE>& address) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (fd.get() < 0) return Entry::None;
  struct {
    nlmsghdr header;
    ndmsg body;
  } request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ndm_family = AF_INET;
  if (::send(fd.get(), &request, sizeof(request), 0) < 0) return Entry::None;
  Entry found = Entry::None;
  std::vector<char> buffer(32768);
  for (bool done = false; !done;) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;  // the kernel answers a dump at once: a silence ends it
    const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    std::vector<BYTE> candidate;
    const Entry e = Scan(buffer.data(), size_t(n), interfaceIndex, destination, candidate, done);
    if (e != Entry::None) {
      found = e;
      if (e == Entry::Resolved) address = candidate;
    }
  }
  return found;
}

// A datagram to the discard port starts the kernel's resolution, as any first packet does.
void Provoke(uint32_t source, uint32_t destination) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = source;
  if (source != 0 && ::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = destination;
  (void)::sendto(fd.get(), "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

class KernelTable : public Neighbours {
 public:
  explicit KernelTable(DWORD answerTimeoutMs) : _timeoutMs(answerTimeoutMs) {}

  bool Resolve(DWORD interfaceIndex, uint32_t source, uint32_t destination,
               std::vector<BYTE>& address) override {
    // Listen for changes before looking, so that an answer between the two is not missed.
    UniqueFd monitor(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_NEIGH;
    const bool listening = monitor.get() >= 0 &&
                           ::bind(monitor.get(), reinterpret_cast<sockaddr*>(&groups), sizeof(groups)) == 0;
    if (Lookup(interfaceIndex, destination, address) == Entry::Resolved) return true;
    Provoke(source, destination);
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(_timeoutMs);
    std::vector<char> buffer(32768);
    while (listening) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      if (left <= 0) break;
      pollfd p{monitor.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, int(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::recv(monitor.get(), buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == ENOBUFS) {
        // Changes were lost while the queue was full: the table itself tells what holds now.
        const Entry e = Lookup(interfaceIndex, destination, address);
        if (e != Entry::None) return e == Entry::Resolved;
        continue;
      }
      if (n <= 0) break;
      bool ignored = false;
      const Entry e = Scan(buffer.data(), size_t(n), interfaceIndex, destination, address, ignored);
      if (e != Entry::None) return e == Entry::Resolved;
    }
    return Lookup(interfaceIndex, destination, address) == Entry::Resolved;
  }

 private:
  DWORD _timeoutMs;
};

std::mutex gNeighboursLock;
std::shared_ptr<Neighbours> gNeighbours;

std::shared_ptr<Neighbours> CurrentNeighbours() {
  std::lock_guard<std::mutex> lock(gNeighboursLock);
  if (!gNeighbours) gNeighbours = KernelNeighbours();
  return gNeighbours;
}

struct Link {
  DWORD index = 0;
  uint32_t address = 0;
  uint32_t mask = 0;
  std::vector<BYTE> hardwareAddress;
};

// The PC's IPv4 addresses with their interfaces.
std::vector<Link> Links() {
  std::vector<Link> links;
  ULONG size = 0;
  std::vector<unsigned char> block;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    block.assign(size ? size : 1, 0);
    result = GetAdaptersInfo(size ? reinterpret_cast<IP_ADAPTER_INFO*>(block.data()) : nullptr, &size);
  }
  if (result != 0) return links;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(block.data()); a; a = a->Next) {
    for (const IP_ADDR_STRING* s = &a->IpAddressList; s; s = s->Next) {
      Link l;
      l.index = a->Index;
      if (inet_pton(AF_INET, s->IpAddress.String, &l.address) != 1 || l.address == 0) continue;
      inet_pton(AF_INET, s->IpMask.String, &l.mask);
      l.hardwareAddress.assign(a->Address, a->Address + a->AddressLength);
      links.push_back(l);
    }
  }
  return links;
}

}  // namespace

std::shared_ptr<Neighbours> KernelNeighbours(DWORD answerTimeoutMs) {
  return std::make_shared<KernelTable>(answerTimeoutMs);
}

namespace test {
void SetNeighbours(std::shared_ptr<Neighbours> neighbours) {
  std::lock_guard<std::mutex> lock(gNeighboursLock);
  gNeighbours = std::move(neighbours);
}
}  // namespace test

}  // namespace net

DWORD SendARP(IPAddr destination, IPAddr source, void* macAddress, ULONG* physicalAddressLength) {
  if (!macAddress || !physicalAddressLength) return DWORD(ERROR_INVALID_PARAMETER);
  const ULONG room = *physicalAddressLength;
  *physicalAddressLength = 0;
  if (room == 0) return ERROR_INVALID_USER_BUFFER;
  auto answer = [&](const std::vector<BYTE>& address) {
    const ULONG n = ULONG(std::min<size_t>(address.size(), room));
    std::memcpy(macAddress, address.data(), n);
    *physicalAddressLength = n;
    return DWORD(ERROR_SUCCESS);
  };
  const std::vector<net::Link> links = net::Links();
  const net::Link* link = nullptr;
  for (const net::Link& l : links) {
    if (source != 0 && l.address != source) continue;
    if (source != 0) link = &l;
    if (l.address == destination) return answer(l.hardwareAddress);  // the PC asking for itself
    if (source == 0 && l.mask != 0 && (l.address & l.mask) == (destination & l.mask)) {
      link = &l;
      break;
    }
  }
  if (!link) return source != 0 ? ERROR_NOT_FOUND : ERROR_BAD_NET_NAME;
  // Only a neighbour on the link answers ARP; Windows does not ask across a router either.
  if (link->mask == 0 || (link->address & link->mask) != (destination & link->mask))
    return ERROR_BAD_NET_NAME;
  std::vector<BYTE> address;
  if (!net::CurrentNeighbours()->Resolve(link->index, link->address, destination, address) || address.empty())
    return ERROR_BAD_NET_NAME;
  return answer(address);
}

}  // namespace win
