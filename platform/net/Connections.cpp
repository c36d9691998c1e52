#include "platform/net/Connections.h"

#include <fcntl.h>
#include <linux/rfkill.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

// Each of nmcli's steps; NetworkManager answers in well under a second when it runs.
constexpr DWORD kNmcliTimeoutMs = 20000;
constexpr size_t kEventSize = RFKILL_EVENT_SIZE_V1;
static_assert(kEventSize == 8);

std::string SwitchDevice() {
  const char* path = std::getenv("KELDA_RFKILL_DEVICE");
  return path && *path ? path : "/dev/rfkill";
}

const wchar_t* KindName(uint8_t type) {
  switch (type) {
    case RFKILL_TYPE_WLAN:
      return L"wlan";
    case RFKILL_TYPE_BLUETOOTH:
      return L"bluetooth";
    case RFKILL_TYPE_UWB:
      return L"uwb";
    case RFKILL_TYPE_WIMAX:
      return L"wimax";
    case RFKILL_TYPE_WWAN:
      return L"wwan";
    case RFKILL_TYPE_GPS:
      return L"gps";
    case RFKILL_TYPE_FM:
      return L"fm";
    case RFKILL_TYPE_NFC:
      return L"nfc";
    default:
      return L"unknown";
  }
}

struct Switch {
  uint32_t index = 0;
  uint8_t type = 0;
  bool soft = false, hard = false;
};

// The switches as the device's events describe them: each is added, changed and removed in
// turn. The kernel hands the current state as one added event per switch; a file holds
// whatever history was written to it.
std::vector<Switch> ReadSwitches(const std::string& device) {
  std::map<uint32_t, Switch> switches;
  base::UniqueFd fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  for (;;) {
    uint8_t record[kEventSize];
    // One record per read: the kernel then hands the version-1 layout whatever its own is.
    const ssize_t got = base::ReadSome(fd.get(), record, sizeof(record));
    if (got != ssize_t(sizeof(record))) break;  // the end, nothing more now, or a torn record
    rfkill_event event{};
    std::memcpy(&event, record, kEventSize);
    if (event.op == RFKILL_OP_DEL) {
      switches.erase(event.idx);
    } else if (event.op == RFKILL_OP_ADD || event.op == RFKILL_OP_CHANGE) {
      switches[event.idx] = Switch{event.idx, event.type, event.soft != 0, event.hard != 0};
    }
  }
  std::vector<Switch> out;
  for (const auto& [index, s] : switches) out.push_back(s);
  return out;
}

std::wstring KernelName(uint32_t index) {
  std::string name;
  base::UniqueFd fd(
      ::open(("/sys/class/rfkill/rfkill" + std::to_string(index) + "/name").c_str(), O_RDONLY | O_CLOEXEC));
  if (fd) base::ReadToEnd(fd.get(), name, 256);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name.empty() ? L"rfkill" + std::to_wstring(index) : Utf8ToWide(name);
}

HRESULT FromErrno(int error) {
  return error == EACCES || error == EPERM ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : E_FAIL;
}

class SwitchConnection : public INetConnection {
 public:
  SwitchConnection(std::string device, Switch state) : _device(std::move(device)), _state(state) {}

  HRESULT GetProperties(NETCON_PROPERTIES* properties) override {
    if (!properties) return E_POINTER;
    properties->pszwName = KernelName(_state.index);
    properties->pszwDeviceName = KindName(_state.type);
    return S_OK;
  }

  HRESULT Connect() override {
    if (_state.hard) return HRESULT_RETRY;
    if (!_state.soft) return S_OK;
    rfkill_event event{};
    event.idx = _state.index;
    event.type = _state.type;
    event.op = RFKILL_OP_CHANGE;
    event.soft = 0;
    uint8_t record[kEventSize];
    std::memcpy(record, &event, kEventSize);
    base::UniqueFd fd(::open(_device.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd) return FromErrno(errno);
    if (!base::WriteAll(fd.get(), record, sizeof(record))) return FromErrno(errno);
    _state.soft = false;
    return S_OK;
  }

 private:
  std::string _device;
  Switch _state;
};

class NetworkManagerConnection : public INetConnection {
 public:
  explicit NetworkManagerConnection(std::string nmcli) : _nmcli(std::move(nmcli)) {}

  HRESULT GetProperties(NETCON_PROPERTIES* properties) override {
    if (!properties) return E_POINTER;
    properties->pszwName = L"NetworkManager";
    properties->pszwDeviceName = L"nmcli";
    return S_OK;
  }

  HRESULT Connect() override {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"networking", "on"}, std::vector<std::string>{"radio", "wifi", "on"}}) {
      std::string output;
      DWORD exitCode = 0;
      const DWORD error = process::RunAndCapture(_nmcli, args, output, exitCode, kNmcliTimeoutMs);
      if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
      if (exitCode != 0) return E_FAIL;
    }
    return S_OK;
  }

 private:
  std::string _nmcli;
};

}  // namespace

HRESULT INetConnectionManager::EnumConnections(std::vector<std::unique_ptr<INetConnection>>* connections) {
  if (!connections) return E_POINTER;
  connections->clear();
  const std::string device = SwitchDevice();
  for (const Switch& s : ReadSwitches(device))
    connections->push_back(std::make_unique<SwitchConnection>(device, s));
  if (std::string nmcli = process::ResolveProgram("nmcli"); !nmcli.empty())
    connections->push_back(std::make_unique<NetworkManagerConnection>(std::move(nmcli)));
  return S_OK;
}

}  // namespace win
