// The raw-stream mode's input channel against the simulated phone's end
// (tests/phonesim/custom_uibc_phone.py), which reads the packets from their byte layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link/Settings.h"
#include "app/screen/SCustomUibcSocket.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

class CustomUibcPhone {
 public:
  CustomUibcPhone()
      : _peer({"/usr/bin/python3", std::string(KELDA_SOURCE_DIR) + "/tests/phonesim/custom_uibc_phone.py"}) {
    std::string line;
    if (_peer.ReadLine(line, 10000ms) && line.rfind("PORT ", 0) == 0) _port = std::stoi(line.substr(5));
  }
  int Port() const { return _port; }
  std::string Next() {
    std::string line;
    return _peer.ReadLine(line, 10000ms) ? line : "timeout";
  }

 private:
  kelda_test::ChildProcess _peer;
  int _port = 0;
};

std::string Packet(int number, const std::string& text) {
  return "packet " + std::to_string(number) + " " + std::to_string(text.size() + 1) + " zero " + text;
}

TEST(CustomUibcSocket, EachSenderWritesItsEventAsOneFramedJsonText) {
  CustomUibcPhone phone;
  ASSERT_GT(phone.Port(), 0);
  SCustomUibcSocket socket(phone.Port());
  socket.EnabledMainUIBC(L"127.0.0.1");
  ASSERT_TRUE(socket.WaitConnected(10s));

  socket.SendTouchDown(100, 200);
  socket.SendTouchUp(100, 201);
  socket.SendTouchMove(-5, -7);
  socket.SendKeyDown(29);
  socket.SendKeyUp(66);
  json::Object other;
  other.emplace_back("a", 1);
  socket.SendMessageReq(other, 7);

  const std::vector<std::string> expected = {
      Packet(1, R"({"TYPE":"NOTI","MSG":"TOUCH_EVENT","PARAM":{"eventType":0,"pointerCount":1,"id0":0,"x0":100,"y0":200}})"),
      Packet(2, R"({"TYPE":"NOTI","MSG":"TOUCH_EVENT","PARAM":{"eventType":1,"pointerCount":1,"id0":0,"x0":100,"y0":201}})"),
      Packet(3, R"({"TYPE":"NOTI","MSG":"TOUCH_EVENT","PARAM":{"eventType":2,"pointerCount":1,"id0":0,"x0":-5,"y0":-7}})"),
      Packet(4, R"({"TYPE":"NOTI","MSG":"KEY_EVENT","PARAM":{"key":29,"motion":0}})"),
      Packet(5, R"({"TYPE":"NOTI","MSG":"KEY_EVENT","PARAM":{"key":66,"motion":1}})"),
      // A kind without a name goes without "MSG".
      Packet(6, R"({"TYPE":"NOTI","PARAM":{"a":1}})"),
  };
  for (const std::string& packet : expected) EXPECT_EQ(phone.Next(), packet);

  socket.DisableMainUIBC();
  EXPECT_EQ(phone.Next(), "eof");
}

TEST(CustomUibcSocket, RequestNumbersRunToOneThousandAndStartAgainAtOne) {
  CustomUibcPhone phone;
  ASSERT_GT(phone.Port(), 0);
  SCustomUibcSocket socket(phone.Port());
  socket.EnabledMainUIBC(L"127.0.0.1");
  ASSERT_TRUE(socket.WaitConnected(10s));
  for (int i = 0; i < 1002; ++i) socket.SendTouchMove(i, 0);
  std::vector<std::string> numbers;
  for (int i = 0; i < 1002; ++i) {
    const std::string line = phone.Next();
    ASSERT_EQ(line.rfind("packet ", 0), 0u) << line;
    numbers.push_back(line.substr(7, line.find(' ', 7) - 7));
  }
  EXPECT_EQ(numbers[0], "1");
  EXPECT_EQ(numbers[999], "1000");
  EXPECT_EQ(numbers[1000], "1");
  EXPECT_EQ(numbers[1001], "2");
  socket.DisableMainUIBC();
}

TEST(CustomUibcSocket, AnUnconnectedSendIsDroppedButStillCountsAsInput) {
  SCustomUibcSocket socket;
  Settings::GetInstance()->SetLastInputTime(0);
  socket.SendKeyDown(4);
  EXPECT_EQ(socket.GetRequestCounter(), 1);
  EXPECT_GT(Settings::GetInstance()->GetLastInputTime(), 0);
  // A disable of a socket that never connected leaves it usable.
  socket.DisableMainUIBC();
  socket.DisableMainUIBC();
}

}  // namespace
