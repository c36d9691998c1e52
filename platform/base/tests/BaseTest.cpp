#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"

namespace {

using win::base::UniqueFd;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesOnceOnResetMoveAndScopeEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int a = fds[0], b = fds[1];
  {
    UniqueFd first(a);
    UniqueFd second(b);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(moved.get(), a);
    moved = std::move(second);  // closes a, takes b
    EXPECT_FALSE(IsOpen(a));
    EXPECT_TRUE(IsOpen(b));
    const int released = moved.release();
    EXPECT_EQ(released, b);
  }
  EXPECT_TRUE(IsOpen(b));  // released, so the scope's end left it open
  close(b);
}

// A socket pair with a small send buffer makes every write short, so the loops must resume.
TEST(IoTest, WholeTransfersAcrossShortWritesAndReads) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  UniqueFd writer(sv[0]), reader(sv[1]);
  int small = 4096;
  setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 7);

  std::string got(data.size(), '\0');
  size_t read = 0;
  std::thread t([&] { read = win::base::ReadAll(reader.get(), got.data(), got.size()); });
  EXPECT_TRUE(win::base::WriteAll(writer.get(), data));
  t.join();
  EXPECT_EQ(read, data.size());
  EXPECT_EQ(got, data);

  // The peer ends the stream early: ReadAll answers what came, with errno 0.
  ASSERT_TRUE(win::base::WriteAll(writer.get(), "abc"));
  writer.reset();
  char buffer[10];
  EXPECT_EQ(win::base::ReadAll(reader.get(), buffer, sizeof buffer), 3u);
  EXPECT_EQ(errno, 0);
}

TEST(IoTest, WriteToClosedPeerFailsWithItsError) {
  signal(SIGPIPE, SIG_IGN);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  UniqueFd writer(sv[0]);
  close(sv[1]);
  EXPECT_FALSE(win::base::WriteAll(writer.get(), "x"));
  EXPECT_EQ(errno, EPIPE);
}

TEST(IoTest, ReadToEndStopsAtTheLimit) {
  struct Case {
    std::string data;
    size_t limit;
    bool ok;
    std::string expected;
  } cases[] = {
      {"", 10, true, ""},
      {"hello", 5, true, "hello"},
      {"hello!", 5, false, "hello"},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd r(fds[0]), w(fds[1]);
    ASSERT_TRUE(win::base::WriteAll(w.get(), c.data));
    w.reset();
    std::string out;
    EXPECT_EQ(win::base::ReadToEnd(r.get(), out, c.limit), c.ok) << c.data;
    EXPECT_EQ(out, c.expected);
  }
}

// A socket write to a peer that has gone fails with EPIPE and leaves the process running, even
// where SIGPIPE would end it.
TEST(IoTest, SendToClosedPeerFailsWithoutSigpipe) {
  auto* const previous = signal(SIGPIPE, SIG_DFL);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  UniqueFd writer(sv[0]);
  close(sv[1]);
  EXPECT_FALSE(win::base::SendAll(writer.get(), "x", 1));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, previous);
}

// A deadline that has passed costs no wait: what is there is read, and the read that would
// wait fails with ETIMEDOUT, keeping what came.
TEST(IoTest, ReadsBeforeAPassedDeadlineTakeWhatIsThere) {
  const auto passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  struct Case {
    std::string data;
    bool ended;  // the writer closed after the data
    size_t wanted;
    size_t got;
    int error;
  } cases[] = {
      {"hello", false, 5, 5, 0},
      {"hel", false, 5, 3, ETIMEDOUT},
      {"hel", true, 5, 3, 0},
      {"", false, 1, 0, ETIMEDOUT},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd r(fds[0]), w(fds[1]);
    ASSERT_TRUE(win::base::WriteAll(w.get(), c.data));
    if (c.ended) w.reset();
    char buffer[8] = {};
    errno = 0;
    EXPECT_EQ(win::base::ReadAllBefore(r.get(), buffer, c.wanted, passed), c.got) << c.data;
    if (c.got < c.wanted) {
      EXPECT_EQ(errno, c.error) << c.data;
    }
    EXPECT_EQ(std::string(buffer, c.got), c.data.substr(0, c.got));
  }

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd r(fds[0]), w(fds[1]);
  ASSERT_TRUE(win::base::WriteAll(w.get(), "partial"));
  std::string out;
  EXPECT_FALSE(win::base::ReadToEndBefore(r.get(), out, 100, passed));
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(out, "partial");
  w.reset();
  EXPECT_TRUE(win::base::ReadToEndBefore(r.get(), out, 100, passed));
  EXPECT_EQ(out, "");  // the rest: only the end of the stream
}

// Within the deadline the read waits for a writer that comes later.
TEST(IoTest, ReadBeforeADeadlineWaitsForDataThatComes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd r(fds[0]), w(fds[1]);
  std::thread writer([&] {
    win::base::WriteAll(w.get(), "late");
    w.reset();
  });
  std::string out;
  EXPECT_TRUE(win::base::ReadToEndBefore(r.get(), out, 100,
                                         std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  writer.join();
  EXPECT_EQ(out, "late");
}

TEST(AsciiTest, FoldsOnlyAscii) {
  using namespace win::base;
  EXPECT_EQ(AsciiToLower(std::string_view("HeLLo-Z@[")), "hello-z@[");
  EXPECT_EQ(AsciiToUpper(std::wstring_view(L"abc\u00e9")), L"ABC\u00e9");  // é is not ASCII
  struct Case {
    const char* a;
    const char* b;
    int compare;
  } cases[] = {
      {"CONN", "conn", 0}, {"abc", "ABD", -1}, {"b", "A", 1}, {"ab", "AB c", -1}, {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiCompareNoCase(c.a, c.b), c.compare) << c.a << " " << c.b;
    EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.compare == 0);
  }
  static_assert(AsciiEndsWithNoCase(std::string_view("video.MP4"), std::string_view(".mp4")));
  static_assert(!AsciiEndsWithNoCase(std::string_view("mp4"), std::string_view(".mp4")));
}

}  // namespace
