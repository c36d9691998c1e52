#include "file/FileSocketController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/Settings.h"
#include "notify/NotifyFromNative.h"
#include "packet/LinkPacket.h"
#include "packet/PacketParser.h"
#include "platform/base/UniqueFd.h"
#include "send/SendTask.h"
#include "socket/SocketManager.h"

namespace MorvaneKeldaNamespace {

namespace {
constexpr win::DWORD kCancelSettleMs = 1000;
}  // namespace

FileSendManager::FileSendManager(std::string name, NotifyFromNative* notifier, LinkClock& clock)
    : fileName(std::move(name)), _notifier(notifier), _timer(0, 1, this, clock) {
  _timer.start();
}

FileSendManager::~FileSendManager() { _timer.stop(); }

void FileSendManager::onTick(int) {
  const int64_t sent = sentBytes;
  if (sent == lastReported) return;
  lastReported = sent;
  if (_notifier)
    _notifier->post(DUETTO_FILE_SEND_STATUS, highHalf(sent), lowHalf(sent), fileName.c_str(),
                    int(fileName.size()));
}

FileSocketController::FileSocketController(SecurityHandler* security, MessageHandler* handler,
                                           NotifyFromNative* notifier, bool serverRole, int port,
                                           LinkClock& clock)
    : _socketManager(std::make_unique<SocketManager>(port, this, 0, security, serverRole, notifier, clock)),
      _handler(handler),
      _notifier(notifier),
      _security(security),
      _receiveDone(0, clock),
      _clock(clock) {}

FileSocketController::~FileSocketController() {
  LINK_LOG_INFO("<<WAIT DESTROY SEMAPHORE>> - IN");
  if (_socketManager) _socketManager->closeSocket();
  LINK_LOG_INFO("<<WAIT DESTROY SEMAPHORE>> - OUT");
  _socketManager.reset();
  PalMutexLock lock(_mutex);
  _currentSend.reset();
  _currentReceive.reset();
}

int FileSocketController::createSocket(const char* serverAddress, const char* localAddress, bool secured) {
  _hasPeer = false;
  const int result = _socketManager->createSocket(serverAddress, localAddress, secured);
  _closed = false;
  return result;
}

int FileSocketController::closeSocket() {
  if (_closed.exchange(true)) {
    LINK_LOG_INFO("closeSocket() - is already closed");
    return 1;
  }
  // The manager's close joins its receive thread, so nothing of the old connection is
  // delivered once it returns.
  LINK_LOG_INFO("closeSocket() - <<WAIT DESTROY SEMAPHORE>> - IN");
  _socketManager->closeSocket();
  LINK_LOG_INFO("closeSocket() - <<WAIT DESTROY SEMAPHORE>> - OUT");
  _hasPeer = false;
  _receiveDone.signal();
  {
    PalMutexLock lock(_mutex);
    _currentSend.reset();
    _currentReceive.reset();
  }
  LINK_LOG_INFO("File Server: close connection");
  return LINK_OK;
}

int FileSocketController::setFileRecvFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(_folderLock);
  if (!folder) {
    _receiveFolder.reset();
    return LINK_NO_FOLDER;
  }
  _receiveFolder = std::string(folder);
  return LINK_OK;
}

int64_t FileSocketController::getFileSize(const char* path) {
  win::base::UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0) {
    LINK_LOG_ERROR("Failed to open file");
    return -1;
  }
  LINK_LOG_INFO("File size: %lld", static_cast<long long>(info.st_size));
  return S_ISREG(info.st_mode) ? int64_t(info.st_size) : 0;
}

int FileSocketController::sendFile(const char* path, const char* relativePath) {
  if (!hasPeer()) {
    LINK_LOG_ERROR("send_file - No client connected");
    return LINK_NOT_CONNECTED;
  }
  struct stat info {};
  const bool folder = ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
  const int64_t size = folder ? 0 : getFileSize(path);
  if (size < 0) {
    LINK_LOG_ERROR("send_file - Can't open file - filSize<0");
    if (_notifier) _notifier->post(DUETTO_FILE_SEND_FAILED, -1, LINK_CANNOT_OPEN_FILE, path, 0);
    return LINK_CANNOT_OPEN_FILE;
  }
  _clock.sleep(10);
  std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper();
  if (!looper || !hasPeer()) {
    LINK_LOG_ERROR("Send Thread Looper is not available");
    return LINK_NO_SEND_THREAD;
  }
  looper->submitTask(SendTask::file(path, relativePath ? relativePath : "", 0, size));
  return LINK_OK;
}

int FileSocketController::cancel_send_file(int reason) {
  _sendCancelReason = reason;
  std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper();
  if (!hasPeer() || !looper) return LINK_OK;
  looper->cancelTasks(reason == CANCEL_BY_HOST);
  if (Settings::getInstance().peerProtocolVersion <= 2) return LINK_OK;
  bool sending = false;
  {
    PalMutexLock lock(_mutex);
    if (_currentSend) {
      _currentSend->stopTimer();
      _currentSend->cancelled = true;
      sending = true;
    }
  }
  // The send thread finishes the packet it is writing and reports the cancel meanwhile; with
  // no file under way there is nothing to wait for.
  if (sending) _clock.sleep(kCancelSettleMs);
  return LINK_OK;
}

int FileSocketController::cancel_recv_file(int reason) {
  _receiveCancelReason = reason;
  _receiveDone.signal();
  // After a failure the failed receive has closed itself already; the receive there is now
  // may be the phone's next file, which the cancel must not end.
  if (reason == CANCEL_AFTER_FAILURE) return LINK_OK;
  PalMutexLock lock(_mutex);
  if (_currentReceive) _currentReceive->closeFiles();
  return LINK_OK;
}

void FileSocketController::prepareSendLoopers() {
  _socketCount = 1;
  if (!hasPeer()) return;
  if (std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper())
    looper->setWaitForReceiver(false);
}

void FileSocketController::gotPeer(const char*) {
  _hasPeer = true;
  if (std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper())
    looper->setListener(this);
}

void FileSocketController::onAcceptListener(int socketId, const char* peerAddress) {
  LINK_LOG_PRIVACY("on_accept_listener - socketid = %d ip=%s", socketId, peerAddress);
  gotPeer(peerAddress);
}

void FileSocketController::onConnectedListener(int socketId, const char* peerAddress) {
  LINK_LOG_PRIVACY("on_connected_listener - socketid = %d ip=%s", socketId, peerAddress);
  gotPeer(peerAddress);
}

void FileSocketController::onConnectionFailedListener() {
  LINK_LOG_ERROR("onConnectionFailedListener() is called");
}

void FileSocketController::onClientCloseListener(int, const char* peerAddress) {
  LINK_LOG_ERROR("onClientCloseListener() is called");
  _hasPeer = false;
  if (_socketManager && _handler)
    _handler->deliverInternalEventNow(DUETTO_DISCONNECTED, _socketManager->connectionType(), 1, 0,
                                      peerAddress);
}

void FileSocketController::onSocketDestroy() { LINK_LOG_INFO("onSocketDestroy() is called"); }

void FileSocketController::onReceiveListener(int, const char*, std::vector<uint8_t> packet) {
  handlePacket(std::move(packet), false);
}

void FileSocketController::handlePacket(std::vector<uint8_t> bytes, bool fromRecord) {
  PacketParser packet(std::move(bytes));
  const uint8_t type = uint8_t(packet.type());
  // A secured channel takes files only inside records: in the clear only the heartbeat and the
  // records themselves; a record holds neither a record nor a key-exchange step.
  const bool dropped =
      fromRecord ? type == SECURITY_DATA || type == SECURITY_KEY_EXCHANGE
                 : _socketManager->isSecured() && type != SECURITY_DATA && type != HEARTBEAT_REQUEST;
  if (dropped) {
    LINK_LOG_ERROR("file channel: packet type %d %s is dropped", int(type),
                   fromRecord ? "in a record" : "in the clear");
    return;
  }
  switch (type) {
    case HEARTBEAT_REQUEST:
      LINK_LOG_INFO("HeartBeat for FileSocket received");
      break;
    case FILE_TRANSMISSION_START:
    case FILE_TRANSMISSION_STATUS:
    case FILE_TRANSMISSION_END:
    case FILE_TRANSMISSION_IS_RECVER_READY:
      _startRetries = 0;
      receiveFile(std::vector<uint8_t>(packet.bytes()));
      break;
    case SECURITY_DATA:
      if (_security && _security->isEstablished()) {
        auto inner = _security->decryptData(packet.payload(), size_t(packet.payloadLength()));
        LINK_LOG_INFO("SECURITY_DATA is received - data length: %d", inner ? int(inner->size()) : 0);
        if (inner) handlePacket(std::move(*inner), true);
      }
      break;
    default:
      break;
  }
}

int FileSocketController::receiveFile(std::vector<uint8_t> bytes) {
  const PacketParser packet(std::move(bytes));
  switch (packet.type()) {
    case FILE_TRANSMISSION_START: {
      LINK_LOG_INFO("FILE_TRANSMISSION_START");
      for (;;) {
        PalMutexLock lock(_mutex);
        if (_currentReceive && _currentReceive->finished()) _currentReceive.reset();
        if (_currentReceive) break;
        std::optional<std::string> folder;
        {
          std::lock_guard<std::mutex> folderLock(_folderLock);
          folder = _receiveFolder;
        }
        if (folder) {
          _currentReceive = std::make_unique<FileRecvManager>(this, _notifier, folder, _clock);
          break;
        }
        // The host may not have set its folder yet: the start waits for it a little.
        if (++_startRetries > kStartRetries) {
          LINK_LOG_ERROR("[%s] __tryReceiveFileCount is Max... Exit", __func__);
          return LINK_OK;
        }
        _mutex.unlock();
        _clock.sleep(kStartRetryMs);
        _mutex.lock();
      }
      PalMutexLock lock(_mutex);
      if (!_currentReceive) return LINK_OK;  // the channel closed meanwhile
      FileRecvManager& receive = *_currentReceive;
      if (receive.processEvent(packet) == 0 && receive.startedCount() == 1) {
        const int64_t size = receive.totalSize();
        const std::string& name = receive.fileName();
        LINK_LOG_PRIVACY("[id: %d]=====Receiving %s - File size: %lld =====", 0, name.c_str(),
                         static_cast<long long>(size));
        if (_notifier)
          _notifier->post(DUETTO_FILE_RECEIVE_START, highHalf(size), lowHalf(size), name.c_str(),
                          int(name.size()), 0,
                          receive.numberedName().empty() ? nullptr : receive.numberedName().c_str());
      }
      return LINK_OK;
    }
    case FILE_TRANSMISSION_STATUS: {
      PalMutexLock lock(_mutex);
      if (_currentReceive) _currentReceive->processEvent(packet);
      return LINK_OK;
    }
    case FILE_TRANSMISSION_END: {
      LINK_LOG_INFO("FILE_TRANSMISSION_END");
      PalMutexLock lock(_mutex);
      if (!_currentReceive) return LINK_OK;
      FileRecvManager& receive = *_currentReceive;
      receive.processEvent(packet);
      if (receive.endedCount() == 1) {
        if (receive.succeeded()) {
          const int64_t size = receive.totalSize();
          const std::string& numberedName = receive.numberedName();
          if (_notifier)
            _notifier->post(DUETTO_FILE_RECEIVE_SUCCESS, highHalf(size), lowHalf(size),
                            receive.fileName().c_str(), int(receive.fileName().size()), 0,
                            numberedName.empty() ? nullptr : numberedName.c_str());
          LINK_LOG_PRIVACY("=====File %s is received successfully=====", receive.fileName().c_str());
        }
        _receiveDone.signal();
      }
      return LINK_OK;
    }
    case FILE_TRANSMISSION_IS_RECVER_READY: {
      LINK_LOG_INFO("receiveFile() - FILE_TRANSMISSION_IS_RECVER_READY");
      _receiveDone.signal();
      PalMutexLock lock(_mutex);
      if (_currentReceive) _currentReceive->closeFiles();
      return LINK_OK;
    }
    default:
      return 1;
  }
}

void FileSocketController::onThreadLooperListener(int code, int, int a, int b, const char* name) {
  const std::string fileName = name ? name : "";
  PalMutexLock lock(_mutex);
  if (code == DUETTO_FILE_SEND_STATUS) {
    // Under the lock: a close or a cancel on a host thread may delete the current send.
    if (_currentSend) _currentSend->sentBytes += int64_t(uint32_t(a));
    return;
  }
  if (code == DUETTO_FILE_SEND_START) {
    if (_currentSend && _currentSend->cancelled) _currentSend.reset();
    if (!_currentSend) _currentSend = std::make_unique<FileSendManager>(fileName, _notifier, _clock);
    const int64_t size = int64_t((uint64_t(uint32_t(b)) << 32) | uint32_t(a));
    ++_currentSend->partsStarted;
    _currentSend->partSizes += size;
    if (_currentSend->partsStarted == _currentSend->partCount) {
      _currentSend->totalSize = _currentSend->partSizes;
      const int64_t total = _currentSend->totalSize;
      if (_notifier)
        _notifier->post(DUETTO_FILE_SEND_START, highHalf(total), lowHalf(total), fileName.c_str(),
                        int(fileName.size()));
    }
    return;
  }
  if (code == DUETTO_FILE_SEND_SUCCESS) {
    if (!_currentSend) return;
    if (++_currentSend->partsFinished == _currentSend->partCount) {
      const int64_t total = _currentSend->totalSize;
      const std::string sentName = _currentSend->fileName;
      _currentSend.reset();
      if (_notifier)
        _notifier->post(DUETTO_FILE_SEND_SUCCESS, highHalf(total), lowHalf(total), sentName.c_str(),
                        int(sentName.size()));
    }
    return;
  }
  if (!_currentSend) return;
  _currentSend.reset();
  if (code == DUETTO_FILE_SEND_FAILED) {
    _sendCancelReason = CANCEL_AFTER_FAILURE;
    if (std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper())
      looper->cancelTasks(false);
  }
  if (std::shared_ptr<SendThreadLooper> looper = _socketManager->sendThreadLooper())
    looper->setSkipNextWait(true);
  if (_notifier) _notifier->post(code, a, -1, fileName.c_str(), int(fileName.size()));
}

void FileSocketController::onInternalEventListener(int event, int value, int origin1, int origin2,
                                                   const char* text) {
  LINK_LOG_INFO("onInternalEventListener() - eventID:%d", event);
  _receiveDone.signal();
  if (_handler) _handler->queueInternalEvent(event, value, origin1, origin2, text);
}

}  // namespace MorvaneKeldaNamespace
