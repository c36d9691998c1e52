#include "pontisvc/service/PeerUser.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The address as the table prints it: the bytes in memory order read as one number (IPv4),
// or four such words (IPv6); the port in host order.
std::string TableAddress(const boost::asio::ip::tcp::endpoint& e) {
  char text[64];
  if (e.address().is_v4()) {
    const auto bytes = e.address().to_v4().to_bytes();
    uint32_t word;
    std::memcpy(&word, bytes.data(), 4);
    std::snprintf(text, sizeof text, "%08X:%04X", word, unsigned(e.port()));
    return text;
  }
  const auto bytes = e.address().to_v6().to_bytes();
  std::string out;
  for (int i = 0; i < 4; ++i) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + 4 * i, 4);
    std::snprintf(text, sizeof text, "%08X", word);
    out += text;
  }
  std::snprintf(text, sizeof text, ":%04X", unsigned(e.port()));
  return out + text;
}

}  // namespace

long Connsvc_PeerUid(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code e;
  const auto local = socket.local_endpoint(e);
  const auto peer = e ? local : socket.remote_endpoint(e);
  if (e) return -1;
  // The peer's own row: its local address is our remote one and the other way round.
  const std::string want = TableAddress(peer) + " " + TableAddress(local);
  std::ifstream table(peer.address().is_v4() ? "/proc/net/tcp" : "/proc/net/tcp6");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    char sl[16], localText[64], remoteText[64], st[8], queues[40], timer[40], retr[16];
    long uid = -1;
    if (std::sscanf(line.c_str(), "%15s %63s %63s %7s %39s %39s %15s %ld", sl, localText, remoteText, st,
                    queues, timer, retr, &uid) != 8)
      continue;
    if (want == std::string(localText) + " " + remoteText) return uid;
  }
  return -1;
}

bool Connsvc_PeerIsOwnUser(const boost::asio::ip::tcp::socket& socket) {
  return Connsvc_PeerUid(socket) == long(geteuid());
}
