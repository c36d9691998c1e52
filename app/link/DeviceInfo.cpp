#include "app/link/DeviceInfo.h"

#include <cwctype>
#include <tuple>

#include "corvex/Log.h"

namespace {

// The leading decimal digits of piece, 0 when there are none.
int32_t LeadingNumber(const CString& piece) {
  int64_t n = 0;
  for (int i = 0; i < piece.GetLength() && std::iswdigit(piece[i]); ++i) {
    n = n * 10 + (piece[i] - L'0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return int32_t(n);
}

}  // namespace

DeviceInfo::DeviceInfo() { _Log(1, L"DeviceInfo::DeviceInfo", __LINE__, L"[%s]", L"DeviceInfo::DeviceInfo"); }

DeviceInfo::~DeviceInfo() { _Log(1, L"DeviceInfo::~DeviceInfo", __LINE__, L"DeviceInfo will be destroyed"); }

void DeviceInfo::SetApkVersion(const CString& text) {
  int32_t numbers[4] = {0, 0, 0, 0};
  int found = 0;
  int at = 0;
  const int length = text.GetLength();
  while (found < 3 && at <= length) {
    int end = text.Find(L'.', at);
    if (end < 0) end = length;
    if (end > at) numbers[found++] = LeadingNumber(text.Mid(at, end - at));
    at = end + 1;
  }
  // at is past the separator that ended the third piece (or past the text).
  if (found == 3 && at <= length) numbers[3] = LeadingNumber(text.Mid(at, 2));
  _apkVersion = {numbers[0], numbers[1], numbers[2], numbers[3]};
  _isVersion3211OrLater = std::tie(numbers[0], numbers[1], numbers[2], numbers[3]) >= std::make_tuple(3, 2, 1, 1);
  _Log(1, L"DeviceInfo::SetApkVersion", __LINE__, L"[MorvaneKelda Connection] Apk version %d.%d.%d.%d", numbers[0],
       numbers[1], numbers[2], numbers[3]);
}

ConnectionInfo::ConnectionInfo() { _Log(1, L"ConnectionInfo::ConnectionInfo", __LINE__, L"ConnectionInfo is constructed"); }

void ConnectionInfo::Reset() {
  _connectionType = TYPE_NONE;
  _isConnected = 0;
  _isMtpConnected = 0;
  _isUsbThreadRunning = 0;
}
