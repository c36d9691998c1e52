// Drops onto a registered window, driven as another program's drag would be.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// A target that takes copies of anything and keeps the bytes of the formats it was told of.
class KeepingTarget : public COleDropTarget {
 public:
  explicit KeepingTarget(std::vector<UINT> formats) : _formats(std::move(formats)) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD keys, CPoint) override {
    enterKeys = keys;
    return accept;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return accept; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    for (UINT f : _formats) {
      if (!data->IsDataAvailable(f)) continue;
      HGLOBAL block = data->GetGlobalData(f);
      if (!block) continue;
      got[f] = std::string(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return TRUE;
  }
  void OnDragLeave(CWnd*) override { ++leaves; }
  DROPEFFECT accept = DROPEFFECT_COPY;
  DWORD enterKeys = 0;
  std::map<UINT, std::string> got;
  int leaves = 0;

 private:
  std::vector<UINT> _formats;
};

// A placeholder drag-out: one virtual file of one zero byte, described for the shell.
class PlaceholderSource : public COleDataSource {
 public:
  PlaceholderSource() {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FILEGROUPDESCRIPTORW));
    auto* group = static_cast<FILEGROUPDESCRIPTORW*>(GlobalLock(mem));
    group->cItems = 1;
    group->fgd[0].dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
    group->fgd[0].nFileSizeLow = 1;
    group->fgd[0].cFileName[0] = u'x';
    GlobalUnlock(mem);
    CacheGlobalData(CLIPFORMAT(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)), mem);
    DelayRenderFileData(CLIPFORMAT(RegisterClipboardFormatW(CFSTR_FILECONTENTS)));
    DelayRenderData(CF_TEXT);
  }
  BOOL OnRenderFileData(FORMATETC* fe, CFile* file) override {
    if (fe->cfFormat != RegisterClipboardFormatW(CFSTR_FILECONTENTS))
      return COleDataSource::OnRenderFileData(fe, file);
    const char zero = 0;
    file->Write(&zero, 1);
    return TRUE;
  }
  BOOL OnRenderGlobalData(FORMATETC* fe, HGLOBAL* mem) override {
    if (fe->cfFormat != CF_TEXT) return FALSE;
    *mem = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(*mem), "ok", 3);
    GlobalUnlock(*mem);
    return TRUE;
  }
};

class Escaping : public COleDropSource {
 public:
  SCODE QueryContinueDrag(BOOL, DWORD keys) override { return COleDropSource::QueryContinueDrag(TRUE, keys); }
};

TEST(OleDragTest, WithoutADisplayTheTestsWindowTakesOurDrag) {
  const UINT descriptor = RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW);
  const UINT contents = RegisterClipboardFormatW(CFSTR_FILECONTENTS);
  test::MessageLog log;
  HWND w = log.Create(L"drag target", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100});
  KeepingTarget target({descriptor, contents, CF_TEXT, CF_UNICODETEXT});
  ASSERT_TRUE(target.Register(CWnd::FromHandle(w)));

  PlaceholderSource source;
  test::SetDragTarget(nullptr);
  EXPECT_EQ(DROPEFFECT_NONE, source.DoDragDrop()) << "nobody takes it";
  EXPECT_TRUE(target.got.empty());

  test::SetDragTarget(w);
  EXPECT_EQ(DROPEFFECT_COPY, source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE));
  EXPECT_EQ(DWORD(MK_LBUTTON), target.enterKeys);
  ASSERT_EQ(3u, target.got.size());
  EXPECT_EQ(596u, target.got[descriptor].size());
  EXPECT_EQ(std::string(1, '\0'), target.got[contents]) << "the virtual file's contents, rendered when asked";
  EXPECT_EQ(std::string("ok", 3), target.got[CF_TEXT]);
  EXPECT_EQ(0, target.leaves);

  // A refusing target, and a source that cancels: a leave, no effect.
  target.got.clear();
  target.accept = DROPEFFECT_LINK;  // not allowed
  EXPECT_EQ(DROPEFFECT_NONE, source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE));
  EXPECT_EQ(1, target.leaves);
  target.accept = DROPEFFECT_COPY;
  Escaping escaping;
  EXPECT_EQ(DROPEFFECT_NONE, source.DoDragDrop(DROPEFFECT_COPY, nullptr, &escaping));
  EXPECT_EQ(2, target.leaves);
  EXPECT_TRUE(target.got.empty());

  // Emptied, the source offers nothing.
  source.Empty();
  EXPECT_EQ(DROPEFFECT_COPY, source.DoDragDrop());
  EXPECT_TRUE(target.got.empty());
  test::SetDragTarget(nullptr);
  target.Revoke();
  DestroyWindow(w);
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
