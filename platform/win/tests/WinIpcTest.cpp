// Messages between processes: a second process (win_ipc_peer) finds our windows by title and
// posts and sends to them; raw frames from a misbehaving peer close only that peer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinIpc.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

extern char** environ;

namespace win {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

std::string PeerPath() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  return path.substr(0, path.rfind('/')) + "/win_ipc_peer";
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Pumps this thread's messages until `done` holds or the deadline passes.
template <typename F>
bool PumpUntil(F done) {
  const auto deadline = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
  }
  return true;
}

struct PeerRun {
  int exitCode = -1;
  std::string output;
};

// Runs the peer with the actions, serving this thread's windows while it runs.
PeerRun RunPeer(const std::vector<std::string>& args) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> all{PeerPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  PeerRun run;
  int status = 0;
  bool ended = false;
  PumpUntil([&] {
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof(chunk))) > 0;) run.output.append(chunk, size_t(n));
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return ended && read(out[0], chunk, 1) == 0;
  });
  close(out[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class WinIpcTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetInput(); }
  void TearDown() override {
    for (HWND h : _windows)
      if (IsWindow(h)) DestroyWindow(h);
    Pump();
  }
  // A hidden window with a title no other test uses.
  HWND Hidden(const std::wstring& title) {
    HWND h = _log.Create(title.c_str(), WS_POPUP);
    _windows.push_back(h);
    return h;
  }
  test::MessageLog _log;
  std::vector<HWND> _windows;
};

TEST_F(WinIpcTest, PeerFindsAHiddenWindowByTitleAndItsPostArrivesOnce) {
  HWND h = Hidden(L"Ipc hidden target");
  ASSERT_FALSE(IsWindowVisible(h));
  _log.Only({WM_APP + 106, WM_APP + 107});
  // The send comes after the post on the same sender: once it is answered, the post is here.
  const PeerRun run = RunPeer({"Ipc hidden target", "post", "0x806A", "0", "1", "send", "0x806B", "5", "6"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("send=0"), std::string::npos) << run.output;
  Pump();
  const auto posts = _log.Of(WM_APP + 106);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].hwnd, h);
  EXPECT_EQ(posts[0].lParam, 1);
  const auto sends = _log.Of(WM_APP + 107);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].wParam, 5u);
  EXPECT_EQ(sends[0].lParam, 6);
}

TEST_F(WinIpcTest, CopyDataArrivesWithExactlyTheBytesSent) {
  HWND h = Hidden(L"Ipc copy target");
  DWORD cbData = 0;
  ULONG_PTR dwData = 0;
  std::wstring text;
  _log.On(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
    cbData = copy->cbData;
    dwData = copy->dwData;
    text = Utf16LeBytesToWide(copy->lpData, copy->cbData, false);
    return 1;
  });
  const PeerRun run = RunPeer({"Ipc copy target", "copydata", "+1 (23) 456"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("copydata=1"), std::string::npos) << run.output;
  EXPECT_EQ(cbData, 22u);  // 11 UTF-16 units, no terminator
  EXPECT_EQ(dwData, 7u);
  EXPECT_EQ(text, L"+1 (23) 456");
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WinIpcTest, TheHandOverBringsOurWindowForward) {
  HWND h = _log.Create(L"Ipc hand-over target", WS_POPUP | WS_VISIBLE);
  _windows.push_back(h);
  test::ActivateForeign();
  ASSERT_NE(GetForegroundWindow(), h);
  // What a second start does: find the window, ask for its popup, post, bring it forward.
  const PeerRun run = RunPeer({"Ipc hand-over target", "popup", "post", "0x806A", "0", "1", "activate"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == h; }));
}

TEST_F(WinIpcTest, RegisteredNamesGiveOneIdInEveryProcess) {
  const PeerRun run = RunPeer({"unused", "atom", "TaskbarCreated"});
  EXPECT_EQ(run.exitCode, 0);
  const UINT ours = RegisterWindowMessageW(L"TaskbarCreated");
  EXPECT_GE(ours, 0xC000u);
  EXPECT_EQ(run.output, "atom=" + std::to_string(ours) + "\n");
  EXPECT_EQ(RegisterWindowMessageW(L"taskbarcreated"), ours);
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  EXPECT_GE(html, 0xC000u);
  EXPECT_NE(html, ours);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(L"two\nlines"), 0u);
}

TEST_F(WinIpcTest, PointerMessagesFromAPeerAreRefusedAndLogged) {
  HWND h = Hidden(L"Ipc guarded target");
  std::vector<std::wstring> lines;
  std::mutex linesLock;
  test::SetDebugOutputSink([&](const std::wstring& line) {
    std::lock_guard<std::mutex> lock(linesLock);
    lines.push_back(line);
  });
  _log.Only({WM_SETTEXT});
  const PeerRun run = RunPeer({"Ipc guarded target", "settext", "taken over", "popup"});
  test::SetDebugOutputSink({});
  EXPECT_NE(run.output.find("settext=0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("popup=self"), std::string::npos) << run.output;
  Pump();
  EXPECT_TRUE(_log.Of(WM_SETTEXT).empty());
  wchar_t title[64];
  GetWindowTextW(h, title, 64);
  EXPECT_STREQ(title, L"Ipc guarded target");
  size_t refused = 0;
  for (const auto& line : lines)
    if (line.find(L"refused message 0x000C") != std::wstring::npos) ++refused;
  EXPECT_EQ(refused, 2u);  // the post and the send
}

TEST_F(WinIpcTest, TheIndexOfAGoneProcessIsRemoved) {
  // A pid that has just ended.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string folder = fs::FolderPath(fs::Folder::Run) + "/win/";
  ASSERT_TRUE(fs::MakePrivateDirectories(folder));
  const std::string idx = folder + std::to_string(dead) + ".idx";
  const std::string sock = folder + std::to_string(dead) + ".sock";
  std::ofstream(idx) << "10000\t1\tGhostClass\tIpc ghost\n";
  std::ofstream(sock) << "";
  ASSERT_EQ(access(idx.c_str(), F_OK), 0);
  EXPECT_EQ(FindWindowW(nullptr, L"Ipc ghost"), nullptr);
  EXPECT_NE(access(idx.c_str(), F_OK), 0);
  EXPECT_NE(access(sock.c_str(), F_OK), 0);
}

TEST_F(WinIpcTest, ASilentProcessCostsASenderItsTimeOutOnly) {
  // A live process whose socket accepts but never answers.
  pid_t silent = fork();
  if (silent == 0) {
    pause();
    _exit(0);
  }
  const std::string folder = fs::FolderPath(fs::Folder::Run) + "/win/";
  ASSERT_TRUE(fs::MakePrivateDirectories(folder));
  const std::string path = folder + std::to_string(silent) + ".sock";
  std::ofstream(folder + std::to_string(silent) + ".idx") << "10000\t1\tSilentClass\tIpc silent\n";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
      << strerror(errno) << " " << path;
  ASSERT_EQ(listen(listener, 4), 0);

  HWND remote = FindWindowW(L"SilentClass", L"Ipc silent");
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(IsWindow(remote));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(remote, &pid), 1u);
  EXPECT_EQ(pid, DWORD(silent));
  wchar_t title[32];
  EXPECT_EQ(GetWindowTextW(remote, title, 32), 10);
  EXPECT_STREQ(title, L"Ipc silent");
  DWORD_PTR result = 99;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(remote, WM_APP + 1, 0, 0, 0, 200, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_TRUE(PostMessageW(remote, WM_APP + 1, 0, 0)) << "a post does not wait for an answer";

  kill(silent, SIGKILL);
  waitpid(silent, nullptr, 0);
  close(listener);
  EXPECT_FALSE(IsWindow(remote)) << "its process is gone";
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(WinIpcTest, OwnWindowsAreFoundFirstAndByExactStrings) {
  HWND first = Hidden(L"Ipc twin");
  // Nobody else may enter the run folder or talk to the socket.
  const std::string folder = fs::FolderPath(fs::Folder::Run) + "/win";
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder + "/" + std::to_string(getpid()) + ".sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  HWND second = Hidden(L"Ipc twin");
  EXPECT_EQ(FindWindowW(nullptr, L"Ipc twin"), first);
  EXPECT_EQ(FindWindowW(_log.ClassName(), L"Ipc twin"), first);
  EXPECT_EQ(FindWindowW(nullptr, L"ipc twin"), nullptr);
  EXPECT_EQ(FindWindowW(L"NoSuchClass", L"Ipc twin"), nullptr);
  DestroyWindow(first);
  EXPECT_EQ(FindWindowW(nullptr, L"Ipc twin"), second);
}

// ---- raw frames, written byte by byte as the layout says ----

void Le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
}

std::string RawFrame(const char* magic, uint32_t kind, uint64_t localIndex, uint32_t msg, uint64_t w,
                     int64_t l, uint32_t dataLen, const std::string& data = {}) {
  std::string f(magic, 4);
  Le(f, kind, 4);
  Le(f, 1, 4);  // seq
  Le(f, localIndex, 8);
  Le(f, msg, 4);
  Le(f, 0, 4);  // pad
  Le(f, w, 8);
  Le(f, uint64_t(l), 8);
  Le(f, dataLen, 4);
  EXPECT_EQ(f.size(), 48u);
  return f + data;
}

int ConnectToOurselves() {
  const std::string path = fs::FolderPath(fs::Folder::Run) + "/win/" + std::to_string(getpid()) + ".sock";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  return fd;
}

TEST_F(WinIpcTest, ABadFrameClosesThatPeerAndTheNextIsServed) {
  HWND h = Hidden(L"Ipc frame target");
  const uint64_t index = uint64_t(reinterpret_cast<uintptr_t>(h));
  _log.Only({WM_APP + 5});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string garbage(64, '\x5A');
  const Case cases[] = {
      {"truncated", RawFrame("KWM1", 2, index, WM_COPYDATA, 0, 0, 20, std::string(12, 'x'))},
      {"dataLen over 1 MiB", RawFrame("KWM1", 2, index, WM_COPYDATA, 0, 0, (1u << 20) + 1)},
      {"bad magic", RawFrame("KWM2", 1, index, WM_APP + 5, 0, 0, 0)},
      {"unknown kind", RawFrame("KWM1", 9, index, WM_APP + 5, 0, 0, 0)},
      {"garbage", garbage},
  };
  int served = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int bad = ConnectToOurselves();
    ASSERT_EQ(write(bad, c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
    shutdown(bad, SHUT_WR);  // the truncated frame ends here
    pollfd p{bad, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char byte;
    EXPECT_EQ(read(bad, &byte, 1), 0) << "the listener closes the peer";
    close(bad);
    // The next peer's post is served.
    const int good = ConnectToOurselves();
    const std::string post = RawFrame("KWM1", 1, index, WM_APP + 5, WPARAM(served), 0, 0);
    ASSERT_EQ(write(good, post.data(), post.size()), ssize_t(post.size()));
    close(good);
    ++served;
    ASSERT_TRUE(PumpUntil([&] { return _log.Of(WM_APP + 5).size() == size_t(served); }));
  }
}

}  // namespace
}  // namespace win
