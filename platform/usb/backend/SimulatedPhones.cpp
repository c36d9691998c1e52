// Simulated phones: one sub-folder of KELDA_USBSIM_DIR per phone (Usb.h says what it holds).
// The channel is a Unix stream connection to the phone's "link" socket, run by Asio on the
// caller's I/O context; arrivals and removals are watched with inotify.
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/Ascii.h"
#include "platform/base/UniqueFd.h"
#include "platform/usb/backend/UsbBackend.h"

namespace win::usb {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

constexpr const char* kMark = "#SIM-";

bool ReadWhole(const std::string& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

bool IsSocket(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

DWORD ErrorOf(const boost::system::error_code& e) {
  if (!e) return ERROR_SUCCESS;
  if (e == asio::error::operation_aborted) return ERROR_OPERATION_ABORTED;
  if (e == asio::error::eof || e == asio::error::connection_reset || e == asio::error::broken_pipe)
    return ERROR_DEVICE_NOT_CONNECTED;
  return 31;  // ERROR_GEN_FAILURE
}

class SimulatedChannel : public Channel, public std::enable_shared_from_this<SimulatedChannel> {
 public:
  SimulatedChannel(asio::io_context& io) : _io(io), _socket(io) {}

  bool Connect(const std::string& file, DWORD* error) {
    boost::system::error_code e;
    _socket.connect(local::endpoint(file), e);
    if (e) {
      if (error)
        *error = e == asio::error::connection_refused ? ERROR_DEVICE_NOT_CONNECTED : ERROR_FILE_NOT_FOUND;
      return false;
    }
    return true;
  }

  // A bulk pipe fills the transfers given to it in the order they were given and completes them
  // in that order. Two reads out at once on the stream may be finished by two threads of the
  // context in either order, so reads wait in a queue too, one on the stream at a time, and each
  // completes before the next starts.
  void Read(uint8_t* buffer, size_t size, Completion done) override {
    std::lock_guard<std::mutex> lock(_lock);
    if (!_socket.is_open()) return Fail(std::move(done));
    _reads.push_back(PendingRead{buffer, size, std::move(done)});
    if (_reads.size() == 1) StartRead();
  }

  // Bulk transfers go out whole and in order; on the stream that stands for the pipe, a second
  // write started while one is out would interleave their bytes, so writes wait in a queue.
  void Write(const uint8_t* data, size_t size, Completion done) override {
    std::lock_guard<std::mutex> lock(_lock);
    if (!_socket.is_open()) return Fail(std::move(done));
    _writes.push_back(PendingWrite{data, size, std::move(done)});
    if (_writes.size() == 1) StartWrite();
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(_lock);
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(_lock);
    return _socket.is_open();
  }

 private:
  struct PendingWrite {
    const uint8_t* data;
    size_t size;
    Completion done;
  };
  struct PendingRead {
    uint8_t* buffer;
    size_t size;
    Completion done;
  };

  // Called with _lock held, for the read at the front of the queue.
  void StartRead() {
    const PendingRead& r = _reads.front();
    _socket.async_read_some(asio::buffer(r.buffer, r.size),
                            [self = shared_from_this()](const boost::system::error_code& e, size_t n) {
                              Completion done;
                              {
                                std::lock_guard<std::mutex> lock(self->_lock);
                                done = std::move(self->_reads.front().done);
                                self->_reads.pop_front();
                              }
                              // This read's data are handed on before the next read can take any.
                              done(ErrorOf(e), n);
                              std::lock_guard<std::mutex> lock(self->_lock);
                              if (self->_reads.empty()) return;
                              if (self->_socket.is_open()) {
                                self->StartRead();
                              } else {
                                for (auto& r : self->_reads) self->Fail(std::move(r.done));
                                self->_reads.clear();
                              }
                            });
  }

  // Called with _lock held, for the write at the front of the queue.
  void StartWrite() {
    const PendingWrite& w = _writes.front();
    asio::async_write(_socket, asio::buffer(w.data, w.size),
                      [self = shared_from_this()](const boost::system::error_code& e, size_t n) {
                        Completion done;
                        {
                          std::lock_guard<std::mutex> lock(self->_lock);
                          done = std::move(self->_writes.front().done);
                          self->_writes.pop_front();
                          if (!self->_writes.empty()) {
                            if (self->_socket.is_open())
                              self->StartWrite();
                            else {
                              for (auto& w : self->_writes) self->Fail(std::move(w.done));
                              self->_writes.clear();
                            }
                          }
                        }
                        done(ErrorOf(e), n);
                      });
  }

  void Fail(Completion done) {
    asio::post(_io, [done = std::move(done)] { done(ERROR_OPERATION_ABORTED, 0); });
  }

  asio::io_context& _io;
  mutable std::mutex _lock;
  local::socket _socket;
  std::deque<PendingWrite> _writes;
  std::deque<PendingRead> _reads;
};

class SimulatedBackend : public UsbBackend {
 public:
  explicit SimulatedBackend(std::string folder) : _folder(std::move(folder)) {}
  ~SimulatedBackend() override { Unwatch(); }

  bool Owns(const std::string& path) const override { return path.find(kMark) != std::string::npos; }

  std::vector<std::string> Interfaces() override {
    std::vector<std::string> paths;
    for (const auto& name : Names()) {
      std::string path;
      if (Present(name, path)) paths.push_back(path);
    }
    return paths;
  }

  int Speed(const std::string& path) override {
    std::string text;
    if (!ReadWhole(FolderOf(path) + "/speed", text)) return -1;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    static const std::pair<const char*, int> kSpeeds[] = {
        {"1.5", kSpeedLow},    {"12", kSpeedFull},         {"480", kSpeedHigh},
        {"5000", kSpeedSuper}, {"10000", kSpeedSuperPlus}, {"20000", kSpeedSuperPlus}};
    for (const auto& [sysfs, speed] : kSpeeds)
      if (text == sysfs) return speed;
    return kSpeedUnknown;
  }

  bool Descriptors(const std::string& path, std::vector<uint8_t>& out) override {
    const std::string folder = FolderOf(path);
    std::string bytes;
    if (folder.empty() || !ReadWhole(folder + "/descriptors", bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
  }

  int StringDescriptor(const std::string& path, uint8_t index, uint16_t language, uint8_t* buffer,
                       size_t length) override {
    std::vector<uint8_t> d;
    if (!Descriptors(path, d) || d.size() < 18) return -1;
    std::vector<uint8_t> s;
    if (index == 0) {
      s = {4, 3, 0x09, 0x04};
    } else {
      std::string serial;
      if (index != d[16] || language != 0x0409 || !ReadWhole(FolderOf(path) + "/serial", serial)) return -1;
      while (!serial.empty() && serial.back() == '\n') serial.pop_back();
      serial.resize(std::min<size_t>(serial.size(), 126));
      s = {uint8_t(2 + 2 * serial.size()), 3};
      for (char c : serial) s.insert(s.end(), {uint8_t(c), 0});
    }
    const size_t n = std::min(length, s.size());
    std::copy(s.begin(), s.begin() + long(n), buffer);
    return int(n);
  }

  ChannelPtr Open(const std::string& path, asio::io_context& io, DWORD* error) override {
    const std::string folder = FolderOf(path);
    if (folder.empty()) {
      if (error) *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    auto channel = std::make_shared<SimulatedChannel>(io);
    if (!channel->Connect(folder + "/link", error)) return nullptr;
    return channel;
  }

  bool Watch(Watcher watcher) override {
    Unwatch();
    _inotify = base::UniqueFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    _stop = base::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!_inotify || !_stop) return false;
    const int top = inotify_add_watch(_inotify.get(), _folder.c_str(),
                                      IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    if (top < 0) return false;
    _watcher = std::move(watcher);
    _known.clear();
    _subWatches.clear();
    for (const auto& name : Names()) {
      WatchFolder(name);
      std::string path;
      if (Present(name, path)) _known[name] = path;
    }
    _thread = std::thread([this, top] { Run(top); });
    return true;
  }

  void Unwatch() override {
    if (_thread.joinable()) {
      const uint64_t one = 1;
      if (write(_stop.get(), &one, sizeof one) < 0) {
        // The counter cannot be full: it is written once.
      }
      _thread.join();
    }
    _inotify.reset();
    _stop.reset();
  }

 private:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* dir = opendir(_folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      struct stat st;
      if (name != "." && name != ".." && stat((_folder + "/" + name).c_str(), &st) == 0 &&
          S_ISDIR(st.st_mode))
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The phone of the folder is present (its link listens and its descriptors hold the phone's
  // interface): its path.
  bool Present(const std::string& name, std::string& path) const {
    const std::string folder = _folder + "/" + name;
    std::string bytes;
    if (!IsSocket(folder + "/link") || !ReadWhole(folder + "/descriptors", bytes) || bytes.size() < 18)
      return false;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    uint8_t number = 0, protocol = 0;
    if (!FindPhoneInterface(d + 18, bytes.size() - 18, number, protocol)) return false;
    path = InterfacePath(uint16_t(d[8] | d[9] << 8), uint16_t(d[10] | d[11] << 8), number, "SIM-" + name,
                         protocol);
    return true;
  }

  // Paths are in capitals, folders as they were made: the folder whose name matches.
  std::string FolderOf(const std::string& path) const {
    const size_t at = path.find(kMark);
    if (at == std::string::npos) return {};
    const size_t start = at + std::string(kMark).size();
    const std::string name = path.substr(start, path.find('#', start) - start);
    for (const auto& n : Names())
      if (base::AsciiEqualNoCase(n, name)) return _folder + "/" + n;
    return {};
  }

  void WatchFolder(const std::string& name) {
    const int wd = inotify_add_watch(_inotify.get(), (_folder + "/" + name).c_str(), IN_CREATE | IN_MOVED_TO);
    if (wd >= 0) _subWatches[wd] = name;
  }

  void Check(const std::string& name) {
    std::string path;
    if (!_known.count(name) && Present(name, path)) {
      _known[name] = path;
      _watcher(true, path);
    }
  }

  void Run(int top) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{_inotify.get(), POLLIN, 0}, {_stop.get(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents & POLLIN) return;
      const ssize_t n = read(_inotify.get(), buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        const std::string name = e->len ? e->name : "";
        if (e->wd == top && (e->mask & IN_ISDIR)) {
          if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
            // Its link may have come before the watch did.
            WatchFolder(name);
            Check(name);
          } else if (auto it = _known.find(name); it != _known.end()) {
            const std::string path = it->second;
            _known.erase(it);
            _watcher(false, path);
          }
        } else if (auto sub = _subWatches.find(e->wd); sub != _subWatches.end() && name == "link") {
          Check(sub->second);
        }
      }
    }
  }

  const std::string _folder;
  Watcher _watcher;
  base::UniqueFd _inotify;
  base::UniqueFd _stop;
  std::thread _thread;
  std::map<std::string, std::string> _known;  // present phones: folder name to path
  std::map<int, std::string> _subWatches;
};

}  // namespace

std::unique_ptr<UsbBackend> MakeSimulatedBackend(const std::string& folder) {
  return std::make_unique<SimulatedBackend>(folder);
}

}  // namespace win::usb
