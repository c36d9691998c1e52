// The fixtures of the window tree's tests: a frame window of the window layer that embeds an
// agent and hands it its messages, as a top-level frame does, and a node that records what
// reaches it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/Presentation.h"
#include "platform/win/Queue.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/core/SWindowBase.h"

namespace tree_test {

using namespace win;

class TestFrame : public CWnd, public ISWindowAgentFrame {
 public:
  explicit TestFrame(double scale = 1.0, bool layered = true) : scale(scale), layered(layered) {}
  ~TestFrame() override {
    if (m_hWnd) DestroyWindow();
  }

  bool Make(RECT rect) {
    const wchar_t* cls = AfxRegisterWndClass(CS_DBLCLKS);
    return CreateEx(layered ? WS_EX_LAYERED : 0, cls, L"Test Frame", WS_POPUP, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr);
  }

  CWnd* GetFrameWnd() override { return this; }
  double GetFrameScale() override { return scale; }
  SSize GetFrameLogicalSize() override {
    RECT client{};
    GetClientRect(&client);
    return SSize(client.right / scale, client.bottom / scale);
  }
  int IsMirrorAllowed() override { return 1; }
  void OnDrawFilter(SDC* dc) override { filtered.push_back(dc); }

  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
    switch (m) {
      case WM_CREATE: {
        const LRESULT result = CWnd::WindowProc(m, w, l);
        if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->SetCurrentFrameWindow(this);
        agent.Attach(layered ? 0 : 1, this);
        return result;
      }
      case WM_SIZE:
        CWnd::WindowProc(m, w, l);
        agent.OnSize(UINT(w), LOWORD(l), HIWORD(l));
        return 0;
      case WM_MOUSEMOVE: agent.OnMouseMove(UINT(w), x, y); break;
      case WM_LBUTTONDOWN: agent.OnLButtonDown(UINT(w), x, y); break;
      case WM_LBUTTONUP: agent.OnLButtonUp(UINT(w), x, y); break;
      case WM_LBUTTONDBLCLK: agent.OnLButtonDblClk(UINT(w), x, y); break;
      case WM_RBUTTONDOWN: agent.OnRButtonDown(UINT(w), x, y); break;
      case WM_RBUTTONUP: agent.OnRButtonUp(UINT(w), x, y); break;
      case WM_MOUSELEAVE: agent.OnMouseLeave(); break;
      case WM_MOUSEWHEEL: agent.OnMouseWheel(LOWORD(w), short(HIWORD(w)), x, y); return 0;
      case WM_NCHITTEST: {
        const LRESULT framework = CWnd::WindowProc(m, w, l);
        return framework != HTCLIENT ? framework : agent.OnNcHitTest(x, y);
      }
      case WM_NCLBUTTONDOWN:
        if (agent.OnNcLButtonDown(UINT(w), x, y)) return 0;
        break;
      case WM_SETCURSOR:
        if (agent.OnSetCursor(this, LOWORD(l), HIWORD(l))) return TRUE;
        break;
      case WM_TIMER: agent.OnTimer(w); return 0;
      case WM_DESTROY: agent.OnDestroy(); break;
      case WM_KILLFOCUS: agent.OnKillFocus(CWnd::FromHandle(HWND(w))); break;
      default: break;
    }
    return CWnd::WindowProc(m, w, l);
  }
  BOOL PreTranslateMessage(MSG* m) override { return agent.PreTranslateMessage(m) || CWnd::PreTranslateMessage(m); }

  double scale;
  bool layered;
  std::vector<SDC*> filtered;
  SWindowAgent agent{this};
};

// Handles what is waiting on the calling thread's queue, as the loop would.
inline void Pump() {
  MSG m{};
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    if (!AfxPreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

// Records the calls that reach it as "<name>.<what>", in one log shared by a tree.
class Node : public SWindowBase {
 public:
  Node(std::vector<std::string>* log, std::string label) : _log(log), _label(std::move(label)) {}

  int wheelAnswer = 0;
  int hitAnswer = 1;
  int drawn = 0;
  SPoint lastPoint;
  std::function<void(SDC*)> onRender;
  std::function<void(int, double)> onAnimation;

  void OnRender(SDC* dc) override {
    ++drawn;
    Note("render");
    if (onRender) onRender(dc);
  }
  int OnMouseMove(const SEvent& e) override { return Got("move", e); }
  int OnMouseEnter(const SEvent& e) override { return Got("enter", e); }
  void OnMouseLeave() override { Note("leave"); }
  int OnLButtonDown(const SEvent& e) override { return Got("down", e); }
  int OnLButtonUp(const SEvent& e) override { return Got("up", e); }
  int OnRButtonDown(const SEvent& e) override { return Got("rdown", e); }
  int OnMouseWheel(const SEvent& e) override {
    Got("wheel", e);
    return wheelAnswer;
  }
  int OnNcHitTest(const SEvent&) override { return hitAnswer; }
  void OnLoad() override { Note("load"); }
  void OnSize(int width, int height) override { Note("size" + std::to_string(width) + "x" + std::to_string(height)); }
  void OnCreate() override { Note("create"); }
  void OnClose() override {
    SWindowBase::OnClose();
    Note("close");
  }
  void OnSetFocus() override { Note("focus"); }
  void OnKillFocus() override { Note("unfocus"); }
  void OnTimer(UINT_PTR id) override { Note("timer" + std::to_string(id)); }
  void OnEnableChanged(int flag) override { Note("enable" + std::to_string(flag)); }
  int OnKeyDown(UINT key, UINT flags) override {
    Note("key" + std::to_string(key));
    return SWindowBase::OnKeyDown(key, flags) || 1;
  }
  void OnAnimation(int id, double progress) override {
    Note("anim" + std::to_string(id));
    if (onAnimation) onAnimation(id, progress);
  }
  void OnEndAnimation(int id) override { Note("end" + std::to_string(id)); }
  void OnRenderAnimation(SDC*, int id, double, double) override { Note("renderanim" + std::to_string(id)); }
  int OnDragEnter(SDragInfo& info) override {
    Note("dragenter");
    return SWindowBase::OnDragEnter(info);
  }
  int OnDragOver(SDragInfo& info) override {
    Note("dragover");
    return SWindowBase::OnDragOver(info);
  }
  int OnDrop(SDragInfo& info) override {
    Note("drop");
    return SWindowBase::OnDrop(info);
  }
  void OnDragLeave(SDragInfo& info) override {
    Note("dragleave");
    SWindowBase::OnDragLeave(info);
  }

  void Note(const std::string& what) {
    if (_log) _log->push_back(_label + "." + what);
  }

 private:
  int Got(const std::string& what, const SEvent& e) {
    lastPoint = e.point;
    Note(what);
    return 1;
  }
  std::vector<std::string>* _log;
  std::string _label;
};

// How many entries of the log are exactly `entry`.
inline int Count(const std::vector<std::string>& log, const std::string& entry) {
  int n = 0;
  for (const auto& e : log) n += e == entry;
  return n;
}

}  // namespace tree_test
