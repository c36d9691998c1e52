// A looping frame animation shown while something connects or installs: 60 (kind 1) or 210
// (kind 2) pictures from the program's PNG resources, run once every 2 s while the view is
// visible, with an optional caption below. Frames are loaded at creation and freed at close.
// UI thread; the frames, their count and the current index are also guarded by the view's
// mutex.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/core/SWindowBase.h"

class SImage;

class SLoadingAnimationView : public SWindowBase {
 public:
  SLoadingAnimationView();
  ~SLoadingAnimationView() override;
  // Loads the frames of the kind.
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  void OnAnimation(int id, double progress) override;
  void OnStartAnimation(int id) override;
  // Showing (re)starts the animation at frame 0, hiding stops it.
  void SetVisible(int flag) override;
  void OnClose() override;

  int GetFrameCount();
  int GetCurrentIndex();
  // Whether frame i holds a picture.
  bool HasFrame(int i);

  std::wstring caption;
  int animationKind = 0;  // 1 or 2 selects the frames; any other value shows nothing
  unsigned captionColour = 0;
  int captionShadow = 0;

  static constexpr int kAnimation = 130490;
  static constexpr int kFirstFrameOfKind1 = 40345;
  static constexpr int kFirstFrameOfKind2 = 465;

 private:
  std::vector<std::unique_ptr<SImage>> _frames;
  int _currentIndex = 0;
  int _frameCount = 0;
  std::mutex _lock;
};
