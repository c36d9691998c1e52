// The message box on a real display: its own window, answered by a click of xdotool. The
// test starts its own Xvfb and is skipped, saying why, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/win/Queue.h"
#include "platform/win/backend/Backend.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace win;

class X11MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP()
          << "Xvfb is not installed (tools/packages.sh installs it): the message box's window is not tested";
    if (kelda_test::FindProgram("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (tools/packages.sh installs it): the message box's window is "
                      "not tested";
    _server = std::make_unique<kelda_test::XvfbServer>();
    ASSERT_TRUE(_server->Start()) << "Xvfb did not start";
    setenv("DISPLAY", _server->display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    if (backend::Chosen() != backend::Kind::X11)
      GTEST_SKIP()
          << "this process chose its windows without a display before; run the test alone, as CTest does";
  }

  // Clicks the centre of the box's button once it shows; a box still there after the
  // deadline is closed, so that a click that did not arrive fails the test instead of hanging it.
  void ClickWhenShown(int id) {
    _clicker = std::thread([this, id] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      RECT button{};
      HWND box = nullptr;
      while (!test::MessageBoxButton(id, &button, &box)) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kelda_test::RunOptions options;
      options.env["DISPLAY"] = _server->display();
      const std::string x = std::to_string((button.left + button.right) / 2);
      const std::string y = std::to_string((button.top + button.bottom) / 2);
      _clickExit = kelda_test::Run({"xdotool", "mousemove", x, y, "click", "1"}, options).exitCode;
      while (test::MessageBoxButton(id, &button, &box)) {
        if (std::chrono::steady_clock::now() >= deadline) {
          PostMessageW(box, WM_CLOSE, 0, 0);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }

  void TearDown() override {
    if (_clicker.joinable()) _clicker.join();
  }

  std::unique_ptr<kelda_test::XvfbServer> _server;
  std::thread _clicker;
  std::atomic<int> _clickExit{-1};
};

TEST_F(X11MessageBoxTest, AClickOnAButtonAnswersItsId) {
  struct Case {
    UINT type;
    int click;
  } cases[] = {{MB_OKCANCEL, IDOK}, {MB_YESNO, IDNO}, {MB_OK, IDOK}};
  for (const Case& c : cases) {
    ClickWhenShown(c.click);
    const int answer =
        MessageBoxW(nullptr, L"The box waits for a click on one of its buttons.", L"Box test", c.type);
    _clicker.join();
    EXPECT_EQ(0, _clickExit.load()) << "xdotool failed, type " << c.type;
    EXPECT_EQ(c.click, answer) << "type " << c.type;
  }
}

}  // namespace
