// The agent's commands to the core thread: multi-frame text messages on the agent's end of
// the command pipe. Every sender runs on an agent thread, takes the pipe's lock and, when no
// core thread runs (no pipe), sends nothing and answers its failure value.
//
//   JOIN channel secure_channel|none_secure          LEAVE channel
//   CHANNEL channel DATA type payload...             DIRECT node channel DATA type payload...
//   IO_CMD SHARE_FILE path id timeout type node channel total
//   IO_CMD CANCEL_SHARE id                           IO_CMD SET_VALUE TMP_PATH folder
//   FILE_OK id chunk-timeout retries chunk-size      FILE_KO id
//   DISCOVER name ip port monitor                    UNDISCOVER name     REMOVED_QUARNEL name
//   SET_LIVENESS_TIMEOUT ms   USE_UDP_DISCOVERY 0|1   USE_NODE_EXPIRY 0|1   USE_PERIODIC_BEACON 0|1
//   PERIODIC_BEACON_TIMEOUT ms   USE_SMART_BEACON 0|1   USE_MULTIHOP_DISCOVERY 0|1
//   USE_PORT_RANGE low high                          HALT
#pragma once

#include <string>
#include <vector>

#include "peerweave/core/LattixCore.h"

namespace lattix {

// The refusal of send_data while no core runs.
constexpr int kSendNotRunning = 4004;
// The longest temporary folder set_tmp_path takes.
constexpr size_t kTmpPathMax = 254;

int join_channel(lattix_core_t& core, const std::string& channel, bool secure);
int leave_channel(lattix_core_t& core, const std::string& channel);
// An empty node sends to the whole channel; the payload goes one frame per buffer (one empty
// frame without any).
int send_data(lattix_core_t& core, const std::string& node, const std::string& channel,
              const std::string& type, std::vector<std::string> payload);
int share_file(lattix_core_t& core, const std::string& node, const std::string& channel,
               const std::string& type, const std::string& path, const std::string& exchangeId,
               long long totalSize, long timeoutMs);
void cancel_share(lattix_core_t& core, const std::string& exchangeId);
void reject_file(lattix_core_t& core, const std::string& exchangeId);
void accept_file(lattix_core_t& core, const std::string& exchangeId, long chunkTimeoutMs, int retries,
                 long chunkSize);
// Stores the folder for the next starts and hands it to a running core; -1 for a folder of
// more than kTmpPathMax characters (nothing stored).
int set_tmp_path(lattix_core_t& core, const std::string& folder);
void set_liveness_timeout(lattix_core_t& core, long ms);
void set_PeriodicBeaconTimeOut(lattix_core_t& core, long ms);
// An empty name stands for "ip-port" until the node tells its own.
void discover_node(lattix_core_t& core, const std::string& name, const std::string& ip, int port,
                   bool monitor);
void undiscover_node(lattix_core_t& core, const std::string& name);
void remove_route_peer(lattix_core_t& core, const std::string& name);
void set_UseUdpDiscovery(lattix_core_t& core, bool on);
void use_node_expiry(lattix_core_t& core, bool on);
void set_UsePeriodicBeacon(lattix_core_t& core, bool on);
void set_smart_discovery(lattix_core_t& core, bool on);
void set_multihop_discovery(lattix_core_t& core, bool on);
void set_PortRange(lattix_core_t& core, int low, int high);

}  // namespace lattix
