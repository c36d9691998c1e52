#include "platform/fs/VersionInfo.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

constexpr char kSectionName[] = ".note.kelda.version";
constexpr char kNoteName[] = "Kelda";
constexpr uint32_t kNoteType = 1;
// Far above any real section-name table or note; bounds what a hostile file makes us read.
constexpr uint64_t kMaxTableBytes = 1 << 20;

bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* out, uint64_t length) {
  if (offset > fileSize || length > fileSize - offset) return false;
  auto* p = static_cast<char*>(out);
  while (length > 0) {
    const ssize_t n = ::pread(fd, p, length, off_t(offset));
    if (n <= 0) return false;
    p += n;
    offset += uint64_t(n);
    length -= uint64_t(n);
  }
  return true;
}

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The fixed information of a stamped file; false when it carries none.
bool ReadVersion(const wchar_t* fileName, VS_FIXEDFILEINFO& info, DWORD& error) {
  error = ERROR_FILE_NOT_FOUND;
  if (!fileName) return false;
  // Non-blocking, so that a pipe or device in the file's place cannot hold the caller.
  base::UniqueFd fd(::open(WideToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  const uint64_t size = uint64_t(st.st_size);
  Elf64_Ehdr header;
  if (!ReadAt(fd.get(), size, 0, &header, sizeof(header))) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum)
    return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd.get(), size, header.e_shoff, sections.data(), uint64_t(header.e_shnum) * sizeof(Elf64_Shdr)))
    return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > kMaxTableBytes) return false;
  std::string table(names.sh_size, '\0');
  if (!ReadAt(fd.get(), size, names.sh_offset, table.data(), names.sh_size)) return false;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= table.size()) continue;
    if (std::string(table.c_str() + section.sh_name) != kSectionName) continue;
    if (section.sh_size > kMaxTableBytes || section.sh_type == SHT_NOBITS) return false;
    std::vector<unsigned char> note(section.sh_size);
    if (!ReadAt(fd.get(), size, section.sh_offset, note.data(), note.size())) return false;
    if (note.size() < 12) return false;
    const uint64_t nameSize = Le32(&note[0]), descSize = Le32(&note[4]), type = Le32(&note[8]);
    const uint64_t nameSpan = (nameSize + 3) & ~uint64_t(3);
    if (type != kNoteType || nameSize != sizeof(kNoteName) || 12 + nameSpan + descSize > note.size() ||
        std::memcmp(&note[12], kNoteName, sizeof(kNoteName)) != 0 || (descSize != 8 && descSize != 16))
      return false;
    const unsigned char* desc = &note[12 + nameSpan];
    info = VS_FIXEDFILEINFO{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = VS_FFI_STRUCVERSION;
    info.dwFileVersionMS = Le32(desc);
    info.dwFileVersionLS = Le32(desc + 4);
    info.dwProductVersionMS = descSize == 16 ? Le32(desc + 8) : info.dwFileVersionMS;
    info.dwProductVersionLS = descSize == 16 ? Le32(desc + 12) : info.dwFileVersionLS;
    info.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32, what the system's callers expect
    info.dwFileType = header.e_type == ET_EXEC ? 1 : 2;  // VFT_APP, VFT_DLL
    return true;
  }
  return false;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const wchar_t* fileName, DWORD* handle) {
  if (handle) *handle = 0;
  VS_FIXEDFILEINFO info;
  DWORD error = 0;
  if (!ReadVersion(fileName, info, error)) {
    SetLastError(error);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return DWORD(sizeof(VS_FIXEDFILEINFO));
}

BOOL GetFileVersionInfoW(const wchar_t* fileName, DWORD, DWORD size, void* data) {
  VS_FIXEDFILEINFO info;
  DWORD error = 0;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ReadVersion(fileName, info, error)) {
    SetLastError(error);
    return FALSE;
  }
  if (size < sizeof(info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, &info, sizeof(info));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) return FALSE;
  if (std::wcscmp(subBlock, L"\\") != 0 && std::wcscmp(subBlock, L"/") != 0) return FALSE;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block, sizeof(info));
  if (info.dwSignature != VS_FFI_SIGNATURE) return FALSE;
  *buffer = const_cast<void*>(block);
  *length = UINT(sizeof(VS_FIXEDFILEINFO));
  return TRUE;
}

}  // namespace win
