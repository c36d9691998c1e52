// Versions stamped into real programs by objcopy, and files that carry none or a bad one.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/fs/VersionInfo.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

namespace {

std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

std::string NoteBytes(const std::string& name, uint32_t type, const std::string& desc) {
  std::string padded = name + '\0';
  while (padded.size() % 4) padded.push_back('\0');
  return Le32(uint32_t(name.size() + 1)) + Le32(uint32_t(desc.size())) + Le32(type) + padded + desc;
}

TEST(VersionInfoTest, TheStampedNoteIsTheFixedInformation) {
  const std::string dir = win::fs::FolderPath(win::fs::Folder::Temp);
  const std::string program = kelda_test::FindProgram("true");
  struct Case {
    const char* name;
    std::string note;  // empty: no note at all
    bool found;
    DWORD fileMs = 0, fileLs = 0, productMs = 0, productLs = 0;
  };
  const Case cases[] = {
      {"file version", NoteBytes("Kelda", 1, Le32(0x0003000A) + Le32(0x00020007)), true, 0x0003000A, 0x00020007,
       0x0003000A, 0x00020007},
      {"with product version", NoteBytes("Kelda", 1, Le32(1) + Le32(2) + Le32(3) + Le32(4)), true, 1, 2, 3, 4},
      {"another note's name", NoteBytes("Other", 1, Le32(1) + Le32(2)), false},
      {"another type", NoteBytes("Kelda", 2, Le32(1) + Le32(2)), false},
      {"a short description", NoteBytes("Kelda", 1, Le32(1)), false},
      {"a description longer than the section", NoteBytes("Kelda", 1, Le32(1) + Le32(2)).substr(0, 22), false},
      {"no note", "", false},
  };
  for (const Case& c : cases) {
    const std::string out = dir + "/stamped", note = dir + "/note.bin";
    std::vector<std::string> argv = {"objcopy"};
    if (!c.note.empty()) {
      std::ofstream(note, std::ios::binary | std::ios::trunc) << c.note;
      argv.insert(argv.end(), {"--add-section", ".note.kelda.version=" + note});
    }
    argv.insert(argv.end(), {program, out});
    ASSERT_EQ(0, kelda_test::Run(argv).exitCode) << c.name;
    const std::wstring file = win::Utf8ToWide(out);
    DWORD handle = 7;
    const DWORD size = win::GetFileVersionInfoSizeW(file.c_str(), &handle);
    EXPECT_EQ(0u, handle) << c.name;
    if (!c.found) {
      EXPECT_EQ(0u, size) << c.name;
      EXPECT_EQ(win::ERROR_RESOURCE_TYPE_NOT_FOUND, win::GetLastError()) << c.name;
      continue;
    }
    ASSERT_EQ(sizeof(win::VS_FIXEDFILEINFO), size) << c.name;
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(win::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) << c.name;
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(win::VerQueryValueW(block.data(), L"\\", &fixed, &length)) << c.name;
    ASSERT_EQ(sizeof(win::VS_FIXEDFILEINFO), length);
    const auto* info = static_cast<const win::VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(win::VS_FFI_SIGNATURE, info->dwSignature);
    EXPECT_EQ(c.fileMs, info->dwFileVersionMS) << c.name;
    EXPECT_EQ(c.fileLs, info->dwFileVersionLS) << c.name;
    EXPECT_EQ(c.productMs, info->dwProductVersionMS) << c.name;
    EXPECT_EQ(c.productLs, info->dwProductVersionLS) << c.name;
    EXPECT_FALSE(win::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &fixed, &length));
    EXPECT_FALSE(win::GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data())) << c.name;
  }
}

TEST(VersionInfoTest, FilesThatAreNoProgramCarryNoVersion) {
  const std::string dir = win::fs::FolderPath(win::fs::Folder::Temp);
  const std::string text = dir + "/text.txt", cut = dir + "/cut";
  std::ofstream(text) << "no program";
  // A header that promises section headers far past the end of the file.
  std::string header = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(57, '\0');
  header[0x28] = '\x40';
  header[0x2E] = '\x00';
  std::ofstream(cut, std::ios::binary) << header;
  for (const std::string& path : {text, cut}) {
    EXPECT_EQ(0u, win::GetFileVersionInfoSizeW(win::Utf8ToWide(path).c_str(), nullptr)) << path;
    EXPECT_EQ(win::ERROR_RESOURCE_TYPE_NOT_FOUND, win::GetLastError()) << path;
  }
  EXPECT_EQ(0u, win::GetFileVersionInfoSizeW(win::Utf8ToWide(dir + "/missing").c_str(), nullptr));
  EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::GetLastError());
}

TEST(VersionInfoTest, TheStartMenuProgramsAreTheApplicationsFolder) {
  wchar_t path[MAX_PATH];
  for (int csidl : {win::CSIDL_PROGRAMS, win::CSIDL_COMMON_PROGRAMS}) {
    ASSERT_EQ(win::S_OK, win::SHGetFolderPathW(nullptr, csidl | win::CSIDL_FLAG_CREATE, nullptr, 0, path));
    EXPECT_EQ(win::Utf8ToWide(win::fs::Root() + "/Applications"), path);
  }
}

}  // namespace
