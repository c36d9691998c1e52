#include "peerweave/core/LattixCore.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"
#include "peerweave/core/FileTransferThread.h"
#include "peerweave/core/LattixCallBack.h"
#include "peerweave/core/LattixSecurity.h"
#include "peerweave/core/LattixUdp.h"
#include "peerweave/core/SocketHandle.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixCore";

constexpr int kPortAttempts = 10;
constexpr int kInterfaceAttempts = 3;
constexpr int kPubHighWaterMark = 2000;
constexpr int kSocketHighWaterMark = 1000;
constexpr int kReconnectMs = 500;
constexpr int kReconnectMaxMs = 86400000;
constexpr int kTransferStartMs = 10000;

// One copy per process: a core that starts again after a release is still recognised as
// restarted by its peers (the incarnation grows) and tries its last port first.
std::atomic<int> gStartCounter{0};
std::atomic<int> gLastBoundPort{-1};
std::atomic<int> gNodenameAnswers{0};
std::atomic<bool> gSmartDiscovery{true};
std::mutex gTmpLock;
std::string gTmpPath;

int UdpPortSetting() {
  const char* text = std::getenv("KELDA_LATTIX_UDP_PORT");
  const int port = text ? std::atoi(text) : 0;
  return port > 0 && port < 65536 ? port : kDefaultUdpPort;
}

bool Bind(void* socket, const std::string& address, int port) {
  return zmq_bind(socket, ("tcp://" + address + ":" + std::to_string(port)).c_str()) == 0;
}

}  // namespace

std::string core_tmp_path() {
  std::lock_guard<std::mutex> lock(gTmpLock);
  if (gTmpPath.empty()) {
    std::string temp = win::fs::FolderPath(win::fs::Folder::Temp);
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    return temp;
  }
  return gTmpPath;
}

void core_set_tmp_path(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gTmpLock);
  gTmpPath = folder;
}

bool core_smart_discovery() { return gSmartDiscovery.load(); }
void core_set_smart_discovery(bool on) { gSmartDiscovery.store(on); }
int core_next_nodename_incarnation() { return ++gNodenameAnswers; }

std::string core_beacon_text(lattix_core_t& core) { return build_beacon_text(core); }

lattix_core_t::lattix_core_t() { LATTIX_LOG("lattix_core_t\n"); }

lattix_core_t::~lattix_core_t() {
  if (transfer_thread.joinable()) transfer_thread.join();
  LATTIX_LOG("~lattix_core_t\n");
}

int lattix_core_t::init() {
  LATTIX_LOG("init\n");
  LATTIX_LOG("Lattix_init, version[%s]\n", kLattixVersion);
  win::FILETIME ft{};
  win::GetSystemTimeAsFileTime(&ft);
  std::srand(unsigned(win::FileTimeToU64(ft) / 10000000ULL) + unsigned(::getpid()));
  context = zmq_ctx_new();
  zmq_ctx_set(context, ZMQ_BLOCKY, 0);
  cached_init();
  use_udp_discovery = multi_hop_discovery = use_node_expiry = use_periodic_beacon = false;
  use_security = security_public_channel = use_port_range = false;
  liveness_timeout = 34000;
  periodic_beacon_timeout = 24000;
  max_beacon_interval = 8000;
  channel_list_fits = true;
  port_low = port_high = 0;
  udp_port = UdpPortSetting();
  return 0;
}

void lattix_core_t::cached_init() {
  LATTIX_LOG("cached_init\n");
  if (pub) {
    LATTIX_LOG("already use publisher\n");
    pub.reset();
  }
  pub_port = pull_port = 0;
  node_name.clear();
  local_address.clear();
  LATTIX_LOG("cached_init done\n");
}

void lattix_core_t::initDiscoveryValue() {
  LATTIX_LOG("initDiscoveryValue\n");
  beacon_interval = 1000;
  beacon_count = 0;
}

int lattix_core_t::stop() {
  std::lock_guard<std::mutex> lock(pipe_lock);
  LATTIX_LOG("stop() pipe_svc=%p, ANR_debug=%u\n", pipe_svc.get(), anr_debug.load());
  halt_requested = true;
  if (!pipe_svc) return -1;
  zmq_send(pipe_svc.get(), "HALT", 4, ZMQ_DONTWAIT);
  initDiscoveryValue();
  return 0;
}

int lattix_core_t::release() {
  LATTIX_LOG("release()\n");
  LATTIX_LOG("Lattix_release, version[%s]\n", kLattixVersion);
  if (context) zmq_ctx_term(context);
  context = nullptr;
  return 0;
}

void lattix_core_t::setUsingInterface(const std::string& nameAndAddress) {
  const size_t colon = nameAndAddress.find(':');
  const std::string name = nameAndAddress.substr(0, colon);
  const std::string address = colon == std::string::npos ? std::string() : nameAndAddress.substr(colon + 1);
  LATTIX_LOG("setUsingInterface name[%s] ip[%s]\n", name.c_str(), address.c_str());
  set_interface_filter(name, address);
}

void lattix_core_t::set_SecurityPublicChannel(bool on) {
  LATTIX_LOG("set_SecurityPublicChannel----!!%d\n", int(on));
  if (on && !use_security) {
    if (security_init_keys(*this) != 0) return;
    use_security = true;
  }
  security_public_channel = on;
}

int lattix_core_t::set_useScure(bool on) {
  if (security_public_channel) return 0;
  LATTIX_LOG("set_useScure----!!%d\n", int(on));
  if (on && security_init_keys(*this) != 0) return -1;
  use_security = on;
  return 0;
}

void lattix_core_t::set_NetState(bool connected) {
  LATTIX_LOG("set_NetState [%s]\n", connected ? "CONNECTED" : "DISCONNECTED");
  network_connected = connected;
}

void lattix_core_t::set_livenessTimeout(int ms) {
  liveness_timeout = ms;
  if (core_smart_discovery()) {
    periodic_beacon_timeout = ms - 10000;
    max_beacon_interval = (ms - 10000) / 3;
  }
  initDiscoveryValue();
}

void lattix_core_t::set_smartDiscovery(bool on) {
  core_set_smart_discovery(on);
  periodic_beacon_timeout = on ? liveness_timeout - 10000 : 5000;
  max_beacon_interval = on ? (liveness_timeout - 10000) / 3 : 1000;
  initDiscoveryValue();
}

void lattix_core_t::set_portRange(int low, int high) {
  use_port_range = true;
  port_low = low;
  port_high = high;
}

std::string lattix_core_t::getNodeName() {
  std::lock_guard<std::mutex> lock(cache_lock);
  return cached_name;
}

int lattix_core_t::getPort() {
  std::lock_guard<std::mutex> lock(cache_lock);
  return cached_port;
}

std::string lattix_core_t::getIP() {
  std::lock_guard<std::mutex> lock(cache_lock);
  return cached_address;
}

std::string lattix_core_t::activeInterfaceName() {
  std::string name, address;
  active_interface(name, address);
  return name;
}

int lattix_core_t::getMessageSequence() { return lattix_msg_sequence(); }

namespace {

// Ends a start that could not finish: everything made so far goes, the agent hears why.
void StartFailed(lattix_core_t& core, int code) {
  if (core.transfer_pipe) zmq_send(core.transfer_pipe.get(), "HALT", 4, ZMQ_DONTWAIT);
  if (core.transfer_thread.joinable()) core.transfer_thread.join();
  core.transfer_pipe.reset();
  core.pub.reset();
  core.pull.reset();
  core.pipe_work.reset();
  {
    std::lock_guard<std::mutex> lock(core.pipe_lock);
    core.pipe_svc.reset();
  }
  core.cached_init();
  if (core.listener) core.listener->onCoreStartFailure(code);
}

// A stop that arrived while the start was still under way ends it at the next step: what was
// made goes, and the agent hears the core stopped.
bool StopRequested(lattix_core_t& core) {
  {
    std::lock_guard<std::mutex> lock(core.pipe_lock);
    if (!core.halt_requested) return false;
  }
  if (core.transfer_pipe) zmq_send(core.transfer_pipe.get(), "HALT", 4, ZMQ_DONTWAIT);
  if (core.transfer_thread.joinable()) core.transfer_thread.join();
  core.transfer_pipe.reset();
  core.pub.reset();
  core.pull.reset();
  core.pipe_work.reset();
  {
    std::lock_guard<std::mutex> lock(core.pipe_lock);
    core.pipe_svc.reset();
    core.halt_requested = false;
  }
  core.cached_init();
  if (core.listener) core.listener->onCoreStopped();
  return true;
}

// The transfer thread's first word: its port, -1 for "FAIL", -2 when it said nothing in time.
int wait_for_io_ready(lattix_core_t& core) {
  LATTIX_LOG("wait_for_io_ready\n");
  zmq_pollitem_t item{core.transfer_pipe.get(), 0, ZMQ_POLLIN, 0};
  if (zmq_poll(&item, 1, kTransferStartMs) != 1) return -2;
  ZmsgPtr m = zmsg_recv_nowait(core.transfer_pipe.get());
  std::string status, port;
  if (!m || !zmsg_pop_text(m.get(), status) || status != "START" || !zmsg_pop_text(m.get(), port)) return -1;
  return std::atoi(port.c_str());
}

}  // namespace

void lattix_core_t::start() {
  LATTIX_LOG("start\n");
  anr_debug = 0;
  int port = gLastBoundPort.load();
  discovery_checksum = ++gStartCounter * 100000;

  // The command pipe.
  {
    std::lock_guard<std::mutex> lock(pipe_lock);
    pipe_svc = zsocket_new(context, ZMQ_PAIR);
    char endpoint[64] = {};
    if (pipe_svc) {
      zsocket_set(pipe_svc.get(), ZMQ_SNDHWM, 0);
      std::snprintf(endpoint, sizeof(endpoint), "inproc://lattix-pipe-%p", pipe_svc.get());
    }
    if (!pipe_svc || zmq_bind(pipe_svc.get(), endpoint) != 0) {
      std::fputs("[liblattix] Failed to create pipe_svc\n", stderr);
      pipe_svc.reset();
    } else {
      pipe_work = zsocket_new(context, ZMQ_PAIR);
      if (!pipe_work || !zsocket_set(pipe_work.get(), ZMQ_RCVHWM, 1) ||
          zmq_connect(pipe_work.get(), endpoint) != 0) {
        std::fputs("[liblattix] Failed to create pipe_work\n", stderr);
        pipe_work.reset();
      }
    }
  }
  if (!pipe_work) return StartFailed(*this, kStartNoThread);
  if (StopRequested(*this)) return;

  // The interface, which also tells the transfer thread where to bind.
  std::string letters;
  if (emulator_mode) {
    LATTIX_LOG("start() - isEmulator = TRUE\n");
    local_address = "127.0.0.1";
    broadcast_address = "127.0.0.1";
    discovery_address = "0.0.0.0";
    udp_interface = 0;
  } else {
    int left = kInterfaceAttempts;
    int result = kInterfaceNoMatch;
    while (left > 0) {
      --left;
      result = select_interface(local_address, broadcast_address, letters);
      if (result == kInterfaceChosen) break;
      LATTIX_LOG("Failed to find a usable interface, retrying... \n");
      win::Sleep(1);
    }
    LATTIX_LOG("retries? [%d]\n", left);
    if (result != kInterfaceChosen) return StartFailed(*this, kStartNoInterface);
    discovery_address = local_address;
    udp_interface = interface_index(local_address);
  }
  if (StopRequested(*this)) return;

  transfer_settings_t settings;
  settings.address = local_address;
  settings.use_port_range = use_port_range;
  settings.port_low = port_low;
  settings.port_high = port_high;
  settings.tmp_path = core_tmp_path();
  transfer_pipe = transfer_thread_new(context, settings, transfer_thread);
  if (!transfer_pipe) {
    std::fputs("[liblattix] Failed to start thread\n", stderr);
    return StartFailed(*this, kStartNoThread);
  }
  transfer_port = wait_for_io_ready(*this);
  if (transfer_port < 0) return StartFailed(*this, transfer_port == -1 ? kStartNoPorts : kStartNoThread);
  if (StopRequested(*this)) return;
  {
    ZmsgPtr m = zmsg_make();
    zmsg_add_text(m.get(), "SET_VALUE");
    zmsg_add_text(m.get(), "TMP_PATH");
    zmsg_add_text(m.get(), settings.tmp_path);
    send_plain(std::move(m), transfer_pipe.get());
  }

  std::string activeName, activeAddress;
  active_interface(activeName, activeAddress);
  if (!activeName.empty() && !emulator_mode) {
    LATTIX_LOG("set Active Iface Info\n");
    if (listener) listener->onActiveIface(activeName, activeAddress, "");
  }

  // The PUB and PULL ports, on the chosen address only.
  bool bound = false;
  for (int attempt = 0; attempt < kPortAttempts && !bound; ++attempt) {
    pub = zsocket_new(context, ZMQ_PUB);
    zsocket_set(pub.get(), ZMQ_SNDHWM, kPubHighWaterMark);
    if (port == -1) port = lattix_random_port(use_port_range, port_low, port_high);
    if (pub && Bind(pub.get(), local_address, port)) {
      pull = zsocket_new(context, ZMQ_PULL);
      zsocket_set(pull.get(), ZMQ_RCVHWM, kSocketHighWaterMark);
      bound = pull && Bind(pull.get(), local_address, port + 1);
    }
    if (bound) {
      gLastBoundPort = port;
    } else {
      port = -1;
      pub.reset();
      pull.reset();
      win::Sleep(100);
    }
  }
  if (!bound) {
    LATTIX_LOG("Cannot bind ports, exiting\n");
    return StartFailed(*this, kStartNoPorts);
  }
  if (StopRequested(*this)) return;
  pub_port = port;
  pull_port = port + 1;
  network_connected = true;

  sub = zsocket_new(context, ZMQ_SUB);
  zsocket_set(sub.get(), ZMQ_RCVHWM, kSocketHighWaterMark);
  zsocket_set(sub.get(), ZMQ_RECONNECT_IVL, kReconnectMs);
  zsocket_set(sub.get(), ZMQ_RECONNECT_IVL_MAX, kReconnectMaxMs);

  if (multi_hop_discovery) use_periodic_beacon = true;
  udp.reset(udp_open(*this, !multi_hop_discovery));
  udp_polled = true;

  peers.clear();
  node_name = make_node_name(letters, pub_port);
  {
    std::lock_guard<std::mutex> lock(cache_lock);
    cached_name = node_name;
    cached_address = local_address;
    cached_port = pub_port;
  }
  LATTIX_LOG("nodename[%s]\n", node_name.c_str());
  const std::string self = "@" + node_name;
  zmq_setsockopt(sub.get(), ZMQ_SUBSCRIBE, self.data(), self.size());
  joined_channels.clear();
  channel_security.clear();
  file_messages.clear();
  halt_stamps.clear();

  const uint64_t started = now_ms();
  next_beacon = started + uint64_t(beacon_interval.load()) + uint64_t(beacon_jitter(0));
  next_peer_check = started + 1000;

  zmq_setsockopt(sub.get(), ZMQ_SUBSCRIBE, kPublicChannel, std::strlen(kPublicChannel));
  joined_channels[kPublicChannel] = "exists";
  channel_security[kPublicChannel] = security_public_channel ? kSecureChannel : kNoneSecure;
  ++discovery_checksum;
  if (listener) listener->onCoreListening();
  initDiscoveryValue();
  LATTIX_LOG("polling start/cashed->pub_port=%d\n", pub_port);
  anr_debug |= ANR_POLLING_STARTED;

  for (;;) {
    const uint64_t before = now_ms();
    const long long wait = std::clamp<long long>((long long)next_beacon - (long long)before, 0, 1000);
    zmq_pollitem_t items[5] = {
        {nullptr, udp_polled ? udp.get() : -1, ZMQ_POLLIN, 0},
        {pipe_work.get(), 0, ZMQ_POLLIN, 0},
        {transfer_pipe.get(), 0, ZMQ_POLLIN, 0},
        {sub.get(), 0, ZMQ_POLLIN, 0},
        {pull.get(), 0, ZMQ_POLLIN, 0},
    };
    if (zmq_poll(items, 5, long(wait)) < 0 && zmq_errno() != EINTR) {
      LATTIX_LOG("Context has been shut down!!\n");
      {
        std::lock_guard<std::mutex> lock(cache_lock);
        cached_name.clear();
        cached_address.clear();
        cached_port = -1;
      }
      zmq_send(transfer_pipe.get(), "HALT", 4, ZMQ_DONTWAIT);
      anr_debug |= ANR_CONTEXT_SHUT_DOWN;
      break;
    }
    const uint64_t now = now_ms();
    if (items[0].revents & ZMQ_POLLIN) {
      if (multi_hop_discovery) {
        handle_udp_unicast_activity(*this);
      } else {
        handle_udp_activity(*this);
      }
    }
    if (items[1].revents & ZMQ_POLLIN) {
      ZmsgPtr command = zmsg_recv_nowait(pipe_work.get());
      if (command && handle_agent_command(*this, std::move(command)) == -1) {
        anr_debug |= ANR_HALTED_BY_COMMAND;
        break;
      }
    }
    if (items[2].revents & ZMQ_POLLIN) {
      if (ZmsgPtr event = zmsg_recv_nowait(transfer_pipe.get()))
        handle_transfer_event(*this, std::move(event));
    }
    for (int i : {3, 4}) {
      if (!(items[i].revents & ZMQ_POLLIN)) continue;
      recv_info_t info;
      if (ZmsgPtr message = zmsg_recv_sec(items[i].socket, *this, &info))
        handle_peer_message(*this, std::move(message), info);
    }
    beacon_step(*this, now);
    if (now >= next_peer_check) {
      peer_check_expiry(*this, now);
      next_peer_check = now + 1000;
    }
  }

  joined_channels.clear();
  peers.clear();
  file_messages.clear();
  channel_security.clear();
  halt_stamps.clear();
  LATTIX_LOG("polling end!!\n");
  anr_debug |= ANR_POLLING_ENDED;
  if (transfer_thread.joinable()) transfer_thread.join();
  pub.reset();
  pipe_work.reset();
  transfer_pipe.reset();
  sub.reset();
  pull.reset();
  {
    // The stop that ended this run is spent.
    std::lock_guard<std::mutex> lock(pipe_lock);
    pipe_svc.reset();
    halt_requested = false;
  }
  udp.reset();
  cached_init();
  {
    std::lock_guard<std::mutex> lock(cache_lock);
    cached_name.clear();
    cached_address.clear();
    cached_port = -1;
  }
  if (listener) listener->onCoreStopped();
  LATTIX_LOG("polling end\n");
}

}  // namespace lattix
