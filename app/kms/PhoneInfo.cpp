#include "app/kms/PhoneInfo.h"

#include <algorithm>

#include "platform/win/WinUser.h"

namespace {

// Raised to lo first, then lowered to hi: a band wider than the extent gives hi.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void PhoneInfo::SetPhoneSize(int width, int height) {
  _phoneRect = RECT{kOrigin, kOrigin, kOrigin + width, kOrigin + height};
}

POINT PhoneInfo::GetPhonePoint(int x, int y) const {
  const RECT p = _phoneRect, m = _pcRect;
  switch (_side.load()) {
    case SWITCH_SIDE_LEFT:
      return POINT{x - m.left + p.right, p.top + win::MulDiv(y - m.top, p.bottom - p.top, m.bottom - m.top)};
    case SWITCH_SIDE_TOP:
      return POINT{p.left + win::MulDiv(x - m.left, p.right - p.left, m.right - m.left),
                   y - m.top + p.bottom};
    case SWITCH_SIDE_RIGHT:
      return POINT{x - m.right + p.left, p.top + win::MulDiv(y - m.top, p.bottom - p.top, m.bottom - m.top)};
    case SWITCH_SIDE_BOTTOM:
      return POINT{p.left + win::MulDiv(x - m.left, p.right - p.left, m.right - m.left),
                   y - m.bottom + p.top};
  }
  return POINT{0, 0};
}

POINT PhoneInfo::GetPCPoint() const {
  const RECT p = _phoneRect, m = _pcRect;
  const POINT c = _cursor;
  const int margin = _margin;
  const auto alongY = [&] {
    return Clamp(m.top + win::MulDiv(c.y - p.top, m.bottom - m.top, p.bottom - p.top), m.top + margin,
                 m.bottom - margin);
  };
  const auto alongX = [&] {
    return Clamp(m.left + win::MulDiv(c.x - p.left, m.right - m.left, p.right - p.left), m.left + margin,
                 m.right - margin);
  };
  switch (_side.load()) {
    case SWITCH_SIDE_LEFT:
      return POINT{Clamp(c.x - p.right + m.left, m.left, m.right - 1), alongY()};
    case SWITCH_SIDE_TOP:
      return POINT{alongX(), Clamp(c.y - p.bottom + m.top, m.top, m.bottom - 1)};
    case SWITCH_SIDE_RIGHT:
      return POINT{Clamp(c.x - p.left + m.right, m.left, m.right - 1), alongY()};
    case SWITCH_SIDE_BOTTOM:
      return POINT{alongX(), Clamp(c.y - p.top + m.bottom, m.top, m.bottom - 1)};
  }
  return POINT{0, 0};
}

void PhoneInfo::SetTerminalTexts(const CString& deviceName, const CString& imei, const CString& imsi) {
  std::lock_guard<std::mutex> hold(_textLock);
  _deviceName = deviceName;
  _imei = imei;
  _imsi = imsi;
}

CString PhoneInfo::GetDeviceName() const {
  std::lock_guard<std::mutex> hold(_textLock);
  return _deviceName;
}

KmsPhoneResolution::Pair KmsPhoneResolution::Load() const {
  const uint64_t v = _pair;
  return Pair{int(int32_t(uint32_t(v >> 32))), int(int32_t(uint32_t(v)))};
}

void KmsPhoneResolution::Store(int height, int width) { _pair = Pack(height, width); }

KmsPhoneResolution& GetKmsPhoneResolution() {
  static KmsPhoneResolution resolution;
  return resolution;
}
