#include "toolkit/controls/SLoadingAnimationView.h"

#include <algorithm>

#include "corvex/Log.h"
#include "platform/win/WinUser.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"

SLoadingAnimationView::SLoadingAnimationView() = default;

SLoadingAnimationView::~SLoadingAnimationView() {
  // The frames go with the view whether or not it was closed.
  if (IsCreated()) Destroy();
}

void SLoadingAnimationView::OnCreate() {
  const int count = animationKind == 1 ? 60 : animationKind == 2 ? 210 : 0;
  const int first = animationKind == 1 ? kFirstFrameOfKind1 : kFirstFrameOfKind2;
  {
    std::lock_guard<std::mutex> hold(_lock);
    _frameCount = count;
    if (_frames.size() < size_t(count)) _frames.resize(size_t(count));
  }
  std::lock_guard<std::mutex> hold(_lock);
  for (int i = 0; i < count; ++i)
    _frames[size_t(i)] = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(WORD(first + i)));
}

void SLoadingAnimationView::SetVisible(int flag) {
  SWindowBase::SetVisible(flag);
  if (animationKind != 1 && animationKind != 2) return;
  if (flag == 1) {
    StopAnimation(kAnimation);
    StartAnimation(kAnimation, 2000, -1, 0, nullptr, 1);
  } else {
    StopAnimation(kAnimation);
  }
}

void SLoadingAnimationView::OnStartAnimation(int) {
  std::lock_guard<std::mutex> hold(_lock);
  _currentIndex = 0;
}

void SLoadingAnimationView::OnAnimation(int, double progress) {
  std::lock_guard<std::mutex> hold(_lock);
  // Kept inside the array, whatever the progress or a frame count larger than the frames.
  const int last = int(_frames.size()) - 1;
  _currentIndex = std::clamp(int(_frameCount * progress * 0.999), 0, std::max(last, 0));
}

void SLoadingAnimationView::OnRender(SDC* dc) {
  if (GetAnimations().empty()) return;
  std::lock_guard<std::mutex> hold(_lock);
  if (_currentIndex < 0 || size_t(_currentIndex) >= _frames.size()) return;
  SImage* frame = _frames[size_t(_currentIndex)].get();
  SRect R;
  GetRect(R, kLocalLogical, 1);
  if (frame) {
    const SPoint origin(0, 0);
    const SSize size(R.Width(), R.Height());
    dc->DrawImage(frame, &origin, &size, 0, 0);
  }
  if (caption.empty()) return;
  const double frameHeight = frame ? frame->GetPixelHeight() / frame->GetScale() : 0;
  const double t = (R.Height() - frameHeight - 20 - 19) * 0.5 + frameHeight + 20;
  dc->DrawText(caption, SRect(0, t, R.Width(), t + 19), 0x40025, SFontTable::GetFont(15), captionColour, 1, 0,
               captionShadow, 0);
}

void SLoadingAnimationView::OnClose() {
  _Log(1, L"SLoadingAnimationView::OnClose", __LINE__, L"[%s](+)", L"SLoadingAnimationView::OnClose");
  SWindowBase::OnClose();
  {
    std::lock_guard<std::mutex> hold(_lock);
    for (auto& frame : _frames) frame.reset();
  }
  _Log(1, L"SLoadingAnimationView::OnClose", __LINE__, L"[%s](-)", L"SLoadingAnimationView::OnClose");
}

int SLoadingAnimationView::GetFrameCount() {
  std::lock_guard<std::mutex> hold(_lock);
  return _frameCount;
}

int SLoadingAnimationView::GetCurrentIndex() {
  std::lock_guard<std::mutex> hold(_lock);
  return _currentIndex;
}

bool SLoadingAnimationView::HasFrame(int i) {
  std::lock_guard<std::mutex> hold(_lock);
  return i >= 0 && size_t(i) < _frames.size() && _frames[size_t(i)] != nullptr;
}
