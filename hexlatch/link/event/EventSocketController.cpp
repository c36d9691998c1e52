#include "event/EventSocketController.h"

#include <cstring>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "file/FileSocketController.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/Settings.h"
#include "notify/MessageHandler.h"
#include "notify/NotifyFromNative.h"
#include "packet/LinkPacket.h"
#include "packet/PacketParser.h"
#include "platform/sync/Sync.h"
#include "send/SendTask.h"
#include "send/SendThreadLooper.h"
#include "socket/SocketManager.h"
#include "socket/SocketManagerUDP.h"

namespace MorvaneKeldaNamespace {

namespace {

// What a secured link takes from the phone outside a record: the key exchange until it has
// finished, the heartbeat and the records themselves. Anything else in the clear could have
// come from anyone on the path.
bool takenInTheClear(uint8_t type, bool established) {
  return type == SECURITY_DATA || type == HEARTBEAT_REQUEST ||
         (type == SECURITY_KEY_EXCHANGE && !established);
}

}  // namespace

EventSocketController::EventSocketController(FileSocketController* files, MessageHandler* handler,
                                             SecurityHandler* security, NotifyFromNative* notifier,
                                             bool serverRole, int port, LinkClock& clock)
    : _files(files),
      _socketManager(std::make_unique<SocketManager>(port, this, -1, security, serverRole, notifier, clock)),
      _handler(handler),
      _notifier(notifier),
      _security(security),
      _connectWait(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _clock(clock) {}

EventSocketController::~EventSocketController() {
  _connectRequested = false;
  win::SetEvent(_connectWait);
  if (_socketManager) {
    LINK_LOG_INFO("~EventSocketController is called - isConnected: %s",
                  _socketManager->isReceiving() ? "True" : "False");
    // The close joins the receive thread and the connect thread with its handshake, so nothing
    // of the manager runs once it returns.
    LINK_LOG_INFO("<<WAIT DESTROY SEMAPHORE>> - IN");
    _socketManager->closeSocket();
    LINK_LOG_INFO("<<WAIT DESTROY SEMAPHORE>> - OUT");
    _socketManager.reset();
  }
  closeUdp();
  win::CloseHandle(_connectWait);
}

void EventSocketController::prepareConnect() {
  _connectRequested = true;
  win::ResetEvent(_connectWait);
}

int EventSocketController::usableLooper(const SenderLog& log, Needs needs,
                                        std::shared_ptr<SendThreadLooper>& looper) {
  if (!_socketManager) {
    LINK_LOG_ERROR("%s", log.noManager);
    return LINK_NO_SOCKET_MANAGER;
  }
  const bool connected = needs == Needs::Data
                             ? _socketManager->isConnected()
                             : (_socketManager->isSocketConnected() || _socketManager->connectHandshake());
  if (!connected) {
    if (log.notConnected) LINK_LOG_ERROR("%s", log.notConnected);
    return LINK_NOT_CONNECTED;
  }
  looper = _socketManager->sendThreadLooper();
  const bool usable = looper && (_socketManager->isSocketConnected() || _socketManager->connectHandshake());
  if (!usable) {
    if (log.noLooper)
      LINK_LOG_ERROR("%s", log.noLooper);
    else
      LINK_LOG_ERROR("Send Thread Looper is not available");
    return LINK_NO_SEND_THREAD;
  }
  return LINK_OK;
}

int EventSocketController::queue(const SenderLog& log, Needs needs, SendTask task) {
  std::shared_ptr<SendThreadLooper> looper;
  const int result = usableLooper(log, needs, looper);
  if (result != LINK_OK) return result;
  looper->submitTask(std::move(task));
  return LINK_OK;
}

int EventSocketController::sendKeyboardEvent(int action, int reserved, const uint8_t keys[4]) {
  KeyboardPayload payload{};
  payload.action = uint8_t(action);
  payload.reserved = uint8_t(reserved);
  std::memcpy(payload.keys, keys, sizeof(payload.keys));
  const int result =
      queue({"send_keyboard_event() - mSocketManager == NULL", "send_keyboard_event - No client connected"},
            Needs::Data, SendTask::packet(TASK_TYPE_ENCRYPTED_PACKET, buildPacket(KEYBOARD_EVENT, payload)));
  if (result == LINK_OK) {
    Settings::getInstance().touchLastInputTime();
    LINK_LOG_INFO("Server:: Saving Keyboard event Time");
  }
  return result;
}

int EventSocketController::sendMouseEvent(int action, int x, int y) {
  MousePayload payload{};
  payload.action = uint8_t(action);
  writeBe(payload.x, uint32_t(x));
  writeBe(payload.y, uint32_t(y));
  SendTask task = SendTask::packet(TASK_TYPE_LATEST_PACKET, buildPacket(MOUSE_EVENT, payload));
  // A secured link has no datagram path: its mouse events go as records with the rest.
  if (_socketManager && _socketManager->isUdpMode() && !_socketManager->isSecured()) {
    std::shared_ptr<SendThreadLooper> looper;
    {
      std::lock_guard<std::mutex> lock(_udpLock);
      if (_udp) looper = _udp->sendThreadLooper();
    }
    if (!_socketManager->isConnected()) return LINK_NOT_CONNECTED;
    if (!looper) return LINK_NO_SEND_THREAD;
    looper->submitTask(std::move(task));
    Settings::getInstance().touchLastInputTime();
    return LINK_OK;
  }
  const int result =
      queue({"send_mouse_event() - mSocketManager == NULL", "send_mouse_event - No client connected",
             "[EventSocketController::sendMouseEvent]SendThreadLooper is NULL"},
            Needs::Data, std::move(task));
  if (result == LINK_OK) {
    Settings::getInstance().touchLastInputTime();
    LINK_LOG_INFO("Server:: Saving Mouse event Time");
  }
  return result;
}

void EventSocketController::rebuildUdp(const char* peerAddress) {
  closeUdp();
  if (_socketManager->isSecured()) return;
  auto udp = std::make_unique<SocketManagerUDP>(this, peerAddress, _socketManager->isServerRole(), _notifier);
  udp->createSocket(peerAddress);
  std::lock_guard<std::mutex> lock(_udpLock);
  _udp = std::move(udp);
}

void EventSocketController::closeUdp() {
  std::unique_ptr<SocketManagerUDP> udp;
  {
    std::lock_guard<std::mutex> lock(_udpLock);
    udp = std::move(_udp);
  }
  if (udp) udp->closeSocket();
}

int EventSocketController::requestConfirmConnected() {
  return queue({"request_confirm_connected() - mSocketManager == NULL",
                "request_confirm_connected - No client connected"},
               Needs::Connection,
               SendTask::packet(TASK_TYPE_PACKET, buildPacket(CONFIRM_CONNECTED, FlagPayload{0})));
}

int EventSocketController::respondConfirmConnected() {
  return queue({"respond_confirm_connected() - mSocketManager == NULL",
                "respond_confirm_connected - No client connected"},
               Needs::Connection,
               SendTask::packet(TASK_TYPE_PACKET, buildPacket(CONFIRM_CONNECTED, FlagPayload{0})));
}

int EventSocketController::sendHeartBeatResponse() {
  return queue(
      {"sendHeartBeatResponse() - mSocketManager == NULL", "sendHeartBeatResponse - No client connected"},
      Needs::Data, SendTask::packet(TASK_TYPE_PACKET, buildPacket(HEARTBEAT_RESPONSE, FlagPayload{0})));
}

int EventSocketController::changeWorkingDevice(bool working) {
  const int result =
      queue({"change_working_device() - mSocketManager == NULL",
             "EventSocketController::change_working_device - No client connected"},
            Needs::Data,
            SendTask::packet(TASK_TYPE_PACKET, buildPacket(CHANGE_WORKING_DEVICE_NOTIFICATION,
                                                           FlagPayload{uint8_t(working ? 1 : 0)})));
  if (result == LINK_OK) LINK_LOG_INFO("settingWorkingDevice() is done. (packet_len = %d)", 5);
  return result;
}

int EventSocketController::requestScreenResolution() {
  const uint8_t type =
      Settings::getInstance().peerProtocolVersion == 0 ? SCREEN_RESOLUTION : SCREEN_RESOLUTION_REQUEST;
  return queue({"request_screen_resolution() - mSocketManager == NULL",
                "request_screen_resolution - No client connected"},
               Needs::Data, SendTask::packet(TASK_TYPE_PACKET, buildHeaderOnly(type)));
}

int EventSocketController::requestDeviceName() {
  const uint8_t type = Settings::getInstance().peerProtocolVersion == 0 ? DEVICE_NAME : DEVICE_NAME_REQUEST;
  return queue(
      {"request_device_name() - mSocketManager == NULL", "request_device_name - No client connected"},
      Needs::Data, SendTask::packet(TASK_TYPE_PACKET, buildHeaderOnly(type)));
}

int EventSocketController::sendCommonMessage(bool request, int requestId, const uint8_t* data,
                                             size_t length) {
  const SenderLog log = request ? SenderLog{"send_common_request() - mSocketManager == NULL",
                                            "send_common_request - No client connected"}
                                : SenderLog{"send_common_response() - mSocketManager == NULL",
                                            "send_common_response - No client connected"};
  if (Settings::getInstance().peerProtocolVersion < 3) {
    // Older phones take a message in one packet, whose length field bounds it.
    const size_t total = kPacketHeaderSize + sizeof(CommonSinglePayload) + length;
    if (total > 0xFFFF) {
      LINK_LOG_ERROR("Common message of %d bytes does not fit one packet", int(length));
      return LINK_BUFFER_REFUSED;
    }
    CommonSinglePayload payload{};
    writeBe(payload.requestId, uint32_t(requestId));
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? length : 0);
    return queue(log, Needs::Data,
                 SendTask::packet(
                     TASK_TYPE_ENCRYPTED_PACKET,
                     buildPacket(request ? COMMON_REQUEST_SINGLE : COMMON_RESPONSE_SINGLE, payload, bytes)));
  }
  return queue(log, Needs::Data,
               SendTask::message(request ? TASK_TYPE_COMMON_REQUEST : TASK_TYPE_COMMON_RESPONSE, requestId,
                                 data, data ? length : 0));
}

int EventSocketController::sendCommonRequest(int requestId, const uint8_t* data, size_t length) {
  return sendCommonMessage(true, requestId, data, length);
}

int EventSocketController::sendCommonResponse(int requestId, const uint8_t* data, size_t length) {
  return sendCommonMessage(false, requestId, data, length);
}

int EventSocketController::sendClipboard(const uint8_t* text, size_t length) {
  return queue({"send_clipboard() - mSocketManager == NULL", "send_clipboard - No client connected"},
               Needs::Data, SendTask::message(TASK_TYPE_CLIPBOARD, 0, text, text ? length : 0));
}

int EventSocketController::cancelFileSending() {
  return queue(
      {"cancel_file_sending() - mSocketManager == NULL", "cancel_file_sending - No client connected"},
      Needs::Data, SendTask::packet(TASK_TYPE_PACKET, buildHeaderOnly(CANCEL_FILE_SENDING)));
}

int EventSocketController::cancelFileReceiving() {
  return queue(
      {"cancel_file_receiving() - mSocketManager == NULL", "cancel_file_receiving - No client connected"},
      Needs::Data, SendTask::packet(TASK_TYPE_PACKET, buildHeaderOnly(CANCEL_FILE_RECEIVING)));
}

int EventSocketController::sendReceiverReadyMessage() {
  std::shared_ptr<SendThreadLooper> looper;
  if (usableLooper({"sendReceiverReadyMessage() - mSocketManager == NULL",
                    "sendReceiverReadyMessage - No client connected"},
                   Needs::Connection, looper) != LINK_OK)
    return LINK_RECEIVER_READY_FAILED;
  looper->submitTask(SendTask::packet(TASK_TYPE_PACKET, buildHeaderOnly(FILE_TRANSMISSION_RECVER_READY)));
  return LINK_OK;
}

int EventSocketController::sendSecurityMessage(bool hello, const uint8_t* password, size_t length) {
  const SenderLog log = hello ? SenderLog{"sendSecurityHello() - __socketManager == NULL",
                                          "send_security_hello - No client connected"}
                              : SenderLog{"sendSecurityAck() - __socketManager == NULL",
                                          "send_security_ack - No client connected"};
  std::shared_ptr<SendThreadLooper> looper;
  const int result = usableLooper(log, Needs::Connection, looper);
  if (result != LINK_OK) return result;
  if (!_security) {
    LINK_LOG_ERROR(hello ? "send_security_hello - Security not initialized"
                         : "send_security_ack - Security not initialized");
    return LINK_NO_SECURITY_HANDLER;
  }
  const std::vector<uint8_t> message =
      hello ? _security->createHelloPacket(password, length) : _security->createAckPacket();
  if (message.empty()) {
    if (hello) LINK_LOG_ERROR("Can't make security hello packet");
    return LINK_MESSAGE_NOT_BUILT;
  }
  looper->submitTask(
      SendTask::packet(TASK_TYPE_PACKET, buildPacket(SECURITY_KEY_EXCHANGE, message.data(), message.size())));
  return LINK_OK;
}

int EventSocketController::sendSecurityHello(const uint8_t* password, size_t length) {
  // The password is the key exchange's secret: its length only goes to the log.
  LINK_LOG_INFO("sendSecurityHello() - password length: %d", int(length));
  return sendSecurityMessage(true, password, length);
}

int EventSocketController::sendSecurityAck() { return sendSecurityMessage(false, nullptr, 0); }

int EventSocketController::closeSocket() {
  LINK_LOG_INFO("closeSocket() is called");
  if (!_socketManager) {
    LINK_LOG_ERROR("closeSocket() - mSocketManager == NULL");
    return LINK_NO_SOCKET_MANAGER;
  }
  _connectRequested = false;
  // A handshake in progress ends now instead of at its deadline.
  win::SetEvent(_connectWait);
  const bool hadData = _socketManager->isConnected();
  const std::string peer = _socketManager->peerAddress();
  // The connection itself is closed too, not only a connect in progress: after a disconnect
  // the phone must see the link end.
  _socketManager->closeSocket();
  closeUdp();
  if (hadData) onClientCloseListener(-1, peer.c_str());
  LINK_LOG_INFO("Close connection");
  return LINK_OK;
}

void EventSocketController::onAcceptListener(int socketId, const char* peerAddress) {
  LINK_LOG_PRIVACY("on_accept_listener - socketid = %d ip=%s", socketId, peerAddress);
  if (_socketManager && _socketManager->isUdpMode()) rebuildUdp(peerAddress);
}

void EventSocketController::onConnectedListener(int socketId, const char* peerAddress) {
  LINK_LOG_PRIVACY("on_connected_listener - socketid = %d ip=%s", socketId, peerAddress);
  if (!_socketManager) {
    LINK_LOG_ERROR("on_connected_listener() - mSocketManager == NULL");
    return;
  }
  _socketManager->setConnectHandshake(true);
  if (_socketManager->isSecured()) {
    LINK_LOG_INFO("on_connected_listener - Wi-Fi connection");
    const std::vector<uint8_t> password = _socketManager->password();
    if (!password.empty()) sendSecurityHello(password.data(), password.size());
  } else {
    LINK_LOG_INFO("on_connected_listener - USB connection");
    requestConfirmConnected();
  }
  if (_socketManager->isUdpMode()) rebuildUdp(peerAddress);
  _clock.waitFor(_connectWait, _socketManager->isUdpMode() ? kHandshakeWaitUdpMs : kHandshakeWaitMs);
  if (_socketManager->isConnected() || !_connectRequested) {
    LINK_LOG_INFO("on_connected_listener, mSocketManager->isConnected() == true !!!");
  } else {
    LINK_LOG_ERROR("on_connected_listener, mSocketManager->isConnected() == false !!!");
    onConnectionFailedListener();
    closeSocket();
  }
  _socketManager->setConnectHandshake(false);
}

void EventSocketController::onConnectionFailedListener() {
  LINK_LOG_ERROR("onConnectionFailedListener() is called");
  const int type = _socketManager ? _socketManager->connectionType() : CONNECTION_UNKNOWN;
  const std::string peer = _socketManager ? _socketManager->peerAddress() : std::string();
  if (_notifier) _notifier->post(DUETTO_CONNECT_FAILED, type, 0, peer.c_str(), 0);
  if (_security) _security->init(_security->isServer());
}

void EventSocketController::onClientCloseListener(int, const char* peerAddress) {
  LINK_LOG_ERROR("onClientCloseListener() is called");
  _connectRequested = false;
  if (_socketManager && _handler)
    _handler->deliverInternalEventNow(DUETTO_DISCONNECTED, _socketManager->connectionType(), 0, 0,
                                      peerAddress);
}

void EventSocketController::onSocketDestroy() { LINK_LOG_INFO("onSocketDestroy() is called"); }

void EventSocketController::onReceiveListener(int, const char* peerAddress, std::vector<uint8_t> packet) {
  // The stream and the datagram path both deliver here, each on its receive thread.
  std::lock_guard<std::mutex> lock(_receiveLock);
  handlePacket(peerAddress, std::move(packet), false);
}

void EventSocketController::connectionConfirmed(const char* peerAddress) {
  _socketManager->markSocketConnected();
  // Through the framework, which tells the host once per connection.
  if (_handler)
    _handler->deliverInternalEventInOrder(DUETTO_CONNECTED, _socketManager->connectionType(), 0, 0,
                                          peerAddress);
}

void EventSocketController::handlePacket(const char* peerAddress, std::vector<uint8_t> bytes,
                                         bool fromRecord) {
  PacketParser packet(std::move(bytes));
  const uint8_t* payload = packet.payload();
  const size_t length = size_t(packet.payloadLength());
  Settings& settings = Settings::getInstance();
  const uint8_t type = uint8_t(packet.type());
  if (fromRecord && (type == SECURITY_KEY_EXCHANGE || type == SECURITY_DATA)) {
    LINK_LOG_ERROR("a record holding packet type %d is dropped", int(type));
    return;
  }
  if (!fromRecord && _socketManager->isSecured() &&
      !takenInTheClear(type, _security && _security->isEstablished())) {
    LINK_LOG_ERROR("packet type %d in the clear on a secured link is dropped", int(type));
    return;
  }
  switch (type) {
    case HEARTBEAT_REQUEST:
      sendHeartBeatResponse();
      break;
    case CHANGE_WORKING_DEVICE_NOTIFICATION:
      if (length == 0) {
        LINK_LOG_ERROR("CHANGE_WORKING_DEVICE_NOTIFICATION - packet is broken");
        break;
      }
      post(DUETTO_WORKING_DEVICE_CHANGED, payload[0], 0);
      break;
    case CONFIRM_CONNECTED:
      LINK_LOG_INFO("CONFIRM_CONNECTED");
      settings.peerProtocolVersion = uint8_t(packet.version());
      if (_files) _files->prepareSendLoopers();
      LINK_LOG_INFO("CONFIRM_CONNECTED - My Version: %d - Connected Version: %d",
                    int(settings.ownProtocolVersion), int(settings.peerProtocolVersion));
      if (_socketManager->isSecured())
        LINK_LOG_INFO("on_receive_listener - Wi-Fi connection. need security setup.");
      else
        LINK_LOG_INFO("on_receive_listener - USB connection");
      if (_socketManager->isServerRole()) respondConfirmConnected();
      connectionConfirmed(peerAddress);
      break;
    case MOUSE_EVENT:
      if (auto mouse = readPayload<MousePayload>(payload, length)) {
        post(DUETTO_MOUSE_EVENT_RECEIVED, mouse->action, int(readBe(mouse->x)), nullptr, 0,
             int(readBe(mouse->y)));
        settings.touchLastInputTime();
      }
      break;
    case KEYBOARD_EVENT:
      if (auto key = readPayload<KeyboardPayload>(payload, length)) {
        post(DUETTO_KEYBOARD_EVENT_RECEIVED, key->action, key->reserved,
             reinterpret_cast<const char*>(key->keys), int(sizeof(key->keys)));
        settings.touchLastInputTime();
      }
      break;
    case COMMON_REQUEST_SINGLE:
    case COMMON_RESPONSE_SINGLE:
      if (auto single = readPayload<CommonSinglePayload>(payload, length)) {
        const int dataLength = int(length - sizeof(CommonSinglePayload));
        const int code = packet.type() == COMMON_REQUEST_SINGLE ? DUETTO_COMMON_REQUEST_RECEIVED
                                                                : DUETTO_COMMON_RESPONSE_RECEIVED;
        post(code, int(uint32_t(readBe(single->requestId))), dataLength,
             dataLength > 0 ? reinterpret_cast<const char*>(payload + sizeof(CommonSinglePayload)) : nullptr,
             dataLength);
      }
      break;
    case DATA_CLIPBOARD_START:
    case DATA_CLIPBOARD_BUFFER:
    case DATA_CLIPBOARD_END:
      receiveClipboard(packet.type(), payload, length);
      break;
    case CANCEL_FILE_SENDING:
      if (_files) _files->cancel_recv_file(2);
      post(DUETTO_FILE_RECEIVE_CANCELED_BY_PHONE, 0, 0);
      break;
    case CANCEL_FILE_RECEIVING:
      if (_files) {
        const int result = _files->cancel_send_file(1);
        if (result != 0)
          LINK_LOG_ERROR("mFileSocketController->cancel_send_file(false) failed, err : %d", result);
      }
      break;
    case FILE_TRANSMISSION_RECVER_READY:
      // The receiver's ready signal paces a send over several file connections; the channel
      // runs one, so there is nothing to release.
      LINK_LOG_INFO("onReceiveListener() - FILE_TRANSMISSION_RECVER_READY");
      break;
    case SCREEN_RESOLUTION:
      if (length >= sizeof(ResolutionPayload))
        post(DUETTO_RESOLUTION_RECEIVED, 0, 0, reinterpret_cast<const char*>(payload),
             int(sizeof(ResolutionPayload)));
      break;
    case DEVICE_NAME:
      post(DUETTO_DEVICE_NAME_RECEIVED, 0, 0, length ? reinterpret_cast<const char*>(payload) : nullptr,
           int(length));
      break;
    case SCREEN_RESOLUTION_REQUEST:
      post(DUETTO_RESOLUTION_REQUESTED, 0, 0);
      break;
    case DEVICE_NAME_REQUEST:
      post(DUETTO_DEVICE_NAME_REQUESTED, 0, 0);
      break;
    case SECURITY_KEY_EXCHANGE:
      receiveKeyExchange(peerAddress, packet.version(), payload, length);
      break;
    case SECURITY_DATA:
      if (_security && _security->isEstablished()) {
        if (auto inner = _security->decryptData(payload, length))
          handlePacket(peerAddress, std::move(*inner), true);
      }
      break;
    case DATA_COMMON_REQUEST_START:
    case DATA_COMMON_REQUEST_BUFFER:
    case DATA_COMMON_REQUEST_END:
    case DATA_COMMON_RESPONSE_START:
    case DATA_COMMON_RESPONSE_BUFFER:
    case DATA_COMMON_RESPONSE_END:
      receiveCommonMessage(packet.type(), payload, length);
      break;
    default:
      break;
  }
}

void EventSocketController::receiveKeyExchange(const char* peerAddress, int version, const uint8_t* payload,
                                               size_t length) {
  LINK_LOG_INFO("SECURITY_KEY_EXCHANGE");
  Settings& settings = Settings::getInstance();
  settings.peerProtocolVersion = uint8_t(version);
  if (_files) _files->prepareSendLoopers();
  if (!_security) return;
  const int result = _security->parseSecurityPacket(payload, length);
  if (result == 3) {
    LINK_LOG_INFO("SECURITY_KEY_EXCHANGE. NEED_TO_SEND_HELLO");
    const std::vector<uint8_t> password = _socketManager->password();
    if (!password.empty()) sendSecurityHello(password.data(), password.size());
  } else if (result == 4) {
    LINK_LOG_INFO("SECURITY_KEY_EXCHANGE. NEED_TO_SEND_ACK");
    sendSecurityAck();
  }
  if (_security->isEstablished()) {
    connectionConfirmed(peerAddress);
    settings.peerProtocolVersion = uint8_t(version);
    LINK_LOG_INFO("SECURITY_KEY_EXCHANGE FINISHED. -------> KMS Connected Event");
  }
}

void EventSocketController::receiveClipboard(int type, const uint8_t* payload, size_t length) {
  if (type == DATA_CLIPBOARD_START) {
    _clipboard.start(payload, length);
  } else if (type == DATA_CLIPBOARD_BUFFER) {
    _clipboard.buffer(payload, length);
  } else {
    Reassembled text;
    if (_clipboard.end(text) != LINK_OK) return;
    // The host gets the text with its terminator, and counts it.
    text.bytes.push_back('\0');
    const int counted = int(text.bytes.size());
    LINK_LOG_PRIVACY("Clipboard received successfully - length: %d, data = %s", counted, text.bytes.data());
    post(DUETTO_CLIPBOARD_RECEIVED, counted, 0, text.bytes.data(), counted);
  }
}

void EventSocketController::receiveCommonMessage(int type, const uint8_t* payload, size_t length) {
  if (type == DATA_COMMON_REQUEST_START || type == DATA_COMMON_RESPONSE_START) {
    _common.start(payload, length);
  } else if (type == DATA_COMMON_REQUEST_BUFFER || type == DATA_COMMON_RESPONSE_BUFFER) {
    _common.buffer(payload, length);
  } else {
    Reassembled message;
    if (_common.end(message) != LINK_OK) return;
    const int received = int(message.bytes.size());
    const int code =
        type == DATA_COMMON_REQUEST_END ? DUETTO_COMMON_REQUEST_RECEIVED : DUETTO_COMMON_RESPONSE_RECEIVED;
    post(code, message.requestId, received, received ? message.bytes.data() : nullptr, received);
  }
}

void EventSocketController::post(int code, int first, int second, const char* text, int length,
                                 int reserved) {
  if (_notifier) _notifier->post(code, first, second, text, length, reserved);
}

}  // namespace MorvaneKeldaNamespace
