// File version resources. A Linux program or library carries its version as an ELF note in
// the section ".note.kelda.version" (objcopy --add-section stamps one): a note named "Kelda"
// of type 1 whose description is two or four little-endian 32-bit words, the file version's
// most and least significant halves and, when there, the product version's (else the file
// version stands for it). The version block of such a file holds one VS_FIXEDFILEINFO. A file
// that is no 64-bit little-endian ELF file, or has no such note, has no version resource.
// Every read is bounded by the file: a cut or malformed file is a clean failure.
#pragma once

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The size of the file's version block; 0 with ERROR_FILE_NOT_FOUND for a file that cannot
// be opened, ERROR_RESOURCE_TYPE_NOT_FOUND for one without a version. *handle is set to 0.
DWORD GetFileVersionInfoSizeW(const wchar_t* fileName, DWORD* handle);
// Reads the version block into data (size bytes, at least the size above).
BOOL GetFileVersionInfoW(const wchar_t* fileName, DWORD handle, DWORD size, void* data);
// The root block "\" is the fixed information; other blocks (string tables, translations)
// are not kept here, so their query fails.
BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* length);

}  // namespace win

PLATFORM_API_END
