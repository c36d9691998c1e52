// A track with curved corners and a bar whose length follows the value, or in the busy modes a
// full bar of one colour on a flat track; and the loading bar, always busy, that runs an
// endless animation while it exists. UI thread only.
#pragma once

#include "toolkit/core/SWindowBase.h"

class SProgressBar : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SProgressBar"; }
  void OnAnimation(int id, double progress) override;
  void OnRender(SDC* dc) override;
  virtual void DrawTrack(SDC* dc);
  virtual void DrawBar(SDC* dc);
  virtual void DrawValueBar(SDC* dc);
  virtual void DrawBusyBar(SDC* dc);
  virtual void DrawBusyBar2(SDC* dc) { DrawBusyBar(dc); }

  // Named "SProgressBar"; 1 on success.
  int Create(SWindowBase* parent, const SMargin* margin, const SSize& size, int visible);

  double GetAnimationProgress() const { return _animationProgress; }

  int maximum = 100;
  int value = 0;
  unsigned flatTrackColour = 0;
  unsigned trackColours[2] = {0xcacaca, 0xcacaca};
  unsigned busyColour = 0xcacaca;
  unsigned barColours[2] = {0x396cff, 0x396cff};
  int inset = 0;  // the bar's distance from the track's edges
  int mode = 0;   // 0 value bar; 1 and 2 busy
  int animating = 0;
  int cornerRadius = 5;

 protected:
  double _animationProgress = 0;
};

// The thin bar of the update client's and the error reporter's panels: 4 high, stretched
// between 24 from either side of the parent (its top left to the panel), a 0xCACACA track,
// a 0x396CFF bar, corners of 2, 0 of 100. 1 on success.
int CreatePanelProgressBar(SProgressBar& bar, SWindowBase* parent);

class SLoadingProgressBar : public SProgressBar {
 public:
  ~SLoadingProgressBar() override;
  std::wstring GetClassName() override { return L"SLoadingProgressBar"; }
  // Busy mode 2 and the endless animation.
  void OnCreate() override;

  static constexpr int kAnimation = 1;
};
