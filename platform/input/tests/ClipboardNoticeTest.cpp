// Who is told of clipboard changes without a display: format listeners and the viewer chain,
// for our own changes and another program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"
#include "platform/sync/Sync.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void PlaceText(const char* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
  std::memcpy(GlobalLock(h), text, strlen(text) + 1);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  ASSERT_TRUE(CloseClipboard());
}

class ClipboardNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_HEADLESS", "1", 1);
    test::ResetClipboard();
    _listener = _log.Create(L"listener");
    _first = _log.Create(L"first viewer");
    _second = _log.Create(L"second viewer");
    // Each viewer passes the notice to the one it follows, as the main window does.
    _log.On(WM_DRAWCLIPBOARD, [this](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      if (h == _second && _next) SendMessageW(_next, m, w, l);
      return 0;
    });
    _log.On(WM_CHANGECBCHAIN, [this](HWND h, UINT, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      if (h == _second && HWND(w) == _next) _next = HWND(l);
      return 0;
    });
    ASSERT_TRUE(AddClipboardFormatListener(_listener));
    EXPECT_EQ(SetClipboardViewer(_first), nullptr);
    _next = SetClipboardViewer(_second);
    EXPECT_EQ(_next, _first);
    _log.Only({WM_CLIPBOARDUPDATE, WM_DRAWCLIPBOARD, WM_CHANGECBCHAIN});
    Pump();
    _log.Clear();
  }
  void TearDown() override {
    for (HWND h : {_listener, _first, _second}) DestroyWindow(h);
    test::ResetClipboard();
  }
  // Who got each notice, in order.
  std::vector<std::pair<HWND, UINT>> Told() {
    Pump();
    std::vector<std::pair<HWND, UINT>> out;
    for (const auto& e : _log.Entries()) out.emplace_back(e.hwnd, e.msg);
    _log.Clear();
    return out;
  }
  test::MessageLog _log;
  HWND _listener = nullptr, _first = nullptr, _second = nullptr, _next = nullptr;
};

TEST_F(ClipboardNoticeTest, OurChangeAndAForeignOneReachListenersAndTheWholeChain) {
  const std::vector<std::pair<HWND, UINT>> expected{
      {_second, WM_DRAWCLIPBOARD}, {_first, WM_DRAWCLIPBOARD}, {_listener, WM_CLIPBOARDUPDATE}};
  PlaceText("ours");
  EXPECT_EQ(Told(), expected);

  ASSERT_TRUE(test::SetForeignClipboard({{CF_TEXT, std::string("theirs", 7)}}));
  EXPECT_EQ(Told(), expected);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "theirs");
  GlobalUnlock(h);
  CloseClipboard();
  EXPECT_TRUE(Told().empty()) << "reading changes nothing";
}

TEST_F(ClipboardNoticeTest, LeavingTheChainAndTheListenersEndsTheNotices) {
  ChangeClipboardChain(_first, nullptr);  // the first viewer leaves: told to the head
  EXPECT_EQ(Told(), (std::vector<std::pair<HWND, UINT>>{{_second, WM_CHANGECBCHAIN}}));
  EXPECT_EQ(_next, nullptr);
  ASSERT_TRUE(RemoveClipboardFormatListener(_listener));
  EXPECT_FALSE(RemoveClipboardFormatListener(_listener));
  PlaceText("again");
  EXPECT_EQ(Told(), (std::vector<std::pair<HWND, UINT>>{{_second, WM_DRAWCLIPBOARD}}));
  ChangeClipboardChain(_second, nullptr);
  EXPECT_EQ(GetClipboardViewer(), nullptr);
}

TEST_F(ClipboardNoticeTest, AChangeOnAnotherThreadNeverWaitsForTheWindows) {
  // This thread does not pump while the other one changes the clipboard: the notices wait
  // here, the change does not.
  std::async(std::launch::async, [] { PlaceText("from a device thread"); }).get();
  EXPECT_EQ(Told().size(), 3u);
}

}  // namespace
