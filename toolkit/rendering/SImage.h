// The toolkit's pictures: PNG files below the program folder, loaded as GDI+ bitmaps. On
// screens with a UI scale of 1.5 or more, the copy of the same path below "/image/WQXGA" is
// taken when it exists; it has twice the resolution (scale 2.0). UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/GdiPlus.h"

struct SSkinPath {
  double scale = 1.0;  // pixels per logical unit of the picture
  std::wstring path;   // empty when no file was found
};

// module null: relative to the program folder; with a module, relative is taken as it is.
// Only a leading "/image" of the relative path turns into "/image/WQXGA".
SSkinPath GetSkinImagePath(void* module, const wchar_t* relative);
// The same below a given folder at a given UI scale.
SSkinPath ResolveSkinPath(const std::wstring& base, const wchar_t* relative, double uiScale);

class SImage {
 public:
  // Null when the path is empty or the file is not a picture we can load (logged as
  // "Bitmap loading failed! :(" at level 1; no message box, which would run a modal loop
  // over windows that are still being made).
  static std::unique_ptr<SImage> FromFile(const SSkinPath& path);
  // Owns the bitmap; scale 1.0. Null for a null bitmap.
  static std::unique_ptr<SImage> FromBitmap(win::GpBitmap* bitmap);
  // The program's PNG resource of that name (resources/png/<id>.png); scale 1.0. Null, without
  // a message, when it is missing, empty or not a picture. The module is not looked at.
  static std::unique_ptr<SImage> FromResource(void* module, const wchar_t* name);
  virtual ~SImage();
  SImage(const SImage&) = delete;
  SImage& operator=(const SImage&) = delete;

  win::GpBitmap* GetBitmap() const { return _bitmap; }
  // The cached form of the bitmap, made on first use.
  win::GpCachedBitmap* GetCachedBitmap(win::GpGraphics* graphics);
  int UsesCache() const { return _useCache; }
  double GetScale() const { return _scale; }
  uint64_t GetId() const { return _id; }
  int GetPixelWidth() const;
  int GetPixelHeight() const;

 private:
  SImage(win::GpBitmap* bitmap, double scale);

  win::GpBitmap* _bitmap = nullptr;  // owned
  // A picture from a resource: the copy of its bytes and the stream over it, released after
  // the bitmap, which may read from them while it lives.
  win::HGLOBAL _block = nullptr;                 // owned
  win::IStream* _stream = nullptr;               // one reference owned
  win::GpCachedBitmap* _cachedBitmap = nullptr;  // owned
  int _useCache = 1;
  double _scale = 1.0;
  uint64_t _id = 0;
};
