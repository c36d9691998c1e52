// The media file-format table.
#include <gtest/gtest.h>

#include <memory>

#include "CorvexTestSupport.h"
#include "corvex/CFileFormat.h"

using namespace corvex_test;

namespace {

constexpr int A = MEDIA_TYPE_AUDIO, V = MEDIA_TYPE_VIDEO, I = MEDIA_TYPE_IMAGE, T = MEDIA_TYPE_TEXT;

class CFileFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { CFileFormat::FileFormatInitialInitialize(); }
};

TEST(CFileFormatEmptyTest, EveryLookupFindsNothingBeforeTheInitialisation) {
  // A fresh process: nothing in it has filled the table.
  EXPECT_EQ("0 0 0 0 0 0 0 [] [] 0", Probe({"file-formats", "Song.mp3"}));
}

TEST_F(CFileFormatTest, ExtensionTable) {
  struct Case {
    const wchar_t* path;
    int media;
    int formatId;
    bool mpeg;
    bool msCodec;
  };
  const Case cases[] = {
      {L"C:\\Music\\Song.MP3", A, 0x1000001, true, false},
      {L"/music/a.wma", A, 0x1000002, false, true},
      {L"a.WAV", A, 0x1000008, false, true},
      {L"a.ogg", A, 0x1000004, false, false},
      {L"a.mid", A, 0x1000800, false, false},
      {L"a.MIDI", A, 0x1000800, false, false},
      {L"a.qcp", A, 0x1000400, false, false},
      {L"a.imy", A, 0x1001000, false, false},
      {L"a.mpg", V, 0x2000001, true, false},
      {L"a.mpeg", V, 0x2000001, true, false},
      {L"a.avi", V, 0x2000002, true, false},
      {L"a.wmv", V, 0x2000008, false, true},
      {L"a.asf", V, 0x2001000, false, true},
      {L"a.svi", V, 0x2000004, true, false},
      {L"clip.MP4", V, 0x1000020, true, false},  // a video entry with an audio id, as the table has it
      {L"a.m4v", V, 0x1000020, true, false},
      {L"a.m4a", A, 0x1000020, true, false},
      {L"a.aac", A, 0x1000020, true, false},
      {L"a.amr", A, 0x1000200, false, false},
      {L"a.3ga", A, 0x1000020, true, false},
      {L"a.flac", A, 0x1000040, true, false},
      {L"a.rm", V, 0x2000100, true, false},
      {L"movie.rmvb", V, 0x2000100, true, false},  // through the second extension, which has no dot
      {L"a.mov", V, 0x2000020, true, false},
      {L"a.smf", V, 0x2000040, true, false},
      {L"a.jpg", I, 0x4000001, false, false},
      {L"a.JPEG", I, 0x4000001, false, false},
      {L"a.bmp", I, 0x4000002, false, false},
      {L"a.gif", I, 0x4000004, false, false},
      {L"a.png", I, 0x4000008, false, false},
      {L"notes.txt", T, 0x8000002, false, false},
      {L"a.divx", V, 0x2008000, true, false},
      {L"a.3gp", V, 0x2004000, true, false},
      {L"archive.mid.zip", 0, 0, false, false},
      {L"a.mp3 ", 0, 0, false, false},
      {L"mp3", 0, 0, false, false},
      {L"", 0, 0, false, false},
      {L"a.\u00c4MP3", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.media, CFileFormat::RetrieveFileMediaType(c.path)) << c.path;
    EXPECT_EQ(c.formatId, CFileFormat::RetrieveFileCodecType(c.path)) << c.path;
    EXPECT_EQ(c.mpeg, CFileFormat::MatchExtensionMpeg(c.path)) << c.path;
    EXPECT_EQ(c.msCodec, CFileFormat::MatchExtensionMSCodec(c.path)) << c.path;
  }
}

TEST_F(CFileFormatTest, SetMediaTypeOrsIntoTheTypeAndCanSkipAnEnding) {
  struct Case {
    const wchar_t* path;
    int skip;
    int before;
    int after;
  };
  const Case cases[] = {
      {L"song.mp3", 0, 0, 0x1000001},
      {L"song.png", 0, 0x1000001, 0x5000009},
      {L"song.mp3.part", 0, 0, 0},
      {L"song.mp3.part", 5, 0, 0x1000001},
      {L"song.mp3.part", 4, 0, 0},
      {L"song.MP3~", 1, 0x10, 0x1000011},
      {L"a.png.mp3", 4, 0, 0x1000001},  // the plain ending comes first for the entry that has it
      {L".mp3~", 5, 0, 0},              // a skip as long as the path
      {L".mp3~", 1, 0, 0x1000001},
      {L"x.mp3~", 99, 0, 0},
      {L"x.mp3~", -2, 0, 0},
  };
  for (const auto& c : cases) {
    int type = c.before;
    CFileFormat::SetMediaType(c.path, type, c.skip);
    EXPECT_EQ(c.after, type) << c.path << " skip " << c.skip;
  }
  int type = 7;
  CFileFormat::SetMediaType(L"x.txt", type);
  EXPECT_EQ(0x8000007, type);
}

TEST_F(CFileFormatTest, MatchExtensionByMaskFlagAndTheTwoExtras) {
  struct Case {
    const wchar_t* path;
    int mask, enabledOnly, cda, wav;
    bool expected;
  };
  const Case cases[] = {
      {L"a.mp3", A, 1, 0, 0, true},   {L"a.mp3", V, 0, 0, 0, false},    {L"a.MID", A, 0, 0, 0, true},
      {L"a.mid", A, 1, 0, 0, false},  {L"track.cda", A, 0, 1, 0, true}, {L"track.CDA", A, 0, 0, 0, false},
      {L"a.wav", V, 0, 0, 1, true},   {L"a.wav", V, 0, 0, 0, false},    {L"a.png", A | I, 0, 0, 0, true},
      {L"a.zip", -1, 0, 1, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, CFileFormat::MatchExtension(c.path, c.mask, c.enabledOnly, c.cda, c.wav)) << c.path;
}

TEST_F(CFileFormatTest, MediaTitleNamesTheFormatOfAnId) {
  struct Case {
    int id;
    const wchar_t* title;
  };
  const Case cases[] = {
      {0x1000001, L"MP3"},      {0x1000800, L"MDI"}, {0x1000020, L"3GA"},  // M4A and 3GA share the id
      {0x2000100, L"RM(RMVB)"}, {0x4000008, L"PNG"}, {0x8000002, L"TXT"},
      {0x1000000, L""},         {0x0000001, L""},    {0x9000000, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CString(c.title), CFileFormat::GetMediaTitle(c.id)) << std::hex << c.id;
}

TEST_F(CFileFormatTest, GetFileFormatSelectsByMask) {
  struct Case {
    int mask;
    std::vector<std::pair<std::wstring, int>> formats;
  };
  const Case cases[] = {
      {A,
       {{L"MP3", 1},
        {L"WMA", 1},
        {L"WAV", 1},
        {L"OGG", 1},
        {L"MDI", 0},
        {L"QCP", 0},
        {L"IMY", 0},
        {L"MP4(M4A)", 0},
        {L"AMR", 1},
        {L"3GA", 1},
        {L"FLAC", 0}}},
      {I, {{L"JPG", 0}, {L"BMP", 0}, {L"GIF", 0}, {L"PNG", 0}}},
      {T | 0x10, {{L"TXT", 0}}},
      {0, {}},
  };
  for (const auto& c : cases) {
    _FileFormat* raw = reinterpret_cast<_FileFormat*>(1);
    const int n = CFileFormat::GetFileFormat(c.mask, &raw);
    std::unique_ptr<_FileFormat[]> formats(raw);
    ASSERT_EQ(int(c.formats.size()), n) << std::hex << c.mask;
    if (n == 0) {
      EXPECT_EQ(nullptr, raw);
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(c.formats[size_t(i)].first, formats[size_t(i)].name);
      EXPECT_EQ(c.formats[size_t(i)].second, formats[size_t(i)].flag);
    }
  }
  _FileFormat* raw = nullptr;
  EXPECT_EQ(22, CFileFormat::GetFileFormat(A | V, &raw));
  delete[] raw;
}

TEST_F(CFileFormatTest, OptionStringWritesAndReadsTheFlags) {
  std::wstring buf(2 + 17 * 27, L'#');
  EXPECT_EQ(27, CFileFormat::GetFileOptionString(buf.data(), int(buf.size())));
  EXPECT_EQ(L"27", buf.substr(0, 2));
  EXPECT_EQ(std::wstring(L"MP3\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 17), buf.substr(2, 17));
  EXPECT_EQ(std::wstring(L"MPG(MPEG)\0\0\0\0\0\0\0\0", 17), buf.substr(2 + 17 * 7, 17));
  EXPECT_EQ(std::wstring(L"3GP\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 17), buf.substr(2 + 17 * 26, 17));

  // Too small by one: nothing written.
  std::wstring small(2 + 17 * 27 - 1, L'#');
  EXPECT_EQ(-1, CFileFormat::GetFileOptionString(small.data(), int(small.size())));
  EXPECT_EQ(std::wstring(small.size(), L'#'), small);

  // Flip MP3 off and MDI on, and read the change back.
  buf[2 + 16] = 0;
  buf[2 + 17 * 4 + 16] = 7;
  CFileFormat::FileFormatInitialInitialize();
  CFileFormat::SetFileOptionString(buf.c_str(), int(buf.size()));
  EXPECT_FALSE(CFileFormat::MatchExtension(L"a.mp3", A, 1, 0, 0));
  EXPECT_TRUE(CFileFormat::MatchExtension(L"a.mid", A, 1, 0, 0));

  // Only whole records within the length count; a count that is not two digits does nothing.
  CFileFormat::FileFormatInitialInitialize();
  CFileFormat::SetFileOptionString(buf.c_str(), 2 + 17 * 4 + 16);
  EXPECT_FALSE(CFileFormat::MatchExtension(L"a.mp3", A, 1, 0, 0));
  EXPECT_FALSE(CFileFormat::MatchExtension(L"a.mid", A, 1, 0, 0));
  CFileFormat::FileFormatInitialInitialize();
  buf[0] = L'x';
  CFileFormat::SetFileOptionString(buf.c_str(), int(buf.size()));
  EXPECT_TRUE(CFileFormat::MatchExtension(L"a.mp3", A, 1, 0, 0));

  CFileFormat::SetFileOption(const_cast<wchar_t*>(L"WMA"), 0);
  EXPECT_FALSE(CFileFormat::MatchExtension(L"a.wma", A, 1, 0, 0));
  CFileFormat::SetFileOption(const_cast<wchar_t*>(L"wma"), 1);  // names match exactly
  EXPECT_FALSE(CFileFormat::MatchExtension(L"a.wma", A, 1, 0, 0));
}

TEST_F(CFileFormatTest, FileDialogFilter) {
  std::wstring buf(1000, L'#');
  EXPECT_EQ(987, CFileFormat::SetFileDialogDefExt(buf.data(), 988, A | V | I | T));
  const std::wstring all(buf.c_str());
  EXPECT_EQ(987u, all.size());
  EXPECT_EQ(0u, all.find(L"All Supported Media Types|*.mp3;*.wma;*.wav;*.ogg;*.mid;*.midi;*.qcp;"));
  EXPECT_NE(std::wstring::npos, all.find(L";*.rm;*rmvb;*.mov;"));
  EXPECT_NE(std::wstring::npos, all.find(L";*.3gp|Mp3 Files (*.mp3)|*.mp3|WMA Files (*.wma)|*.wma|"));
  EXPECT_NE(std::wstring::npos, all.find(L"|Real Media Files (*.rm;*.rmvb)|*.rm;*rmvb|"));
  EXPECT_TRUE(all.ends_with(L"|3GP Files (*.3gp)|*.3gp||"));

  EXPECT_EQ(-1, CFileFormat::SetFileDialogDefExt(buf.data(), 987, A | V | I | T));
  EXPECT_EQ(L'\0', buf[0]);

  EXPECT_EQ(CString(L"All Supported Media Types|*.txt|Text Files (*.txt)|*.txt||"), [&] {
    CFileFormat::SetFileDialogDefExt(buf.data(), int(buf.size()), T);
    return CString(buf.c_str());
  }());
}

TEST_F(CFileFormatTest, SupportedExtensions) {
  const CString text = CFileFormat::GetSupportedExtension();
  EXPECT_EQ(0, text.Find(L"mp3|wma|wav|ogg|mid|midi|qcp|"));
  EXPECT_NE(-1, text.Find(L"|flac|flac|rm|rmvb|mov|"));
  EXPECT_EQ(text.GetLength() - 4, text.Find(L"|3gp"));
}

TEST_F(CFileFormatTest, LowerCasingModes) {
  CString a(L"\u00c4Bc.MP3");
  CFileFormat::MakeLower(a, 0);
  EXPECT_EQ(CString(L"\u00c4bc.mp3"), a);
  CString b(L"\u00c4Bc.MP3");
  CFileFormat::MakeLower(b, 2000);
  EXPECT_EQ(CString(L"\u00e4bc.mp3"), b);
}

TEST_F(CFileFormatTest, TableHoldsFiftyEntriesAndReinitialisesToTheSame) {
  for (int i = 0; i < 30; ++i)
    CFileFormat::InsertFileFormat(T, 0, 0x8000100, L".x", nullptr, L"X", L"X Files", 1);
  std::wstring buf(2 + 17 * 50, L'#');
  EXPECT_EQ(50, CFileFormat::GetFileOptionString(buf.data(), int(buf.size())));
  EXPECT_EQ(L"50", buf.substr(0, 2));
  EXPECT_EQ(T, CFileFormat::RetrieveFileMediaType(L"a.x"));
  CFileFormat::FileFormatInitialInitialize();
  EXPECT_EQ(27, CFileFormat::GetFileOptionString(buf.data(), int(buf.size())));
  EXPECT_EQ(0, CFileFormat::RetrieveFileMediaType(L"a.x"));
}

}  // namespace
