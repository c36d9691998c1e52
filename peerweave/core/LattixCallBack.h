// The layer through which the core thread reports to the agent: it takes the values out of a
// core record (a parsed message, a file offer, a transfer event, a peer), turns them into the
// agent's texts and numbers and calls one function of the core's listener.
//
// Transfer events arrive with their leading word removed; their frames (from 1):
//   PROGRESS    path hash - offset size channel node type exchange-id
//   DONE        path hash tmp-path size channel node type exchange-id
//   FAILED, TIME_OUT and file event notices
//               path hash - - channel node - exchange-id [reason]
//   SENT_CHUNK  path size chunk-size offset hash type channel node exchange-id
//   SENT_FILE   path size - - hash type channel node exchange-id
// Everything here runs on the core thread.
#pragma once

#include <string>

#include "peerweave/core/LattixCore.h"

namespace lattix {

const char* disappear_reason_text(int reason);

void call_rcv_data(lattix_core_t& core, lattix_msg_t& message);
// Stores the offer in the core's file messages and reports it; nothing when its path gives
// no file name.
void call_rcv_file(lattix_core_t& core, LattixFileMsgPtr offer);
void call_rcv_chunk(lattix_core_t& core, zmsg_t* notification);
void call_rcv_file_done(lattix_core_t& core, zmsg_t* notification);
// reason 0 takes the reason from frame 9.
void call_file_failed(lattix_core_t& core, zmsg_t* notification, int reason);
void call_sent_chunk(lattix_core_t& core, zmsg_t* notification);
void call_sent_file(lattix_core_t& core, zmsg_t* notification);
void call_node_appeared(lattix_core_t& core, const std::string& node);
void call_peer_disappeared(lattix_core_t& core, peer_t& peer);
void call_joined_channel(lattix_core_t& core, const std::string& node, const std::string& channel,
                         const std::string& address);
void call_parted_channel(lattix_core_t& core, const std::string& node, const std::string& channel,
                         int reason);

}  // namespace lattix
