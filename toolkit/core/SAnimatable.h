// Timed animations of toolkit nodes and the one engine that steps them from the UI loop.
//
// A node runs any number of animations, each known by a number its class chooses. The
// engine computes each one's progress from the tick count, maps it through an easing curve,
// tells the node, and redraws the nodes that animate, at most once every 30 ms. An animation
// may carry a transition: two pictures of the node drawn moved, scaled or faded instead of
// the node while it runs. UI thread only; the engine's state is process-wide and unguarded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/WinDef.h"
#include "toolkit/core/SGeometry.h"
#include "toolkit/rendering/SDC.h"

class SWindowBase;
class STransition;

// One running animation; the node owns it and its transition.
struct AnimationInfo {
  int id = 0;
  double progress = 0;  // raw fraction of the current cycle; 1.0 when finished
  double eased = 0;     // progress through the easing curve
  int repeat = 0;       // cycles; negative: forever
  int completedCycles = 0;
  DWORD duration = 1;  // ms per cycle, above 0
  DWORD startTick = 0;
  int easing = 0;
  std::unique_ptr<STransition> transition;
  uint64_t serial = 0;  // tells a record from a later one at the same address
};

// The eased value of t (0..1) on curve `curve`: 1 to 20 the easing functions with start 0,
// change 1 and duration 1 (18 a cubic-in, quintic-out hybrid); 0 and any other number linear.
double Ease(double t, int curve);

class SAnimatable {
 public:
  SAnimatable();
  // Leaves the engine and deletes its running records with their transitions.
  virtual ~SAnimatable();
  SAnimatable(const SAnimatable&) = delete;
  SAnimatable& operator=(const SAnimatable&) = delete;

  // The node to redraw when an animation of this one steps.
  virtual SAnimatable* GetAnimationRoot() = 0;
  virtual SDC* GetDC() = 0;
  virtual int IsVisible() = 0;
  virtual int IsLayeredAgent() = 0;
  virtual void GetRect(SRect& out, int kind, int update) = 0;
  virtual void OnAnimation(int /*id*/, double /*progress*/) {}
  virtual void OnRenderAnimation(SDC* /*dc*/, int /*id*/, double /*progress*/, double /*eased*/) {}
  virtual void OnStartAnimation(int /*id*/) {}
  virtual void OnEndAnimation(int /*id*/) {}
  virtual void OnDrawFinished(SDC* /*dc*/) {}

  // Replaces a running animation of the same id (with its OnEndAnimation). The node takes
  // the transition; with one, inputDuringTransition 0 drops clicks on the node and below it
  // while the animation runs.
  void StartAnimation(int id, DWORD duration, int repeat, int easing, std::unique_ptr<STransition> transition,
                      int inputDuringTransition);
  // Removes every record of the id and calls OnEndAnimation even when none was found; answers
  // 0 (and calls nothing) when the node runs no animation at all.
  int StopAnimation(int id);

  const std::vector<std::unique_ptr<AnimationInfo>>& GetAnimations() const { return _animations; }
  // The first running animation with a transition, or null.
  AnimationInfo* FindTransitionAnimation() const;
  int GetFrameCounter() const { return _frameCounter; }
  int GetInputDuringTransition() const { return _inputDuringTransition; }

 private:
  friend class SAnimationEngine;
  std::vector<std::unique_ptr<AnimationInfo>> _animations;
  int _frameCounter = 0;
  int _inputDuringTransition = 1;
};

// The process-wide engine.
class SAnimationEngine {
 public:
  // One step: nothing while off, with nothing running or within 30 ms of the last drawing
  // step. force 0 draws the nodes that stepped and answers 1 when it drew; force 1 draws
  // nothing (the loop's dirty redraw follows) and answers whether there is something to
  // redraw. A step that stepped any node, with either force, counts as the last drawing step.
  static int AnimationStep(int force);
  static void SetEnabled(int enabled);
  static int IsEnabled();
  // The last drawing step is now.
  static void ResetLastDrawTick();
  static DWORD GetLastDrawTick();
  // Milliseconds until the next step may run (at least 1), or INFINITE when none will.
  static DWORD GetWaitTime();
  // The tick count the engine reads: GetTickCount, or what a test installs (null restores it).
  static DWORD Now();
  static void SetTickSource(std::function<DWORD()> source);
  static const std::vector<SAnimatable*>& GetAnimatedNodes();

 private:
  friend class SAnimatable;
  static void Add(SAnimatable* node);
  static void Remove(SAnimatable* node);
};

// Where a transition puts one of its pictures: a rectangle in fractions of the owner's size,
// and an opacity.
struct STransitionPlacement {
  SRect rect{0, 0, 1, 1};
  double alpha = 1.0;
};

class STransition {
 public:
  // Takes the pictures (either may be null).
  STransition(std::unique_ptr<SDC> from, std::unique_ptr<SDC> to);
  virtual ~STransition();
  STransition(const STransition&) = delete;
  STransition& operator=(const STransition&) = delete;

  virtual void Draw(SDC* dc, double progress, double eased) = 0;

  SDC* GetFrom() const { return _from.get(); }
  SDC* GetTo() const { return _to.get(); }
  SWindowBase* GetOwner() const { return _owner; }
  void SetOwner(SWindowBase* owner) { _owner = owner; }

 private:
  std::unique_ptr<SDC> _from;
  std::unique_ptr<SDC> _to;
  SWindowBase* _owner = nullptr;
};

// Draws both pictures where Place puts them for the eased value, over the owner's own area.
class SBasicTransition : public STransition {
 public:
  using STransition::STransition;
  void Draw(SDC* dc, double progress, double eased) override;
  virtual void Place(double value, STransitionPlacement& from, STransitionPlacement& to) = 0;
};

// The old picture slides up and out while the new one slides in from above.
class SSlidingTransition : public SBasicTransition {
 public:
  using SBasicTransition::SBasicTransition;
  void Place(double value, STransitionPlacement& from, STransitionPlacement& to) override;
};

// The old picture shrinks about the centre to `scale` and fades out; the new one grows from
// `scale` to full size and fades in.
class SZoomingTransition : public SBasicTransition {
 public:
  SZoomingTransition(std::unique_ptr<SDC> from, std::unique_ptr<SDC> to, double scale)
      : SBasicTransition(std::move(from), std::move(to)), _scale(scale) {}
  void Place(double value, STransitionPlacement& from, STransitionPlacement& to) override;

 private:
  double _scale;
};

// The new picture over the old one: mode 0 fades it in, 1 out, 2 in and out again.
class SDissolveTransition : public SBasicTransition {
 public:
  SDissolveTransition(std::unique_ptr<SDC> from, std::unique_ptr<SDC> to, int mode)
      : SBasicTransition(std::move(from), std::move(to)), _mode(mode) {}
  void Place(double value, STransitionPlacement& from, STransitionPlacement& to) override;

 private:
  int _mode;
};
