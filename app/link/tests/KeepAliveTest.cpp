// The keep-alive against the simulated phone at a 50 ms interval: a phone that answers, one
// that falls silent over USB and over Wi-Fi, and one that closes its end.
#include <gtest/gtest.h>

#include <sstream>

#include "app/link/VexaDevice.h"
#include "app/link/tests/DeviceTestSupport.h"

namespace {

using namespace device_test;

const char kCheckConnect[] = "{\"TYPE\":\"REQ\",\"MSG\":\"CheckConnect\",\"PARAM\":{\"PcTime\":\"";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string piece; std::getline(in, piece, separator);) out.push_back(piece);
  return out;
}

TEST(KeepAliveTest, AnAnsweringPhoneGetsOneRequestPerIntervalAndNobodyIsTold) {
  PhoneChannel c;
  // An answer is waited for far longer than it can take, so a request never repeats.
  ASSERT_TRUE(c.Open(FastParameters(60000), ConnectionInfo::TYPE_WIFI, AUTH_STATE_AUTHENTICATED));
  c.device->StartCheckConnect();
  const std::string reply = c.phone.Command("answer 6", 60s);
  ASSERT_EQ(0u, reply.rfind("answered 1,2,3,4,5,6 after ", 0)) << reply;
  // Each request came only once the interval after the answer had passed (the timer's due
  // time cannot come early).
  const std::vector<std::string> gaps = Split(reply.substr(reply.find(" after ") + 7), ',');
  ASSERT_EQ(5u, gaps.size());
  for (const std::string& gap : gaps) EXPECT_GE(std::stoi(gap), 40) << reply;
  EXPECT_TRUE(c.delegate.Calls().empty());
  EXPECT_TRUE(c.controller.Calls().empty());
}

TEST(KeepAliveTest, ASilentPhoneGetsThreeRequestsThenTheChannelIsTornDown) {
  struct Case {
    int connectionType;
    std::vector<std::string> calls;
  } cases[] = {
      {ConnectionInfo::TYPE_USB, {"IDevice_OnSaveNuskErrorCode 1002 0", "IDevice_OnDisconnectStart"}},
      {ConnectionInfo::TYPE_WIFI,
       {"IDevice_OnMissingCheckConnect", "IDevice_OnMissingCheckConnect", "IDevice_OnSaveNuskErrorCode 1002 0",
        "IDevice_OnDisconnectStart"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.connectionType);
    PhoneChannel c;
    // As the device logic does, on the keep-alive's own thread.
    c.delegate.then = [&c](const std::string& call) {
      if (call == "IDevice_OnDisconnectStart") c.device->StopMainControlByThread();
    };
    ASSERT_TRUE(c.Open(FastParameters(50), k.connectionType, AUTH_STATE_AUTHENTICATED));
    DeviceLog log;
    c.device->StartCheckConnect();
    for (int id = 1; id <= 3; ++id) {
      const std::string seen = c.Read();
      EXPECT_EQ(0u, seen.rfind("clear " + std::to_string(id) + " " + kCheckConnect, 0)) << seen;
    }
    // Nothing more: the channel goes down.
    EXPECT_EQ("eof", c.Read());
    ASSERT_TRUE(c.controller.WaitFor("R5CT0012345 6"));
    EXPECT_EQ(std::vector<std::string>({"R5CT0012345 31", "R5CT0012345 6"}), c.controller.Calls());
    std::vector<std::string> calls = k.calls;
    calls.push_back("IDevice_OnDisconnected");
    EXPECT_EQ(calls, c.delegate.Calls());
    EXPECT_EQ(1u, log.Containing("Failed Check Connect for 4 times, closing connection").size());
    EXPECT_EQ(1u, log.Containing("RetryCount has been reached to the max value.").size());
    EXPECT_EQ(RELAXIS_DISCONNECTED, c.device->GetMainSocketStatus());
  }
}

// Four failed sends in a row end the keep-alive at once, but only those of the same device:
// one phone's dead socket must not count against another.
TEST(KeepAliveTest, FailedSendsAreCountedPerDevice) {
  DeviceInfo info;
  RecordingController controller;
  RecordingDelegate first, second;
  VexaDevice a(L"A", &info, FastParameters(50)), b(L"B", &info, FastParameters(50));
  a.SetController(&controller);
  b.SetController(&controller);
  a.SetDeviceDelegate(&first);
  b.SetDeviceDelegate(&second);
  DeviceLog log;
  const std::vector<std::string> threeUnanswered = {"IDevice_OnSaveNuskErrorCode 1002 0", "IDevice_OnDisconnectStart"};
  // Neither has a socket: every send fails, and each device's first round still runs out.
  a.StartCheckConnect();
  ASSERT_TRUE(first.WaitFor("IDevice_OnDisconnectStart"));
  EXPECT_EQ(threeUnanswered, first.Calls());
  b.StartCheckConnect();
  ASSERT_TRUE(second.WaitFor("IDevice_OnDisconnectStart"));
  EXPECT_EQ(threeUnanswered, second.Calls());
  EXPECT_TRUE(log.Containing("Send CheckConnect ErrorCount").empty());
  EXPECT_EQ(6u, log.Containing("'CheckConnect' Command ERROR_NOT_INITIALIZED").size());
  // The fourth failure in a row of the first device gives up at once, without a usage code.
  a.StartCheckConnect();
  ASSERT_TRUE(first.WaitForCount(3));
  EXPECT_EQ(std::vector<std::string>({"IDevice_OnSaveNuskErrorCode 1002 0", "IDevice_OnDisconnectStart",
                                      "IDevice_OnDisconnectStart"}),
            first.Calls());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda Connection] Send CheckConnect ErrorCount : 4").size());
  EXPECT_EQ(7u, log.Containing("'CheckConnect' Command ERROR_NOT_INITIALIZED").size());
  EXPECT_EQ(threeUnanswered, second.Calls());
}

TEST(KeepAliveTest, APhoneThatClosesItsEndEndsTheMainChannel) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(60000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  c.device->StartCheckConnect();
  ASSERT_EQ(0u, c.Read().rfind(std::string("clear 1 ") + kCheckConnect, 0));
  ASSERT_EQ("done", c.phone.Command("close"));
  ASSERT_TRUE(c.delegate.WaitFor("IDevice_OnMainControlDisconnected"));
  ASSERT_TRUE(c.controller.WaitFor("R5CT0012345 18"));
  // The keep-alive's wait ended with the channel: it blames nobody.
  c.device.reset();
  EXPECT_EQ(std::vector<std::string>{"IDevice_OnMainControlDisconnected"}, c.delegate.Calls());
}

TEST(KeepAliveTest, ClearAnswersOnlyKeepTheChannelAliveAndAnEncryptedRefusalStopsIt) {
  PhoneChannel c;
  ASSERT_TRUE(c.Open(FastParameters(60000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
  DeviceLog log;
  MorvaneKeldaMain::MainMsgCheckConnect refusal(KIND_RESP);
  refusal.result = false;
  c.device->ProceedMainEventCheckConnect(refusal, /*inClear=*/true);
  EXPECT_EQ(RELAXIS_CONNECTED, c.device->GetMainSocketStatus());
  EXPECT_EQ(1u, log.Containing("CheckConnect in clear without RESULT true is ignored").size());
  c.device->ProceedMainEventCheckConnect(refusal, /*inClear=*/false);
  ASSERT_TRUE(c.controller.WaitFor("R5CT0012345 6"));
  EXPECT_EQ(std::vector<std::string>({"R5CT0012345 31", "R5CT0012345 6"}), c.controller.Calls());
  EXPECT_EQ(RELAXIS_DISCONNECTED, c.device->GetMainSocketStatus());
  EXPECT_EQ("eof", c.Read());
}

}  // namespace

namespace {

using namespace device_test;

// What the receive slot does with a clear payload on an authenticated channel: only a
// CheckConnect on a channel that is up reaches the keep-alive.
TEST(KeepAliveTest, OnlyAClearCheckConnectOnAnOpenChannelReachesTheKeepAlive) {
  struct Case {
    const char* name;
    bool open;
    std::string payload;
    std::vector<std::string> lines;  // of the receive slot and the keep-alive
  } cases[] = {
      {"an answer", true, R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true})",
       {"[MorvaneKelda MainChannel] Start CheckConnect", "StartCheckConnect()"}},
      {"an answer before the channel is up", false, R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true})", {}},
      {"a text that only names it", true, R"({"CheckConnect")", {"Decode failure : reqId = 9 / length = 15"}},
      {"another message", true, R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":"57"}})", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PhoneChannel c;
    if (k.open) {
      ASSERT_TRUE(c.Open(FastParameters(60000), ConnectionInfo::TYPE_USB, AUTH_STATE_AUTHENTICATED));
    } else {
      c.device = std::make_unique<VexaDevice>(L"R5CT0012345", &c.info, FastParameters(60000));
    }
    DeviceLog log;
    c.device->onReceiveRequest(9, k.payload.data(), int(k.payload.size()));
    std::vector<std::string> lines;
    for (const std::string& t : log.Texts())
      if (t.find("CheckConnect") != std::string::npos || t.find("Decode failure") != std::string::npos)
        lines.push_back(t);
    EXPECT_EQ(k.lines, lines);
  }
}

}  // namespace
