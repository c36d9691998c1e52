// The XML settings document: its templates, editing, writing and reading back, checked
// with xmllint as the independent reader.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "CorvexTestSupport.h"
#include "corvex/SSetting.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

using namespace corvex_test;

namespace {

class SSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = TestFolder("settings");
    SSetting::ExitSetting();
  }
  void TearDown() override { SSetting::ExitSetting(); }

  std::string File(const std::string& name) const { return _dir + "/" + name; }

  // xmllint's answer to an XPath expression on the file; "<invalid>" when it is no
  // well-formed XML.
  static std::string XPath(const std::string& file, const std::string& expression) {
    if (kelda_test::FindProgram("xmllint").empty()) return "<no xmllint>";
    if (kelda_test::Run({"xmllint", "--noout", file}).exitCode != 0) return "<invalid>";
    std::string out = kelda_test::Run({"xmllint", "--xpath", expression, file}).out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  static std::vector<std::wstring> SectionValues(SSetting& s, const wchar_t* key) {
    std::vector<std::wstring> values;
    for (SettingChild* c = s.GetFirstPosition(); c; c = s.GetNext()) values.push_back(c->GetValue(key).str());
    return values;
  }

  std::string _dir;
};

TEST_F(SSettingTest, AMissingFileIsMadeFromTheMediaTemplate) {
  if (kelda_test::FindProgram("xmllint").empty())
    GTEST_SKIP() << "xmllint is not installed (tools/packages.sh)";
  const std::string file = File("Setting.xml");
  SSetting s;
  ASSERT_EQ(1, s.Load(W(file), 0));

  const std::string bytes = Slurp(file);
  EXPECT_EQ(
      0u, bytes.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Setting>\r\n    <PCPluginCommon>\r\n"));
  for (size_t nl = bytes.find('\n'); nl != std::string::npos; nl = bytes.find('\n', nl + 1))
    ASSERT_TRUE(nl > 0 && bytes[nl - 1] == '\r') << "a line end without CR at " << nl;
  EXPECT_EQ("50", XPath(file, "string(/Setting/MusicPlayer/VolumeValue)"));
  EXPECT_EQ("14", XPath(file, "count(/Setting/*)"));
  EXPECT_EQ("PCPluginCommon MusicPlayer",
            XPath(file, "concat(name(/Setting/*[1]), ' ', name(/Setting/*[last()]))"));
  EXPECT_EQ("5 5 2", XPath(file,
                           "concat(count(/Setting/DEVVideoPlugin/*), ' ', count(/Setting/PCMusicPlugin/*), "
                           "' ', count(/Setting/ContactPlugin/*))"));

  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"PCPluginCommon", L"DeleteCheck", L"FALSE"},
      {L"PCPluginCommon", L"PagefoldVisiblity", L"FALSE"},
      {L"PCPhotoPlugin", L"ViewType", L"1"},
      {L"DEVMusicPlugin", L"SliderValue", L"50"},
      {L"PCVideoPlugin", L"AddedFolder", L""},
      {L"PCPagefoldPlugin", L"SliderValue", L"50"},
      {L"DEVPluginCommon", L"AddedFolder", L""},
      {L"DeviceMultimediaPlugin", L"DeleteCheck", L"FALSE"},
      {L"ContactPlugin", L"SupportFullSizePhoto", L"FALSE"},
      {L"RestoreView", L"RecentlyOpenFolder", L""},
      {L"MusicPlayer", L"ShuffleType", L"1"},
      {L"MusicPlayer", L"RepeatType", L"0"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(nullptr, s.GetSettingChild(c.section)) << c.section;
    EXPECT_EQ(CString(c.value), s.GetSettingChild(c.section)->GetValue(c.key)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(14u, SectionValues(s, L"x").size());
}

TEST_F(SSettingTest, TheBackupTemplateHasOneSection) {
  const std::string file = File("Backup.xml");
  SSetting s;
  ASSERT_EQ(1, s.Load(W(file), 1));
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Setting>\r\n    <BnR>\r\n"
      "        <BackupSettingTable>-1</BackupSettingTable>\r\n"
      "        <BackupCheckSelectAll>false</BackupCheckSelectAll>\r\n"
      "        <FUSMustBackup_Async>false</FUSMustBackup_Async>\r\n"
      "        <FUSRestoreHideVer />\r\n    </BnR>\r\n</Setting>\r\n",
      Slurp(file));
  SettingChild* bnr = s.GetFirstPosition();
  ASSERT_NE(nullptr, bnr);
  EXPECT_EQ(bnr, s.GetSettingChild(L"BnR"));
  EXPECT_EQ(nullptr, s.GetNext());
  EXPECT_EQ(4u, bnr->Entries().size());
  EXPECT_EQ(CString(L"-1"), bnr->GetValue(L"BackupSettingTable"));
  EXPECT_EQ(CString(L""), bnr->GetValue(L"FUSRestoreHideVer"));
}

TEST_F(SSettingTest, UpdatesGoToTheFileAtOnceInNameOrder) {
  if (kelda_test::FindProgram("xmllint").empty())
    GTEST_SKIP() << "xmllint is not installed (tools/packages.sh)";
  const std::string file = File("Setting.xml");
  SSetting& s = *AfxGetSetting();
  ASSERT_EQ(1, s.Load(W(file), 0));

  EXPECT_EQ(1, SSetting::UpdateSettingValue(L"MusicPlayer", L"VolumeValue", 75));
  EXPECT_EQ(1, SSetting().UpdateSettingValue(L"RestoreView", L"RecentlyOpenFolder", L"/home/u/Pictures"));
  EXPECT_EQ("75", XPath(file, "string(/Setting/MusicPlayer/VolumeValue)"));
  EXPECT_EQ("/home/u/Pictures", XPath(file, "string(/Setting/RestoreView/RecentlyOpenFolder)"));
  // Written back in name order (upper case before lower), not in the template's.
  EXPECT_EQ(
      "ContactPlugin DEVMusicPlugin DEVPagefoldPlugin DEVPhotoPlugin DEVPluginCommon DEVVideoPlugin "
      "DeviceMultimediaPlugin MusicPlayer",
      XPath(file,
            "concat(name(/Setting/*[1]), ' ', name(/Setting/*[2]), ' ', name(/Setting/*[3]), ' ', "
            "name(/Setting/*[4]), ' ', name(/Setting/*[5]), ' ', name(/Setting/*[6]), ' ', "
            "name(/Setting/*[7]), ' ', name(/Setting/*[8]))"));
  EXPECT_EQ("RepeatType ShuffleType VolumeValue",
            XPath(file,
                  "concat(name(/Setting/MusicPlayer/*[1]), ' ', name(/Setting/MusicPlayer/*[2]), ' ', "
                  "name(/Setting/MusicPlayer/*[3]))"));

  // A key or section that is not there is not added.
  EXPECT_EQ(0, SSetting::UpdateSettingValue(L"MusicPlayer", L"Balance", 3));
  EXPECT_EQ(0, SSetting::UpdateSettingValue(L"NoSuchSection", L"VolumeValue", 3));
  EXPECT_EQ(CString(), s.GetSettingChild(L"MusicPlayer")->GetValue(L"Balance"));
  EXPECT_EQ("0", XPath(file, "count(/Setting/MusicPlayer/Balance)"));

  SSetting reread;
  ASSERT_EQ(1, reread.Load(W(file), 0));
  EXPECT_EQ(CString(L"75"), reread.GetSettingChild(L"MusicPlayer")->GetValue(L"VolumeValue"));
}

TEST_F(SSettingTest, ReadingValuesOfTheProcessWideDocument) {
  ASSERT_EQ(1, AfxGetSetting()->Load(W(File("Setting.xml")), 0));
  CString text = L"before";
  EXPECT_EQ(1, SSetting::GetSettingValue(L"MusicPlayer", L"NoSuchKey", &text));
  EXPECT_EQ(CString(), text);
  EXPECT_EQ(0, SSetting::GetSettingValue(L"NoSuchSection", L"VolumeValue", &text));
  int number = -5;
  EXPECT_EQ(1, SSetting::GetSettingValue(L"PCPhotoPlugin", L"AddedFolder", &number));  // empty: unchanged
  EXPECT_EQ(-5, number);
  EXPECT_EQ(0, SSetting::GetSettingValue(L"nosuch", L"VolumeValue", &number));

  struct Case {
    const wchar_t* text;
    int number;
  };
  const Case cases[] = {{L"42", 42},
                        {L" 42abc", 42},
                        {L"-7", -7},
                        {L"+3", 3},
                        {L"abc", 0},
                        {L"99999999999", INT_MAX},
                        {L"-99999999999", INT_MIN}};
  for (const auto& c : cases) {
    ASSERT_EQ(1, AfxGetSetting()->GetSettingChild(L"MusicPlayer")->Update(L"VolumeValue", c.text));
    number = 12345;
    EXPECT_EQ(1, SSetting::GetSettingValue(L"MusicPlayer", L"VolumeValue", &number));
    EXPECT_EQ(c.number, number) << c.text;
  }
  EXPECT_EQ(AfxGetSetting()->GetSettingChild(L"MusicPlayer"), SSetting::GetSettingChildNode(L"MusicPlayer"));

  SSetting::ExitSetting();
  EXPECT_EQ(nullptr, SSetting::GetSettingChildNode(L"MusicPlayer"));  // a fresh, empty instance
}

TEST_F(SSettingTest, ValuesAndNamesSurviveSavingAndLoading) {
  if (kelda_test::FindProgram("xmllint").empty())
    GTEST_SKIP() << "xmllint is not installed (tools/packages.sh)";
  const std::string file = File("RoundTrip.xml");
  const wchar_t* const values[] = {L"a < b & \"c\" > 'd'", L"  two  blanks and a trailing one ",
                                   L"\u65e5\u672c \u00e9 \U0001F600", L"line one\nline two\ttab",
                                   L"/home/u/My  Music"};
  SSetting s;
  s.Load(W(file), 1);
  SettingChild child;
  for (size_t i = 0; i < std::size(values); ++i) child.Add((L"v" + std::to_wstring(i)).c_str(), values[i]);
  child.Add(L"Key", L"upper");
  child.Add(L"key", L"lower");
  s.Add(L"Data", child);
  s.Add(L"data", SettingChild());
  s.Add(L"\u00c9t\u00e9", child);
  ASSERT_EQ(1, s.Save());
  EXPECT_NE("<invalid>", XPath(file, "string(/Setting/Data/v0)"));
  EXPECT_EQ("a < b & \"c\" > 'd'", XPath(file, "string(/Setting/Data/v0)"));

  SSetting back;
  ASSERT_EQ(1, back.Load(W(file), 1));
  for (const wchar_t* section : {L"Data", L"\u00c9t\u00e9"}) {
    SettingChild* c = back.GetSettingChild(section);
    ASSERT_NE(nullptr, c) << section;
    for (size_t i = 0; i < std::size(values); ++i)
      EXPECT_EQ(CString(values[i]), c->GetValue((L"v" + std::to_wstring(i)).c_str())) << i;
    EXPECT_EQ(CString(L"upper"), c->GetValue(L"Key"));
    EXPECT_EQ(CString(L"lower"), c->GetValue(L"key"));
  }
  ASSERT_NE(nullptr, back.GetSettingChild(L"data"));
  EXPECT_TRUE(back.GetSettingChild(L"data")->Entries().empty());
}

TEST_F(SSettingTest, LoadingAddsToWhatIsInMemory) {
  const std::string file = File("Merge.xml");
  WriteBytes(file,
             "<?xml version=\"1.0\"?>\n<Anything><!-- ignored -->\n<A x=\"attr\"><k>file<deep>no</deep></k>"
             "<k>second</k><j/></A>\n<B><k>b</k></B><B><k>repeated</k></B></Anything>\n");
  SSetting s;
  SettingChild mine;
  mine.Add(L"k", L"memory");
  s.Add(L"A", mine);
  ASSERT_EQ(1, s.Load(W(file), 0));
  EXPECT_EQ(CString(L"memory"), s.GetSettingChild(L"A")->GetValue(L"k"));  // the section in memory wins
  EXPECT_EQ(1u, s.GetSettingChild(L"A")->Entries().size());
  EXPECT_EQ(CString(L"b"), s.GetSettingChild(L"B")->GetValue(L"k"));  // the first of a repeated section

  SSetting fresh;
  ASSERT_EQ(1, fresh.Load(W(file), 0));
  EXPECT_EQ(CString(L"file"),
            fresh.GetSettingChild(L"A")->GetValue(L"k"));  // first key wins, deeper levels ignored
  EXPECT_EQ(CString(L""), fresh.GetSettingChild(L"A")->GetValue(L"j"));
}

TEST_F(SSettingTest, FailuresLeaveMemoryAndFilesAsTheyWere) {
  // A file that is no XML.
  const std::string broken = File("Broken.xml");
  WriteBytes(broken, "<Setting><A><k>v</A>");
  SSetting s;
  ASSERT_EQ(1, s.Load(W(File("Good.xml")), 1));
  EXPECT_EQ(0, s.Load(W(broken), 1));
  EXPECT_NE(nullptr, s.GetSettingChild(L"BnR"));
  EXPECT_EQ("<Setting><A><k>v</A>", Slurp(broken));

  // A file that cannot be made: nothing to parse, and nothing left behind.
  const std::string nowhere = File("missing-folder/Setting.xml");
  SSetting t;
  EXPECT_EQ(0, t.Load(W(nowhere), 0));
  EXPECT_EQ(nullptr, t.GetFirstPosition());
  EXPECT_FALSE(Exists(nowhere));
  EXPECT_EQ(0, t.Save());

  // A name that is no XML name is refused before anything is written.
  const std::string good = File("Good.xml");
  const std::string before = Slurp(good);
  for (const wchar_t* name : {L"two words", L"1st", L"a<b", L""}) {
    SSetting u;
    ASSERT_EQ(1, u.Load(W(good), 1));
    SettingChild bad;
    bad.Add(name, L"v");
    u.Add(L"Section", bad);
    EXPECT_EQ(0, u.Save()) << name;
    SSetting v;
    ASSERT_EQ(1, v.Load(W(good), 1));
    v.Add(name, SettingChild());
    EXPECT_EQ(0, v.Save()) << name;
    EXPECT_EQ(before, Slurp(good)) << name;
  }
}

// Files that end inside a UTF-8 character of a document read as UTF-8: the parser steps over
// the whole character, past the end of the text. Each is refused with its log line, and what
// was loaded before stays.
TEST_F(SSettingTest, DamagedUtf8FilesAreRefusedWithoutReadingPastTheirEnd) {
  const std::string damaged[] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Setting>\n<MusicPlayer>\n<VolumeValue>\xf0",
      "\xef\xbb\xbf<Setting a=\"\xf0",
      "\xef\xbb\xbf<Setting><BnR>&\xf4",
  };
  int n = 0;
  for (const std::string& bytes : damaged) {
    const std::string path = File("Damaged" + std::to_string(n++) + ".xml");
    WriteBytes(path, bytes);
    SSetting s;
    ASSERT_EQ(1, s.Load(W(File("Good.xml")), 1));
    DebugCapture log;
    EXPECT_EQ(0, s.Load(W(path), 1)) << path;
    EXPECT_TRUE(log.Saw(L"cannot parse", W(path).str())) << path;
    EXPECT_NE(nullptr, s.GetSettingChild(L"BnR"));
    EXPECT_EQ(bytes, Slurp(path));
  }
  // Line ends of any kind come back as one line feed, as the parser's own file reading gives them.
  const std::string crlf = File("Crlf.xml");
  WriteBytes(crlf, "<Setting>\r\n<A>\r\n<k>one\r\ntwo\rthree</k>\r\n</A>\r\n</Setting>\r\n");
  SSetting t;
  ASSERT_EQ(1, t.Load(W(crlf), 1));
  ASSERT_NE(nullptr, t.GetSettingChild(L"A"));
  EXPECT_EQ(L"one\ntwo\nthree", t.GetSettingChild(L"A")->GetValue(L"k").str());
}

TEST_F(SSettingTest, NamesAreOrderedByTheirUtf16Units) {
  SettingNameOrder less;
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
  };
  const Case ordered[] = {
      {L"A", L"a"},
      {L"DEVX", L"Device"},
      {L"ab", L"abc"},
      {L"", L"a"},
      {L"\ud7ff", L"\U0001F600"},  // below the surrogates
      {L"\U0001F600", L"\uFF21"},  // a surrogate pair sorts before U+E000 and above
      {L"\U0001F600", L"\U0001F601"},
  };
  for (const auto& c : ordered) {
    EXPECT_TRUE(less(c.a, c.b)) << std::wstring(c.a).size();
    EXPECT_FALSE(less(c.b, c.a));
  }
  EXPECT_FALSE(less(L"same", L"same"));
}

TEST_F(SSettingTest, ChildrenAndCopies) {
  SettingChild c;
  c.Add(L"k", L"first");
  c.Add(L"k", L"second");
  EXPECT_EQ(CString(L"first"), c.GetValue(L"k"));
  EXPECT_EQ(1, c.Update(L"k", L"third"));
  EXPECT_EQ(0, c.Update(L"missing", L"x"));
  EXPECT_EQ(CString(), c.GetValue(L"missing"));
  SettingChild d;
  d.Add(L"other", L"o");
  d.Copy(c);
  EXPECT_EQ(CString(), d.GetValue(L"other"));
  EXPECT_EQ(CString(L"third"), d.GetValue(L"k"));
  EXPECT_EQ(1, c.Remove(L"k"));
  EXPECT_EQ(0, c.Remove(L"k"));
  EXPECT_EQ(CString(L"third"), d.GetValue(L"k"));

  const std::string file = File("Copy.xml");
  SSetting s;
  ASSERT_EQ(1, s.Load(W(file), 1));
  SSetting copy(s);
  copy.GetSettingChild(L"BnR")->Update(L"BackupSettingTable", L"5");
  EXPECT_EQ(CString(L"-1"), s.GetSettingChild(L"BnR")->GetValue(L"BackupSettingTable"));
  ASSERT_EQ(1, copy.Save());  // to the same path
  SSetting back;
  ASSERT_EQ(1, back.Load(W(file), 1));
  EXPECT_EQ(CString(L"5"), back.GetSettingChild(L"BnR")->GetValue(L"BackupSettingTable"));

  // Removing sections while iterating goes on with the next name.
  s.Add(L"A", SettingChild());
  s.Add(L"C", SettingChild());
  s.Add(L"Z", SettingChild());
  int seen = 0;
  for (SettingChild* it = s.GetFirstPosition(); it; it = s.GetNext()) {
    ++seen;
    s.Remove(L"A");
    s.Remove(L"C");
  }
  EXPECT_EQ(3, seen);  // A, BnR, Z
  EXPECT_EQ(1, s.Remove(L"Z"));
  EXPECT_EQ(0, s.Remove(L"Z"));
  s.ClearList();
  EXPECT_EQ(nullptr, s.GetFirstPosition());
  EXPECT_EQ(nullptr, s.GetNext());
}

}  // namespace
