// The call events that the call logic raises towards the user interface; the observer pool's
// call observer (dispatcher category 101) carries them to the UI thread.
#pragma once

namespace features {

class ICallEvents {
 public:
  virtual ~ICallEvents() = default;
  // The caller's picture has been downloaded. Any thread.
  virtual void SetSetCallerImageEvent() = 0;
};

}  // namespace features
