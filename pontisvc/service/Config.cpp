#include "pontisvc/service/Config.h"

#include <sys/resource.h>
#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <algorithm>
#include <cstring>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ServicePort.h"

namespace {

// Descriptors kept for everything but library clients (log files, the control socket, the
// standard streams, the sanitizers' own) before the rest is halved: one half for the clients,
// the other for the phones' forwarded sockets.
constexpr rlim_t kOtherDescriptors = 64;

uint32_t ClientLimit() {
  rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1000;
  if (limit.rlim_cur <= kOtherDescriptors + 2) return 1;
  return uint32_t(std::min<rlim_t>((limit.rlim_cur - kOtherDescriptors) / 2, 1000));
}

}  // namespace

_CONNSVC_CONFIG& Connsvc_Config() {
  static _CONNSVC_CONFIG config;
  return config;
}

_CONNSVC_HOST_IDENTITY& Connsvc_HostIdentity() {
  static _CONNSVC_HOST_IDENTITY identity = {};
  return identity;
}

void Connsvc_Config_SetDefaults() {
  auto& c = Connsvc_Config();
  c.usbDeviceNode = "/dev/vexausbcon";
  c.serverAddress = "127.0.0.1";
  c.serverPort = ConnPort_ServicePort();
  c.dataAddress = "127.0.0.1";
  c.usbRequestTimeout = 5000;
  c.linkWord = 1;
  c.linkValue = 3000;
  c.linkSizeA = 4095;
  c.linkSizeB = 4095;
  c.linkSizeC = 4095;
  c.usbCountA = 100;
  c.usbCountB = 100;
  c.usbTransferSizeA = 262080;
  c.usbTransferSizeB = 65520;
  for (auto& s : c.socketSizes) s = 1048576;
  c.windowSizes[0] = 524288;
  c.windowSizes[1] = 262144;
  c.windowSizes[2] = 524288;
  c.windowSizes[3] = 262144;
  c.forwardingLimit = 100;
  c.usbNotificationFlag = 0;
  c.clientIdleTimeout = 30000;
  c.clientOutputLimit = 1048576;
  c.clientLimit = ClientLimit();
}

int32_t Connsvc_GetHostIdentity(char* hostId, char* computerName) {
  if (!hostId || !computerName) {
    CONN_TRACE(CONNLOG_CATEGORY_PROCESS, 1, L"host identity buffer missing");
    return -4;
  }
  std::memset(computerName, 0, 64);
  // The system reports the name into 64 characters; a longer one does not fit and fails.
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || std::strlen(name) > 63) {
    CONN_TRACE(CONNLOG_CATEGORY_PROCESS, 1, L"computer name not available");
    return -1;
  }
  std::memcpy(computerName, name, std::strlen(name));

  std::memset(hostId, 0, 64);
  boost::uuids::random_generator_mt19937 generate;
  const std::string text = boost::uuids::to_string(generate());
  std::memcpy(hostId, text.data(), std::min<size_t>(text.size(), 63));
  return 0;
}
