// The phone-screen keyboard hook on a real X display: xdotool types while a phone-screen frame
// (one of our X11 windows) has the focus, and the phone gets the keys with their codes, the
// Windows key included. Skipped, saying why, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PSSHooksTestSupport.h"
#include "app/screen/PSSKeyboardHandler.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace pss_hooks_test;
using Events = std::vector<std::string>;

TEST(PSSHooksX11Test, KeysTypedOnTheDisplayOverAFrameReachThePhone) {
  if (!kelda_test::XvfbServer::Installed())
    GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): the hooks on X11 are not tested";
  if (kelda_test::FindProgram("xdotool").empty())
    GTEST_SKIP() << "xdotool is not installed (tools/packages.sh installs it): the hooks on X11 are not tested";
  ASSERT_NE(nullptr, kelda_test::ProcessXvfb()) << "Xvfb did not start";
  const std::string display = kelda_test::ProcessXvfb()->display();
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("KELDA_HEADLESS");
  win::test::ForgetBackendChoice();

  Windows windows;
  HWND frameWindow = windows.Make(L"Phone screen", 100, 100, 300, 400);
  FakeHost host;
  host.Add(std::make_shared<FakeFrame>(frameWindow));
  RecordingLink link;
  SetPSSHookHost(&host);
  SetPSSInputLink(&link);
  ASSERT_TRUE(win::SetForegroundWindow(frameWindow));
  win::test::PumpUntil([&] { return win::GetForegroundWindow() == frameWindow; }, std::chrono::seconds(5));
  PassedEvents::Take();
  HHOOK observer = win::SetWindowsHookExW(win::WH_KEYBOARD_LL, &PassedEvents::Keyboard, nullptr, 0);
  PSSKeyboardHandler* handler = PSSKeyboardHandler::GetInstance();
  ASSERT_NE(nullptr, handler);
  handler->PSSRunHook();
  ASSERT_TRUE(WaitFor([&] { return handler->IsHooked(); }));

  kelda_test::RunOptions options;
  options.env["DISPLAY"] = display;
  options.captureOutput = true;
  ASSERT_EQ(0, kelda_test::Run({"xdotool", "key", "a", "super"}, options).exitCode);
  const Events want{"k0:30", "k1:30", "k0:125", "k1:125"};
  Events got;
  win::test::PumpUntil(
      [&] {
        for (auto& e : link.Take()) got.push_back(e);
        return got.size() >= want.size();
      },
      std::chrono::seconds(10));
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(want, Events(got.begin(), got.begin() + want.size()));
  // The display may hand the swallowed Windows key's release to the hook a second time; the
  // phone then hears one more release of a key it has let go, and nothing else.
  for (size_t i = want.size(); i < got.size(); ++i) EXPECT_EQ("k1:125", got[i]);
  // Windows got the letter and never the Windows key.
  EXPECT_TRUE(win::test::PumpUntil([] { return PassedEvents::Log().size() >= 2; }, std::chrono::seconds(5)));
  EXPECT_EQ((Events{"down:65+injected", "up:65+injected"}), PassedEvents::Take());
  win::UnhookWindowsHookEx(observer);

  PSSKeyboardHandler::DestroyInstance();
  SetPSSHookHost(nullptr);
  SetPSSInputLink(nullptr);
}

}  // namespace
