#include "platform/gdi/Stream.h"

#include <atomic>
#include <cstring>

#include "platform/fs/Fs.h"
#include "platform/fs/ShellLink.h"
#include "platform/input/GlobalMemory.h"

namespace win {

namespace {

class BlockStream final : public IStream {
 public:
  BlockStream(HGLOBAL block, bool deleteOnRelease) : _block(block), _deleteOnRelease(deleteOnRelease) {}

  ULONG AddRef() override { return ++_references; }
  ULONG Release() override {
    const ULONG left = --_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Read(void* out, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!out && count) return STG_E_INVALIDPOINTER;
    const uint64_t size = GlobalSize(_block);
    const uint64_t available = _position < size ? size - _position : 0;
    const ULONG n = ULONG(available < count ? available : count);
    if (n) {
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(_block));
      if (!bytes) return E_FAIL;
      memcpy(out, bytes + _position, n);
      GlobalUnlock(_block);
      _position += n;
    }
    if (read) *read = n;
    return n == count ? S_OK : S_FALSE;
  }

  HRESULT Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
  }

  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override {
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = int64_t(_position);
        break;
      case STREAM_SEEK_END:
        base = int64_t(GlobalSize(_block));
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    if (move < 0 && -move > base) return STG_E_INVALIDFUNCTION;
    _position = uint64_t(base + move);
    if (position) *position = _position;
    return S_OK;
  }

 private:
  ~BlockStream() override {
    if (_deleteOnRelease) GlobalFree(_block);
  }

  HGLOBAL _block;
  bool _deleteOnRelease;
  uint64_t _position = 0;
  std::atomic<ULONG> _references{1};
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return STG_E_INVALIDPOINTER;
  *stream = nullptr;
  // A block that names nothing has no lock to take; a real one is looked at once here so that
  // a made-up handle is refused before anyone reads through it.
  if (!block || !GlobalLock(block)) return E_INVALIDARG;
  GlobalUnlock(block);
  *stream = new BlockStream(block, deleteOnRelease != FALSE);
  return S_OK;
}

}  // namespace win
