// Drag and drop on a real X display: x11_peer is the other program (a drag source, a file
// manager's drop target), xdotool the user's hand.
#include "platform/input/tests/X11InputFixture.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/afx/Ole.h"
#include "platform/afx/Wnd.h"
#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DragDrop.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/backend/x11/X11Access.h"

namespace win::test {
namespace {

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  return host;
}

// A window's target that takes copies of file lists and text, and notes what it got.
class FileTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    entered = true;
    files = data->IsDataAvailable(CF_HDROP);
    return DROPEFFECT_COPY;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
    dropped = true;
    at = point;
    if (HGLOBAL block = data->GetGlobalData(CF_HDROP)) {
      const UINT n = DragQueryFileW(HDROP(block), 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        wchar_t path[MAX_PATH] = {};
        DragQueryFileW(HDROP(block), i, path, MAX_PATH);
        paths.push_back(path);
      }
      GlobalFree(block);
    }
    if (HGLOBAL block = data->GetGlobalData(CF_UNICODETEXT)) {
      text = Utf16LeBytesToWide(GlobalLock(block), GlobalSize(block));
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return !paths.empty() || !text.empty();
  }
  bool entered = false, files = false, dropped = false;
  CPoint at;
  std::vector<std::wstring> paths;
  std::wstring text;
};

// The drag-out of a placeholder file, as the system's handlers make it: one virtual file of
// one byte, written on demand.
class Placeholder : public COleDataSource {
 public:
  Placeholder() {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(FILEGROUPDESCRIPTORW));
    auto* group = static_cast<FILEGROUPDESCRIPTORW*>(GlobalLock(mem));
    group->cItems = 1;
    group->fgd[0].dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
    group->fgd[0].dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    group->fgd[0].nFileSizeLow = 1;
    const std::u16string name = u"~morvanekelda.tmp";
    std::memcpy(group->fgd[0].cFileName, name.data(), name.size() * sizeof(char16_t));
    GlobalUnlock(mem);
    CacheGlobalData(CLIPFORMAT(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)), mem);
    DelayRenderFileData(CLIPFORMAT(RegisterClipboardFormatW(CFSTR_FILECONTENTS)));
  }
  BOOL OnRenderFileData(FORMATETC* fe, CFile* file) override {
    if (fe->cfFormat != RegisterClipboardFormatW(CFSTR_FILECONTENTS))
      return COleDataSource::OnRenderFileData(fe, file);
    const char zero = 0;
    file->Write(&zero, 1);
    ++rendered;
    return TRUE;
  }
  int rendered = 0;
};

class Text : public COleDataSource {
 public:
  explicit Text(const std::wstring& text) {
    const std::string bytes = WideToUtf16LeBytes(text, true);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    CacheGlobalData(CF_UNICODETEXT, mem);
  }
};

// The user's hand: the left button goes down where nothing is, and once the drag asks first
// whether to go on, the pointer travels to the drop point and the button comes up there.
// QueryContinueDrag and GiveFeedback behave as the system's drag-out sources do.
class Hand : public COleDropSource {
 public:
  Hand(std::string display, POINT to) : _display(std::move(display)), _to(to) {}
  ~Hand() override {
    if (_moves.joinable()) _moves.join();
  }
  SCODE QueryContinueDrag(BOOL escape, DWORD keys) override {
    ++queries;
    if (!_moves.joinable()) {
      _moves = std::thread([to = _to, display = _display] {
        const std::string x = std::to_string(to.x), y = std::to_string(to.y);
        kelda_test::RunOptions options;
        options.env["DISPLAY"] = display;
        kelda_test::Run({"xdotool", "mousemove", x, y, "sleep", "0.3", "mousemove", std::to_string(to.x + 1),
                         y, "sleep", "0.4", "mouseup", "1"},
                        options);
      });
    }
    if (escape) return DRAGDROP_S_CANCEL;
    if (keys & MK_LBUTTON) return S_OK;
    return lastEffect ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  SCODE GiveFeedback(DROPEFFECT effect) override {
    lastEffect = effect;
    ++feedbacks;
    return S_OK;
  }
  int queries = 0, feedbacks = 0;
  DROPEFFECT lastEffect = DROPEFFECT_NONE;

 private:
  const std::string _display;
  const POINT _to;
  std::thread _moves;
};

class X11DragDropTest : public X11InputFixture {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The drop folder is one level inside a folder of the test's own, so that the parent a
    // target names ("../x") is the test's too and never a shared one.
    char folder[] = "/tmp/kelda-dnd-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    _own = folder;
    _folder = _own + "/drop";
    ASSERT_EQ(0, mkdir(_folder.c_str(), 0700));
  }
  void TearDown() override {
    if (!_own.empty()) kelda_test::Run({"rm", "-rf", _own});
    X11InputFixture::TearDown();
  }

  // A drag of ours from an empty place of the screen, dropped at `to`.
  DROPEFFECT DragTo(COleDataSource& data, POINT to) {
    Xdotool({"mousemove", "1000", "950"});
    Xdotool({"mousedown", "1"});
    auto h = std::make_unique<Hand>(Display(), to);
    const DROPEFFECT effect = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr, h.get());
    Xdotool({"mouseup", "1"});  // in case the drag ended before the hand let go
    _lastQueries = h->queries;
    return effect;
  }

  static bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }

  std::string _own;
  std::string _folder;
  int _lastQueries = 0;
};

TEST_F(X11DragDropTest, AnotherProgramsDropReachesOnDropWithItsLocalFiles) {
  const std::string host = HostName();
  struct Case {
    std::string uri;
    std::vector<std::wstring> paths;
    const char* finished;  // what the source hears
    bool mute = false;     // the source never hands its data over: the drop ends after one wait
  };
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", {L"/tmp/a b.txt"}, "finished 1 XdndActionCopy"},
      {"file://" + host + "/srv/%E6%97%A5.png", {L"/srv/\u65e5.png"}, "finished 1 XdndActionCopy"},
      {"file://elsewhere.invalid/srv/x.png", {}, "finished 0 None"},
      {"http://example.org/x.png", {}, "finished 0 None"},
      {"file:///tmp/a%20b.txt", {}, "finished 0 None", true},
  };
  for (const auto& c : cases) {
    const std::string what = c.uri + (c.mute ? " from a mute source" : "");
    MessageLog log;
    HWND w = log.Create(L"drop here", WS_POPUP | WS_VISIBLE, RECT{300, 300, 600, 600});
    ASSERT_NE(nullptr, w);
    CWnd wnd;
    wnd.m_hWnd = w;
    FileTarget target;
    ASSERT_TRUE(target.Register(&wnd));
    const unsigned long xid = backend::x11::NativeOf(w);
    ASSERT_NE(0u, xid);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    std::vector<std::string> args{"xdnd-source", std::to_string(xid), "450", "420", c.uri};
    if (c.mute) args.push_back("mute");
    auto peer = Peer(args);
    const auto status = NextLine(*peer);
    EXPECT_EQ("status 1 XdndActionCopy", status.value_or("nothing")) << what;
    const auto finished = NextLine(*peer);
    EXPECT_EQ(c.finished, finished.value_or("nothing")) << what;
    EXPECT_TRUE(target.entered) << what;
    EXPECT_TRUE(target.files) << what << ": a uri-list offers a file list";
    EXPECT_TRUE(target.dropped) << what;
    EXPECT_EQ(150, target.at.x) << "the drop point in the window's client coordinates";
    EXPECT_EQ(120, target.at.y);
    EXPECT_EQ(c.paths, target.paths) << what;
    target.Revoke();
    wnd.m_hWnd = nullptr;
    DestroyWindow(w);
  }
}

TEST_F(X11DragDropTest, OurPlaceholderIsSavedDirectlyOnlyWhereTheTargetMayAsk) {
  const std::string host = HostName();
  struct Case {
    const char* mode;
    bool existing;  // the file is there already
    const char* answer;
    DROPEFFECT effect;
  };
  const Case cases[] = {
      {"good", false, "S", DROPEFFECT_COPY},
      {"good", true, "E", DROPEFFECT_NONE},
      {"parent", false, "E", DROPEFFECT_NONE},
      {"host", false, "E", DROPEFFECT_NONE},
  };
  const std::string file = _folder + "/~morvanekelda.tmp";
  for (const auto& c : cases) {
    unlink(file.c_str());
    unlink((_folder + "/../x").c_str());
    if (c.existing) std::ofstream(file) << "kept";
    auto peer = Peer({"xds-target", "1200", "300", c.mode, _folder});
    Placeholder data;
    const DROPEFFECT effect = DragTo(data, POINT{1300, 400});
    EXPECT_EQ(c.effect, effect) << c.mode;
    EXPECT_GT(_lastQueries, 1) << "the source was asked while the drag ran";
    const auto saved = NextLine(*peer);
    ASSERT_TRUE(saved) << c.mode;
    EXPECT_EQ(std::string("saved ") + c.answer, saved->substr(0, 7)) << *saved;
    if (std::string(c.mode) == "good" && !c.existing) {
      EXPECT_EQ("saved S file://" + host + _folder + "/~morvanekelda.tmp", *saved);
      std::string bytes;
      ASSERT_TRUE(fs::ReadWholeFile(file, bytes));
      EXPECT_EQ(std::string(1, '\0'), bytes);
      EXPECT_EQ(Utf8ToWide(_folder), input::LastDirectSaveFolder());
      EXPECT_EQ(1, data.rendered);
    } else if (c.existing) {
      std::string bytes;
      ASSERT_TRUE(fs::ReadWholeFile(file, bytes));
      EXPECT_EQ("kept", bytes) << "an existing file is never written";
    } else {
      EXPECT_FALSE(Exists(file)) << c.mode;
      EXPECT_FALSE(Exists(_folder + "/../x")) << c.mode;
      EXPECT_EQ(0, data.rendered) << c.mode << ": nothing written";
    }
  }
}

TEST_F(X11DragDropTest, ATargetWithoutDirectSaveGetsThePlaceholderAsAFile) {
  auto peer = Peer({"xds-target", "1200", "300", "list", _folder});
  Placeholder data;
  EXPECT_EQ(DROPEFFECT_COPY, DragTo(data, POINT{1300, 400}));
  const auto list = NextLine(*peer);
  ASSERT_TRUE(list);
  ASSERT_EQ("list ", list->substr(0, 5)) << *list;
  const std::vector<std::wstring> paths = dropfiles::FromUriList(list->substr(5));
  ASSERT_EQ(1u, paths.size()) << *list;
  const std::string path = WideToUtf8(paths[0]);
  EXPECT_EQ(fs::FolderPath(fs::Folder::Run) + "/dnd/" + std::to_string(getpid()) + "/~morvanekelda.tmp",
            path);
  std::string bytes;
  ASSERT_TRUE(fs::ReadWholeFile(path, bytes));
  EXPECT_EQ(std::string(1, '\0'), bytes);
}

TEST_F(X11DragDropTest, OurDragOntoOurOwnWindowHandsItsDataOver) {
  MessageLog log;
  HWND w = log.Create(L"ours", WS_POPUP | WS_VISIBLE, RECT{300, 300, 600, 600});
  CWnd wnd;
  wnd.m_hWnd = w;
  FileTarget target;
  ASSERT_TRUE(target.Register(&wnd));
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  Text data(L"Gr\u00fc\u00dfe \u2713");
  EXPECT_EQ(DROPEFFECT_COPY, DragTo(data, POINT{400, 400}));
  EXPECT_TRUE(target.dropped);
  EXPECT_EQ(L"Gr\u00fc\u00dfe \u2713", target.text);
  target.Revoke();
  wnd.m_hWnd = nullptr;
  DestroyWindow(w);
}

}  // namespace
}  // namespace win::test
