#include "platform/net/AddrChange.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/base/UniqueFd.h"

namespace win {
namespace {

using base::UniqueFd;

// Guards the set of live handles and every handle's request. Taken before the wait lock.
std::mutex gLock;
std::unordered_set<const sync::WaitObject*> gObjects;
std::atomic<size_t> gRunning{0};  // changed under gLock
std::condition_variable gRunningChanged;

// Reads everything the socket holds; true when an address was added or removed (or the
// kernel dropped messages for want of room, which may have been such changes).
bool DrainAddressChanges(int fd) {
  bool changed = false;
  alignas(nlmsghdr) char buffer[8192];
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t got =
        ::recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOBUFS) {
        changed = true;
        continue;
      }
      return changed;  // EAGAIN: nothing more
    }
    // Only the kernel speaks for the address table.
    if (fromLength != sizeof(from) || from.nl_pid != 0) continue;
    size_t left = size_t(got);
    for (auto* m = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(m, left); m = NLMSG_NEXT(m, left))
      if (m->nlmsg_type == RTM_NEWADDR || m->nlmsg_type == RTM_DELADDR) changed = true;
  }
}

class AddrChangeObject : public sync::WaitObject {
 public:
  AddrChangeObject(UniqueFd socket, UniqueFd wake) : _socket(std::move(socket)), _wake(std::move(wake)) {}

  ~AddrChangeObject() override {
    std::thread helper;
    {
      std::lock_guard<std::mutex> lock(gLock);
      gObjects.erase(this);
      if (_running) Wake();
      helper = std::move(_helper);
    }
    if (helper.joinable()) helper.join();
  }

  bool Ready(DWORD) override { return _ended; }
  void Take(DWORD) override {}

  // Under gLock.
  bool Running() const { return _running; }
  bool Runs(const OVERLAPPED* request) const { return _running && _request == request; }

  // Under gLock, with no request running.
  DWORD Start(OVERLAPPED* request) {
    if (_helper.joinable()) _helper.join();  // it has ended its request and gives up gLock for good
    uint64_t count = 0;
    while (::read(_wake.get(), &count, sizeof(count)) == sizeof(count)) {
    }
    {
      auto waits = sync::LockWaits();
      _ended = false;
    }
    sync::BeginOverlapped(request);
    _request = request;
    _running = true;
    ++gRunning;
    gRunningChanged.notify_all();
    try {
      _helper = std::thread([this] { Listen(); });
    } catch (const std::system_error&) {
      _running = false;
      --gRunning;
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_IO_PENDING;
  }

  // Under gLock: hands the running request's helper over to be joined once it has seen the
  // wake-up.
  std::thread Cancel() {
    Wake();
    return std::move(_helper);
  }

 private:
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(_wake.get(), &one, sizeof(one));
  }

  // The helper thread of one request.
  void Listen() {
    ULONG_PTR status = STATUS_SUCCESS;
    pollfd fds[2] = {{_socket.get(), POLLIN, 0}, {_wake.get(), POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        status = NTSTATUS_FROM_WIN32(ERROR_GEN_FAILURE);
        break;
      }
      // A cancel wins over a change that came at the same moment; the socket keeps the change
      // for the next request.
      if (fds[1].revents) {
        status = STATUS_CANCELLED;
        break;
      }
      if (fds[0].revents && DrainAddressChanges(_socket.get())) break;
    }
    std::lock_guard<std::mutex> lock(gLock);
    auto waits = sync::LockWaits();
    _ended = true;
    sync::EndOverlapped(_request, status, 0);
    _running = false;
    --gRunning;
    gRunningChanged.notify_all();
  }

  UniqueFd _socket;
  UniqueFd _wake;  // eventfd: the request is cancelled or the handle closed
  std::thread _helper;
  OVERLAPPED* _request = nullptr;
  bool _running = false;
  bool _ended = false;  // under the wait lock: the handle is signalled
};

AddrChangeObject* Find(HANDLE handle) {
  auto* object = static_cast<const sync::WaitObject*>(handle);
  return gObjects.count(object) ? static_cast<AddrChangeObject*>(const_cast<sync::WaitObject*>(object))
                                : nullptr;
}

// A route socket of the calling thread's network namespace, listening to IPv4 address changes.
UniqueFd OpenAddressSocket() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!fd) return fd;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_IPV4_IFADDR;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) fd.reset();
  return fd;
}

}  // namespace

DWORD NotifyAddrChange(HANDLE* handle, OVERLAPPED* overlapped) {
  if (!handle || !overlapped) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(gLock);
  AddrChangeObject* object = Find(*handle);
  if (!object) {
    UniqueFd socket = OpenAddressSocket();
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!socket || !wake) return ERROR_NOT_SUPPORTED;
    object = new AddrChangeObject(std::move(socket), std::move(wake));
    gObjects.insert(object);
    *handle = sync::Register(object);
  }
  if (object->Running()) return ERROR_BUSY;
  return object->Start(overlapped);
}

BOOL CancelIPChangeNotify(OVERLAPPED* overlapped) {
  std::thread helper;
  {
    std::lock_guard<std::mutex> lock(gLock);
    AddrChangeObject* running = nullptr;
    for (const sync::WaitObject* o : gObjects) {
      auto* object = static_cast<AddrChangeObject*>(const_cast<sync::WaitObject*>(o));
      if (object->Runs(overlapped)) running = object;
    }
    if (!running) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    helper = running->Cancel();
  }
  if (helper.joinable()) helper.join();
  return TRUE;
}

namespace net::test {
size_t RunningAddrChangeRequests() { return gRunning.load(); }

bool WaitForRunningAddrChangeRequests(size_t count, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(gLock);
  return gRunningChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [count] { return gRunning.load() >= count; });
}
}  // namespace net::test

}  // namespace win
