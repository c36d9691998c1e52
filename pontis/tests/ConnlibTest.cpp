// A program on libpontis.so, with the real service and the simulated phone: it lists the
// phone, talks through a forward to the phone's echo, and hears its removal and the service's
// end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pontis/Connlib.h"
#include "tests/support/SimulatedUsbService.h"

namespace {

std::mutex gLock;
std::condition_variable gChanged;
std::vector<std::pair<uint32_t, std::string>> gEvents;  // type, suid (device) or code (end)

void OnNotice(uint32_t category, uint32_t type, const void* record) {
  std::string what =
      category == CONN_NOTI_CATEGORY_DEVICE
          ? std::string(static_cast<const ConnlibDeviceEntry*>(record)->suid)
          : std::to_string(type == CONN_NOTI_TYPE_SERVICEEND
                               ? static_cast<const ConnlibServiceEndRecord*>(record)->ServicePortEndCode
                               : 0);
  std::lock_guard<std::mutex> lock(gLock);
  gEvents.emplace_back(type, what);
  gChanged.notify_all();
}

bool WaitFor(uint32_t type, const std::string& what) {
  std::unique_lock<std::mutex> lock(gLock);
  return gChanged.wait_for(lock, std::chrono::seconds(20), [&] {
    for (const auto& e : gEvents)
      if (e.first == type && e.second == what) return true;
    return false;
  });
}

TEST(ConnlibTest, AProgramListsThePhoneTalksThroughAForwardAndHearsRemovalAndTheEnd) {
  kelda_test::SimulatedUsbService simulated;
  std::string whyNot;
  ASSERT_TRUE(simulated.Start(whyNot)) << whyNot;

  ASSERT_EQ(0, ConnlibStartup());
  EXPECT_EQ(CONNLIB_ALREADY_STARTED, ConnlibStartup());
  ConnlibDeviceEntry* list = nullptr;
  int32_t count = 0;
  int32_t result = CONNLIB_NOT_READY;
  for (int i = 0; i < 2000 && (result = ConnlibGetDeviceList(&list, &count)) == CONNLIB_NOT_READY; ++i)
    usleep(1000);
  ASSERT_EQ(0, result);
  ASSERT_EQ(1, count);
  const ConnlibDeviceEntry entry = list[0];
  EXPECT_EQ(0, ConnlibGetDeviceListFree(list));
  EXPECT_EQ(1, entry.Header.Type);
  EXPECT_EQ(3, entry.Header.Revision);
  EXPECT_EQ(476, entry.Header.Size);
  EXPECT_STREQ("R58M1234567", entry.suid);
  EXPECT_STREQ("SM-X900", entry.ModelName);
  EXPECT_NE(nullptr, std::strstr(entry.DevicePath, "CONN2"));
  EXPECT_EQ(1u, entry.deviceState);
  EXPECT_EQ(1000u, entry.ServiceDeviceId);
  EXPECT_EQ(3u, entry.usbType);
  EXPECT_EQ(512u, entry.UsbBulkInMaxPacketSize);
  EXPECT_EQ(512u, entry.UsbBulkOutMaxPacketSize);

  int32_t stack = 0, device = 0, connection = 0;
  ASSERT_EQ(0, ConnlibStackOpen(&stack));
  const ConnlibNotificationParam devices = {{1, 1, 24}, 1, CONN_NOTI_CATEGORY_DEVICE, 0, OnNotice};
  const ConnlibNotificationParam app = {{1, 1, 24}, 1, CONN_NOTI_CATEGORY_APP, 0, OnNotice};
  ASSERT_EQ(0, ConnlibStackRegisterNotification(stack, &devices));
  ASSERT_EQ(0, ConnlibStackRegisterNotification(stack, &app));
  ASSERT_EQ(0, ConnlibDeviceOpen(stack, entry.suid, &device));
  const ConnlibConnectionParam param = {{1, 1, 28}, 2, 4, 6, 15000, 1, 0};
  ASSERT_EQ(0, ConnlibConnectionOpen(device, &param, &connection));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), (std::vector<int32_t>{stack, device, connection}));
  char address[16] = {};
  int32_t port = 0;
  ASSERT_EQ(0, ConnlibConnectionGetIpAddr(connection, address));
  ASSERT_EQ(0, ConnlibConnectionGetPort(connection, &port));
  EXPECT_STREQ("127.0.0.1", address);
  EXPECT_NE(15000, port) << "a port the system chose";

  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, address, &to.sin_addr);
  ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
  timeval wait = {20, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string ping = "ping through the phone";
  ASSERT_EQ(ssize_t(ping.size()), send(s, ping.data(), ping.size(), 0));
  std::string back;
  char buffer[256];
  while (back.size() < ping.size()) {
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    back.append(buffer, size_t(n));
  }
  EXPECT_EQ(ping, back);
  close(s);

  simulated.Phone().WriteLine("remove");
  EXPECT_TRUE(WaitFor(CONN_NOTI_TYPE_DEVICEREMOVE, "R58M1234567"));
  simulated.Service().Signal(SIGKILL);
  EXPECT_TRUE(WaitFor(CONN_NOTI_TYPE_SERVICEEND, "2")) << "the service closed the connection";
  ConnlibCleanup();
  EXPECT_EQ(CONNLIB_NOT_STARTED, ConnlibStackOpen(&stack));
}

}  // namespace
