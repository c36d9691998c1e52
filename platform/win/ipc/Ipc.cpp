// The window socket of this process and the calls that reach other processes' sockets.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/Window.h"
#include "platform/win/Input.h"
#include "platform/win/WinIpc.h"
#include "platform/win/Queue.h"
#include "platform/win/core/Remote.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"
#include "platform/win/ipc/Frame.h"
#include "platform/win/ipc/Index.h"

namespace win::ipc {
namespace {

using core::SentMessage;
using core::ThreadQueue;
using core::WindowTable;

constexpr uint64_t kRemoteTag = 0x4000000000000000ULL;
constexpr uint64_t kLocalMask = 0xFFFFFF;
constexpr DWORD kSendLimitMs = 5000;  // what a silent peer may cost a sender
constexpr size_t kMaxPeers = 64;

void Log(const std::string& line) { OutputDebugStringA(("[win] " + line + "\n").c_str()); }

DWORD PidOf(HWND hwnd) { return DWORD((uint64_t(uintptr_t(hwnd)) >> 24) & 0x3FFFFFFFFFULL); }
uint64_t LocalOf(HWND hwnd) { return uint64_t(uintptr_t(hwnd)) & kLocalMask; }

bool PeerIsUs(int fd, DWORD* pid) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (pid) *pid = DWORD(cred.pid);
  return cred.uid == getuid();
}

// ---- what other processes may post and send ----

std::mutex gFilterLock;
std::set<UINT> gAdded;

// Their parameters are addresses in the receiver: from another process they could only be
// made up.
bool CarriesPointers(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case WM_NCCREATE:
    case 0x0083:  // WM_NCCALCSIZE
    case 0x0214:  // WM_SIZING
    case 0x0216:  // WM_MOVING
      return true;
    default:
      return false;
  }
}

bool Allowed(UINT msg) {
  if (CarriesPointers(msg)) return false;
  if (msg == WM_COMMAND || msg == WM_CLOSE || msg == WM_SYSCOMMAND || msg == WM_COPYDATA) return true;
  if (msg >= WM_USER && msg <= 0xFFFF) return true;
  std::lock_guard<std::mutex> lock(gFilterLock);
  return gAdded.count(msg) != 0;
}

// ---- the listener ----

struct Peer : std::enable_shared_from_this<Peer> {
  base::UniqueFd fd;
  DWORD pid = 0;
  std::string buffer;
  std::mutex writeLock;  // replies come from the windows' threads
  bool closed = false;   // under writeLock

  void Reply(const Frame& frame) {
    const std::string bytes = Encode(frame);
    std::lock_guard<std::mutex> lock(writeLock);
    if (closed) return;
    // A reply is small and the peer waits for it; a peer that does not read loses it.
    (void)!send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
};

// The window a frame names: a top-level window of this process.
HWND Target(uint64_t localIndex) {
  const HWND h = core::ToHandle(ULONG_PTR(localIndex));
  WindowTable& table = WindowTable::Get();
  core::SharedLock lock(table.Lock());
  const core::WindowRecord* r = table.Find(h);
  return r && !(r->style & WS_CHILD) ? h : nullptr;
}

// Runs f on the window's thread without waiting for it: the listener runs no procedure.
bool QueueCall(HWND hwnd, std::function<LRESULT()> f) {
  core::WindowOwner owner;
  if (!core::FindOwner(hwnd, owner) || !owner.queue) return false;
  auto message = std::make_shared<SentMessage>();
  message->kind = SentMessage::Kind::Call;
  message->msg.hwnd = hwnd;
  message->call = std::move(f);
  return core::HandOver(owner.queue, message);
}

class Listener {
 public:
  static Listener& Get() {
    static Listener* listener = new Listener;  // stopped by the exit handler, never freed
    return *listener;
  }

  void EnsureRunning() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_started) return;
    _started = true;
    const std::string path = SocketPath(DWORD(getpid()));
    if (WinFolder().empty()) {
      Log("no run folder: other processes cannot reach this one's windows");
      return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
      Log("socket path too long: " + path);
      return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    unlink(path.c_str());  // left by an earlier process of this pid
    if (!fd || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd.get(), 16) != 0) {
      Log(FormatA("cannot serve %s: %s", path.c_str(), strerror(errno)));
      return;
    }
    _listen = std::move(fd);
    _stop = base::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    _thread = std::thread([this] { Run(); });
    atexit([] { Get().Stop(); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(_lock);
      if (!_thread.joinable()) return;
      const uint64_t one = 1;
      (void)!write(_stop.get(), &one, sizeof(one));
    }
    _thread.join();
    RemoveOwnFiles();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "kelda-winipc");
    std::vector<std::shared_ptr<Peer>> peers;
    for (;;) {
      std::vector<pollfd> fds{{_listen.get(), POLLIN, 0}, {_stop.get(), POLLIN, 0}};
      for (auto& p : peers) fds.push_back({p->fd.get(), POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        Log(FormatA("window socket poll: %s", strerror(errno)));
        return;
      }
      if (fds[1].revents) break;
      // In the order the peers came, so that posts of one sender keep their order.
      for (size_t i = 0; i < peers.size(); ++i)
        if (fds[i + 2].revents && !Serve(*peers[i])) Close(*peers[i]);
      peers.erase(std::remove_if(peers.begin(), peers.end(), [](auto& p) { return p->closed; }), peers.end());
      if (fds[0].revents & POLLIN) Accept(peers);
    }
    for (auto& p : peers) Close(*p);
  }

  void Accept(std::vector<std::shared_ptr<Peer>>& peers) {
    for (;;) {
      base::UniqueFd fd(accept4(_listen.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd) return;
      auto peer = std::make_shared<Peer>();
      if (!PeerIsUs(fd.get(), &peer->pid)) {
        Log("refused a peer of another user");
        continue;
      }
      if (peers.size() >= kMaxPeers) {
        Log("too many peers: one refused");
        continue;
      }
      peer->fd = std::move(fd);
      peers.push_back(std::move(peer));
    }
  }

  static void Close(Peer& peer) {
    std::lock_guard<std::mutex> lock(peer.writeLock);
    if (peer.closed) return;
    peer.closed = true;
    shutdown(peer.fd.get(), SHUT_RDWR);
  }

  // Reads what the peer sent and handles its whole frames; false closes the peer.
  bool Serve(Peer& peer) {
    char chunk[65536];
    const ssize_t n = recv(peer.fd.get(), chunk, sizeof(chunk), 0);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
      if (!peer.buffer.empty()) Log(FormatA("truncated frame from pid %u", unsigned(peer.pid)));
      return false;
    }
    peer.buffer.append(chunk, size_t(n));
    while (peer.buffer.size() >= layout::kHeaderSize) {
      const std::string_view header(peer.buffer.data(), layout::kHeaderSize);
      const HeaderCheck check = CheckHeader(header);
      if (!check.ok) {
        Log(FormatA("bad frame from pid %u: %s", unsigned(peer.pid), check.error));
        return false;
      }
      if (peer.buffer.size() < layout::kHeaderSize + check.dataLen) return true;
      Frame frame = Decode(header, std::string_view(peer.buffer).substr(layout::kHeaderSize, check.dataLen));
      peer.buffer.erase(0, layout::kHeaderSize + check.dataLen);
      if (!Handle(peer, std::move(frame))) return false;
    }
    return true;
  }

  bool Handle(Peer& peer, Frame frame) {
    const HWND target = Target(frame.localIndex);
    const auto refuse = [&](const char* why) {
      Log(FormatA("refused message 0x%04X from pid %u: %s", unsigned(frame.msg), unsigned(peer.pid), why));
    };
    switch (frame.kind) {
      case FrameKind::Post:
        if (!target) return true;
        if (!Allowed(frame.msg) || frame.msg == WM_COPYDATA)
          refuse("not allowed");
        else
          PostMessageW(target, frame.msg, WPARAM(frame.wParam), LPARAM(frame.lParam));
        return true;
      case FrameKind::Send: {
        Frame reply;
        reply.kind = FrameKind::Reply;
        reply.seq = frame.seq;
        if (!target || !Allowed(frame.msg)) {
          if (target) refuse("not allowed");
          peer.Reply(reply);
          return true;
        }
        if (frame.msg == WM_COPYDATA && frame.data.size() < 8) {
          Log(FormatA("bad frame from pid %u: WM_COPYDATA without dwData", unsigned(peer.pid)));
          return false;
        }
        if (frame.msg != WM_COPYDATA && !frame.data.empty()) {
          Log(FormatA("bad frame from pid %u: data with message 0x%04X", unsigned(peer.pid),
                      unsigned(frame.msg)));
          return false;
        }
        // The sender's window, as a handle of another process here.
        if (frame.msg == WM_COPYDATA && frame.wParam)
          frame.wParam = uint64_t(uintptr_t(MakeRemote(peer.pid, frame.wParam & kLocalMask)));
        std::shared_ptr<Peer> keep = peer.shared_from_this();
        const bool queued = QueueCall(target, [keep, target, frame = std::move(frame), reply]() mutable {
          LRESULT result;
          if (frame.msg == WM_COPYDATA) {
            uint64_t dwData = 0;
            for (int i = 0; i < 8; ++i) dwData |= uint64_t(uint8_t(frame.data[size_t(i)])) << (8 * i);
            COPYDATASTRUCT copy{ULONG_PTR(dwData), DWORD(frame.data.size() - 8),
                                frame.data.size() > 8 ? frame.data.data() + 8 : nullptr};
            result = SendMessageW(target, WM_COPYDATA, WPARAM(frame.wParam), LPARAM(&copy));
          } else {
            result = SendMessageW(target, frame.msg, WPARAM(frame.wParam), LPARAM(frame.lParam));
          }
          reply.lParam = int64_t(result);
          if (keep) keep->Reply(reply);
          return result;
        });
        if (!queued) peer.Reply(reply);
        return true;
      }
      case FrameKind::Activate:
        if (target) QueueCall(target, [target] { return LRESULT(SetForegroundWindow(target)); });
        return true;
      case FrameKind::LastActivePopup: {
        Frame reply;
        reply.kind = FrameKind::Reply;
        reply.seq = frame.seq;
        if (target) reply.localIndex = uint64_t(core::ToValue(GetLastActivePopup(target)));
        peer.Reply(reply);
        return true;
      }
      case FrameKind::Reply:
        Log(FormatA("bad frame from pid %u: a reply nobody asked for", unsigned(peer.pid)));
        return false;
    }
    return false;
  }

  std::mutex _lock;
  bool _started = false;
  base::UniqueFd _listen;
  base::UniqueFd _stop;
  std::thread _thread;
};

// ---- calls to other processes ----

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// A connection to the process's socket, its owner checked; invalid with the error set.
base::UniqueFd Connect(DWORD pid, Clock::time_point deadline) {
  const std::string path = SocketPath(pid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EAGAIN && errno != EINPROGRESS) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return {};
    }
    pollfd p{fd.get(), POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof(error);
    if (poll(&p, 1, MsLeft(deadline)) != 1 || getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
        error != 0) {
      SetLastError(ERROR_TIMEOUT);
      return {};
    }
  }
  if (!PeerIsUs(fd.get(), nullptr)) {
    Log(FormatA("the socket of pid %u belongs to another user", unsigned(pid)));
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return fd;
}

bool WriteBy(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, MsLeft(deadline)) == 1) continue;
    }
    return false;
  }
  return true;
}

// Waits for the reply to seq, handling what other threads send to this one meanwhile (so a
// send back from the receiver's window to ours completes).
std::optional<Frame> AwaitReply(int fd, uint32_t seq, Clock::time_point deadline) {
  ThreadQueue& queue = core::CurrentQueue();
  std::string buffer;
  for (;;) {
    while (buffer.size() >= layout::kHeaderSize) {
      const std::string_view header(buffer.data(), layout::kHeaderSize);
      const HeaderCheck check = CheckHeader(header);
      if (!check.ok) return std::nullopt;
      if (buffer.size() < layout::kHeaderSize + check.dataLen) break;
      Frame frame = Decode(header, std::string_view(buffer).substr(layout::kHeaderSize, check.dataLen));
      buffer.erase(0, layout::kHeaderSize + check.dataLen);
      if (frame.kind == FrameKind::Reply && frame.seq == seq) return frame;
    }
    const int left = MsLeft(deadline);
    if (left == 0) return std::nullopt;
    pollfd fds[2] = {{fd, POLLIN, 0}, {queue.EventFd(), POLLIN, 0}};
    if (poll(fds, 2, left) < 0 && errno != EINTR) return std::nullopt;
    if (fds[1].revents) {
      queue.Drain();
      core::HandleSentMessages(queue);
    }
    if (fds[0].revents) {
      char chunk[4096];
      const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
      if (n == 0) return std::nullopt;  // the receiver went, or refused us
      if (n > 0) buffer.append(chunk, size_t(n));
    }
  }
}

std::atomic<uint32_t> gSeq{1};

// One frame to the window's process, and its reply when `reply` is asked for.
bool Exchange(HWND hwnd, Frame frame, DWORD timeoutMs, Frame* reply) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(timeoutMs, kSendLimitMs));
  base::UniqueFd fd = Connect(PidOf(hwnd), deadline);
  if (!fd) return false;
  frame.localIndex = LocalOf(hwnd);
  frame.seq = gSeq.fetch_add(1);
  if (!WriteBy(fd.get(), Encode(frame), deadline)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (!reply) return true;
  std::optional<Frame> answer = AwaitReply(fd.get(), frame.seq, deadline);
  if (!answer) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  *reply = std::move(*answer);
  return true;
}

std::optional<IndexEntry> EntryOf(HWND hwnd) {
  if (!IsRemote(hwnd)) return std::nullopt;
  std::optional<std::vector<IndexEntry>> index = ReadIndexOf(PidOf(hwnd));
  if (!index) return std::nullopt;
  for (IndexEntry& e : *index)
    if (e.localIndex == LocalOf(hwnd)) return std::move(e);
  return std::nullopt;
}

bool Matches(const wchar_t* wanted, const std::wstring& have) { return !wanted || have == wanted; }

}  // namespace

bool IsRemote(HWND hwnd) { return (uint64_t(uintptr_t(hwnd)) >> 62) == 1; }

HWND MakeRemote(DWORD pid, uint64_t localIndex) {
  return reinterpret_cast<HWND>(uintptr_t(kRemoteTag | (uint64_t(pid) << 24) | (localIndex & kLocalMask)));
}

void TopLevelsChanged() {
  std::vector<IndexEntry> entries;
  {
    WindowTable& table = WindowTable::Get();
    core::SharedLock lock(table.Lock());
    for (HWND h : table.TopLevels()) {
      const core::WindowRecord* r = table.Find(h);
      if (!r || r->destroying) continue;
      entries.push_back(
          IndexEntry{uint64_t(core::ToValue(h)), r->threadId, r->cls ? r->cls->name : L"", r->title});
    }
  }
  // Creation order: handles grow with every window.
  std::sort(entries.begin(), entries.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.localIndex < b.localIndex; });
  static std::mutex writeLock;  // two threads' changes must not swap their files' order
  std::lock_guard<std::mutex> lock(writeLock);
  if (!entries.empty()) Listener::Get().EnsureRunning();
  if (!WriteOwnIndex(entries)) Log("cannot write the window index");
}

BOOL RemoteIsWindow(HWND hwnd) { return EntryOf(hwnd) ? TRUE : FALSE; }

int RemoteTitle(HWND hwnd, wchar_t* buffer, int count) {
  std::optional<IndexEntry> e = EntryOf(hwnd);
  if (!e) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const int n = std::min<int>(int(e->title.size()), count - 1);
  std::wmemcpy(buffer, e->title.data(), size_t(n));
  buffer[n] = L'\0';
  return n;
}

DWORD RemoteThreadProcess(HWND hwnd, DWORD* processId) {
  std::optional<IndexEntry> e = EntryOf(hwnd);
  if (!e) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = PidOf(hwnd);
  return e->threadId;
}

BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Frame frame;
  frame.kind = FrameKind::Post;
  frame.msg = msg;
  frame.wParam = uint64_t(wParam);
  frame.lParam = int64_t(lParam);
  return Exchange(hwnd, std::move(frame), kSendLimitMs, nullptr) ? TRUE : FALSE;
}

bool RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
  Frame frame;
  frame.kind = FrameKind::Send;
  frame.msg = msg;
  frame.wParam = uint64_t(wParam);
  frame.lParam = int64_t(lParam);
  if (msg == WM_COPYDATA) {
    // The data travels; the receiver rebuilds the record over its own copy.
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!copy || copy->cbData > kMaxData - 8 || (copy->cbData && !copy->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    frame.lParam = 0;
    frame.wParam = IsRemote(HWND(wParam)) ? 0 : uint64_t(core::ToValue(HWND(wParam))) & kLocalMask;
    frame.data.resize(8);
    for (int i = 0; i < 8; ++i) frame.data[size_t(i)] = char(uint8_t(uint64_t(copy->dwData) >> (8 * i)));
    frame.data.append(static_cast<const char*>(copy->lpData), copy->cbData);
  }
  Frame reply;
  if (!Exchange(hwnd, std::move(frame), timeoutMs, &reply)) return false;
  if (result) *result = LRESULT(reply.lParam);
  return true;
}

BOOL RemoteActivate(HWND hwnd) {
  Frame frame;
  frame.kind = FrameKind::Activate;
  return Exchange(hwnd, std::move(frame), kSendLimitMs, nullptr) ? TRUE : FALSE;
}

HWND RemoteLastActivePopup(HWND hwnd) {
  Frame frame;
  frame.kind = FrameKind::LastActivePopup;
  Frame reply;
  if (!Exchange(hwnd, std::move(frame), kSendLimitMs, &reply) || !reply.localIndex) return nullptr;
  return MakeRemote(PidOf(hwnd), reply.localIndex);
}

}  // namespace win::ipc

namespace win {

HWND FindWindowW(const wchar_t* className, const wchar_t* windowName) {
  {
    std::vector<std::pair<ULONG_PTR, HWND>> own;
    core::WindowTable& table = core::WindowTable::Get();
    core::SharedLock lock(table.Lock());
    for (HWND h : table.TopLevels()) {
      const core::WindowRecord* r = table.Find(h);
      if (r && !r->destroying && ipc::Matches(className, r->cls ? r->cls->name : L"") &&
          ipc::Matches(windowName, r->title))
        own.emplace_back(core::ToValue(h), h);
    }
    if (!own.empty()) return std::min_element(own.begin(), own.end())->second;
  }
  for (DWORD pid : ipc::OtherPids()) {
    std::optional<std::vector<ipc::IndexEntry>> index = ipc::ReadIndexOf(pid);
    if (!index) continue;
    for (const ipc::IndexEntry& e : *index)
      if (ipc::Matches(className, e.className) && ipc::Matches(windowName, e.title))
        return ipc::MakeRemote(pid, e.localIndex);
  }
  return nullptr;
}

UINT RegisterWindowMessageW(const wchar_t* name) {
  const UINT id = ipc::AtomOf(name ? name : L"");
  if (!id) SetLastError(ERROR_INVALID_PARAMETER);
  return id;
}

UINT RegisterClipboardFormatW(const wchar_t* name) { return RegisterWindowMessageW(name); }

BOOL ChangeWindowMessageFilter(UINT message, DWORD flag) {
  std::lock_guard<std::mutex> lock(ipc::gFilterLock);
  if (flag == MSGFLT_ADD)
    ipc::gAdded.insert(message);
  else if (flag == MSGFLT_REMOVE)
    ipc::gAdded.erase(message);
  else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HWND GetLastActivePopup(HWND hwnd) {
  if (ipc::IsRemote(hwnd)) return ipc::RemoteLastActivePopup(hwnd);
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
  return popup && IsWindowVisible(popup) ? popup : hwnd;
}

}  // namespace win
