// Discovery by UDP beacons: the socket, the beacon text with its channel table, the schedule
// that the core loop runs, what a received beacon does, and the multi-hop exchange with the
// route-information service on 127.0.0.1.
//
// Beacon text (one datagram, at most 1400 bytes, fields separated by one space):
//   version name %05d-pub checksum %05d-pull [ERP:%05d] S<0|1> T<ms> F<count byte><entries>
// An entry is a 16-bit big-endian length with its top bit set, then the channel name ("@" +
// name for a secure channel). A table that does not fit is sent as "F" and the byte 0xFF.
//
// Everything here runs on the core thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "peerweave/core/LattixCore.h"

namespace lattix {

constexpr size_t kBeaconMax = 1400;
constexpr int kFullTableOverflow = 0xFF;

// The UDP socket: bound to every address on the core's UDP port (Linux hands broadcasts only
// to such sockets), with address reuse, broadcast permission in broadcast mode, the receiving
// interface reported with each datagram, non-blocking. -1 on failure.
int udp_open(const lattix_core_t& core, bool broadcast);
int udp_send_to(int socket, std::string_view text, const std::string& ip, int port);
// One datagram: its length, -1 when none was read; longer ones than the buffer count as
// unreadable. The source address and port, and the interface it arrived on.
int udp_receive_from(int socket, char* buffer, size_t size, std::string& sourceIp, int& sourcePort,
                     int& interfaceIndex);

std::string build_beacon_text(lattix_core_t& core);
// True when fields 1 to 5 are valid and the tagged fields are whole within the datagram.
bool parse_beacon_text(std::string_view text, beacon_t& record, const lattix_core_t& core);

// The beacon schedule: one step per turn of the core loop. True when a beacon was due.
bool beacon_step(lattix_core_t& core, uint64_t now);
// The random part of a beacon gap for this many peers: 0 to (peers / 10 * 100 + 199) ms.
int beacon_jitter(size_t peers);

int RequestQuarnelRouteInfo(lattix_core_t& core);

// One datagram from the socket, broadcast mode and multi-hop mode; 0 when nothing was done.
int handle_udp_activity(lattix_core_t& core);
int handle_udp_unicast_activity(lattix_core_t& core);

// Handling of a beacon read in broadcast mode (the datagram already parsed).
void handle_beacon(lattix_core_t& core, beacon_t& beacon, uint64_t now);
// The route service's answer in multi-hop mode.
void handle_route_answer(lattix_core_t& core, std::string_view answer);

}  // namespace lattix
