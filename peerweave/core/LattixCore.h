// The core: one object per agent. It owns the messaging context and runs the core thread,
// whose poll loop serves the UDP discovery socket, the command pipe from the agent, the pipe
// from the transfer thread and the SUB and PULL sockets that peers' messages arrive on.
//
// Threads: start() is the body of the core thread; it alone touches the tables, the peers
// and the sockets (but pipe_svc). The agent calls init(), stop(), release(), the setters
// (only while the core does not listen; while it listens settings travel as commands) and
// the getters, from its own threads. pipe_svc and the cached values are guarded by locks;
// the beacon interval and count are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "peerweave/core/CoreListener.h"
#include "peerweave/core/LattixMsg.h"
#include "peerweave/core/LattixPeer.h"
#include "peerweave/core/SecurityKeys.h"
#include "peerweave/core/Zmq.h"
#include "platform/base/UniqueFd.h"

namespace lattix {

constexpr char kLattixVersion[] = "1.5.0_20150903_1041970";

// Values of the channel security table.
constexpr char kSecureChannel[] = "secure_channel";
constexpr char kNoneSecure[] = "none_secure";

// Why a start ended without the core listening.
constexpr int kStartNoInterface = 1001;
constexpr int kStartNoPorts = 1002;   // no PUB and PULL pair (or no transfer port) could be bound
constexpr int kStartNoThread = 1003;  // a pipe or the transfer thread could not be made

constexpr int kDefaultUdpPort = 9006;
constexpr int kDefaultRoutePort = 60699;
constexpr uint64_t kHaltStampLifeMs = 5000;

// Progress marks of the core thread.
enum anr_debug_bit : unsigned {
  ANR_POLLING_STARTED = 1,
  ANR_CONTEXT_SHUT_DOWN = 2,
  ANR_HALTED_BY_COMMAND = 4,
  ANR_POLLING_ENDED = 8,
};

struct halt_stamp_t {
  uint64_t timestamp = 0;  // the HALT's time, the sender's wall clock in ms
  uint64_t expiry = 0;     // this node's clock
};

struct lattix_core_t {
  lattix_core_t();
  ~lattix_core_t();
  lattix_core_t(const lattix_core_t&) = delete;
  lattix_core_t& operator=(const lattix_core_t&) = delete;

  // --- The agent's operations ------------------------------------------------------------
  int init();
  // The core thread's body; returns when the loop ended or the start failed.
  void start();
  // Sends "HALT" to a running core thread; -1 when none runs. A stop asked for before the
  // thread made its pipe ends that start as soon as it does.
  int stop();
  // Forgets an earlier stop; the agent calls it before it starts the core thread.
  void prepare_start() { halt_requested = false; }
  // Destroys the messaging context. The core thread must have ended.
  int release();

  void setUsingInterface(const std::string& nameAndAddress);
  void set_SecurityPublicChannel(bool on);
  // -1 when secure mode cannot go on (no group secret, no key); 0 otherwise.
  int set_useScure(bool on);
  void set_NetState(bool connected);
  void set_useUdpDiscovery(bool on) { use_udp_discovery = on; }
  void set_multiHopDiscovery(bool on) { multi_hop_discovery = on; }
  void set_useNodeExpiry(bool on) { use_node_expiry = on; }
  void set_usePeriodicBeacon(bool on) { use_periodic_beacon = on; }
  void set_periodicBeaconTimeOut(int ms) { periodic_beacon_timeout = ms; }
  void set_livenessTimeout(int ms);
  void set_smartDiscovery(bool on);
  void set_portRange(int low, int high);
  void resetDiscoveryPeriod() { initDiscoveryValue(); }
  // Settings of this system for tests and odd networks: the UDP port of the beacons (also
  // from KELDA_LATTIX_UDP_PORT), the route-information service's port on 127.0.0.1, and
  // emulator mode (no interface search; beacons carry the transfer port).
  void set_udpPort(int port) { udp_port = port; }
  void set_routePort(int port) { route_port = port; }
  void set_emulatorMode(bool on) { emulator_mode = on; }
  void set_listener(CoreListener* l) { listener = l; }

  std::string getNodeName();
  int getPort();
  std::string getIP();
  std::string activeInterfaceName();
  int getMessageSequence();
  unsigned anrDebug() const { return anr_debug.load(); }

  void initDiscoveryValue();
  void cached_init();

  // --- Tables and state of the core thread ---------------------------------------------------
  std::map<std::string, std::unique_ptr<peer_t>> peers;
  std::map<std::string, std::string> joined_channels;  // name -> "exists"
  std::map<std::string, LattixFileMsgPtr> file_messages;
  int discovery_checksum = 0;
  std::string node_name;
  ZmqSocket pub;
  ZmqSocket sub;
  ZmqSocket pull;
  bool use_udp_discovery = false;
  bool multi_hop_discovery = false;
  bool use_node_expiry = false;
  int liveness_timeout = 34000;
  std::string local_address;
  int pub_port = 0;
  int pull_port = 0;
  bool use_periodic_beacon = false;
  int periodic_beacon_timeout = 24000;
  int max_beacon_interval = 8000;
  std::map<std::string, std::string> channel_security;  // name -> kSecureChannel or kNoneSecure
  bool use_security = false;
  bool channel_list_fits = true;
  bool security_public_channel = false;
  SecurityMaterial security;
  bool use_port_range = false;
  int port_low = 0;
  int port_high = 0;
  std::atomic<bool> network_connected{false};
  std::map<std::string, halt_stamp_t> halt_stamps;
  void* context = nullptr;  // the libzmq context

  CoreListener* listener = nullptr;
  int udp_port = kDefaultUdpPort;
  int route_port = kDefaultRoutePort;
  bool emulator_mode = false;

  ZmqSocket pipe_work;      // the core's end of the command pipe
  ZmqSocket transfer_pipe;  // the core's end of the transfer thread's pipe
  std::thread transfer_thread;
  int transfer_port = 0;
  win::base::UniqueFd udp;
  int udp_interface = 0;  // the index of the chosen interface; 0 takes datagrams of any
  bool udp_polled = true;
  std::string broadcast_address;
  std::string discovery_address;
  uint64_t next_beacon = 0;
  uint64_t next_peer_check = 0;
  bool beacon_sent_since_reset = false;

  // --- Shared with the agent's threads ---------------------------------------------------------
  std::mutex pipe_lock;
  ZmqSocket pipe_svc;
  bool halt_requested =
      false;  // guarded by pipe_lock  // the agent's end of the command pipe; empty while no core thread runs
  std::mutex cache_lock;
  std::string cached_name;
  std::string cached_address;
  int cached_port = -1;
  std::atomic<int> beacon_interval{1000};
  std::atomic<int> beacon_count{0};
  std::atomic<unsigned> anr_debug{0};
};

// The process's temporary folder for incoming files, handed to each transfer thread (the
// platform's temporary folder until set_tmp_path changes it).
std::string core_tmp_path();
void core_set_tmp_path(const std::string& folder);
// Whether smart discovery is on: one option per process, on at start.
bool core_smart_discovery();
void core_set_smart_discovery(bool on);
// m of the NODENAME answers, counted per process.
int core_next_nodename_incarnation();

// Forwards to build_beacon_text for the multi-hop handler.
std::string core_beacon_text(lattix_core_t& core);

}  // namespace lattix
