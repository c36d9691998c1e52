// The fixtures of the frame, panel and tool-tip tests: a node that records what reaches it,
// a frame that makes its root in its creation handler, and the loop's handling of what waits.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/win/Queue.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/core/tests/TreeTestSupport.h"

namespace frames_test {

using namespace win;

// Records "<label>.<what>" for the calls the tests look at.
class Probe : public SWindowBase {
 public:
  Probe(std::vector<std::string>* log, std::string label) : _log(log), _label(std::move(label)) {}
  void OnWindowActivate(CWnd*) override { Note("activate"); }
  void OnWindowDeactivate(CWnd*) override { Note("deactivate"); }
  void OnAppActivate() override { Note("appactivate"); }
  void OnAppDeactivate() override { Note("appdeactivate"); }
  void OnSetFocus() override { Note("focus"); }
  void OnKillFocus() override { Note("unfocus"); }
  void Note(const std::string& what) {
    if (_log) _log->push_back(_label + "." + what);
  }

 private:
  std::vector<std::string>* _log;
  std::string _label;
};

// A frame whose root is made in its creation handler, as the toolkit's frames do.
template <typename Root>
class RootedFrame : public SWindowFrame {
 public:
  template <typename... Args>
  explicit RootedFrame(CWnd* owner, Args&&... args)
      : SWindowFrame(owner), root(std::forward<Args>(args)...) {}
  ~RootedFrame() override {
    if (m_hWnd) DestroyWindow();
  }
  bool Make(const SRect& rect, int mode = 0, DWORD exStyle = 0, const wchar_t* title = L"Test Frame") {
    return CreateFrame(exStyle, nullptr, title, WS_POPUP, rect, GetOwnerWnd(), 0, nullptr, mode) != FALSE;
  }
  Root root;

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* cs) {
    if (SWindowFrame::OnCreate(cs) == -1) return -1;
    root.CreateRoot(L"root", &agent);
    return 0;
  }
  const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
  static const MessageMap* GetThisMessageMap() {
    static constexpr MsgMapEntry entries[] = {
        afx::OnCreateEntry<&RootedFrame::OnCreate>(),
        {0, nullptr, 0, 0, MsgMapEntry::Window, nullptr},
    };
    static const MessageMap map{&SWindowFrame::GetThisMessageMap, entries};
    return &map;
  }
};

using tree_test::Pump;

}  // namespace frames_test
