#include "send/SendThreadLooper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/Settings.h"
#include "notify/NotifyFromNative.h"
#include "packet/LinkPacket.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "socket/SocketIo.h"

namespace MorvaneKeldaNamespace {
namespace {

std::atomic<int> g_nextTaskId{1};

constexpr std::chrono::milliseconds kIdleWait{100000};
constexpr win::DWORD kReceiverWaitMs = 100000;
constexpr size_t kPlainChunkOldPeer = 1450;
constexpr size_t kPlainChunk = 16384;
std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* codeName(int code) {
  switch (code) {
    case DUETTO_FILE_SEND_START:
      return "DUETTO_FILE_SEND_START";
    case DUETTO_FILE_SEND_STATUS:
      return "DUETTO_FILE_SEND_STATUS";
    case DUETTO_FILE_SEND_SUCCESS:
      return "DUETTO_FILE_SEND_SUCCESS";
    case DUETTO_FILE_SEND_CANCELED:
      return "DUETTO_FILE_SEND_CANCELED";
    default:
      return "DUETTO_FILE_SEND_FAILED";
  }
}

}  // namespace

SendThreadLooper::SendThreadLooper(int id, bool tcp, LinkClock& clock)
    : _id(id), _tcp(tcp), _receiverReady(4, clock), _clock(clock) {}

SendThreadLooper::~SendThreadLooper() {
  if (_id == 1) LINK_LOG_INFO("~SendThreadLooper()[%d] is called", _id);
  cancelTasks(false);
  _receiverReady.signal();
  std::unique_lock<std::mutex> lock(_queueLock);
  stopThread(lock);
}

void SendThreadLooper::stopThread(std::unique_lock<std::mutex>& lock) {
  _alive = false;
  _work.notify_all();
  if (!_thread.joinable()) return;
  std::thread running = std::move(_thread);
  // The send thread takes the queue lock to fetch its next task: wait for it without holding it.
  lock.unlock();
  if (running.get_id() == std::this_thread::get_id())
    running.detach();
  else
    running.join();
  lock.lock();
}

void SendThreadLooper::start(int socket, bool protect, SecurityHandler* security, const char* host,
                             int port) {
  LINK_LOG_INFO("start(%d)[%d] - IN", socket, _id);
  std::unique_lock<std::mutex> lock(_queueLock);
  if (_thread.joinable()) {
    LINK_LOG_ERROR("start() - join thread - IN");
    stopThread(lock);
    LINK_LOG_ERROR("start() - join thread - OUT");
  }
  _socket = socket;
  _port = port;
  _protected = protect;
  _security = security;
  _waitForReceiver = false;
  _hasDestination = false;
  if (!_tcp && host && *host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host, service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
      LINK_LOG_ERROR("Error in getaddrinfo: %s\n", ::gai_strerror(rc));
    } else {
      std::memcpy(&_destination, found->ai_addr, sizeof(_destination));
      _hasDestination = true;
      LINK_LOG_INFO("Get destination address successfully");
    }
    if (found) ::freeaddrinfo(found);
  }
  _writeFailed = false;
  _alive = true;
  _thread = std::thread(&SendThreadLooper::sendThreadLoop, this);
  LINK_LOG_INFO("start()[%d] - OUT", _id);
}

void SendThreadLooper::stop() {
  LINK_LOG_INFO("stop()[%d] - IN - is_send_thread_alive = %s", _id, _alive ? "true" : "false");
  _receiverReady.signal();
  std::unique_lock<std::mutex> lock(_queueLock);
  stopThread(lock);
  LINK_LOG_INFO("stop()[%d] - OUT", _id);
}

int SendThreadLooper::submitTask(SendTask task) {
  size_t queued;
  int id;
  {
    std::lock_guard<std::mutex> lock(_queueLock);
    _cancelled = false;
    id = g_nextTaskId++;
    task.id = id;
    if (task.type == TASK_TYPE_LATEST_PACKET && !_tcp) _queue.clear();
    _queue.push_back(std::move(task));
    queued = _queue.size();
  }
  LINK_LOG_INFO("SendThreadLooper::submitTask OUT taskid=%d, size = %d", id, int(queued));
  _work.notify_one();
  return id;
}

int SendThreadLooper::cancelTasks(bool withNotice) {
  LINK_LOG_INFO("cancelTasks()[%d] - IN", _id);
  _cancelled = true;
  _cancelWithNotice = withNotice;
  {
    std::lock_guard<std::mutex> lock(_queueLock);
    for (const SendTask& task : _queue) LINK_LOG_INFO("cancelTasks()[%d] - remove task %d", _id, task.id);
    _queue.clear();
  }
  signalReceiverReady();
  LINK_LOG_INFO("cancelTasks()[%d] - OUT", _id);
  return 0;
}

size_t SendThreadLooper::queuedTasks() {
  std::lock_guard<std::mutex> lock(_queueLock);
  return _queue.size();
}

void SendThreadLooper::signalReceiverReady() {
  if (!_waitForReceiver || !Settings::getInstance().waitForReceiver) return;
  PalMutexLock ready(_readyLock);
  _receiverReady.signal();
}

void SendThreadLooper::sendThreadLoop() {
  LINK_LOG_INFO("send_thread_loop()[%d] - IN", _id);
  std::unique_lock<std::mutex> lock(_queueLock);
  while (_alive) {
    if (_queue.empty()) {
      _work.wait_for(lock, kIdleWait);
      continue;
    }
    SendTask task = std::move(_queue.front());
    _queue.pop_front();
    lock.unlock();
    const bool packetTask = task.type == TASK_TYPE_PACKET || task.type == TASK_TYPE_ENCRYPTED_PACKET ||
                            task.type == TASK_TYPE_LATEST_PACKET;
    int result = 0;
    if (task.type == TASK_TYPE_ENCRYPTED_PACKET) {
      result = send_encryption_packet(task.data);
    } else if (task.type == TASK_TYPE_SEND_FILE || task.type == TASK_TYPE_CLIPBOARD ||
               task.type == TASK_TYPE_COMMON_REQUEST || task.type == TASK_TYPE_COMMON_RESPONSE) {
      runTask(task);
    } else {
      result = send_link_packet(task.data);
    }
    // A packet refused before the key exchange finished leaves the socket as it was; the
    // packets behind it (the exchange's own among them) still go.
    if (packetTask && result < 0 && _writeFailed) {
      // The socket is gone: nothing queued behind can go out either.
      lock.lock();
      break;
    }
    if (task.type == TASK_TYPE_SEND_FILE || task.type == TASK_TYPE_REQUEST_TO_SEND)
      waitForReceiverAfter(task);
    if (_cancelled) {
      LINK_LOG_INFO("[%d]The task list was cancelled", _id);
      if (IThreadLooperListener* listener = _listener.load())
        listener->onThreadLooperListener(DUETTO_FILE_SEND_CANCELED, _id, 0, 0, "");
    }
    lock.lock();
  }
  LINK_LOG_INFO("[%d]send_thread_loop() - OUT", _id);
  _alive = false;
}

void SendThreadLooper::runTask(SendTask& task) {
  switch (task.type) {
    case TASK_TYPE_SEND_FILE:
      _fileInProgress = true;
      send_file(std::string(task.data.begin(), task.data.end()),
                std::string(task.secondData.begin(), task.secondData.end()), task.number, task.fileSize);
      _fileInProgress = false;
      break;
    case TASK_TYPE_CLIPBOARD:
      send_clipboard(task.data);
      break;
    default:
      send_common_message(task.number, task.data, task.type == TASK_TYPE_COMMON_REQUEST);
      break;
  }
}

void SendThreadLooper::waitForReceiverAfter(const SendTask& task) {
  _readyLock.lock();
  if (!_waitForReceiver || !Settings::getInstance().waitForReceiver) {
    _readyLock.unlock();
    return;
  }
  if (task.type == TASK_TYPE_SEND_FILE && _skipNextWait) {
    LINK_LOG_INFO("Skip Wait receiver to send ready request");
    _skipNextWait = false;
    _readyLock.unlock();
    return;
  }
  _receiverReady.prepareWait();
  LINK_LOG_INFO(task.type == TASK_TYPE_SEND_FILE ? "Wait receiver"
                                                 : "Wait receiver after TASK_TYPE_REQUEST_TO_SEND");
  _readyLock.unlock();
  _receiverReady.wait(kReceiverWaitMs);
}

int SendThreadLooper::send_packet(const uint8_t* data, size_t length) {
  if (_socket < 0) {
    LINK_LOG_ERROR("Client is not connected");
    return -1;
  }
  bool sent;
  if (_tcp) {
    sent = sendAll(_socket, data, length);
  } else {
    sent = _hasDestination &&
           ::sendto(_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&_destination),
                    sizeof(_destination)) == ssize_t(length);
  }
  if (!sent) {
    LINK_LOG_ERROR("Sent %d bytes to client, error : %d", int(length), errno);
    _writeFailed = true;
    return -1;
  }
  return int(length);
}

int SendThreadLooper::send_link_packet(const uint8_t* data, size_t length) {
  // On a protected link only the key exchange itself goes in the clear.
  const bool keyExchange = length > 1 && data[1] == SECURITY_KEY_EXCHANGE;
  if (_protected && !keyExchange) return send_encryption_packet(data, length);
  return send_packet(data, length);
}

int SendThreadLooper::send_encryption_packet(const uint8_t* data, size_t length) {
  if (!_protected) return send_packet(data, length);
  if (_security && _security->isEstablished()) {
    if (auto record = _security->encryptData(data, length)) {
      std::vector<uint8_t> packet = buildPacket(SECURITY_DATA, record->data(), record->size());
      return send_packet(packet);
    }
  }
  LINK_LOG_ERROR("Encryption failure. enc_packet == NULL");
  return -1;
}

void SendThreadLooper::send_clipboard(const std::vector<uint8_t>& text) {
  LINK_LOG_INFO("Send start clipboard packet: ");
  ClipboardStartPayload start{};
  writeBe(start.length, text.size());
  if (send_link_packet(buildPacket(DATA_CLIPBOARD_START, start)) > 0)
    LINK_LOG_INFO("Success ");
  else
    LINK_LOG_ERROR("Fail ");
  LINK_LOG_INFO("Send clipboard buffer");
  std::vector<uint8_t> chunk(kMaxChunkPacket);
  for (size_t index = 0; index < text.size() && !_cancelled;) {
    const size_t count = std::min(kMaxChunkData, text.size() - index);
    LINK_LOG_INFO("bufferIndex : %d, sendThisTime : %d, ", int(index), int(count));
    writeHeader(chunk.data(), DATA_CLIPBOARD_BUFFER, count + kPacketHeaderSize);
    std::memcpy(chunk.data() + kPacketHeaderSize, text.data() + index, count);
    send_encryption_packet(chunk.data(), count + kPacketHeaderSize);
    index += count;
  }
  LINK_LOG_INFO("Send end clipboard packet: ");
  if (send_link_packet(buildHeaderOnly(DATA_CLIPBOARD_END)) > 0)
    LINK_LOG_INFO("Success ");
  else
    LINK_LOG_ERROR("Fail ");
}

void SendThreadLooper::send_common_message(int64_t requestId, const std::vector<uint8_t>& data,
                                           bool request) {
  LINK_LOG_INFO("Send common message %s", request ? "reqest" : "response");
  CommonStartPayload start{};
  writeBe(start.requestId, uint32_t(requestId));
  writeBe(start.length, data.size());
  const uint8_t startType = request ? DATA_COMMON_REQUEST_START : DATA_COMMON_RESPONSE_START;
  if (send_link_packet(buildPacket(startType, start)) < 0)
    LINK_LOG_ERROR("Failed to send first packet of message ");
  const uint8_t bufferType = request ? DATA_COMMON_REQUEST_BUFFER : DATA_COMMON_RESPONSE_BUFFER;
  std::vector<uint8_t> chunk(kMaxChunkPacket);
  for (size_t index = 0; index < data.size() && !_cancelled;) {
    const size_t count = std::min(kMaxChunkData, data.size() - index);
    writeHeader(chunk.data(), bufferType, count + kPacketHeaderSize);
    std::memcpy(chunk.data() + kPacketHeaderSize, data.data() + index, count);
    if (send_encryption_packet(chunk.data(), count + kPacketHeaderSize) < 0)
      LINK_LOG_ERROR("Failed to send encrypted packet. ");
    index += count;
  }
  LINK_LOG_INFO("Send end common packet: ");
  if (send_link_packet(buildHeaderOnly(request ? DATA_COMMON_REQUEST_END : DATA_COMMON_RESPONSE_END)) < 0)
    LINK_LOG_ERROR("Failed to send last packet. ");
}

void SendThreadLooper::report(int code, int a, int b, const std::string& name) {
  if (IThreadLooperListener* listener = _listener.load()) {
    listener->onThreadLooperListener(code, _id, a, b, name.c_str());
    return;
  }
  LINK_LOG_ERROR("[%s] Unable to Notify __threadLooperListener - File Transfer will not complete",
                 codeName(code));
}

int SendThreadLooper::send_file(const std::string& path, const std::string& relativePath, int64_t offset,
                                int64_t size) {
  LINK_LOG_PRIVACY("filepath: %s, relativePath: %s", path.c_str(), relativePath.c_str());
  const bool wholePathNames = NotifyFromNative::fileTransferSupported();
  const std::string name = wholePathNames ? path : lastComponent(path);
  const std::string bareName = lastComponent(path);
  if (_protected && (!_security || !_security->isEstablished())) {
    LINK_LOG_ERROR("Security key hasn't been set up yet.");
    // The host queued the file and waits for its outcome: it starts and fails, as a file that
    // cannot be opened does.
    report(DUETTO_FILE_SEND_START, lowHalf(size), highHalf(size), name);
    report(DUETTO_FILE_SEND_FAILED, LINK_PROTECTION_FAILED, -1, bareName);
    return 2;
  }
  const int peerVersion = Settings::getInstance().peerProtocolVersion;
  if (wholePathNames) {
    LINK_LOG_PRIVACY("relative_path: %s", relativePath.c_str());
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && _listener.load()) {
      LINK_LOG_ERROR("[send_file] Folder deteceted");
      report(DUETTO_FILE_SEND_START, lowHalf(size), highHalf(size), name);
      _clock.sleep(150);
      send_link_packet(buildFileStart(0, uint64_t(offset), relativePath, peerVersion));
      LINK_LOG_INFO("[send_file] Folder deteceted - sent DUETTO_FILE_SEND_START");
      send_link_packet(buildHeaderOnly(FILE_TRANSMISSION_END, relativePath));
      LINK_LOG_INFO("[send_file] Folder deteceted - sent DUETTO_FILE_SEND_END");
      report(DUETTO_FILE_SEND_SUCCESS, 0, 0, name);
      return 0;
    }
  }
  report(DUETTO_FILE_SEND_START, lowHalf(size), highHalf(size), name);
  _clock.sleep(150);

  win::base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file || ::lseek(file.get(), off_t(offset), SEEK_SET) < 0) {
    LINK_LOG_ERROR("Error opening file");
    report(DUETTO_FILE_SEND_FAILED, LINK_CANNOT_OPEN_FILE, -1, bareName);
    return 1;
  }
  const std::vector<uint8_t> startPacket =
      buildFileStart(uint64_t(size), uint64_t(offset), relativePath, peerVersion);
  size_t chunk;
  if (_protected) {
    if (send_encryption_packet(startPacket) < 0) {
      LINK_LOG_ERROR("Encryption failure.");
      report(DUETTO_FILE_SEND_FAILED, LINK_PROTECTION_FAILED, -1, bareName);
      return 2;
    }
    chunk = kMaxChunkPacket - size_t(_security ? _security->getEncryptOverhead() : 0);
  } else {
    send_packet(startPacket);
    chunk = peerVersion < 2 ? kPlainChunkOldPeer : kPlainChunk;
  }
  std::vector<uint8_t> packet(chunk + kPacketHeaderSize);
  int64_t sent = 0;
  if (!_cancelled) {
    while (_alive) {
      while (Settings::getInstance().pauseFlag == 1 && !_cancelled) {
        LINK_LOG_INFO("[PAUSE] File Transfer pause for %dms", 500);
        _clock.sleep(500);
      }
      if (_cancelled) break;
      if (sent >= size) break;
      const size_t want = size_t(std::min<int64_t>(int64_t(chunk), size - sent));
      const ssize_t got = win::base::ReadSome(file.get(), packet.data() + kPacketHeaderSize, want);
      if (got <= 0) {
        LINK_LOG_ERROR("[ERROR] File Read Error");
        break;
      }
      const size_t total = size_t(got) + kPacketHeaderSize;
      writeHeader(packet.data(), FILE_TRANSMISSION_STATUS, total);
      int result;
      if (_protected) {
        result = send_encryption_packet(packet.data(), total);
        if (result < 0) LINK_LOG_ERROR("Encryption failure.");
      } else {
        result = send_packet(packet.data(), total);
      }
      if (result <= 0) break;
      sent += got;
      report(DUETTO_FILE_SEND_STATUS, int(got), 0, name);
      if (_cancelled) break;
    }
  }
  file.reset();
  if (sent < size) {
    LINK_LOG_ERROR("[ERROR] Send File Fail ");
    if (_cancelled)
      report(_cancelWithNotice ? DUETTO_FILE_SEND_CANCELED : DUETTO_FILE_SEND_CANCELED_WITHOUT_NOTICE, 0, 0,
             name);
    else
      report(DUETTO_FILE_SEND_FAILED, -1, -1, bareName);
  } else {
    LINK_LOG_INFO("Send file successfully [%d]", _id);
    report(DUETTO_FILE_SEND_SUCCESS, 0, 0, name);
  }
  LINK_LOG_INFO("Send FILE_TRANSMISSION_END - _isCancelled:%s", _cancelled ? "True" : "False");
  const std::vector<uint8_t> endPacket = buildHeaderOnly(FILE_TRANSMISSION_END, relativePath);
  if (_protected) {
    if (send_encryption_packet(endPacket) < 0) {
      LINK_LOG_ERROR("Encryption failure.");
      report(DUETTO_FILE_SEND_FAILED, LINK_PROTECTION_FAILED, -1, bareName);
    }
  } else {
    send_packet(endPacket);
  }
  LINK_LOG_INFO("send_file - OUT");
  return 0;
}

}  // namespace MorvaneKeldaNamespace
