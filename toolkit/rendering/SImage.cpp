#include "toolkit/rendering/SImage.h"

#include <cstring>

#include "corvex/Log.h"
#include "platform/afx/Resources.h"
#include "platform/input/GlobalMemory.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {

bool Exists(const std::wstring& path) {
  return win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

// Ids only tell images apart; a counter keeps two made in the same millisecond apart.
uint64_t NextId(const void* image) {
  static unsigned counter = 0;
  counter = (counter + 1) % 10000;
  uint32_t sum = uint32_t(win::GetTickCount()) + counter + uint32_t(reinterpret_cast<uintptr_t>(image));
  return sum;
}

}  // namespace

SSkinPath GetSkinImagePath(void* module, const wchar_t* relative) {
  std::wstring base = module ? L"" : win::Utf8ToWide(win::fs::ModuleFolder());
  return ResolveSkinPath(base, relative, GetDisplayValues().uiScale);
}

SSkinPath ResolveSkinPath(const std::wstring& base, const wchar_t* relative, double uiScale) {
  static const std::wstring kImage = L"/image";
  SSkinPath record;
  std::wstring rel = relative ? relative : L"";
  if (uiScale >= 1.5 && rel.compare(0, kImage.size(), kImage) == 0) {
    std::wstring candidate = base + kImage + L"/WQXGA" + rel.substr(kImage.size());
    if (Exists(candidate)) {
      record.path = candidate;
      record.scale = 2.0;
      return record;
    }
  }
  if (Exists(base + rel)) record.path = base + rel;
  return record;
}

SImage::SImage(win::GpBitmap* bitmap, double scale) : _bitmap(bitmap), _scale(scale) { _id = NextId(this); }

SImage::~SImage() {
  if (_cachedBitmap) win::GdipDeleteCachedBitmap(_cachedBitmap);
  if (_bitmap) win::GdipDisposeImage(_bitmap);
  if (_stream) _stream->Release();
  if (_block) win::GlobalFree(_block);
}

std::unique_ptr<SImage> SImage::FromFile(const SSkinPath& path) {
  win::GpBitmap* bitmap = nullptr;
  if (path.path.empty() || win::GdipCreateBitmapFromFile(path.path.c_str(), &bitmap) != win::Ok || !bitmap) {
    _Log(1, L"SImage::FromFile", __LINE__, L"Bitmap loading failed! :(");
    return nullptr;
  }
  return std::unique_ptr<SImage>(new SImage(bitmap, path.scale));
}

std::unique_ptr<SImage> SImage::FromBitmap(win::GpBitmap* bitmap) {
  if (!bitmap) return nullptr;
  return std::unique_ptr<SImage>(new SImage(bitmap, 1.0));
}

std::unique_ptr<SImage> SImage::FromResource(void* module, const wchar_t* name) {
  win::HMODULE owner = module;
  win::HRSRC resource = win::FindResourceW(owner, name, L"PNG");
  if (!resource) return nullptr;
  const DWORD size = win::SizeofResource(owner, resource);
  win::HGLOBAL loaded = win::LoadResource(owner, resource);
  const void* bytes = loaded ? win::LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return nullptr;
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void* copy = win::GlobalLock(block);
  if (!copy) {
    win::GlobalFree(block);
    return nullptr;
  }
  memcpy(copy, bytes, size);
  win::GlobalUnlock(block);
  win::IStream* stream = nullptr;
  if (win::CreateStreamOnHGlobal(block, FALSE, &stream) < 0 || !stream) {
    win::GlobalFree(block);
    return nullptr;
  }
  win::GpBitmap* bitmap = nullptr;
  if (win::GdipCreateBitmapFromStream(stream, &bitmap) != win::Ok || !bitmap) {
    if (bitmap) win::GdipDisposeImage(bitmap);
    stream->Release();
    win::GlobalFree(block);
    return nullptr;
  }
  std::unique_ptr<SImage> image(new SImage(bitmap, 1.0));
  image->_block = block;
  image->_stream = stream;
  return image;
}

win::GpCachedBitmap* SImage::GetCachedBitmap(win::GpGraphics* graphics) {
  if (!_cachedBitmap) win::GdipCreateCachedBitmap(_bitmap, graphics, &_cachedBitmap);
  return _cachedBitmap;
}

int SImage::GetPixelWidth() const {
  win::UINT w = 0;
  win::GdipGetImageWidth(_bitmap, &w);
  return int(w);
}

int SImage::GetPixelHeight() const {
  win::UINT h = 0;
  win::GdipGetImageHeight(_bitmap, &h);
  return int(h);
}
