// The phone as one more screen beside the PC's monitors: its screen placed at (-20000, -20000)
// in a space of its own, so that no phone point is ever taken for a PC point, the PC monitor
// the mouse last crossed from, and the maps between the two in both directions; and the
// process-wide phone resolution.
//
// Threads: the manager's threads (display updates, side changes) and the mouse hook thread
// (cursor, active flag, PC rectangle) write it and both hook threads read it, without a lock:
// every field is read and written whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "corvex/EnvironVar.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class PhoneInfo {
 public:
  static constexpr int kOrigin = -20000;
  static constexpr int kDefaultWidth = 720;
  static constexpr int kDefaultHeight = 1280;
  static constexpr int kDefaultMargin = 50;

  PhoneInfo() = default;

  bool IsActived() const { return _isActived; }
  // The phone's screen for a width and height, at the origin of its space.
  void SetPhoneSize(int width, int height);
  // The phone point where the mouse enters for the hook's point (x, y) beyond the edge of
  // _pcRect on _side.
  POINT GetPhonePoint(int x, int y) const;
  // The PC point for the phone cursor, kept inside _pcRect and off the ends of its edge.
  POINT GetPCPoint() const;

  // The phone's texts from its terminal information; the hooks do not read them.
  void SetTerminalTexts(const CString& deviceName, const CString& imei, const CString& imsi);
  CString GetDeviceName() const;

  int _linkId = 0;
  std::atomic<int> _orientation{0};
  std::atomic<RECT> _phoneRect{RECT{}};
  std::atomic<RECT> _pcRect{RECT{}};
  std::atomic<SwitchSideType> _side{SwitchSideType(0)};
  std::atomic<POINT> _cursor{POINT{}};
  std::atomic<bool> _isActived{false};
  std::atomic<bool> _hasReturnPoint{false};
  std::atomic<POINT> _returnPoint{POINT{}};
  std::atomic<int> _margin{0};

 private:
  mutable std::mutex _textLock;
  CString _deviceName, _imei, _imsi;
};

// The phone's resolution, height first: 1080 x 1920 until the phone reports its display. The
// pair is one 64-bit value, so no reader sees a new height with an old width.
class KmsPhoneResolution {
 public:
  struct Pair {
    int height;
    int width;
  };
  Pair Load() const;
  void Store(int height, int width);

 private:
  static constexpr uint64_t Pack(int height, int width) {
    return (uint64_t(uint32_t(height)) << 32) | uint32_t(width);
  }
  std::atomic<uint64_t> _pair{Pack(1080, 1920)};
};

// The process-wide resolution, created on first use (any thread).
KmsPhoneResolution& GetKmsPhoneResolution();
