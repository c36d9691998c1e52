#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "corvex/files/ZipExtract.h"
#include "tests/support/RunProgram.h"

using namespace corvex_test;

namespace {

// The entry names of an archive, as Python's reader sees them, one a line.
std::string PythonNames(const std::string& archive) {
  return kelda_test::Run({"/usr/bin/python3", "-c",
                          "import sys, zipfile; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                          archive})
      .out;
}

TEST(CompressionTest, GzipOutputIsAcceptedByGzipAndComesBackWhole) {
  const std::string dir = TestFolder("gz");
  for (size_t length : {0u, 1u, 256u, 257u, 100000u}) {
    const std::string data = RandomBytes(length, unsigned(length) + 11) + std::string(length, 'z');
    WriteBytes(dir + "/in", data);
    ASSERT_EQ(1, SUtil::Compress(W(dir + "/in"), W(dir + "/in.gz"))) << length;
    EXPECT_EQ(0, kelda_test::Run({"gzip", "-t", dir + "/in.gz"}).exitCode) << length;
    const RunResult unpacked = kelda_test::Run({"gunzip", "-c", dir + "/in.gz"});
    EXPECT_EQ(0, unpacked.exitCode);
    EXPECT_EQ(data, unpacked.out) << length;
    SUtil::UnCompress(W(dir + "/in.gz"), W(dir + "/out"));
    EXPECT_EQ(data, Slurp(dir + "/out")) << length;
  }
}

TEST(CompressionTest, CompressingAMissingSourceFailsAndLeavesNoTarget) {
  const std::string dir = TestFolder("gzmissing");
  DebugCapture log;
  EXPECT_EQ(0, SUtil::Compress(W(dir + "/none"), W(dir + "/none.gz")));
  EXPECT_FALSE(Exists(dir + "/none.gz"));
  EXPECT_TRUE(log.Saw(L"[SUtil::Compress-(", L"cannot open the source"));
  WriteBytes(dir + "/in", "data");
  EXPECT_EQ(0, SUtil::Compress(W(dir + "/in"), W(dir + "/no/such/folder/in.gz")));
}

TEST(CompressionTest, UnCompressCopiesPlainFilesAndKeepsTheTargetWhenTheSourceIsMissing) {
  const std::string dir = TestFolder("gunz");
  const std::string text = "plain text\r\nnot gzip\n";
  WriteBytes(dir + "/plain.txt", text);
  SUtil::UnCompress(W(dir + "/plain.txt"), W(dir + "/copy.txt"));
  EXPECT_EQ(text, Slurp(dir + "/copy.txt"));

  WriteBytes(dir + "/target", "earlier content");
  SUtil::UnCompress(W(dir + "/missing.gz"), W(dir + "/target"));
  EXPECT_EQ("earlier content", Slurp(dir + "/target"));
}

TEST(CompressionTest, UnCompressOfACutShortStreamKeepsWhatDecoded) {
  const std::string dir = TestFolder("gzcut");
  const std::string data = RandomBytes(50000, 5);
  WriteBytes(dir + "/in", data);
  const RunResult gzip = kelda_test::Run({"gzip", "-c", dir + "/in"});
  ASSERT_EQ(0, gzip.exitCode);
  const std::string packed = gzip.out;
  WriteBytes(dir + "/cut.gz", packed.substr(0, packed.size() / 2));
  DebugCapture log;
  SUtil::UnCompress(W(dir + "/cut.gz"), W(dir + "/out"));
  const std::string out = Slurp(dir + "/out");
  EXPECT_LT(out.size(), data.size());
  EXPECT_EQ(data.substr(0, out.size()), out);
  EXPECT_TRUE(log.Saw(L"damaged source"));
}

TEST(CompressionTest, ZipArchivesPassUnzipAndNameEveryEntryOnce) {
  const std::string dir = TestFolder("zip");
  win::fs::MakeDirectories(dir + "/one");
  win::fs::MakeDirectories(dir + "/two");
  const std::string big = RandomBytes(200000, 9);
  WriteBytes(dir + "/one/a.txt", "first a");
  WriteBytes(dir + "/two/a.txt", "second a");
  WriteBytes(dir + "/two/A.TXT", "third a");
  WriteBytes(dir + "/b.bin", big);
  WriteBytes(dir + "/\xec\x82\xac\xec\xa7\x84.txt", "photo");
  CStringList files;
  for (const char* name :
       {"/one/a.txt", "/two/a.txt", "/two/A.TXT", "/b.bin", "/\xec\x82\xac\xec\xa7\x84.txt"})
    files.AddTail(W(dir + name));
  const std::string archive = dir + "/out.zip";
  ASSERT_EQ(1, SUtil::MakeZipFile(files, W(archive)));

  const RunResult test = kelda_test::Run({"unzip", "-t", archive});
  EXPECT_EQ(0, test.exitCode) << test.out;
  const RunResult info = kelda_test::Run({"zipinfo", archive});
  EXPECT_EQ(0, info.exitCode) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("5 files")) << info.out;
  EXPECT_EQ("a.txt\na(1).txt\nA(2).TXT\nb.bin\n\xec\x82\xac\xec\xa7\x84.txt\n", PythonNames(archive));
  EXPECT_EQ("second a", kelda_test::Run({"unzip", "-p", archive, "a(1).txt"}).out);
  EXPECT_EQ(big, kelda_test::Run({"unzip", "-p", archive, "b.bin"}).out);
}

TEST(CompressionTest, ZipStopsAtTheFirstUnreadableFileAndKeepsWhatCameBefore) {
  const std::string dir = TestFolder("zipfail");
  WriteBytes(dir + "/first.log", "log");
  CStringList files;
  files.AddTail(W(dir + "/first.log"));
  files.AddTail(W(dir + "/missing.dmp"));
  files.AddTail(W(dir + "/first.log"));
  DebugCapture log;
  EXPECT_EQ(0, SUtil::MakeZipFile(files, W(dir + "/out.zip")));
  EXPECT_TRUE(log.Saw(L"File Name: missing.dmp, File Path: " + win::Utf8ToWide(dir) + L"/missing.dmp"));
  EXPECT_EQ(0, kelda_test::Run({"unzip", "-t", dir + "/out.zip"}).exitCode);
  EXPECT_EQ("first.log\n", PythonNames(dir + "/out.zip"));

  CStringList none;
  EXPECT_EQ(1, SUtil::MakeZipFile(none, W(dir + "/empty.zip")));
  EXPECT_EQ("\n", PythonNames(dir + "/empty.zip"));
  EXPECT_EQ(0, SUtil::MakeZipFile(none, W(dir + "/no/such/folder.zip")));
}

// An archive with every kind of entry that must not land outside the folder, written by
// Python's own ZIP writer.
void WriteHostileArchive(const std::string& path) {
  const char* script = R"(
import stat, sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.writestr('docs/', '')
z.writestr('docs/a.txt', 'inside')
z.writestr('../x.txt', 'escape')
z.writestr('docs/../../y.txt', 'escape')
z.writestr('/tmp/abs.txt', 'absolute')
z.writestr('C:/drive.txt', 'drive')
z.writestr('sub\\..\\..\\z.txt', 'backslashes')
link = zipfile.ZipInfo('link')
link.create_system = 3
link.external_attr = (stat.S_IFLNK | 0o777) << 16
z.writestr(link, sys.argv[2])
z.writestr('link/planted.txt', 'through the link')
z.writestr('deep/er/f.txt', 'no folder entries')
z.close()
)";
  const std::string outside = win::fs::Root() + "/outside";
  ASSERT_EQ(0, kelda_test::Run({"/usr/bin/python3", "-c", script, path, outside}).exitCode);
}

TEST(CompressionTest, ExtractionKeepsEveryEntryInsideTheFolderAndMakesNoLinks) {
  const std::string dir = TestFolder("unzip");
  const std::string outside = TestFolder("outside");
  WriteHostileArchive(dir + "/hostile.zip");
  const std::string target = dir + "/a/b/target";
  win::fs::MakeDirectories(target);
  SUtil::UnCompressToFolder(W(dir + "/hostile.zip"), W(target));

  EXPECT_EQ("inside", Slurp(target + "/docs/a.txt"));
  EXPECT_EQ("no folder entries", Slurp(target + "/deep/er/f.txt"));
  // The link entry is not made, so the entry below it lands in a real folder of that name.
  struct stat st;
  ASSERT_EQ(0, lstat((target + "/link").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ("through the link", Slurp(target + "/link/planted.txt"));
  EXPECT_FALSE(Exists(outside + "/planted.txt"));
  for (const char* escaped : {"/x.txt", "/y.txt", "/z.txt", "/tmp/abs.txt", "/C:", "/drive.txt"}) {
    EXPECT_FALSE(Exists(dir + "/a/b" + escaped)) << escaped;
    EXPECT_FALSE(Exists(dir + "/a" + escaped)) << escaped;
    EXPECT_FALSE(Exists(target + escaped)) << escaped;
  }
  EXPECT_FALSE(Exists("/tmp/abs.txt") && Slurp("/tmp/abs.txt") == "absolute");

  const corvex::ZipExtractResult again =
      corvex::ExtractZip(W(dir + "/hostile.zip"), W(dir + "/again"), corvex::kMaxExtractedBytes);
  EXPECT_TRUE(again.opened);
  EXPECT_EQ(4, again.extracted);  // docs/, docs/a.txt, link/planted.txt, deep/er/f.txt
  EXPECT_EQ(6, again.refused);
  EXPECT_FALSE(again.capped);
}

TEST(CompressionTest, ExtractionDoesNotWriteThroughLinksAlreadyInTheFolder) {
  const std::string dir = TestFolder("unzip-links");
  const std::string outside = TestFolder("outside2");
  WriteBytes(outside + "/victim", "original");
  const std::string target = dir + "/target";
  win::fs::MakeDirectories(target);
  ASSERT_EQ(0, symlink(outside.c_str(), (target + "/pre").c_str()));
  ASSERT_EQ(0, symlink((outside + "/victim").c_str(), (target + "/victim").c_str()));
  // The zip tool itself, storing a link as a link (-y) beside ordinary entries.
  win::fs::MakeDirectories(dir + "/src/pre");
  WriteBytes(dir + "/src/pre/new.txt", "new");
  WriteBytes(dir + "/src/victim", "overwritten");
  WriteBytes(dir + "/src/fine.txt", "fine");
  ASSERT_EQ(0, symlink("/etc/passwd", (dir + "/src/passwd-link").c_str()));
  RunOptions inSource;
  inSource.directory = dir + "/src";
  ASSERT_EQ(
      0, kelda_test::Run({"zip", "-q", "-y", "-r", "../tool.zip", "pre", "victim", "fine.txt", "passwd-link"},
                         inSource)
             .exitCode);

  const corvex::ZipExtractResult r =
      corvex::ExtractZip(W(dir + "/tool.zip"), W(target), corvex::kMaxExtractedBytes);
  EXPECT_EQ("original", Slurp(outside + "/victim"));
  EXPECT_FALSE(Exists(outside + "/new.txt"));
  EXPECT_EQ("fine", Slurp(target + "/fine.txt"));
  EXPECT_FALSE(Exists(target + "/passwd-link"));
  EXPECT_EQ(1, r.extracted);
  EXPECT_EQ(4, r.refused);  // pre/, pre/new.txt, victim, passwd-link
}

TEST(CompressionTest, ExtractionStopsAtTheCapAndRemovesThePartEntry) {
  const std::string dir = TestFolder("unzip-cap");
  const char* script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.writestr('one', b'1' * 1000)
z.writestr('two', b'2' * 1000)
z.writestr('zeros', bytes(5000000))
z.writestr('after', b'3')
z.close()
)";
  ASSERT_EQ(0, kelda_test::Run({"/usr/bin/python3", "-c", script, dir + "/bomb.zip"}).exitCode);
  DebugCapture log;
  const corvex::ZipExtractResult r = corvex::ExtractZip(W(dir + "/bomb.zip"), W(dir + "/out"), 1000000);
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(2, r.extracted);
  EXPECT_EQ(std::string(1000, '2'), Slurp(dir + "/out/two"));
  EXPECT_FALSE(Exists(dir + "/out/zeros"));
  EXPECT_FALSE(Exists(dir + "/out/after"));
  EXPECT_TRUE(log.Saw(L"more than 1000000 bytes"));

  // Under the library's own cap the same archive extracts whole.
  SUtil::UnCompressToFolder(W(dir + "/bomb.zip"), W(dir + "/whole"));
  EXPECT_EQ(5000000u, SUtil::GetFileSizeFromPath(W(dir + "/whole/zeros")));
  EXPECT_EQ("3", Slurp(dir + "/whole/after"));
}

// Damaged, short and overlong entries leave no file and the call says so; ZIP64 sizes are
// read whole, from the local header and from the central directory, and a declared size past
// the cap stops extraction before a byte of it is written.
TEST(CompressionTest, OnlyWholeEntriesAppearAndZip64SizesAreRead) {
  const std::string dir = TestFolder("zip-cases");
  ASSERT_EQ(0, kelda_test::Run({"/usr/bin/python3", KELDA_SOURCE_DIR "/corvex/tests/zip_cases.py", dir}).exitCode);
  const std::string data = kelda_test::Run({"/usr/bin/python3", "-c",
                                            "import sys; sys.path.insert(0, sys.argv[1]); import zip_cases; "
                                            "sys.stdout.buffer.write(zip_cases.DATA)",
                                            KELDA_SOURCE_DIR "/corvex/tests"})
                               .out;
  ASSERT_FALSE(data.empty());
  struct {
    const char* archive;
    bool whole;           // what SUtil::UnCompressToFolder answers
    const char* listing;  // everything in the folder afterwards
    int extracted, failed;
    bool capped;
  } cases[] = {
      {"damaged.zip", false, "good.txt\n", 1, 1, false},
      {"longer.zip", false, "", 0, 1, false},
      {"shorter.zip", false, "", 0, 1, false},
      {"badcrc.zip", false, "", 0, 1, false},
      {"zip64-local.zip", true, "data.txt\n", 1, 0, false},
      {"zip64-central.zip", true, "data.txt\n", 1, 0, false},
      {"zip64-bomb.zip", false, "", 0, 0, true},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/out-" + c.archive, again = dir + "/again-" + c.archive;
    EXPECT_EQ(c.whole ? 1 : 0, SUtil::UnCompressToFolder(W(dir + "/" + c.archive), W(out))) << c.archive;
    if (c.whole) {
      EXPECT_EQ(data, Slurp(out + "/data.txt")) << c.archive;
    }
    const corvex::ZipExtractResult r =
        corvex::ExtractZip(W(dir + "/" + c.archive), W(again), corvex::kMaxExtractedBytes);
    EXPECT_EQ(c.extracted, r.extracted) << c.archive;
    EXPECT_EQ(c.failed, r.failed) << c.archive;
    EXPECT_EQ(c.capped, r.capped) << c.archive;
    // Nothing half-written stays beside the entries, under any name.
    for (const std::string& folder : {out, again})
      EXPECT_EQ(c.listing, kelda_test::Run({"ls", "-A", folder}).out) << c.archive;
  }
  EXPECT_EQ("whole before the damage\n", Slurp(dir + "/out-damaged.zip/good.txt"));
}

TEST(CompressionTest, RoundTripThroughOurOwnArchive) {
  const std::string dir = TestFolder("zip-round");
  const std::string data = RandomBytes(40000, 21);
  WriteBytes(dir + "/data.bin", data);
  CStringList files;
  files.AddTail(W(dir + "/data.bin"));
  ASSERT_EQ(1, SUtil::MakeZipFile(files, W(dir + "/r.zip")));
  EXPECT_EQ(1, SUtil::UnCompressToFolder(W(dir + "/r.zip"), W(dir + "/out/")));
  EXPECT_EQ(data, Slurp(dir + "/out/data.bin"));
  // Not an archive at all: nothing is written and nothing breaks.
  const corvex::ZipExtractResult r = corvex::ExtractZip(W(dir + "/data.bin"), W(dir + "/none"), 100);
  EXPECT_FALSE(r.opened);
}

}  // namespace
