// The library against a scripted service (fake_service.py): version checks, time-outs, what
// it does with messages it does not know or cannot take, the order of notifications to two
// stacks, the checks of the exported functions and their handles.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "pontis/Connlib.h"
#include "pontis/core/Core.h"
#include "tests/support/ChildProcess.h"

namespace {

// The next line of the helper's output that begins with prefix (the lines before it are
// kept in seen), or empty at the deadline.
std::string WaitLine(kelda_test::ChildProcess& child, const std::string& prefix,
                     std::vector<std::string>* seen = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    auto line = child.ReadLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    if (!line) break;
    if (line->rfind(prefix, 0) == 0) return *line;
    if (seen) seen->push_back(*line);
  }
  return {};
}

struct Event {
  int stack;
  uint32_t category, type;
  std::string suid;
  uint32_t code;
};

std::mutex gLock;
std::condition_variable gChanged;
std::vector<Event> gEvents;

void Record(int stack, uint32_t category, uint32_t type, const void* record) {
  Event e{stack, category, type, "", 0};
  if (category == CONN_NOTI_CATEGORY_DEVICE) e.suid = static_cast<const ConnlibDeviceEntry*>(record)->suid;
  if (type == CONN_NOTI_TYPE_SERVICEEND)
    e.code = static_cast<const ConnlibServiceEndRecord*>(record)->ServicePortEndCode;
  std::lock_guard<std::mutex> lock(gLock);
  gEvents.push_back(e);
  gChanged.notify_all();
}
void First(uint32_t c, uint32_t t, const void* r) { Record(1, c, t, r); }
void Second(uint32_t c, uint32_t t, const void* r) { Record(2, c, t, r); }

std::vector<Event> WaitEvents(size_t n) {
  std::unique_lock<std::mutex> lock(gLock);
  gChanged.wait_for(lock, std::chrono::seconds(20), [&] { return gEvents.size() >= n; });
  return gEvents;
}

ConnlibNotificationParam Registration(uint32_t category, ConnlibNotificationCallback callback) {
  return ConnlibNotificationParam{{1, 1, sizeof(ConnlibNotificationParam)}, 1, category, 0, callback};
}

ConnlibConnectionParam Param(uint32_t operation, uint32_t protocol, uint32_t clientPort = 0) {
  return ConnlibConnectionParam{
      {1, 1, sizeof(ConnlibConnectionParam)}, operation, 4, protocol, 15000, 0, clientPort};
}

class FakeServiceTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", KELDA_SOURCE_DIR "/pontis/tests/fake_service.py"};
    argv.insert(argv.end(), options.begin(), options.end());
    service = std::make_unique<kelda_test::ChildProcess>(argv);
    const std::string line = WaitLine(*service, "port ");
    ASSERT_FALSE(line.empty()) << "the fake service did not start";
    setenv("KELDA_PONTIS_PORT", line.substr(5).c_str(), 1);
    pontis::gRequestTimeMs = 300;
  }
  void TearDown() override {
    ConnlibCleanup();
    std::lock_guard<std::mutex> lock(gLock);
    gEvents.clear();
  }
  void WaitForList() {
    ConnlibDeviceEntry* list = nullptr;
    int32_t count = -1;
    for (int i = 0; i < 2000 && ConnlibGetDeviceList(&list, &count) == CONNLIB_NOT_READY; ++i) usleep(1000);
    ASSERT_EQ(0, count);
    EXPECT_EQ(nullptr, list);
  }
  std::unique_ptr<kelda_test::ChildProcess> service;
};

TEST_F(FakeServiceTest, AServiceOfAnotherVersionIsRefused) {
  Start({"--version", "3"});
  EXPECT_EQ(CONNLIB_VERSION_MISMATCH, ConnlibStartup());
  int32_t stack = 0;
  EXPECT_EQ(CONNLIB_NOT_STARTED, ConnlibStackOpen(&stack));
}

TEST_F(FakeServiceTest, ASilentConnectionOpenTimesOut) {
  Start({"--silent-open"});
  ASSERT_EQ(0, ConnlibStartup());
  EXPECT_EQ(CONNLIB_ALREADY_STARTED, ConnlibStartup());
  int32_t stack = 0, device = 0, connection = 0;
  ASSERT_EQ(0, ConnlibStackOpen(&stack));
  ASSERT_EQ(0, ConnlibDeviceOpen(stack, "PHONE1", &device));
  EXPECT_EQ((std::pair<int32_t, int32_t>{1, 2}), std::make_pair(stack, device));
  const auto param = Param(2, 6);
  EXPECT_EQ(CONNLIB_TIMEOUT, ConnlibConnectionOpen(device, &param, &connection));
  EXPECT_EQ(0, connection);
}

TEST_F(FakeServiceTest, NoticesReachTwoStacksInOpeningOrderAndUnknownMessagesAreSkipped) {
  Start();
  ASSERT_EQ(0, ConnlibStartup());
  int32_t first = 0, second = 0;
  ASSERT_EQ(0, ConnlibStackOpen(&first));
  ASSERT_EQ(0, ConnlibStackOpen(&second));
  const auto one = Registration(CONN_NOTI_CATEGORY_DEVICE, First);
  const auto two = Registration(CONN_NOTI_CATEGORY_DEVICE, Second);
  ASSERT_EQ(0, ConnlibStackRegisterNotification(first, &one));
  ASSERT_EQ(0, ConnlibStackRegisterNotification(second, &two));
  WaitForList();
  service->WriteLine("type9");
  service->WriteLine("add PHONE1");
  service->WriteLine("add PHONE2");
  // Unknown to the library: delivered all the same, with nothing after it to wake the notifier.
  service->WriteLine("remove GHOST");
  const auto events = WaitEvents(6);
  ASSERT_EQ(6u, events.size());
  const std::vector<std::pair<int, std::string>> want = {{1, "PHONE1"}, {2, "PHONE1"}, {1, "PHONE2"},
                                                         {2, "PHONE2"}, {1, "GHOST"},  {2, "GHOST"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].first, events[i].stack) << i;
    EXPECT_EQ(want[i].second, events[i].suid) << i;
  }
  EXPECT_EQ(CONN_NOTI_TYPE_DEVICEREMOVE, events[4].type);
  ConnlibDeviceEntry* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(0, ConnlibGetDeviceList(&list, &count));
  ASSERT_EQ(2, count);
  EXPECT_STREQ("PHONE1", list[0].suid);
  EXPECT_EQ((std::vector<uint8_t>{1, 3}),
            (std::vector<uint8_t>{list[0].Header.Type, list[0].Header.Revision}));
  EXPECT_EQ(476, list[0].Header.Size);
  EXPECT_EQ(0, ConnlibGetDeviceListFree(list));
}

TEST_F(FakeServiceTest, AMessageTooLargeEndsTheLinkWithServiceEnd) {
  Start();
  ASSERT_EQ(0, ConnlibStartup());
  int32_t stack = 0;
  ASSERT_EQ(0, ConnlibStackOpen(&stack));
  const auto app = Registration(CONN_NOTI_CATEGORY_APP, First);
  ASSERT_EQ(0, ConnlibStackRegisterNotification(stack, &app));
  WaitForList();
  service->WriteLine("big");
  const auto events = WaitEvents(1);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(CONN_NOTI_TYPE_SERVICEEND, events[0].type);
  EXPECT_EQ(2u, events[0].code);
}

TEST_F(FakeServiceTest, TheChecksOfTheExportedFunctions) {
  Start();
  ASSERT_EQ(0, ConnlibStartup());
  int32_t stack = 0, device = 0, connection = 0;
  ASSERT_EQ(0, ConnlibStackOpen(&stack));
  ASSERT_EQ(0, ConnlibDeviceOpen(stack, "PHONE1", &device));

  const auto bidirectionalTcp = Param(3, 6, 4000);
  EXPECT_EQ(CONNLIB_NOT_BIDIRECTIONAL, ConnlibConnectionOpen(device, &bidirectionalTcp, &connection));
  auto wrongSize = Param(2, 6);
  wrongSize.Header.Size = 32;
  EXPECT_EQ(CONNLIB_VERSION_MISMATCH, ConnlibConnectionOpen(device, &wrongSize, &connection));
  // The first connection request that reaches the service is one sent after them.
  int32_t probe = 0;
  const auto after = Param(1, 6);
  EXPECT_EQ(0, ConnlibConnectionOpen(device, &after, &probe));
  EXPECT_EQ("request 20 operation 1", WaitLine(*service, "request 20"));
  ConnlibConnectionClose(probe);
  std::ifstream log(std::string(getenv("KELDA_ROOT")) + "/ProgramData/Morvane/Relaxis/ptlib2-0.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Version mismatch"));
  EXPECT_NE(std::string::npos, text.str().find("Lib Header Type : 1, Header Rev : 1, Header Size : 28"));
  EXPECT_NE(std::string::npos,
            text.str().find("Application Header Type : 1, Header Rev : 1, Header Size : 32"));
  EXPECT_NE(std::string::npos, text.str().find("PTLIB"));

  auto oldRegistration = Registration(CONN_NOTI_CATEGORY_DEVICE, First);
  oldRegistration.Header.Size = 16;
  EXPECT_EQ(CONNLIB_VERSION_MISMATCH, ConnlibStackRegisterNotification(stack, &oldRegistration));
  const auto registration = Registration(CONN_NOTI_CATEGORY_DEVICE, First);
  EXPECT_EQ(CONNLIB_UNKNOWN_STACK, ConnlibStackRegisterNotification(99, &registration));

  const auto tcp = Param(2, 6);
  ASSERT_EQ(0, ConnlibConnectionOpen(device, &tcp, &connection));
  EXPECT_EQ(4, connection) << "after the probe's 3";
  char address[16];
  std::memset(address, 'x', sizeof address);
  ASSERT_EQ(0, ConnlibConnectionGetIpAddr(connection, address));
  EXPECT_EQ(std::string("127.0.0.1", 10), std::string(address, 10)) << "with its terminator";
  int32_t port = 77;
  EXPECT_EQ(CONNLIB_INVALID_ARGUMENT, ConnlibConnectionGetPort(0, &port));
  EXPECT_EQ(77, port);
  EXPECT_EQ(CONNLIB_UNKNOWN_HANDLE, ConnlibConnectionGetPort(-3, &port));
  EXPECT_EQ(0, port);
  ASSERT_EQ(0, ConnlibConnectionGetPort(connection, &port));
  EXPECT_EQ(5555, port);
  EXPECT_EQ(CONNLIB_UNKNOWN_HANDLE, ConnlibStackClose(connection));
  ConnlibConnectionClose(connection);
  EXPECT_EQ(CONNLIB_UNKNOWN_HANDLE, ConnlibConnectionGetPort(connection, &port));

  ConnlibCleanup();
  EXPECT_EQ(CONNLIB_NOT_STARTED, ConnlibStackOpen(&stack));
  ASSERT_EQ(0, ConnlibStartup());
  ASSERT_EQ(0, ConnlibStackOpen(&stack));
  EXPECT_EQ(1, stack) << "a restart hands out 1 again";
}

}  // namespace
