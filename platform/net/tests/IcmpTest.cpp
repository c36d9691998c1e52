// ICMP echo: the kernel's sockets against the loopback, and the prober a test installs.
#include "platform/net/Icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

bool CanOpenIcmpSocket() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

struct ProberReset {
  ~ProberReset() { win::net::test::SetIcmpProber(nullptr); }
};

TEST(IcmpTest, LoopbackAnswersWithThePayload) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "this process may open neither an ICMP datagram nor a raw socket";
  HANDLE icmp = win::IcmpCreateFile();
  char payload[] = "kelda-probe";
  alignas(8) char reply[sizeof(win::ICMP_ECHO_REPLY) + sizeof payload + 8];
  ASSERT_EQ(win::IcmpSendEcho(icmp, inet_addr("127.0.0.1"), payload, sizeof payload, nullptr, reply,
                              sizeof reply, 2000),
            1u);
  const auto* r = reinterpret_cast<const win::ICMP_ECHO_REPLY*>(reply);
  EXPECT_EQ(r->Status, win::IP_SUCCESS);
  EXPECT_EQ(r->Address, inet_addr("127.0.0.1"));
  ASSERT_EQ(r->DataSize, sizeof payload);
  EXPECT_EQ(std::memcmp(r->Data, payload, sizeof payload), 0);

  // Too small for the record, the payload and 8 bytes: refused before anything is sent.
  EXPECT_EQ(win::IcmpSendEcho(icmp, inet_addr("127.0.0.1"), payload, sizeof payload, nullptr, reply,
                              sizeof reply - 1, 2000),
            0u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(win::IcmpCloseHandle(icmp));
}

TEST(IcmpTest, AnInstalledProberDecidesAndSilenceTimesOut) {
  struct Silent : win::net::IcmpProber {
    int calls = 0;
    DWORD lastTimeout = 0;
    bool Echo(win::IPAddr, const void*, WORD, DWORD timeoutMs, DWORD&) override {
      ++calls;
      lastTimeout = timeoutMs;
      return false;
    }
  };
  ProberReset reset;
  auto silent = std::make_shared<Silent>();
  win::net::test::SetIcmpProber(silent);
  HANDLE icmp = win::IcmpCreateFile();
  char reply[60];
  EXPECT_EQ(win::IcmpSendEcho(icmp, inet_addr("10.207.0.77"), nullptr, 0, nullptr, reply, sizeof reply, 2000),
            0u);
  EXPECT_EQ(win::GetLastError(), win::IP_REQ_TIMED_OUT);
  EXPECT_EQ(silent->calls, 1);
  EXPECT_EQ(silent->lastTimeout, 2000u);
  EXPECT_TRUE(win::IcmpCloseHandle(icmp));
}

}  // namespace
