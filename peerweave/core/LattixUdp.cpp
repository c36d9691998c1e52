#include "peerweave/core/LattixUdp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/LattixSecurity.h"
#include "peerweave/core/LattixSend.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixUdp";
constexpr size_t kBeaconTableRoom = 1397;
constexpr char kRouteRequest[] = "GETROUTEINFO";
constexpr char kRouteHost[] = "127.0.0.1";

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int PortOf(std::string_view digits) {
  const int port = std::atoi(std::string(digits).c_str());
  return port <= 65535 ? port : -1;
}

void SkipSpaces(std::string_view text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

std::string_view Word(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && text[at] != ' ') ++at;
  return text.substr(start, at - start);
}

bool Restarted(const peer_t& peer, const beacon_t& beacon) {
  const long stored = checksum_number(peer.checksum);
  const long received = checksum_number(beacon.checksum);
  const bool restarted = (stored != -1 || peer.secure != beacon.secure) && received > 100000 &&
                         received / 100000 != stored / 100000;
  if (restarted) LATTIX_LOG("discovery.checksum : %ld :: peer->checksum :%ld\n", received, stored);
  return restarted;
}

void TakeChannelTable(lattix_core_t& core, peer_t& peer, const beacon_t& beacon) {
  peer.full_list = true;
  peer.checksum = beacon.checksum;
  peer.channels = beacon.channels;
  if (core.use_security && peer.secure && !peer.keys.keys_received) {
    send_public_key(core, peer);
  } else {
    if (!peer.channels_sent) send_heartbeat_response(core, peer);
    notify_node_channels(core, peer);
  }
  peer.channels_sent = true;
}

void HandleMultihopDiscoveryRequest(lattix_core_t& core, beacon_t& beacon) {
  discover_peer(core, beacon.name, false, beacon);
  beacon.monitor = core.use_node_expiry;
  peer_t* peer = peer_new(core, beacon);
  if (!peer) return;
  LATTIX_LOG("Send Discovery msg: %s:%d, using monitor=%s\n", beacon.ip.c_str(), beacon.pub_port,
             beacon.monitor ? "yes" : "no");
  if (beacon.name.find('-') != std::string::npos) {
    send_nodename(core, *peer, true);
  } else {
    send_discovery_message(core, peer);
    if (!core.use_security) send_channels_request(core, peer);
  }
}

}  // namespace

int udp_open(const lattix_core_t& core, bool broadcast) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LATTIX_LOG("socket create fail:%s\n", std::strerror(errno));
    return -1;
  }
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    LATTIX_LOG("Reusing ADDR failed:%s\n", std::strerror(errno));
    ::close(fd);
    return -1;
  }
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  if (broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(uint16_t(core.udp_port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    LATTIX_LOG("bind failed: %s/ %u\n", std::strerror(errno), unsigned(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

int udp_send_to(int socket, std::string_view text, const std::string& ip, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  if (socket < 0 || inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1 ||
      ::sendto(socket, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) {
    LATTIX_LOG("sendto failed: %s\n", std::strerror(errno));
    return -1;
  }
  return 0;
}

int udp_receive_from(int socket, char* buffer, size_t size, std::string& sourceIp, int& sourcePort,
                     int& interfaceIndex) {
  sockaddr_in from{};
  iovec io{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof(from);
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT);
  if (n < 0) return -1;
  if (message.msg_flags & MSG_TRUNC) {
    LATTIX_LOG("datagram longer than %zu bytes dropped\n", size);
    return -1;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
  sourceIp = text;
  sourcePort = ntohs(from.sin_port);
  interfaceIndex = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      interfaceIndex = info.ipi_ifindex;
    }
  }
  return int(n);
}

std::string build_beacon_text(lattix_core_t& core) {
  std::string text;
  format_alloc(text, 0, "%s %s %05d %d %05d ", protocol_version(core), core.node_name.c_str(), core.pub_port,
               core.discovery_checksum, core.pull_port);
  if (core.emulator_mode) {
    std::string erp;
    format_alloc(erp, 0, "ERP:%05d ", core.transfer_port);
    text += erp;
  }
  text += "S" + std::to_string(core.use_security ? 1 : 0) + " ";
  text += "T" + std::to_string(wall_clock_ms()) + " ";

  const size_t room = text.size() < kBeaconTableRoom ? kBeaconTableRoom - text.size() : 0;
  std::string entries;
  bool fits = true;
  for (const auto& [name, value] : core.channel_security) {
    const std::string entry = value != kNoneSecure ? "@" + name : name;
    if (entries.size() + 2 + entry.size() > room || entry.size() > 0x7FFF) {
      fits = false;
      break;
    }
    const unsigned length = unsigned(entry.size()) | 0x8000u;
    entries += char(length >> 8);
    entries += char(length & 0xFF);
    entries += entry;
  }
  text += 'F';
  if (fits) {
    text += char(core.channel_security.size() % 256);
    text += entries;
  } else {
    text += char(kFullTableOverflow);
  }
  core.channel_list_fits = fits;
  return text;
}

bool parse_beacon_text(std::string_view text, beacon_t& record, const lattix_core_t& core) {
  size_t at = 0;
  std::string_view fields[5];
  for (int i = 0; i < 5; ++i) {
    SkipSpaces(text, at);
    fields[i] = Word(text, at);
    if (fields[i].empty()) {
      LATTIX_LOG("%d Field is NULL\n", i + 1);
      return false;
    }
  }
  for (int i = 2; i < 5; ++i) {
    if (!AllDigits(fields[i]) || (i != 3 && PortOf(fields[i]) < 0)) {
      LATTIX_LOG("%d field not digit\n", i + 1);
      return false;
    }
  }
  if (fields[0] != protocol_version(core)) {
    LATTIX_LOG("PROTOCOL ERROR\n");
    return false;
  }
  record.name = std::string(fields[1].substr(0, 16));
  record.pub_port = PortOf(fields[2]);
  record.checksum = std::string(fields[3].substr(0, 22));
  record.pull_port = PortOf(fields[4]);
  record.secure = false;

  for (;;) {
    SkipSpaces(text, at);
    if (at >= text.size()) break;
    const std::string_view rest = text.substr(at);
    if (rest.substr(0, 4) == "EIP:" || rest.substr(0, 4) == "ERI:" || rest.substr(0, 4) == "ERP:") {
      at += 4;
      const std::string_view value = Word(text, at);
      // An address another node claims for itself counts only where it is the sender's own;
      // transfer addresses and ports of other nodes are never taken over.
      if (rest.substr(0, 4) == "EIP:" && value != record.ip)
        LATTIX_LOG("EIP %.*s of %s is not its source address\n", int(value.size()), value.data(),
                   record.name.c_str());
      if (value.empty()) break;
    } else if (rest[0] == 'S') {
      if (rest.size() < 2) break;
      record.secure = rest[1] != '0';
      at += 2;
    } else if (rest[0] == 'T') {
      ++at;
      const std::string_view digits = Word(text, at);
      if (!AllDigits(digits)) break;
      record.timestamp = parse_u64(digits).value_or(0);
    } else if (rest[0] == 'F') {
      if (!core.channel_list_fits) break;
      if (rest.size() < 2) return false;
      const unsigned count = static_cast<unsigned char>(rest[1]);
      at += 2;
      if (count == kFullTableOverflow) break;
      std::set<std::string> channels;
      for (unsigned i = 0; i < count; ++i) {
        if (at + 2 > text.size()) return false;
        const size_t length =
            ((size_t(static_cast<unsigned char>(text[at])) << 8) | static_cast<unsigned char>(text[at + 1])) &
            0x7FFF;
        at += 2;
        if (at + length > text.size()) return false;
        if (length) channels.insert(std::string(text.substr(at, length)));
        at += length;
      }
      record.channels = std::move(channels);
      record.has_channels = true;
      break;
    } else {
      LATTIX_LOG("INVALID FIELD : %.*s\n\n", int(std::min<size_t>(rest.size(), 32)), rest.data());
      break;
    }
  }
  return true;
}

int beacon_jitter(size_t peers) { return std::rand() % int(peers / 10 * 100 + 200); }

bool beacon_step(lattix_core_t& core, uint64_t now) {
  int interval = core.beacon_interval.load();
  const int count = core.beacon_count.load();
  const bool discovering = core.use_udp_discovery || core.multi_hop_discovery;
  if (now < core.next_beacon && !(discovering && count == 0 && interval == 1000)) return false;
  if (core.use_udp_discovery) {
    const std::string text = build_beacon_text(core);
    udp_send_to(core.udp.get(), text, core.broadcast_address, core.udp_port);
  } else if (core.multi_hop_discovery) {
    core.use_periodic_beacon = true;
    RequestQuarnelRouteInfo(core);
  }
  int next = count + 1;
  int nextInterval = interval;
  if (next > 2 && interval < core.max_beacon_interval) {
    nextInterval = std::min(interval * 2, core.max_beacon_interval);
    next = 0;
  }
  // A reset from the agent meanwhile wins over this step's counting.
  if (core.beacon_interval.compare_exchange_strong(interval, nextInterval)) core.beacon_count = next;
  core.next_beacon = now + uint64_t(core.beacon_interval.load()) + uint64_t(beacon_jitter(core.peers.size()));
  return true;
}

int RequestQuarnelRouteInfo(lattix_core_t& core) {
  if (udp_send_to(core.udp.get(), kRouteRequest, kRouteHost, core.route_port) != 0) {
    LATTIX_LOG("RequestQuarnelRouteInfo sendto failed: %s\n", std::strerror(errno));
    return -1;
  }
  return 0;
}

void handle_beacon(lattix_core_t& core, beacon_t& beacon, uint64_t now) {
  beacon.monitor = core.use_node_expiry;
  if (beacon.timestamp) {
    const auto stamp = core.halt_stamps.find(beacon.name);
    if (stamp != core.halt_stamps.end() && stamp->second.timestamp > beacon.timestamp) {
      LATTIX_LOG("HeartBeat sended before HALT nodename[%s] timestamp[HALT/HB][%llu/%llu]\n",
                 beacon.name.c_str(), (unsigned long long)stamp->second.timestamp,
                 (unsigned long long)beacon.timestamp);
      return;
    }
  }
  peer_t* peer = find_peer(core, beacon.name);
  if (peer && peer->ip != beacon.ip) {
    LATTIX_LOG("beacon of %s from %s, not its address %s: ignored\n", beacon.name.c_str(), beacon.ip.c_str(),
               peer->ip.c_str());
    return;
  }
  if (!peer) {
    peer = peer_new(core, beacon);
  } else if (Restarted(*peer, beacon)) {
    peer = discover_peer(core, beacon.name, true, beacon);
    if (!peer) LATTIX_LOG("peer is null\n");
  }
  if (!peer) return;
  if (checksum_number(peer->checksum) < checksum_number(beacon.checksum) && beacon.has_channels)
    TakeChannelTable(core, *peer, beacon);
  peer_touch(core, *peer, now, checksum_number(peer->checksum) < checksum_number(beacon.checksum));
}

int handle_udp_activity(lattix_core_t& core) {
  char buffer[kBeaconMax];
  std::string source;
  int port = 0, index = 0;
  const int n = udp_receive_from(core.udp.get(), buffer, sizeof(buffer), source, port, index);
  if (n < 0 || !core.use_udp_discovery) return 0;
  if (core.udp_interface && index != core.udp_interface) return 0;
  beacon_t beacon;
  beacon.ip = source.substr(0, 21);
  if (!parse_beacon_text(std::string_view(buffer, size_t(n)), beacon, core)) {
    LATTIX_LOG("Ignoring invalid heartbeat message\n");
    return 0;
  }
  if (beacon.name == core.node_name) return 0;
  handle_beacon(core, beacon, now_ms());
  return 1;
}

void handle_route_answer(lattix_core_t& core, std::string_view answer) {
  if (answer.size() == 1) {
    LATTIX_LOG("unicast_recv : peers are not avaiable\n");
    for (const auto& [name, peer] : core.peers) {
      LATTIX_LOG("search_node_in_route: leave : %s\n", name.c_str());
      remove_route_peer(core, name);
    }
    return;
  }
  if (answer.empty()) {
    LATTIX_LOG("unicast_recv : quarnel initialization is not yet ready \n");
    core.initDiscoveryValue();
    return;
  }
  std::vector<std::string> addresses;
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view line = answer.substr(start, end - start);
    const std::string address(line.substr(0, line.find(' ')));
    if (!address.empty()) {
      LATTIX_LOG("TUPLE : %s \n", address.c_str());
      addresses.push_back(address);
    }
    start = end + 1;
  }
  for (const auto& [name, peer] : core.peers) {
    const size_t before = addresses.size();
    std::erase(addresses, peer->ip);
    if (addresses.size() == before) {
      LATTIX_LOG("search_node_in_route: leave : %s\n", name.c_str());
      remove_route_peer(core, name);
    }
  }
  LATTIX_LOG("handle_quarnel_ipaddrmsg : remain -> %d \n", int(addresses.size()));
  if (addresses.empty()) return;
  const std::string text = core_beacon_text(core);
  for (const std::string& address : addresses) {
    LATTIX_LOG("send_unicast_fn: %s\n", address.c_str());
    udp_send_to(core.udp.get(), text, address, core.udp_port);
  }
}

int handle_udp_unicast_activity(lattix_core_t& core) {
  char buffer[kBeaconMax];
  std::string source;
  int port = 0, index = 0;
  const int n = udp_receive_from(core.udp.get(), buffer, sizeof(buffer), source, port, index);
  if (n < 0) {
    LATTIX_LOG("unicast_recv is failed\n");
    return 0;
  }
  LATTIX_LOG("unicast_recv success: %s , port: %d, size: %d\n", source.c_str(), port, n);
  if (port == core.route_port) {
    // Only the service on this machine answers for the routes.
    if (source != kRouteHost) return 0;
    handle_route_answer(core, std::string_view(buffer, size_t(n)));
    return 1;
  }
  if (core.udp_interface && index != core.udp_interface) return 0;
  beacon_t beacon;
  beacon.ip = source.substr(0, 21);
  if (!parse_beacon_text(std::string_view(buffer, size_t(n)), beacon, core)) {
    LATTIX_LOG("Ignoring invalid unicast heartbeat message\n");
    return 0;
  }
  if (beacon.name == core.node_name) return 0;
  if (find_peer(core, beacon.name)) {
    LATTIX_LOG("handle_udp_unicast_activity  ignored existing node: %s\n", beacon.name.c_str());
    return 0;
  }
  HandleMultihopDiscoveryRequest(core, beacon);
  return 1;
}

}  // namespace lattix
