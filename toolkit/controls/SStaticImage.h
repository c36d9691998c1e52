// A picture stretched over the window, which can appear with a dissolve or a zoom; the "out"
// transitions end with the window hidden. The picture stays the owner's. UI thread only.
#pragma once

#include "toolkit/core/SWindowBase.h"

class SImage;

// Show transitions; the number is also the id of the animation that runs it.
enum SShowTransition : int {
  kShowPlain = 0,
  kDissolveIn = 1,
  kDissolveOut = 2,
  kZoomIn = 3,
  kZoomOut = 4,
};

class SStaticImage : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SStaticImage"; }
  // Showing with a transition starts it over a picture of the window.
  void SetVisible(int flag) override;
  void OnEndAnimation(int id) override;
  void OnRender(SDC* dc) override;

  SImage* picture = nullptr;  // not owned
  int circle = 0;             // 1: clipped to a circle of the smaller side
  int showTransition = kShowPlain;
  double zoomFactor = 0.9;
  int transitionDuration = 0;  // ms
};
