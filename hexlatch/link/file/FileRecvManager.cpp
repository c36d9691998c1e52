#include "file/FileRecvManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "framework/Settings.h"
#include "notify/NotifyFromNative.h"
#include "packet/LinkPacket.h"
#include "packet/PacketParser.h"
#include "platform/text/Convert.h"

namespace MorvaneKeldaNamespace {

namespace {

constexpr int kMaxNumber = 999;

bool existsIn(int dir, const std::string& name) {
  struct stat info {};
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the temporary file its name without replacing anything: false with EEXIST when the
// name is taken.
bool renameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a second link fails on a taken name just the same.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
  ::unlinkat(dir, from.c_str(), 0);
  return true;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

}  // namespace

FileRecvManager::FileRecvManager(IInternalEventListener* failures, NotifyFromNative* notifier,
                                 const std::optional<std::string>& folder, LinkClock& clock)
    : _failures(failures), _notifier(notifier), _folder(folder), _timer(1, 1, this, clock) {
  if (_folder)
    LINK_LOG_PRIVACY("[%s] Folder Path : %s", __func__, _folder->c_str());
  else
    LINK_LOG_ERROR("[%s] Folder Path is NUL", __func__);
  _timer.start();
}

FileRecvManager::~FileRecvManager() { closeFiles(); }

bool FileRecvManager::isSafeName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  size_t from = 0;
  for (;;) {
    const size_t slash = name.find('/', from);
    const std::string part = name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

std::string FileRecvManager::numbered(const std::string& name, int number) {
  const size_t slash = name.find_last_of('/');
  const size_t leafStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find_last_of('.');
  const std::string suffix = "(" + std::to_string(number) + ")";
  if (dot == std::string::npos || dot < leafStart) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

int FileRecvManager::processEvent(const PacketParser& packet) {
  switch (packet.type()) {
    case FILE_TRANSMISSION_START:
      return start(packet);
    case FILE_TRANSMISSION_STATUS:
      return data(packet);
    case FILE_TRANSMISSION_END:
      return end();
    default:
      return 0;
  }
}

int FileRecvManager::start(const PacketParser& packet) {
  _failureReported = false;
  if (_active) {
    dropTemporary();
    LINK_LOG_INFO("Another file is receiving. Stop it now");
  }
  ++_started;
  _active = true;
  _success = false;
  _finished = false;
  _received = 0;
  _offset = 0;
  const uint8_t* payload = packet.payload();
  const size_t length = size_t(packet.payloadLength());
  const int peerVersion = Settings::getInstance().peerProtocolVersion;
  LINK_LOG_INFO("My version: %d - Connected Version %d", int(Settings::getInstance().ownProtocolVersion),
                peerVersion);
  const size_t nameAt = peerVersion >= 2 ? sizeof(FileStartPayload) : sizeof(FileStartPayload::size);
  if (length < nameAt) {
    LINK_LOG_ERROR("FILE_TRANSMISSION_START - packet is broken");
    fail(LINK_CANNOT_OPEN_FILE);
    return 3;
  }
  FileStartPayload fields{};
  std::memcpy(&fields, payload, nameAt);
  _size = int64_t(readBe(fields.size));
  if (peerVersion >= 2) {
    _offset = int64_t(readBe(fields.offset));
    LINK_LOG_INFO("Data offset = %llu", static_cast<unsigned long long>(_offset));
  }
  std::string name(reinterpret_cast<const char*>(payload) + nameAt, length - nameAt);
  // A version-1 start ends in eight zero bytes after the name.
  if (peerVersion < 2) name.resize(std::strlen(name.c_str()));
  {
    std::lock_guard<std::mutex> lock(_namesLock);
    _fileName = name;
    _numberedName.clear();
  }
  LINK_LOG_PRIVACY("************FILE_TRANSMISSION_START [%s][%d][id: %d]************", name.c_str(), _started,
                   0);
  if (win::WideToUtf8(win::Utf8ToWide(name)) != name) {
    LINK_LOG_ERROR("Can't convert downloader->file_name to unicode");
    LINK_LOG_ERROR("ERROR_CANNOT_REVERT_TO_UNICODE");
    fail(LINK_CONVERSION_FAILED);
    return 4;
  }
  if (!isSafeName(name) || _size < 0 || _offset > _size) {
    // A name that would leave the receive folder is a file that cannot be opened.
    LINK_LOG_ERROR("ERROR_CANNOT_OPEN_FILE");
    fail(LINK_CANNOT_OPEN_FILE);
    return 3;
  }
  _number = _notifier ? _notifier->queryFileReceiveOption() : true;
  if (!openTarget(name)) return 3;
  return 0;
}

bool FileRecvManager::openTarget(const std::string& name) {
  if (!_folder) {
    fail(LINK_CANNOT_OPEN_FILE);
    return false;
  }
  std::error_code ignored;
  std::filesystem::create_directories(*_folder, ignored);
  win::base::UniqueFd dir(::open(_folder->c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
  // Each folder of the name is made and opened below the last, never through a link.
  size_t from = 0;
  for (size_t slash; dir && (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
    const std::string part = name.substr(from, slash - from);
    if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST) dir.reset();
    if (dir) dir.reset(::openat(dir.get(), part.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!dir) {
    LINK_LOG_PRIVACY("Can't open file %s to save", name.c_str());
    LINK_LOG_ERROR("ERROR_CANNOT_OPEN_FILE");
    fail(LINK_CANNOT_OPEN_FILE);
    return false;
  }
  _leafName = name.substr(from);
  _targetLeaf = _leafName;
  if (_number && existsIn(dir.get(), _leafName)) {
    int number = 1;
    while (number <= kMaxNumber && existsIn(dir.get(), numbered(_leafName, number))) ++number;
    if (number > kMaxNumber) {
      LINK_LOG_ERROR("ERROR_CANNOT_OPEN_FILE");
      fail(LINK_CANNOT_OPEN_FILE);
      return false;
    }
    _targetLeaf = numbered(_leafName, number);
    std::lock_guard<std::mutex> lock(_namesLock);
    _numberedName = numbered(name, number);
  }
  // The data go to a file of their own beside the target; the target is touched only once the
  // file is whole.
  for (int attempt = 0; attempt < 8 && !_file; ++attempt) {
    _tempName = "." + _leafName + "." + randomSuffix() + ".part";
    _file.reset(
        ::openat(dir.get(), _tempName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!_file && errno != EEXIST) break;
  }
  if (!_file) {
    LINK_LOG_PRIVACY("Can't open file %s to save", name.c_str());
    LINK_LOG_ERROR("ERROR_CANNOT_OPEN_FILE");
    fail(LINK_CANNOT_OPEN_FILE);
    return false;
  }
  _dir = std::move(dir);
  LINK_LOG_PRIVACY("Open file %s to save successfully ", name.c_str());
  return true;
}

int FileRecvManager::data(const PacketParser& packet) {
  if (!_active || !_file) {
    LINK_LOG_ERROR("FILE_TRANSMISSION_STATUS, Receiving file is interrupted or canceled");
    LINK_LOG_ERROR("Receive file canceled");
    LINK_LOG_ERROR("ERROR_FILE_INTERUPT_OR_CANCEL");
    fail(LINK_TRANSFER_INTERRUPTED);
    _finished = true;
    return 1;
  }
  const size_t length = size_t(packet.payloadLength());
  const uint8_t* bytes = packet.payload();
  if (_offset + _received + int64_t(length) > _size) {
    LINK_LOG_ERROR("Data beyond the announced size of the file");
    fail(LINK_WRITE_FAILED);
    return 2;
  }
  size_t written = 0;
  while (written < length) {
    const ssize_t n =
        ::pwrite(_file.get(), bytes + written, length - written, off_t(_offset + _received) + off_t(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      LINK_LOG_ERROR("Error while writing bytes to file");
      LINK_LOG_ERROR("ERROR_FILE_WRITING_FAILED");
      fail(LINK_WRITE_FAILED);
      return 2;
    }
    written += size_t(n);
  }
  _received += int64_t(length);
  _receivedTotal += int64_t(length);
  return 0;
}

int FileRecvManager::end() {
  ++_ended;
  LINK_LOG_PRIVACY("************FILE_TRANSMISSION_END [%s][%d][id: %d]************", _fileName.c_str(),
                   _ended, 0);
  if (!_active) {
    LINK_LOG_ERROR("FILE_TRANSMISSION_END, Receiving file is interrupted or canceled");
    LINK_LOG_ERROR("ERROR_FILE_INTERUPT_OR_CANCEL");
    fail(LINK_TRANSFER_INTERRUPTED);
    _finished = true;
    return 0;
  }
  _active = false;
  _timer.stop();
  if (_offset + _received == _size && giveName()) {
    _success = true;
    _finished = true;
    return 0;
  }
  if (_offset + _received != _size) {
    LINK_LOG_ERROR("received_length : %llu / file_length : %llu", static_cast<unsigned long long>(_received),
                   static_cast<unsigned long long>(_size));
    LINK_LOG_ERROR("DUETTO_FILE_RECEIVE_CANCELED");
    LINK_LOG_ERROR("Sender canceled file transferring");
    fail(DUETTO_FILE_RECEIVE_CANCELED);
  } else {
    fail(LINK_WRITE_FAILED);
  }
  return 0;
}

bool FileRecvManager::giveName() {
  if (::fsync(_file.get()) != 0) {
    LINK_LOG_ERROR("ERROR_FILE_WRITING_FAILED");
    return false;
  }
  _file.reset();
  if (!_number) {
    // The host asked for the old file to be replaced: one rename, so it is the old or the new.
    if (::renameat(_dir.get(), _tempName.c_str(), _dir.get(), _targetLeaf.c_str()) != 0) return false;
  } else {
    // A file of that name that came meanwhile is kept: the next free number is taken.
    int number = _numberedName.empty() ? 0 : 1;
    while (!renameNoReplace(_dir.get(), _tempName, _targetLeaf)) {
      if (errno != EEXIST || ++number > kMaxNumber) return false;
      _targetLeaf = numbered(_leafName, number);
      std::lock_guard<std::mutex> lock(_namesLock);
      _numberedName = numbered(_fileName, number);
    }
  }
  _tempName.clear();
  _dir.reset();
  return true;
}

void FileRecvManager::fail(int code) {
  LINK_LOG_ERROR("notifyReceiveFileFail() - errCode: %d", code);
  if (!_failureReported) {
    _failureReported = true;
    closeFiles();
    if (_failures)
      _failures->onInternalEventListener(DUETTO_FILE_RECEIVE_FAILED, code, -1, -1, _fileName.c_str());
  }
  _timer.stop();
}

void FileRecvManager::dropTemporary() {
  _file.reset();
  if (_dir && !_tempName.empty()) ::unlinkat(_dir.get(), _tempName.c_str(), 0);
  _tempName.clear();
  _dir.reset();
}

void FileRecvManager::closeFiles() {
  _timer.stop();
  _finished = true;
  _active = false;
  dropTemporary();
}

void FileRecvManager::onTick(int) {
  const int64_t received = _receivedTotal;
  if (received == 0 || _size == 0 || received == _lastReported) return;
  _lastReported = received;
  LINK_LOG_INFO("Receiving file - received:       %lld", static_cast<long long>(received));
  std::string name, numberedName;
  {
    std::lock_guard<std::mutex> lock(_namesLock);
    name = _fileName;
    numberedName = _numberedName;
  }
  if (_notifier)
    _notifier->post(DUETTO_FILE_RECEIVE_STATUS, highHalf(received), lowHalf(received), name.c_str(),
                    int(name.size()), 0, numberedName.empty() ? nullptr : numberedName.c_str());
}

}  // namespace MorvaneKeldaNamespace
