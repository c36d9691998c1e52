// Scroll bars of a scrollable view: the base with its position arithmetic, thumb, arrow and
// page areas, press-and-hold repeat and thumb drag; the classic bar (arrow areas, gradient
// thumb) and the thin translucent one; and the factories a view makes its bars with, so that
// an owner can choose the look. Positions are in the view's logical units. UI thread only.
#pragma once

#include <memory>

#include "toolkit/core/SWindowBase.h"

class SScrollBarBase;
class SView;

class IScrollBarDelegate {
 public:
  virtual ~IScrollBarDelegate() = default;
  virtual void ScrollBar_PositionChanged(SScrollBarBase* bar, double position, double total) = 0;
};

class SScrollBarBase : public SWindowBase {
 public:
  std::wstring GetTypeName() override { return L"SScrollBarBase"; }
  std::wstring GetClassName() override { return L"SScrollBarBase"; }
  int OnMouseMove(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnLButtonDblClk(const SEvent& event) override { return OnLButtonDown(event); }
  void OnTimer(UINT_PTR id) override;
  virtual void SetThickness(int value) { thickness = value; }
  virtual int GetThickness() { return int(thickness); }
  // start 1: the arrow area toward 0; kind as for GetRect.
  virtual void GetArrowRect(SRect& out, int start, int kind);
  // before 1: the track between its start and the thumb; 0: after the thumb.
  virtual void GetPageRect(SRect& out, int before);
  // The bar without its arrow areas.
  virtual void GetTrackRect(SRect& out, int kind);

  // Named "SScrollBar", child of the view, invisible and fixed in scroll; the view places it.
  int Create(SView* view, int verticalFlag);
  // Each keeps the position within 0 .. total - page and reports a change to the delegate.
  void SetTotal(double value);
  void SetPage(double value);
  void SetPosition(double value);

  double GetTotal() const { return total; }
  double GetPage() const { return page; }
  double GetPosition() const { return position; }
  const SRect& GetThumb() const { return thumb; }
  int IsVertical() const { return vertical; }
  int IsRepeating() const { return repeating; }
  int IsDragging() const { return dragging; }
  int IsFast() const { return fast; }

  IScrollBarDelegate* delegate = nullptr;  // not owned

  static constexpr double kLineStep = 50;
  static constexpr double kMinimumThumb = 15;

 protected:
  // Step kinds of a repeat.
  enum StepKind : int { kPageToPointer = 0, kLine = 1, kPage = 2 };

  // The new position kept in range; a change is stored, the thumb recomputed and reported.
  void MoveTo(double value);
  void ComputeThumb();
  // Length and coordinate along the bar's axis.
  double Along(const SPoint& p) const { return vertical ? p.y : p.x; }
  double TrackLength();
  void StartRepeat(int backwardFlag, int kind, const SPoint& at);
  void Step();
  void StopRepeat();

  double thickness = 14;
  double total = 100;
  double page = 0;
  double position = 0;
  double grabOffset = 0;
  double endMargin = 22;  // the arrow area at each end
  SRect thumb;
  int vertical = 0;
  int repeating = 0;
  int captured = 0;
  int fast = 0;
  int backward = 0;
  int stepKind = kPageToPointer;
  SPoint anchor;
  int dragging = 0;
  UINT_PTR _repeatTimer = 0;
};

class SScrollBar : public SScrollBarBase {
 public:
  std::wstring GetTypeName() override { return L"SScrollBar"; }
  std::wstring GetClassName() override { return L"SScrollBar"; }
  void OnRender(SDC* dc) override;
};

class SSeeThroughScrollBar : public SScrollBarBase {
 public:
  SSeeThroughScrollBar(int hideTrack, int curvedTrack, int thickness, int thumbInset);
  std::wstring GetTypeName() override { return L"SScrollBar"; }
  std::wstring GetClassName() override { return L"SSeeThroughScrollBar"; }
  int GetCursor() override;
  void OnRender(SDC* dc) override;
  int GetThickness() override { return ownThickness; }

  int hideTrack = 0;
  int curvedTrack = 0;
  int ownThickness = 14;
  int thumbInset = 0;
};

class SScrollBarFactory {
 public:
  virtual ~SScrollBarFactory() = default;
  // A new classic bar.
  virtual std::unique_ptr<SScrollBarBase> CreateScrollBar();
};

class SSeeThroughScrollBarFactory : public SScrollBarFactory {
 public:
  SSeeThroughScrollBarFactory(int hideTrack_, int curvedTrack_, int thickness_, int thumbInset_)
      : hideTrack(hideTrack_), curvedTrack(curvedTrack_), thickness(thickness_), thumbInset(thumbInset_) {}
  // A new translucent bar with these four values.
  std::unique_ptr<SScrollBarBase> CreateScrollBar() override;

  int hideTrack, curvedTrack, thickness, thumbInset;
};
