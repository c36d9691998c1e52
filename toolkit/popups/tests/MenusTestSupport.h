// The bench of the menu and dialog-host tests: the window layer's fake clock with the
// animation engine on it, one 1920 x 1080 monitor with a 40-pixel taskbar (or the layout a
// test asks for), the screen's DPI, the application object whose main window is the
// stand-in, and the tray menu of the gallery. The mouse goes through the window layer's input
// road, so hit testing, activation answers and capture are the real ones.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/popups/SMainWindowStandIn.h"
#include "toolkit/popups/SMenu.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"

namespace menus_test {

using namespace win;

// Every face the tests ask for is DejaVu Sans, whatever else is installed.
inline const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", KELDA_SOURCE_DIR "/tests/fonts/pinned.conf", 1);
  return true;
}();

// The stand-in with a plain root, as a main window has one.
class MainWindow : public SMainWindowStandIn {
 public:
  ~MainWindow() override {
    if (m_hWnd) DestroyWindow();
  }
  bool Make(const SRect& rect) {
    return CreateFrame(0, nullptr, L"Main Window", WS_POPUP, rect, nullptr, 0, nullptr, 0) != FALSE;
  }
  // What arrived of one message.
  std::vector<Received> Of(UINT message) const {
    std::vector<Received> out;
    for (const Received& r : received)
      if (r.message == message) out.push_back(r);
    return out;
  }
  SWindowBase root;

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* cs) {
    if (SMainWindowStandIn::OnCreate(cs) == -1) return -1;
    root.CreateRoot(L"root", &agent);
    return 0;
  }
  const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
  static const MessageMap* GetThisMessageMap() {
    static constexpr MsgMapEntry entries[] = {
        afx::OnCreateEntry<&MainWindow::OnCreate>(),
        {0, nullptr, 0, 0, MsgMapEntry::Window, nullptr},
    };
    static const MessageMap map{&SMainWindowStandIn::GetThisMessageMap, entries};
    return &map;
  }
};

// The gallery's tray menu: 100 "First", a separator, 101 "Second\tCtrl+S", 102 "More" with 103
// "Inner", and 104 "Gone", grayed.
inline void FillTrayMenu(SMenu& menu) {
  menu.entries.emplace_back(100, L"First");
  menu.entries.emplace_back();
  menu.entries.emplace_back(101, L"Second\tCtrl+S");
  SMenuEntry more(102, L"More");
  more.flags = MF_POPUP;
  menu.entries.push_back(more);
  SMenuEntry gone(104, L"Gone");
  gone.flags = MF_GRAYED;
  menu.entries.push_back(gone);
  SMenuEntry inner(103, L"Inner");
  inner.parentId = 102;
  menu.subEntries.push_back(inner);
}

class MenuBench : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 100000;

  // The screen's DPI for the test; 96 unless a test says otherwise before SetUp.
  virtual int Dpi() { return 96; }

  void SetUp() override {
    test::ResetInput();
    test::UseFakeClock(clock);
    test::SetMonitors("0,0,1920,1080", 40);
    test::SetDpi(Dpi());
    SetDisplayValuesFromDpi(Dpi(), Dpi());
    SFontTable::Clear();
    SFontTable::Initialize(L"en-US", 0, nullptr);
    SAnimationEngine::SetTickSource([this] { return DWORD(clock.TickMs()); });
    SAnimationEngine::SetEnabled(1);
    test::SetDebugOutputSink([this](const std::wstring& line) { said.push_back(line); });
    ASSERT_TRUE(main.Make(SRect(200, 200, 800, 600)));
    main.ShowWindow(SW_SHOW);
    app.m_pMainWnd = &main;
    Pump();
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
    Pump();
    test::SetDebugOutputSink({});
    SAnimationEngine::SetEnabled(0);
    SAnimationEngine::SetTickSource(nullptr);
    test::UseRealClock();
    test::SetMonitors("0,0,1920,1080", 40);
    test::SetDpi(96);
    SetDisplayValuesFromDpi(96, 96);
    test::ResetInput();
  }

  // Handles what waits on the thread's queue as the loop would, pre-translation first.
  static void Pump() {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      if (AfxPreTranslateMessage(&m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Lets ms pass one millisecond at a time, each due timer handled at its millisecond and
  // the animations stepped.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      Pump();
      SAnimationEngine::AnimationStep(1);
    }
  }
  uint64_t Now() { return clock.TickMs() - kStart; }

  static RECT WindowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  }
  // The centre of a node on the screen.
  static POINT Centre(SWindowBase* node) {
    SRect r;
    node->GetRect(r, kScreen, 1);
    return POINT{LONG((r.left + r.right) / 2), LONG((r.top + r.bottom) / 2)};
  }
  void MoveTo(POINT p) {
    test::MouseMove(p);
    Pump();
  }
  void ClickAt(POINT p) {
    test::MouseMove(p);
    Pump();
    test::Click(p);
    Pump();
  }
  bool Said(const std::wstring& part) const {
    for (const std::wstring& line : said)
      if (line.find(part) != std::wstring::npos) return true;
    return false;
  }

  test::FakeClock clock{kStart};
  SDispatcher dispatcher;
  CWinApp app{L"menus"};
  MainWindow main;
  std::vector<std::wstring> said;
};

// A node drawn alone on a surface of its own, and a pixel of it as 0xAARRGGBB (premultiplied).
class Snapshot {
 public:
  explicit Snapshot(SWindowBase* node) : _dc(node->CreateSnapshot()) {}
  uint32_t At(int x, int y) const {
    cairo_surface_t* s = _dc->GetCore()->GetSurface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
  }
  int Width() const { return cairo_image_surface_get_width(_dc->GetCore()->GetSurface()); }
  int Height() const { return cairo_image_surface_get_height(_dc->GetCore()->GetSurface()); }

 private:
  std::unique_ptr<SDC> _dc;
};

// 0xAARRGGBB of an opaque toolkit colour (red in the low byte).
constexpr uint32_t Opaque(unsigned colour) {
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace menus_test
