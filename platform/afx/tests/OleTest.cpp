// Drops onto a registered window, driven as another program's drag would be.
#include <gtest/gtest.h>

#include <string>

#include "platform/afx/Ole.h"
#include "platform/afx/Wnd.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace win {
namespace {

class RecordingTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint point) override {
    enter = point;
    keyState = keys;
    files = data->IsDataAvailable(CF_HDROP);
    return DROPEFFECT_COPY;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
    over = point;
    return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    dropped = point;
    dropEffect = effect;
    window = wnd ? wnd->m_hWnd : nullptr;
    HGLOBAL block = data->GetGlobalData(CF_HDROP);
    wchar_t path[MAX_PATH] = {};
    if (DragQueryFileW(HDROP(block), 0xFFFFFFFF, nullptr, 0) == 1)
      DragQueryFileW(HDROP(block), 0, path, MAX_PATH);
    firstPath = path;
    GlobalFree(block);
    return TRUE;
  }
  void OnDragLeave(CWnd*) override { ++leaves; }

  CPoint enter, over, dropped;
  DWORD keyState = 0;
  DROPEFFECT dropEffect = 0;
  BOOL files = FALSE;
  HWND window = nullptr;
  std::wstring firstPath;
  int leaves = 0;
};

class OleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _frame = _log.Create(L"drop frame", WS_POPUP | WS_VISIBLE, RECT{100, 50, 400, 300});
    _child = CreateWindowExW(0, _log.ClassName(), L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, _frame, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(_target.Register(CWnd::FromHandle(_frame)));
  }
  void TearDown() override {
    test::DragLeave();
    _target.Revoke();
    DestroyWindow(_frame);
  }
  test::MessageLog _log;
  HWND _frame = nullptr, _child = nullptr;
  RecordingTarget _target;
};

TEST_F(OleTest, ARegisteredTargetGetsTheDriversPointAndTheFileList) {
  const std::map<UINT, std::string> files{{CF_HDROP, dropfiles::BuildWide({L"/home/kelda/photo 1.jpg"})}};
  // Over the child, which has no target: its top-level window's target takes the drag.
  EXPECT_EQ(test::DragEnter(_child, POINT{130, 70}, files, MK_LBUTTON | MK_CONTROL), DROPEFFECT_COPY);
  EXPECT_EQ(_target.enter, CPoint(30, 20));
  EXPECT_EQ(_target.keyState, DWORD(MK_LBUTTON | MK_CONTROL));
  EXPECT_TRUE(_target.files);
  EXPECT_EQ(test::DragOver(POINT{140, 80}), DROPEFFECT_COPY);
  EXPECT_EQ(_target.over, CPoint(40, 30));
  EXPECT_EQ(test::Drop(POINT{150, 90}), DROPEFFECT_COPY);
  EXPECT_EQ(_target.dropped, CPoint(50, 40));
  EXPECT_EQ(_target.dropEffect, DROPEFFECT_COPY);
  EXPECT_EQ(_target.window, _frame);
  EXPECT_EQ(_target.firstPath, L"/home/kelda/photo 1.jpg");
  EXPECT_EQ(_target.leaves, 0);
}

TEST_F(OleTest, RefusedDataEndsInALeaveAndRevokedWindowsGetNothing) {
  const std::map<UINT, std::string> text{{CF_TEXT, std::string("+1 (23) 456", 12)}};
  EXPECT_EQ(test::DragEnter(_frame, POINT{110, 60}, text), DROPEFFECT_COPY);
  EXPECT_FALSE(_target.files);
  EXPECT_EQ(test::DragOver(POINT{120, 60}), DROPEFFECT_NONE);
  EXPECT_EQ(test::Drop(POINT{120, 60}), DROPEFFECT_NONE);
  EXPECT_EQ(_target.leaves, 1);
  EXPECT_EQ(_target.firstPath, L"") << "OnDrop is not called";

  RecordingTarget second;
  EXPECT_FALSE(second.Register(CWnd::FromHandle(_frame))) << "one target a window";
  _target.Revoke();
  EXPECT_EQ(test::DragEnter(_frame, POINT{110, 60}, text), DROPEFFECT_NONE);
  EXPECT_TRUE(second.Register(CWnd::FromHandle(_frame)));
  DestroyWindow(_child);
}

TEST(OleStartTest, NoDragImageHelperIsServed) {
  EXPECT_TRUE(AfxOleInit());
  void* helper = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper, &helper),
      E_NOINTERFACE);
  EXPECT_EQ(helper, nullptr);
}

}  // namespace
}  // namespace win
