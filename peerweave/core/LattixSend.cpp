#include "peerweave/core/LattixSend.h"

#include <initializer_list>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixSend";

// Sends the frames on the agent's end of the pipe; false when no core thread runs.
bool Post(lattix_core_t& core, std::initializer_list<std::string> frames) {
  std::lock_guard<std::mutex> lock(core.pipe_lock);
  if (!core.pipe_svc) return false;
  ZmsgPtr m = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(m.get(), f);
  zmsg_send_nowait(std::move(m), core.pipe_svc.get());
  return true;
}

const char* TrueFalse(bool on) { return on ? "true" : "false"; }
std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

int join_channel(lattix_core_t& core, const std::string& channel, bool secure) {
  LATTIX_LOG("join_channel:%s\n", channel.c_str());
  core.initDiscoveryValue();
  return Post(core, {"JOIN", channel, secure ? kSecureChannel : kNoneSecure}) ? 0 : -1;
}

int leave_channel(lattix_core_t& core, const std::string& channel) {
  core.initDiscoveryValue();
  return Post(core, {"LEAVE", channel}) ? 0 : -1;
}

int send_data(lattix_core_t& core, const std::string& node, const std::string& channel,
              const std::string& type, std::vector<std::string> payload) {
  core.initDiscoveryValue();
  LATTIX_LOG("Sending data of type=[%s] destination[%s] channel[%s] data parts[%ld]\n", type.c_str(),
             node.c_str(), channel.c_str(), long(payload.size()));
  std::lock_guard<std::mutex> lock(core.pipe_lock);
  if (!core.pipe_svc) return kSendNotRunning;
  ZmsgPtr m = zmsg_make();
  if (node.empty()) {
    zmsg_add_text(m.get(), "CHANNEL");
  } else {
    zmsg_add_text(m.get(), "DIRECT");
    zmsg_add_text(m.get(), node);
  }
  zmsg_add_text(m.get(), channel);
  zmsg_add_text(m.get(), "DATA");
  zmsg_add_text(m.get(), type);
  if (payload.empty()) zmsg_add_text(m.get(), "");
  for (size_t i = 0; i < payload.size(); ++i) {
    zmsg_add_text(m.get(), payload[i]);
    std::string().swap(payload[i]);
    if (i >= 1000 && i % 100 == 0) LATTIX_LOG("%ldth part\n", long(i));
  }
  zmsg_send_nowait(std::move(m), core.pipe_svc.get());
  return 0;
}

int share_file(lattix_core_t& core, const std::string& node, const std::string& channel,
               const std::string& type, const std::string& path, const std::string& exchangeId,
               long long totalSize, long timeoutMs) {
  return Post(core, {"IO_CMD", "SHARE_FILE", path, exchangeId, std::to_string(timeoutMs), type, node, channel,
                     std::to_string(totalSize)})
             ? 0
             : -1;
}

void cancel_share(lattix_core_t& core, const std::string& exchangeId) {
  Post(core, {"IO_CMD", "CANCEL_SHARE", exchangeId});
}

void reject_file(lattix_core_t& core, const std::string& exchangeId) { Post(core, {"FILE_KO", exchangeId}); }

void accept_file(lattix_core_t& core, const std::string& exchangeId, long chunkTimeoutMs, int retries,
                 long chunkSize) {
  Post(core, {"FILE_OK", exchangeId, std::to_string(chunkTimeoutMs), std::to_string(retries),
              std::to_string(chunkSize)});
}

int set_tmp_path(lattix_core_t& core, const std::string& folder) {
  if (folder.size() > kTmpPathMax) return -1;
  core_set_tmp_path(folder);
  Post(core, {"IO_CMD", "SET_VALUE", "TMP_PATH", folder});
  return 0;
}

void set_liveness_timeout(lattix_core_t& core, long ms) {
  Post(core, {"SET_LIVENESS_TIMEOUT", std::to_string(ms)});
}

void set_PeriodicBeaconTimeOut(lattix_core_t& core, long ms) {
  LATTIX_LOG("set_PeriodicBeaconTimeOut:%ld\n", ms);
  Post(core, {"PERIODIC_BEACON_TIMEOUT", std::to_string(ms)});
}

void discover_node(lattix_core_t& core, const std::string& name, const std::string& ip, int port,
                   bool monitor) {
  const std::string key = name.empty() ? ip + "-" + std::to_string(port) : name;
  Post(core, {"DISCOVER", key, ip, std::to_string(port), Flag(monitor)});
}

void undiscover_node(lattix_core_t& core, const std::string& name) { Post(core, {"UNDISCOVER", name}); }

void remove_route_peer(lattix_core_t& core, const std::string& name) {
  Post(core, {"REMOVED_QUARNEL", name});
}

void set_UseUdpDiscovery(lattix_core_t& core, bool on) {
  LATTIX_LOG("set_UseUdpDiscovery:%s\n", TrueFalse(on));
  Post(core, {"USE_UDP_DISCOVERY", Flag(on)});
}

void use_node_expiry(lattix_core_t& core, bool on) {
  LATTIX_LOG("use_node_expiry:%s\n", TrueFalse(on));
  Post(core, {"USE_NODE_EXPIRY", Flag(on)});
}

void set_UsePeriodicBeacon(lattix_core_t& core, bool on) {
  LATTIX_LOG("set_UsePeriodicBeacon:%s\n", TrueFalse(on));
  Post(core, {"USE_PERIODIC_BEACON", Flag(on)});
}

void set_smart_discovery(lattix_core_t& core, bool on) {
  LATTIX_LOG("set_smart_discovery:%s\n", TrueFalse(on));
  Post(core, {"USE_SMART_BEACON", Flag(on)});
}

void set_multihop_discovery(lattix_core_t& core, bool on) {
  LATTIX_LOG("set_multihop_discovery:%s\n", TrueFalse(on));
  Post(core, {"USE_MULTIHOP_DISCOVERY", Flag(on)});
}

void set_PortRange(lattix_core_t& core, int low, int high) {
  LATTIX_LOG("set_PortRange[%d~%d]\n", low, high);
  Post(core, {"USE_PORT_RANGE", std::to_string(low), std::to_string(high)});
}

}  // namespace lattix
