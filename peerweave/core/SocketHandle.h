// What the core thread does with what arrives: the agent's commands from the command pipe,
// the messages of peers from the SUB and PULL sockets (the discovery handshake, channel lists,
// beacon requests, HALT, data and files), and the events of the transfer thread.
//
// Every message of a peer passes these checks first: it parses, its channel is joined, and
// when its origin is a known peer the connection it came over is that peer's address; a
// message that came in clear on purpose ("SECURE_PURE_DATA") on a secure channel counts only
// for the commands that are sent that way (DISCOVER, NODENAME and the key exchange).
//
// Everything here runs on the core thread.
#pragma once

#include "peerweave/core/LattixCore.h"
#include "peerweave/core/LattixSecurity.h"

namespace lattix {

// 0, or -1 for "HALT", which ends the core loop.
int handle_agent_command(lattix_core_t& core, ZmsgPtr command);
void handle_peer_message(lattix_core_t& core, ZmsgPtr message, const recv_info_t& info);
// One event of the transfer thread (SHARED, PROGRESS, DONE, FAILED, TIME_OUT, SENT_CHUNK,
// SENT_FILE, CANCEL_NOTIFY, CANCEL_NOTIFY_LOCAL, QUEUED, CANCELED).
void handle_transfer_event(lattix_core_t& core, ZmsgPtr event);
// FILE offers and NOTIFY file events of peers. An offer counts only when its transfer
// address is the address it came from.
void handle_file_message(lattix_core_t& core, LattixMsgPtr message, const recv_info_t& info);

}  // namespace lattix
