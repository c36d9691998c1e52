#include "app/screen/media/FrameSkipRule.h"

namespace MorvaneKeldaMain {

void FrameSkipRule::NoPicture() {
  if (_renderFirst && _firstShown < kFirstFrames) {
    _skip = true;
    return;
  }
  if (_mode != 1) _skip = true;
}

bool FrameSkipRule::Picture(PictureType type, int number) {
  const bool haveNumber = _haveNumber;
  const int last = _lastNumber;
  _haveNumber = true;
  _lastNumber = number;
  if (_renderFirst && _firstShown < kFirstFrames) {
    if (type == kNone) {
      _skip = true;
    } else {
      ++_firstShown;
      _skip = false;
    }
    return !_skip;
  }
  switch (_mode) {
    case 1:
      _skip = false;
      break;
    case 2:
      if (type == kNone) _skip = true;
      if (type == kI) _skip = false;
      if (type == kP) _skip = !(haveNumber && number < last + 5);
      break;
    default:
      if (type == kNone) _skip = true;
      if (type == kI) _skip = false;
      break;
  }
  return !_skip;
}

}  // namespace MorvaneKeldaMain
