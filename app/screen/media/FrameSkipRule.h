// Which decoded pictures are shown: after a decode that gave no picture (a packet the decoder
// refused, or a picture it marked corrupt) the pictures that follow are built on damaged
// references, and are hidden until the next I-picture. A plain "no picture yet" from a
// decoder that holds pictures back for reordering is not such a decode.
//
// The UseAllDecodedFrames setting: 0 as above; 1 every picture is shown; 2 as 0, and a
// P-picture is shown only while its coded picture number stays less than 5 above that of the
// picture before. While the stream's first pictures are to be shown at once (the phone
// switched to this screen), up to 5 whole pictures are shown whatever the setting.
#pragma once

namespace MorvaneKeldaMain {

class FrameSkipRule {
 public:
  enum PictureType { kNone = 0, kI = 1, kP = 2, kB = 3, kOther = 4 };

  explicit FrameSkipRule(int useAllDecodedFrames) : _mode(useAllDecodedFrames) {}

  void SetRenderFirstFrames(bool on) { _renderFirst = on; }

  // A decode that gave no picture.
  void NoPicture();
  // A decoded picture: true when it is to be shown.
  bool Picture(PictureType type, int codedPictureNumber);

  bool Skipping() const { return _skip; }

 private:
  static constexpr int kFirstFrames = 5;

  const int _mode;
  bool _skip = false;
  bool _renderFirst = false;
  int _firstShown = 0;
  bool _haveNumber = false;
  int _lastNumber = 0;
};

}  // namespace MorvaneKeldaMain
