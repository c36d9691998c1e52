#include "framework/MorvaneKeldaFramework.h"

#include <cstdlib>
#include <string_view>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "event/EventSocketController.h"
#include "file/FileSocketController.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/Settings.h"
#include "platform/text/Convert.h"
#include "socket/SocketManager.h"

namespace MorvaneKeldaNamespace {

namespace {

// More than this many UTF-16 units of clipboard text are cut to one less.
constexpr size_t kClipboardLimit = 2048;

int portFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) return fallback;
  return int(port);
}

// Built when the library is loaded, as the host expects the message handler to run before its
// first call.
[[maybe_unused]] const bool g_builtAtLoad = (MorvaneKeldaFramework::instance(), true);

}  // namespace

MorvaneKeldaFramework& MorvaneKeldaFramework::instance() {
  static MorvaneKeldaFramework framework;
  return framework;
}

MorvaneKeldaFramework::MorvaneKeldaFramework()
    : _clock(&systemLinkClock()), _messageHandler(std::make_unique<MessageHandler>(this)) {}

MorvaneKeldaFramework::~MorvaneKeldaFramework() {
  LINK_LOG_INFO("~MorvaneKeldaFramework is called");
  _messageHandler.reset();
  tavexWipe(_securityKey);
  // The channels are the host's to close (destroy); a host that never did leaves their
  // threads running at exit, and deleting them here would wait on those threads.
  (void)_eventChannel.release();
  (void)_fileChannel.release();
  (void)_security.release();
}

int MorvaneKeldaFramework::eventPort() { return portFromEnvironment("KELDA_LINK_EVENT_PORT", kEventPort); }
int MorvaneKeldaFramework::filePort() { return portFromEnvironment("KELDA_LINK_FILE_PORT", kFilePort); }

bool MorvaneKeldaFramework::refusedAfterDestroy() {
  if (!_destroyed) return false;
  LINK_LOG_ERROR("Call initialize function first");
  return true;
}

void MorvaneKeldaFramework::tearDownChannels() {
  // The event channel keeps a pointer to the file channel: it goes first.
  if (_eventChannel) {
    const int result = _eventChannel->closeSocket();
    if (result != 0) LINK_LOG_ERROR("mEventSocketController->closeSocket() failed, err : %d", result);
    _eventChannel.reset();
  }
  if (_fileChannel) {
    const int result = _fileChannel->closeSocket();
    if (result < 0) LINK_LOG_ERROR("mFileSocketController->closeSocket() failed, err : %d", result);
    _fileChannel.reset();
  }
  _security.reset();
}

int MorvaneKeldaFramework::initialize(bool connectAsServer) {
  // POSIX sockets need no start-up; the socket library always starts.
  _serverRole = connectAsServer;
  // A second initialize replaces the parts: the old ones are closed first, so no thread of
  // theirs runs on.
  tearDownChannels();
  _security = std::make_unique<SecurityHandler>(connectAsServer);
  _fileChannel = std::make_unique<FileSocketController>(_security.get(), _messageHandler.get(), &_notifier,
                                                        connectAsServer, filePort(), *_clock);
  _eventChannel =
      std::make_unique<EventSocketController>(_fileChannel.get(), _messageHandler.get(), _security.get(),
                                              &_notifier, connectAsServer, eventPort(), *_clock);
  const std::optional<std::string> folder = Settings::getInstance().receiveFolder();
  _fileChannel->setFileRecvFolder(folder ? folder->c_str() : nullptr);
  _destroyed = false;
  _connectCalled = false;
  _connected = false;
  return LINK_OK;
}

int MorvaneKeldaFramework::destroy() {
  int result = LINK_NOT_INITIALIZED;
  if (!_destroyed) {
    LINK_LOG_INFO("Destroy Called by Application");
    tearDownChannels();
    setSecurityKey(nullptr, 0);
    _destroyed = true;
    _connected = false;
    result = LINK_OK;
  }
  setLogListener(nullptr);
  setEventListener(nullptr);
  return result;
}

int MorvaneKeldaFramework::setSecurityKey(const uint8_t* key, int length) {
  std::lock_guard<std::mutex> lock(_keyLock);
  tavexWipe(_securityKey);
  if (key && length > 0)
    _securityKey.assign(key, key + length);
  else
    _securityKey.clear();
  LINK_LOG_INFO("setSecurityKey() - %s", _securityKey.empty() ? "cleared" : "set");
  return LINK_OK;
}

int MorvaneKeldaFramework::connect(const std::string& serverAddress, const std::string& localAddress,
                                   bool secured) {
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED;
  std::vector<uint8_t> password;
  if (secured) {
    std::lock_guard<std::mutex> lock(_keyLock);
    password = _securityKey;
  }
  if (secured && password.empty()) {
    // Neither the phone's address nor anything else public may stand in for the secret.
    LINK_LOG_ERROR("connect() - secured without a security key: nothing is sent");
    _notifier.post(DUETTO_CONNECT_FAILED, CONNECTION_UNKNOWN, 0, serverAddress.c_str(), 0);
    return LINK_NO_SECURITY_KEY;
  }
  if (_serverRole && _connectCalled) {
    LINK_LOG_ERROR("connect() - [Server] Connect is already called");
    return LINK_ALREADY_CREATED;
  }
  if (_eventChannel && _eventChannel->socketManager() &&
      _eventChannel->socketManager()->isSocketConnected()) {
    LINK_LOG_ERROR("connect() - ERROR_SOCKET_ALREADY_CREATED");
    return LINK_ALREADY_CREATED;
  }
  if (!_security) {
    LINK_LOG_ERROR("mSecurityHandler is null");
    return LINK_NO_SECURITY_HANDLER;
  }
  _security->init(_serverRole);
  LINK_LOG_PRIVACY("==========> KMS Connecting with Server IP %s, My IP %s", serverAddress.c_str(),
                   localAddress.c_str());
  // No server address: no local address either.
  const char* server = serverAddress.empty() ? nullptr : serverAddress.c_str();
  const char* local = serverAddress.empty() ? nullptr : localAddress.c_str();
  if (!_eventChannel) {
    LINK_LOG_ERROR("mEventSocketController is null");
    return LINK_NO_EVENT_CHANNEL;
  }
  _eventChannel->prepareConnect();
  int result = _eventChannel->socketManager()->createSocket(server, local, secured, std::move(password));
  if (result != LINK_OK) {
    LINK_LOG_ERROR("mEventSocketController->createSocket() failed, err : %d", result);
    return LINK_LISTEN_FAILED;
  }
  if (!_fileChannel) {
    LINK_LOG_ERROR("mFileSocketController is null");
    return LINK_NO_FILE_CHANNEL;
  }
  // The file channel is protected with the event channel: its records open with the keys of
  // the exchange that runs there.
  result = _fileChannel->createSocket(server, local, secured);
  if (result == LINK_OK) _connectCalled = true;
  return result;
}

int MorvaneKeldaFramework::disconnect() {
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED;
  LINK_LOG_INFO("Disconnect Called by Application");
  bool hadData = false;
  int type = CONNECTION_UNKNOWN;
  std::string peer;
  if (_eventChannel && _eventChannel->socketManager()) {
    SocketManager* manager = _eventChannel->socketManager();
    hadData = manager->isConnected();
    type = manager->connectionType();
    peer = manager->peerAddress();
    _eventChannel->closeSocket();
  }
  if (_fileChannel) _fileChannel->closeSocket();
  if (hadData)
    _notifier.post(DUETTO_DISCONNECT_COMPLETED_FROM_PC, type, 0, peer.c_str(), 0);
  else
    _notifier.post(DUETTO_ERROR, LINK_DISCONNECT_WITHOUT_DATA, 0);
  _connectCalled = false;
  return LINK_OK;
}

#define LINK_REQUIRE_EVENT_CHANNEL()                      \
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED; \
  if (!_eventChannel) {                                   \
    LINK_LOG_ERROR("mEventSocketController is null");     \
    return LINK_NO_EVENT_CHANNEL;                         \
  }

int MorvaneKeldaFramework::sendKeyboardEvent(int action, int reserved, const uint8_t keys[4]) {
  LINK_REQUIRE_EVENT_CHANNEL();
  const int result = _eventChannel->sendKeyboardEvent(action, reserved, keys);
  if (result != LINK_OK) LINK_LOG_ERROR("send_keyboard_event() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::sendMouseEvent(int action, int x, int y) {
  LINK_REQUIRE_EVENT_CHANNEL();
  const int result = _eventChannel->sendMouseEvent(action, x, y);
  if (result != LINK_OK) LINK_LOG_ERROR("send_mouse_event() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::changeWorkingDevice(bool working) {
  LINK_REQUIRE_EVENT_CHANNEL();
  const int result = _eventChannel->changeWorkingDevice(working);
  if (result != LINK_OK) LINK_LOG_ERROR("change_working_device() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::requestDisplayResolution() {
  LINK_REQUIRE_EVENT_CHANNEL();
  const int result = _eventChannel->requestScreenResolution();
  if (result != LINK_OK) LINK_LOG_ERROR("request_screen_resolution() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::requestDeviceName() {
  LINK_REQUIRE_EVENT_CHANNEL();
  const int result = _eventChannel->requestDeviceName();
  if (result != LINK_OK) LINK_LOG_ERROR("request_device_name() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::sendCommonRequest(int requestId, const uint8_t* data, int length) {
  LINK_REQUIRE_EVENT_CHANNEL();
  return _eventChannel->sendCommonRequest(requestId, data, length > 0 ? size_t(length) : 0);
}

int MorvaneKeldaFramework::sendCommonResponse(int requestId, const uint8_t* data, int length) {
  LINK_REQUIRE_EVENT_CHANNEL();
  return _eventChannel->sendCommonResponse(requestId, data, length > 0 ? size_t(length) : 0);
}

int MorvaneKeldaFramework::sendClipBoard(const uint8_t* text, int length) {
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED;
  const std::string_view given(reinterpret_cast<const char*>(text), text && length > 0 ? size_t(length) : 0);
  std::string cut;
  std::u16string units = win::WideToUtf16(win::Utf8ToWide(given));
  if (units.size() > kClipboardLimit) {
    LINK_LOG_INFO("Clipboard is too big. Truncate it to [%d] characters", int(kClipboardLimit));
    size_t keep = kClipboardLimit - 1;
    // Half a surrogate pair would not convert back.
    if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
    units.resize(keep);
    cut = win::WideToUtf8(win::Utf16ToWide(units));
  }
  const std::string_view sent = cut.empty() ? given : std::string_view(cut);
  // The text is the user's: its length only goes to the log.
  LINK_LOG_INFO("sendClipBoard() - length: %d", int(sent.size()));
  if (!_eventChannel) {
    LINK_LOG_ERROR("mEventSocketController is null");
    return LINK_NO_EVENT_CHANNEL;
  }
  const int result = _eventChannel->sendClipboard(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
  if (result != LINK_OK) LINK_LOG_ERROR("send_clipboard() failed, err : %d", result);
  return result;
}

int MorvaneKeldaFramework::setFileRecvFolder(const std::string& folder) {
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED;
  Settings::getInstance().setReceiveFolder(folder);
  if (_fileChannel) _fileChannel->setFileRecvFolder(folder.c_str());
  return LINK_OK;
}

int MorvaneKeldaFramework::sendFile(const std::string& path, const std::string& relativePath) {
  if (refusedAfterDestroy()) return LINK_NOT_INITIALIZED;
  if (!_fileChannel) {
    LINK_LOG_ERROR("mFileSocketController is null");
    return LINK_NO_FILE_CHANNEL;
  }
  return _fileChannel->sendFile(path.c_str(), relativePath.c_str());
}

int MorvaneKeldaFramework::cancelSendFile() {
  LINK_REQUIRE_EVENT_CHANNEL();
  int result = _eventChannel->cancelFileSending();
  if (!_fileChannel) {
    LINK_LOG_ERROR("mFileSocketController is null");
    return result != LINK_OK ? result : LINK_NO_FILE_CHANNEL;
  }
  const int cancelled = _fileChannel->cancel_send_file(CANCEL_BY_HOST);
  return result != LINK_OK ? result : cancelled;
}

int MorvaneKeldaFramework::cancelRecvFile() {
  LINK_REQUIRE_EVENT_CHANNEL();
  return _eventChannel->cancelFileReceiving();
}

#undef LINK_REQUIRE_EVENT_CHANNEL

int MorvaneKeldaFramework::setEventListener(IMorvaneKeldaEventListener* listener) {
  _notifier.setListener(listener);
  return LINK_OK;
}

int MorvaneKeldaFramework::setLogListener(ILogEventListener* listener) {
  setLogSink(listener);
  return LINK_OK;
}

void MorvaneKeldaFramework::onInternalEventListener(int event, int value, int origin1, int origin2,
                                                    const char* text) {
  switch (event) {
    case DUETTO_CONNECTED: {
      const bool was = _connected.exchange(true);
      LINK_LOG_INFO("onInternalEventListener() - DUETTO_CONNECTED- __isConnected = %s - from:%d",
                    was ? "true" : "false", origin1);
      Settings::getInstance().waitForReceiver = true;
      // Once per connection, however often the phone confirms.
      if (!was) _notifier.post(DUETTO_CONNECTED, value, 0, text, 0);
      break;
    }
    case DUETTO_DISCONNECTED:
      onDisconnected(value, origin1, origin2, text);
      break;
    case DUETTO_FILE_RECEIVE_FAILED:
      LINK_LOG_INFO("onInternalEventListener() - DUETTO_FILE_RECEIVE_FAILED - IN");
      _notifier.post(DUETTO_FILE_RECEIVE_FAILED, value, 0, text, 0);
      if (_fileChannel && _eventChannel) {
        const int reason = _fileChannel->receiveCancelReason();
        if (reason != CANCEL_BY_PHONE_SENDER && reason != CANCEL_LINK_DROPPED) {
          _eventChannel->cancelFileReceiving();
          _fileChannel->cancel_recv_file(CANCEL_AFTER_FAILURE);
        }
      }
      LINK_LOG_INFO("onInternalEventListener() - DUETTO_FILE_RECEIVE_FAILED - OUT");
      break;
    case DUETTO_FILE_RECEIVER_READY:
      LINK_LOG_INFO("onInternalEventListener() - DUETTO_FILE_RECEIVER_READY");
      if (_eventChannel) _eventChannel->sendReceiverReadyMessage();
      break;
    default:
      break;
  }
}

void MorvaneKeldaFramework::onDisconnected(int value, int origin1, int origin2, const char* text) {
  bool was;
  {
    PalMutexLock lock(_frameworkMutex);
    was = _connected.exchange(false);
    Settings::getInstance().waitForReceiver = false;
    LINK_LOG_INFO("onInternalEventListener() - DUETTO_DISCONNECTED - isConnected = %s - from:%d",
                  was ? "true" : "false", origin1);
    if (_security) _security->init(_serverRole);
    if (_fileChannel) {
      _fileChannel->cancel_recv_file(CANCEL_LINK_DROPPED);
      _fileChannel->cancel_send_file(CANCEL_LINK_DROPPED);
    }
    if (!_serverRole) {
      if (origin1 == 0 && origin2 == 0 && _fileChannel) {
        LINK_LOG_INFO("internalListener");
        _fileChannel->closeSocket();
      } else if (origin1 == 1 && origin2 == 0 && _fileChannel && _eventChannel) {
        _eventChannel->closeSocket();
      }
    }
  }
  // Both channels report the end of one link; the host hears of it once.
  if (was) _notifier.post(DUETTO_DISCONNECTED, value, 0, text, 0);
}

}  // namespace MorvaneKeldaNamespace
