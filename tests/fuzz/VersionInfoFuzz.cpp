// Any bytes as a program whose version the installer asks for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "platform/fs/VersionInfo.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path = win::Utf8ToWide(fuzz::WriteInput("program", data, size));
  const DWORD needed = win::GetFileVersionInfoSizeW(path.c_str(), nullptr);
  if (needed == 0) return 0;
  if (needed != sizeof(win::VS_FIXEDFILEINFO)) fuzz::Violated("a block of another size");
  std::vector<unsigned char> block(needed);
  if (!win::GetFileVersionInfoW(path.c_str(), 0, needed, block.data())) fuzz::Violated("a size without a block");
  void* fixed = nullptr;
  UINT length = 0;
  if (!win::VerQueryValueW(block.data(), L"\\", &fixed, &length) || fixed != block.data() ||
      length != sizeof(win::VS_FIXEDFILEINFO))
    fuzz::Violated("a block without its fixed information");
  return 0;
}
