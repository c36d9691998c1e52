// The toolkit's scrollable container: content children laid out on a content area of their
// own size, drawn through a context shifted by the scroll position, with a vertical and a
// horizontal bar that appear when the content does not fit. The wheel scrolls vertically by
// the system's wheel-line setting; wheel events never pass a view. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/controls/SScrollBar.h"

// Which bars a view may show.
enum SBarPolicy : int {
  kBarsAsNeeded = 0,
  kNoVerticalBar = 1,
  kNoHorizontalBar = 2,
  kNoBars = 3,
};

class SView : public SWindowBase, public IScrollBarDelegate {
 public:
  SView();
  ~SView() override;
  int IsScrollView() override { return 1; }
  // The content children go first: they are not among the ordinary children.
  int Destroy() override;
  std::wstring GetTypeName() override { return L"SView"; }
  std::wstring GetClassName() override { return L"SView"; }
  // The view's rectangle without the content margin and the room of the visible bars.
  void GetContentRect(SRect& out, int kind) override;
  // Shows, hides and places the bars for the content size, then redraws.
  int UpdateLayout() override;
  // The content size, each side at least the content rectangle's.
  void GetSize(SSize& out) override;
  // Children fixed in scroll stay in place with the bars; the others are content.
  void AddChild(SWindowBase* child) override;
  int RemoveChild(SWindowBase* child) override;
  void OnRender(SDC* dc) override;
  int OnMouseWheel(const SEvent& event) override;
  SWindowBase* HitTest(const SEvent& event, int includeDisabled) override;
  virtual void DrawBackground(SDC* /*dc*/) {}
  virtual void DrawContent(SDC* dc);
  // axis 0 vertical, 1 horizontal.
  virtual void OnScrolled(int /*axis*/, double /*position*/, double /*total*/) {}

  void ScrollBar_PositionChanged(SScrollBarBase* bar, double position, double total) override;

  // Makes both bars through the factory, then the view's window, then the bars' windows.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int barPolicy, int visible, int fixedInScroll);
  // The owner calls UpdateLayout afterwards.
  void SetContentSize(const SSize& size) { _contentSize = size; }

  SScrollBarBase* GetVerticalBar() const { return _vertical.get(); }
  SScrollBarBase* GetHorizontalBar() const { return _horizontal.get(); }
  const std::vector<SWindowBase*>& GetContentChildren() const { return _content; }
  const SSize& GetContentSize() const { return _contentSize; }

  // An owner may replace the factory before Create.
  std::unique_ptr<SScrollBarFactory> factory;
  SMargin contentMargin;
  int plainContentRect = 0;  // 1: the content rectangle is the plain rectangle

 private:
  // The content margin plus the room of the visible bars.
  SMargin EffectiveMargin();
  // Layout without the final redraw.
  int Arrange();

  std::unique_ptr<SScrollBarBase> _vertical;
  std::unique_ptr<SScrollBarBase> _horizontal;
  int _created = 0;
  SSize _contentSize;
  std::vector<SWindowBase*> _content;  // not owned
  int _barPolicy = kBarsAsNeeded;
  double _wheel = 0;
};
