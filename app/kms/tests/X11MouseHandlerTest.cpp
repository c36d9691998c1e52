// The mouse hook on a real X display of the test's own: xdotool plays the user's mouse, pushes
// it past the screen's right edge into the phone, moves it there and brings it back. Skipped,
// saying why, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/kms/Monitor.h"
#include "app/kms/MouseHandler.h"
#include "app/kms/PhoneInfo.h"
#include "platform/win/Input.h"
#include "platform/win/WinTest.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

using namespace win;

namespace {

class MoveLink : public IKmsInputLink {
 public:
  int sendKeyboardEvent(int, int, int, char*) override { return 0; }
  int sendMouseEvent(int, int type, int x, int y) override {
    std::lock_guard<std::mutex> lock(_lock);
    if (type == MouseHandler::kMove) moves.push_back(POINT{x, y});
    return 0;
  }
  int changeWorkingDevice(bool working) override {
    std::lock_guard<std::mutex> lock(_lock);
    switches.push_back(working);
    return 0;
  }
  bool Moved(int x, int y) {
    std::lock_guard<std::mutex> lock(_lock);
    for (const POINT& p : moves)
      if (p.x == x && p.y == y) return true;
    return false;
  }
  std::mutex _lock;
  std::vector<POINT> moves;
  std::vector<bool> switches;
};

class SideSetter : public IKMSCallbackInterface {
 public:
  explicit SideSetter(PhoneInfo& phone) : _phone(phone) {}
  void ChangeSwitchSideType(int side) override { _phone._side = SwitchSideType(side); }
  void ClipboardFileCopyUploadEvent_PasteEvent() override {}
  void SetToggleKMS() override {}
  void SetTogglePSS() override {}

 private:
  PhoneInfo& _phone;
};

class X11MouseHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): the mouse hook on X11 is not tested";
    if (kelda_test::FindProgram("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (tools/packages.sh installs it): the mouse hook on X11 is not tested";
    ASSERT_NE(nullptr, kelda_test::ProcessXvfb()) << "Xvfb did not start";
    setenv("DISPLAY", kelda_test::ProcessXvfb()->display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
  }
  static void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    kelda_test::RunOptions options;
    options.env["DISPLAY"] = kelda_test::ProcessXvfb()->display();
    options.captureOutput = true;
    ASSERT_EQ(0, kelda_test::Run(args, options).exitCode) << args[1];
  }
  static POINT Cursor() {
    POINT at{};
    GetCursorPos(&at);
    return at;
  }
};

TEST_F(X11MouseHandlerTest, XdotoolPushesTheMouseIntoThePhoneMovesItThereAndBringsItBack) {
  Monitor::GetInstance()->Refresh();
  const std::vector<RECT> monitors = Monitor::GetInstance()->GetRects();
  ASSERT_FALSE(monitors.empty());
  const RECT screen = monitors.front();
  const int edgeX = screen.right - 20, midY = (screen.top + screen.bottom) / 2;

  PhoneInfo phone;
  phone.SetPhoneSize(PhoneInfo::kDefaultWidth, PhoneInfo::kDefaultHeight);
  phone._margin = PhoneInfo::kDefaultMargin;
  MoveLink link;
  SideSetter sides(phone);
  MouseHandler* handler = MouseHandler::GetInstance();
  ASSERT_NE(nullptr, handler);
  handler->SetLink(&link);
  handler->SetPhoneInfo(&phone);
  handler->SetCallback(&sides);
  handler->SetKmsEnabled(true);
  handler->SetMoveInterval(1);
  handler->StartMouseMoveThread();
  handler->RunHook();
  ASSERT_TRUE(test::PumpUntil([&] { return handler->GetStatus() == 0; }, std::chrono::seconds(10)));

  Xdotool({"mousemove", std::to_string(edgeX), std::to_string(midY)});
  ASSERT_TRUE(test::PumpUntil([&] { return Cursor().x == edgeX && Cursor().y == midY; }, std::chrono::seconds(10)));
  // A move the hook sees on the screen first: the edge is the one of the monitor it was on.
  Xdotool({"mousemove_relative", "--", "5", "0"});
  ASSERT_TRUE(test::PumpUntil([&] { return Cursor().x == edgeX + 5; }, std::chrono::seconds(10)));
  Xdotool({"mousemove_relative", "--", "100", "0"});
  ASSERT_TRUE(test::PumpUntil([&] { return phone.IsActived(); }, std::chrono::seconds(10)))
      << "the push past the right edge did not reach the phone";
  EXPECT_EQ(3, int(phone._side.load()));
  const int enteredX = phone._cursor.load().x - phone._phoneRect.load().left;

  // In the phone the pointer stays where it crossed and its moves are the phone's.
  Xdotool({"mousemove_relative", "--", "30", "0"});
  EXPECT_TRUE(test::PumpUntil([&] { return link.Moved(enteredX + 30, 640); }, std::chrono::seconds(10)));
  EXPECT_EQ(edgeX + 5, Cursor().x);

  Xdotool({"mousemove_relative", "--", "-400", "0"});
  ASSERT_TRUE(test::PumpUntil([&] { return !phone.IsActived(); }, std::chrono::seconds(10)))
      << "the move back past the phone's edge did not return the mouse";
  {
    std::lock_guard<std::mutex> lock(link._lock);
    EXPECT_EQ((std::vector<bool>{true, false}), link.switches);
  }
  handler->Release();
}

}  // namespace
