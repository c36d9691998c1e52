#include "toolkit/controls/SStaticImage.h"

#include "toolkit/controls/SButton.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/rendering/SDC.h"

void SStaticImage::OnRender(SDC* dc) {
  if (!picture) return;
  const SRect R = WholeLocalRect(this);
  const SPoint origin(0, 0);
  const SSize size(R.Width(), R.Height());
  if (circle == 1)
    dc->DrawImageRound(picture, &origin, &size, -1.0);
  else
    dc->DrawImage(picture, &origin, &size, 0, 0);
}

void SStaticImage::SetVisible(int flag) {
  SWindowBase::SetVisible(flag);
  if (flag != 1 || showTransition == kShowPlain) return;
  std::unique_ptr<SDC> snapshot = CreateSnapshot();
  if (!snapshot) return;
  std::unique_ptr<STransition> transition;
  int easing = 0;
  switch (showTransition) {
    case kDissolveIn:
      transition = std::make_unique<SDissolveTransition>(nullptr, std::move(snapshot), 0);
      break;
    case kDissolveOut:
      transition = std::make_unique<SDissolveTransition>(nullptr, std::move(snapshot), 1);
      break;
    case kZoomIn:
      transition = std::make_unique<SZoomingTransition>(nullptr, std::move(snapshot), zoomFactor);
      easing = 14;
      break;
    case kZoomOut:
      transition = std::make_unique<SZoomingTransition>(std::move(snapshot), nullptr, zoomFactor);
      easing = 14;
      break;
    default:
      return;
  }
  StartAnimation(showTransition, DWORD(transitionDuration), 1, easing, std::move(transition), 1);
}

void SStaticImage::OnEndAnimation(int id) {
  if ((id == kDissolveOut || id == kZoomOut) && GetVisibleFlag()) SWindowBase::SetVisible(0);
}
