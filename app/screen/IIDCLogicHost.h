// What the IDC logic of a phone-screen slot asks of the program around it: the slot registry
// (which slot a logic belongs to, the first slot's interface), the device sub logic of the
// slot, the main window and the first slot's stream player. The slot registry implements it.
//
// Threads: every operation may be called from the channel's threads and the logic's own
// threads, not only from the UI thread; an implementation hands window work to the UI thread
// or does only what is safe from there.
#pragma once

#include <string>

class SIDCLogic;

class IIDCLogicHost {
 public:
  // The device sub logic of the slot that holds logic: adds delta (+1 or -1) to its
  // screen-sharing enabled count (never below 0). Nothing without a sub logic.
  virtual void UpdateEnabledCount(SIDCLogic* logic, int delta) = 0;
  // The phone's Android major version as that sub logic stored it; 0 without one.
  virtual int GetAndroidMajorVersion(SIDCLogic* logic) = 0;

  // The main window: its view mode (0 window, 1 tray), setting it, and its stream-shown flag.
  virtual int GetMainViewMode() = 0;
  virtual void SetMainViewMode(int mode) = 0;
  virtual void SetMainStreamShown(bool shown) = 0;
  // The first slot's stream player: clears its minimized flag and shows its window.
  virtual void ShowFirstStreamPlayer() = 0;

  // The first slot's logic (null while there is none) and its interface's sink state.
  virtual SIDCLogic* GetFirstSlotLogic() = 0;
  virtual void SetFirstSlotSinkState(int state) = 0;

 protected:
  ~IIDCLogicHost() = default;
};
