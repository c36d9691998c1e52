// The link-up of VexaDevice: over USB, the phone is found in the connectivity library's device
// list by its device id, opened, and the port table forwarded, and the main channel connects to
// the first forward's endpoint; over Wi-Fi the main channel connects to the phone's address,
// given or that of a phone of the Wi-Fi device list once it has accepted the PC.
// Each runs on the device's connect thread; the device-list search runs on a thread of the
// connect thread's, which it joins. Every wait ends early when the device is destroyed or a
// newer connect asks this one to give up.
#include <cstring>
#include <string>
#include <utility>

#include "app/link/ConnlibFunctions.h"
#include "app/link/DeviceConstants.h"
#include "app/link/DeviceListManager.h"
#include "app/link/UsbDeviceInstanceId.h"
#include "app/link/VexaDevice.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/Convert.h"

namespace {

// A phone listed once as a PTP camera: it has no phone link to connect.
constexpr const wchar_t* kPtpProductIds[] = {L"PID_6865", L"PID_6866"};
// A list whose entries never name the phone is given up after this many.
constexpr int kMaxUnmatchedLists = 15;
constexpr int kPortOpenTries = 3;
constexpr size_t kAddressLength = 16;  // the library's address text, and DeviceInfo's

// The process-wide request of a Wi-Fi connect to an explicit address, replaced by each
// ConnectWifi with an address and taken by the Wi-Fi connect thread that uses it.
std::mutex g_connectRequestLock;
std::unique_ptr<_devInfo> g_connectRequest;  // under g_connectRequestLock

CString Wide(const std::string& utf8) { return CString(win::Utf8ToWide(utf8).c_str()); }

// The address into DeviceInfo's field, cut to fit with its terminator.
void StoreAddress(DeviceInfo* info, const std::string& address) {
  if (!info) return;
  std::memset(info->_ipAddress, 0, sizeof info->_ipAddress);
  std::memcpy(info->_ipAddress, address.data(), std::min(address.size(), sizeof info->_ipAddress - 1));
}

}  // namespace

static_assert(sizeof(ConnlibConnectionParam) == offsetof(_PortInfo, connectionHandle),
              "a port entry is the library's connection parameter followed by its handle");

std::string VexaDevice::GetSuid() const {
  std::lock_guard<std::mutex> hold(_linkTextsLock);
  return _suid;
}

CString VexaDevice::GetLocalAddress() const {
  std::lock_guard<std::mutex> hold(_linkTextsLock);
  return _localAddress;
}

void VexaDevice::SetIsConnecting(int connecting) {
  _isConnecting = connecting;
  _Log(1, L"VexaDevice::SetIsConnecting", __LINE__, L"IsConnecting = %s", connecting ? L"TRUE" : L"FALSE");
}

// --- The connect threads ----------------------------------------------------------------------

void VexaDevice::RetireConnectingThreads(std::unique_lock<std::mutex>& hold, const wchar_t* function) {
  const boost::thread::id self = boost::this_thread::get_id();
  for (;;) {
    boost::thread* slot = nullptr;
    if (_retiredConnectingThread.joinable() && _retiredConnectingThread.get_id() != self)
      slot = &_retiredConnectingThread;
    else if (_connectingThread.joinable() && _connectingThread.get_id() != self)
      slot = &_connectingThread;
    if (!slot) break;
    const bool current = slot == &_connectingThread;
    boost::thread previous = std::move(*slot);
    // Its waits end and its steps give up; it is joined outside the lock, since on its way
    // out it may ask for a connect itself.
    win::SetEvent(_connectInterruptEvent);
    hold.unlock();
    if (current && function) _Log(1, function, __LINE__, L"[%s] _connectingThread->join() START", function);
    previous.join();
    if (current && function) {
      SetIsConnecting(0);
      _Log(1, function, __LINE__, L"[%s] _connectingThread->join() COMPLETED", function);
    }
    hold.lock();
  }
  // Asked for from the connect thread itself: it ends after this call, and the next connect or
  // the destructor joins it.
  if (_connectingThread.joinable() && !_retiredConnectingThread.joinable())
    _retiredConnectingThread = std::move(_connectingThread);
}

void VexaDevice::StartConnectingThread(void (VexaDevice::*body)()) {
  std::unique_lock<std::mutex> hold(_connectLock);
  if (_isClosing) return;
  RetireConnectingThreads(hold, nullptr);    // one that came meanwhile
  if (_connectingThread.joinable()) return;  // only while a connect thread would replace itself twice
  win::ResetEvent(_connectInterruptEvent);
  _connectingThread = boost::thread([this, body] { (this->*body)(); });
}

void VexaDevice::Connect() {
  static const wchar_t kFn[] = L"VexaDevice::Connect";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  {
    std::unique_ptr<boost::thread> stopping;
    {
      std::lock_guard<std::mutex> hold(_stopThreadLock);
      if (_stopMainControlThread && _stopMainControlThread->get_id() != boost::this_thread::get_id())
        stopping = std::move(_stopMainControlThread);
    }
    if (stopping) {
      _Log(1, kFn, __LINE__, L"[%s] _stopMainControlThread->join() START", kFn);
      if (!stopping->try_join_for(boost::chrono::milliseconds(_parameters.stopThreadJoinMs))) {
        // Still stopping (its waits are bounded): the device keeps it, and its end joins it.
        std::lock_guard<std::mutex> hold(_stopThreadLock);
        if (!_stopMainControlThread) _stopMainControlThread = std::move(stopping);
      }
      if (stopping && stopping->joinable()) stopping->join();  // another stop took the slot meanwhile
      _Log(1, kFn, __LINE__, L"[%s] _stopMainControlThread->join() COMPLETED", kFn);
    }
  }
  {
    std::unique_lock<std::mutex> hold(_connectLock);
    RetireConnectingThreads(hold, kFn);
  }
  if (IDeviceDelegate* delegate = _deviceDelegate)
    delegate->IDevice_OnWaitForDisconnectionThreadTermination();
  _terminalInfoWaitMs = _parameters.terminalInfoWaitUsbMs;
  StartConnectingThread(&VexaDevice::ConnectingRelaxisThread);
}

void VexaDevice::ConnectWifi(CString address) {
  static const wchar_t kFn[] = L"VexaDevice::ConnectWifi";
  {
    std::unique_lock<std::mutex> hold(_connectLock);
    RetireConnectingThreads(hold, kFn);
  }
  if (!address.IsEmpty()) {
    auto request = std::make_unique<_devInfo>();
    request->ipAddress = address;
    std::lock_guard<std::mutex> hold(g_connectRequestLock);
    g_connectRequest = std::move(request);
  }
  {
    std::lock_guard<std::mutex> hold(_linkTextsLock);
    _wifiAddress = _deviceId;
  }
  _terminalInfoWaitMs = _parameters.terminalInfoWaitWifiMs;
  StartConnectingThread(&VexaDevice::ConnectingWifiThread);
}

// --- USB ----------------------------------------------------------------------------------------

void VexaDevice::ConnectingRelaxisThread() {
  static const wchar_t kFn[] = L"VexaDevice::ConnectingRelaxisThread";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ========== USB CONNECTING THREAD START ==========");
  if (IDeviceDelegate* delegate = _deviceDelegate)
    delegate->IDevice_OnSetConnectionType(ConnectionInfo::TYPE_USB);
  _connectionInfo._isUsbThreadRunning = 1;
  SetIsConnecting(1);
  DeliverDeviceEvent(DEVICE_EVENT_CONNECTING);
  for (const wchar_t* ptp : kPtpProductIds) {
    if (_deviceId.Find(ptp) >= 0) {
      _Log(1, kFn, __LINE__, L"PTP device connected!");
      DeliverDeviceEvent(DEVICE_EVENT_PTP_DEVICE_CONNECTED);
      SetIsConnecting(0);
      return;
    }
  }
  ForceStopDeviceFindingThread();
  if (!ConnectingUSBDriver()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ========== USB CONNECTION FAILED ==========");
    DeliverDeviceEvent(DEVICE_EVENT_USB_CONNECTION_FAILED);
  }
  SetIsConnecting(0);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][%s] <---", kFn);
}

int VexaDevice::ConnectingUSBDriver() {
  static const wchar_t kFn[] = L"VexaDevice::ConnectingUSBDriver";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ========== Try to Connect USB ==========");
  if (!GetDeviceFromDriver()) return 0;
  DeliverDeviceEvent(DEVICE_EVENT_USB_CONNECTING);
  if (!GetConnectionFromDriver()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] GetConnectionFromDriver fail\n");
    return 0;
  }
  DeliverDeviceEvent(DEVICE_EVENT_GET_DEVICE_INFO);
  if (!StartMainControlWithType(ConnectionInfo::TYPE_USB, GetLocalAddress())) {
    _mainSocketStatus = RELAXIS_DISCONNECTED;
    if (_deviceInfo) _deviceInfo->_connected = 0;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] MainChannel Connection fail\n");
    return 0;
  }
  if (_mainSocketStatus != RELAXIS_CONNECTED) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Connectivity will be continued by StartMainControlByCallback.\n");
    return 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] MainChannel Connection requested.\n");
  _connectionInfo._connectionType = ConnectionInfo::TYPE_USB;
  _connectionInfo._isConnected = 1;
  EnvironVar::SetConnectedDeviceConnType(L"USB");
  if (IDeviceDelegate* delegate = _deviceDelegate) delegate->IDevice_OnAppStartIndication(1);
  DeliverDeviceEvent(DEVICE_EVENT_NETWORK_SEARCHED);
  // Connected over the cable: the phones found on the network are no choice any more.
  if (const std::shared_ptr<DeviceListManager> list = DeviceListManager::GetInstance()) list->RemoveAllDevices();
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] NetworkSearch invoked \n");
  return 1;
}

void VexaDevice::JoinDeviceFindingThread() {
  if (_deviceFindingThread.joinable()) _deviceFindingThread.join();
}

int VexaDevice::GetDeviceFromDriver() {
  static const wchar_t kFn[] = L"VexaDevice::GetDeviceFromDriver";
  if (_deviceCount > 0) return 1;
  // A search of an earlier connect has ended or was asked to (the connect that started it
  // stopped it before it ended); it is joined before the next one starts.
  JoinDeviceFindingThread();
  win::ResetEvent(g_deviceListEvent);
  win::ResetEvent(_searchWakeEvent);
  _stopDeviceFinding = 0;
  _deviceFindingThread = boost::thread([this, id = _deviceId] { GetDeviceThread(id); });
  const HANDLE handles[] = {g_deviceListEvent, _teardownEvent, _connectInterruptEvent};
  const DWORD waited = win::WaitForMultipleObjects(3, handles, FALSE, _parameters.deviceListWaitMs);
  if (waited != win::WAIT_OBJECT_0) {
    if (waited == win::WAIT_TIMEOUT)
      _Log(3, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibGetDeviceList Timeout. Device count is %d",
           int(_deviceCount));
    else
      _Log(3, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibGetDeviceList Failed. Device count is %d",
           int(_deviceCount));
    ForceStopDeviceFindingThread();
    win::SetEvent(_searchWakeEvent);  // also a search that has not yet counted itself as running
    _stopDeviceFinding = 1;
    JoinDeviceFindingThread();
    _stopDeviceFinding = 0;
    return 0;
  }
  JoinDeviceFindingThread();  // it has reported: its last step is done or about to be
  if (!_deviceFound) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibGetDeviceList is failed");
    return 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibGetDeviceList is success");
  _deviceFound = 0;
  return 1;
}

void VexaDevice::GetDeviceThread(CString deviceId) {
  static const wchar_t kFn[] = L"VexaDevice::GetDeviceThread";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] deviceID: %s", deviceId.GetString());
  _isDeviceFindingActive = 1;
  // A stop request (or the device's end) is honoured once, where the search would go on.
  auto stopRequested = [this] {
    if (!_stopDeviceFinding && !_isClosing) return false;
    _stopDeviceFinding = 0;
    return true;
  };
  auto pause = [this] {
    const HANDLE handles[] = {_searchWakeEvent, _teardownEvent};
    win::WaitForMultipleObjects(2, handles, FALSE, _parameters.deviceListRetryMs);
    _isDeviceFindingActive = 1;
  };
  auto finished = [this] {
    // The controller signals the device-list event and counts the search as ended.
    if (_controller) {
      _controller->StopFindingAllDevices();
    } else {
      _isDeviceFindingActive = 0;
      win::SetEvent(g_deviceListEvent);
    }
  };
  int retry = 0;
  int unmatched = 0;
  while (!stopRequested()) {
    ConnlibDeviceEntry* list = nullptr;
    int32_t count = 0;
    const int32_t result = Connlib().GetDeviceList(&list, &count);
    std::vector<ConnlibDeviceEntry> entries;
    if (list) {
      // The block is the library's to give back; the search keeps a copy.
      if (result == CONNLIB_OK && count > 0) entries.assign(list, list + count);
      Connlib().GetDeviceListFree(list);
    }
    if (result != CONNLIB_OK) count = 0;
    _lastLibraryResult = result;
    _deviceCount = count;
    {
      std::lock_guard<std::mutex> hold(_linkTextsLock);
      _deviceList = entries;
    }
    if (result < 0)
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] ConnlibGetDeviceList return error (error code = %d, deviceId = %s)",
           int(result), deviceId.GetString());

    if (result == CONNLIB_NOT_READY || count <= 0 || entries.empty()) {
      if (result == CONNLIB_NOT_READY)
        _Log(1, kFn, __LINE__,
             L"[MorvaneKelda Connection] Service is not Ready (retry = %d, DeviceCount = %d, deviceId = %s)",
             retry, int(count), deviceId.GetString());
      else if (count <= 0)
        _Log(1, kFn, __LINE__,
             L"[MorvaneKelda Connection] Can't found device (retry = %d, DeviceCount = %d, deviceId = %s)",
             retry, int(count), deviceId.GetString());
      else
        _Log(1, kFn, __LINE__,
             L"[MorvaneKelda Connection] DeviceInfo is NULL (retry = %d, DeviceCount = %d, deviceId = %s)",
             retry, int(count), deviceId.GetString());
      pause();
      ++retry;
      continue;
    }

    if (entries[0].deviceState == 0) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] device is offline (daemon is not ready, deviceId = %s)",
           deviceId.GetString());
      break;
    }
    std::string suid;
    for (size_t i = 0; i < entries.size(); ++i) {
      const ConnlibDeviceEntry& entry = entries[i];
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [%d] ModelName: %s, iSerialNumber: %s", int(i),
           Wide(ConnlibFieldText(entry.ModelName)).GetString(),
           Wide(ConnlibFieldText(entry.iSerialNumber)).GetString());
      const std::string entrySuid = ConnlibFieldText(entry.suid);
      if (entrySuid.empty()) continue;
      const CString usbId = GetUsbDeviceInstanceId(Wide(ConnlibFieldText(entry.DevicePath)));
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [%d] usbID: %s, suid: %s", int(i), usbId.GetString(),
           Wide(entrySuid).GetString());
      if (usbId.CompareNoCase(deviceId) == 0) {
        suid = entrySuid;
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [%d] ===== Got suid! =====", int(i));
        break;
      }
    }
    {
      std::lock_guard<std::mutex> hold(_linkTextsLock);
      _suid = suid;
    }
    if (!suid.empty()) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] ConnlibGetDeviceList success DeviceCount = %d, Suid = %s, deviceId = "
           L"%s",
           int(count), Wide(suid).GetString(), deviceId.GetString());
      _deviceFound = 1;
      finished();
      return;
    }
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] ConnlibGetDeviceList fail (retry = %d, DeviceCount = %d, deviceId = %s)",
         retry, int(count), deviceId.GetString());
    pause();
    ++retry;
    if (++unmatched >= kMaxUnmatchedLists) {
      _deviceFound = 0;
      finished();
      return;
    }
  }
  win::SetEvent(g_deviceListEvent);
  _isDeviceFindingActive = 0;
}

int32_t VexaDevice::OpenForward(_PortInfo& entry, const std::function<void(int, int32_t)>& failed) {
  ConnlibConnectionParam param;
  std::memcpy(&param, &entry, sizeof param);
  int32_t result = CONNLIB_UNKNOWN_HANDLE;
  for (int attempt = 0; attempt < kPortOpenTries; ++attempt) {
    if (attempt > 0) {
      const HANDLE handles[] = {_teardownEvent, _connectInterruptEvent};
      if (win::WaitForMultipleObjects(2, handles, FALSE, _parameters.portOpenRetryMs) != win::WAIT_TIMEOUT)
        return result;
    }
    int32_t connection = 0;
    result = Connlib().ConnectionOpen(_deviceHandle, &param, &connection);
    if (result == CONNLIB_OK) {
      entry.connectionHandle = uint32_t(connection);
      return result;
    }
    failed(attempt, result);
  }
  return result;
}

int VexaDevice::GetConnectionFromDriver() {
  static const wchar_t kFn[] = L"VexaDevice::GetConnectionFromDriver";
  if (_deviceCount <= 0) {
    if (!GetDeviceFromDriver()) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] GetDeviceFromDriver failed.");
      return 0;
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] GetDeviceFromDriver success.");
  }
  const std::string suid = GetSuid();
  if (_deviceCount <= 0 || suid.empty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibDeviceOpen fail (suid is null) \n");
    return 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Start ConnlibDeviceOpen deviceCount = %d, hStack = %d",
       int(_deviceCount), int(_stackHandle));
  int32_t device = 0;
  if (Connlib().DeviceOpen(_stackHandle, suid.c_str(), &device) != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibDeviceOpen failed.");
    return 0;
  }
  _deviceHandle = device;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibDeviceOpen success.");
  if (_controller) _controller->InsertDeviceSuid(Wide(suid), _deviceId);

  std::vector<_PortInfo*> ports;
  {
    std::lock_guard<std::mutex> hold(_portTableLock);
    for (const auto& entry : _portInfos) ports.push_back(entry.get());
  }
  if (ports.empty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] portInfos is empty!!!");
    return 0;
  }
  int n = 1;
  for (_PortInfo* port : ports) {
    const int phonePort = int(port->phonePort);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] %d%d%d port will br opened", n, phonePort, n * n);
    const int32_t result = OpenForward(*port, [&](int retry, int32_t error) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] ConnlibConnectionOpen failed Port = %d%d%d (retry = %d, errorcode = "
           L"%d)",
           n, phonePort, n * n, retry, int(error));
    });
    if (result != CONNLIB_OK) return 0;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionOpen success Port = %d%d%d", n,
         phonePort, n * n);
    ++n;
  }

  const int32_t first = int32_t(ports.front()->connectionHandle);
  char address[kAddressLength + 1] = {};
  if (Connlib().ConnectionGetIpAddr(first, address) != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionGetIpAddr failed.");
    return 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionGetIpAddr success.");
  int32_t port = 0;
  if (Connlib().ConnectionGetPort(first, &port) != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionGetPort failed.");
    return 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionGetPort success.");
  const std::string text(address, strnlen(address, kAddressLength));
  _Log(LOG_PRIVATE, kFn, __LINE__, L"IpAddr = %s", Wide(text).GetString());
  _Log(LOG_PRIVATE, kFn, __LINE__, L"Port = %d", int(port));
  {
    std::lock_guard<std::mutex> hold(_linkTextsLock);
    _localAddress = Wide(text);
  }
  StoreAddress(_deviceInfo, text);
  if (_deviceInfo) {
    _deviceInfo->_port = port;
    _deviceInfo->_connected = 0;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceInfo is set \n");
  return 1;
}

bool VexaDevice::OpenPort(int phonePort) {
  static const wchar_t kFn[] = L"VexaDevice::OpenPort";
  std::lock_guard<std::mutex> serial(_openPortLock);
  {
    std::lock_guard<std::mutex> hold(_portTableLock);
    for (const auto& entry : _portInfos) {
      if (int(entry->phonePort) == phonePort) {
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] %d port is already opened\n", phonePort);
        return false;
      }
    }
  }
  auto entry =
      std::make_unique<_PortInfo>(_PortInfo::PROTOCOL_TCP, _PortInfo::OPERATION_2, uint32_t(phonePort), 0);
  int tries = 0;
  const int32_t result = OpenForward(*entry, [&](int retry, int32_t) { tries = retry + 1; });
  if (result != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] %d port is not opened, error = %d \n", phonePort,
         int(result));
    return false;
  }
  ++tries;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibConnectionOpen success Port = %d%d%d", tries,
       phonePort, tries * tries);
  std::lock_guard<std::mutex> hold(_portTableLock);
  _portInfos.push_back(std::move(entry));
  return true;
}

// --- Wi-Fi --------------------------------------------------------------------------------------

void VexaDevice::ConnectingWifiThread() {
  static const wchar_t kFn[] = L"VexaDevice::ConnectingWifiThread";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ########### WIFI CONNECTING THREAD START ###########");
  // The Wi-Fi device list, while there is one, stops looking for phones meanwhile.
  SetWifiListState(6);  // WLAN_TIMER_STOP
  SetIsConnecting(1);
  DeliverDeviceEvent(DEVICE_EVENT_CONNECTING);
  CString wifiId;
  {
    std::lock_guard<std::mutex> hold(_linkTextsLock);
    wifiId = _wifiAddress;
  }
  const std::shared_ptr<DeviceListManager> list = DeviceListManager::GetInstance();
  const std::unique_ptr<_devInfo> node = list ? list->FindDeviceWithID(wifiId) : nullptr;

  std::unique_ptr<_devInfo> request;
  {
    std::lock_guard<std::mutex> hold(g_connectRequestLock);
    request = std::move(g_connectRequest);
  }
  if (request) {
    ConnectWifiMainChannel(request->ipAddress);
  } else if (!node) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [ERROR] DevInfo == NULL, WIFI ID : %s",
         wifiId.GetString());
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][%s] Connection result failed.", kFn);
    InvokeDeviceEvent(DEVICE_EVENT_ERROR_WIFI);
  } else if (!list->IsDevInfoValid(*node)) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][%s] Connection result failed.", kFn);
    InvokeDeviceEvent(DEVICE_EVENT_ERROR_WIFI);
  } else {
    DeliverDeviceEvent(DEVICE_EVENT_WIFI_CONNECTING);
    ConnectWifiNode(*list, *node);
  }
  SetIsConnecting(0);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ########### WIFI CONNECTING THREAD END ###########");
}

bool VexaDevice::ConnectWifiMainChannel(const CString& phoneAddress) {
  StoreAddress(_deviceInfo, win::WideToUtf8(phoneAddress.GetString()));
  if (!StartMainControlWithType(ConnectionInfo::TYPE_WIFI, phoneAddress)) {
    InvokeDeviceEvent(DEVICE_EVENT_ERROR_WIFI);
    return false;
  }
  if (_deviceInfo) _deviceInfo->_connected = 1;
  _connectionInfo._connectionType = ConnectionInfo::TYPE_WIFI;
  _connectionInfo._isConnected = 1;
  EnvironVar::SetConnectedDeviceConnType(L"WIFI");
  DeliverDeviceEvent(DEVICE_EVENT_NETWORK_SEARCHED);
  return true;
}

void VexaDevice::ConnectWifiNode(DeviceListManager& list, const _devInfo& node) {
  static const wchar_t kFn[] = L"VexaDevice::ConnectingWifiThread";
  WLanAutoConDiscoveryManager& manager = list.GetDiscoveryManager();
  const int result = node.kind == DeviceListManager::kNodeReadyForAccept ? manager.ConnectToDevice(node)
                                                                          : WLanAutoConDiscoveryManager::CONNECT_FAIL;
  if (node.kind == DeviceListManager::kNodeReadyForAccept && result == WLanAutoConDiscoveryManager::CONNECT_TIMEOUT) {
    InvokeDeviceEvent(DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED);
    return;
  }
  if (result != WLanAutoConDiscoveryManager::CONNECT_SUCCESS) {
    const int response = manager.GetNodeResponse();
    _Log(1, kFn, __LINE__, L"[%s] returns %d.", kFn, response);
    InvokeDeviceEvent(response == WLanAutoConDiscoveryManager::NODE_RESPONSE_REFUSED ? DEVICE_EVENT_ERROR_WIFI_REFUSED
                                                                                     : DEVICE_EVENT_ERROR_WIFI);
    return;
  }
  const std::unique_ptr<_devInfo> accepted = manager.GetConnectedNode();
  if (!accepted) {
    InvokeDeviceEvent(DEVICE_EVENT_ERROR_WIFI);
    return;
  }
  if (IDeviceDelegate* delegate = _deviceDelegate) delegate->IDevice_OnSetConnectionType(ConnectionInfo::TYPE_WIFI);
  StoreAddress(_deviceInfo, win::WideToUtf8(accepted->ipAddress.GetString()));
  EnvironVar::SetMyIp(accepted->localIpAddress);
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[MorvaneKelda Connection] phone ip : %s, pc ip : %s",
       accepted->ipAddress.GetString(), accepted->localIpAddress.GetString());
  if (accepted->ipAddress.IsEmpty() || accepted->localIpAddress.IsEmpty())
    win::MessageBoxW(nullptr, L" Connection fail, Please check wifi connection and try again", L"", win::MB_OK);
  if (ConnectWifiMainChannel(accepted->ipAddress))
    _Log(1, kFn, __LINE__, L"[WLANAUTOCON] ############ MainControl Connected ############");
}
