// Files both ways over the link with the simulated phone, as a host sees them through its
// listener on the notify thread: the received file only ever inside the receive folder, under
// its numbered name or in place of the old one once whole, and nothing left after a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "LinkPhoneFixture.h"
#include "RecordingHost.h"
#include "file/FileSocketController.h"
#include "framework/LinkResult.h"
#include "notify/NotifyFromNative.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace MorvaneKeldaNamespace;
using namespace std::chrono_literals;
using link_test::bytesOf;
using link_test::RecordingHost;

std::string sha256Of(const std::string& path) {
  const kelda_test::RunResult result = kelda_test::Run({"sha256sum", path});
  return result.out.substr(0, 64);
}

void writeRandom(const std::string& path, size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random());
  std::ofstream(path, std::ios::binary) << bytes;
}

class FileTransferTest : public link_test::LinkPhoneFixture {
 protected:
  void SetUp() override {
    LinkPhoneFixture::SetUp();
    // The progress ticks once a second: these tests keep the system's time.
    MorvaneKeldaFramework::instance().setClock(systemLinkClock());
    _root = std::getenv("KELDA_ROOT");
    _folder = _root + "/received";
  }
  void TearDown() override {
    if (_api) {
      _api->setEventListener(nullptr);
      _api->setLogListener(nullptr);
    }
    LinkPhoneFixture::TearDown();
  }
  // A link to a phone of that version whose events go to the host's listener.
  void linkWithHost(int version) {
    NotifyFromNative& notifier = MorvaneKeldaFramework::instance().notifier();
    notifier.setTarget(&_events);
    startPhone({"--version", std::to_string(version)});
    connectToPhone();
    // Whatever the host heard of an earlier link is not this one's.
    _host.clear();
    notifier.setTarget(nullptr);
    _api->setLogListener(&_host);
    _api->setEventListener(&_host);
    _api->setFileRecvFolder(CString(win::Utf8ToWide(_folder).c_str()));
  }
  // The phone sends a file; waits for the host's success or failure.
  std::string phoneSends(const std::string& path, const std::string& name, int chunk, size_t shortBy = 0,
                         int paceUs = 0) {
    phoneSays("file " + path + " " + name + " " + std::to_string(chunk) + " " + std::to_string(shortBy) +
              " " + std::to_string(paceUs));
    return _host.waitFor({"onReceiveFileTransmissionSuccess", "onReceivingFileTransmissionFailed"});
  }
  // Every file under the root but the fixture's own, relative to the root.
  std::set<std::string> filesUnderRoot() {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(_root))
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), _root).string());
    return files;
  }

  RecordingHost _host;
  std::string _root, _folder;
};

TEST_F(FileTransferTest, AFileFromThePhoneArrivesWholeWithItsEventsInOrder) {
  struct Case {
    int version, chunk, paceUs;
  };
  for (const Case c : {Case{3, 16384, 5000}, Case{1, 1450, 400}}) {
    SCOPED_TRACE(c.version);
    linkWithHost(c.version);
    const std::string source = _root + "/source-" + std::to_string(c.version) + ".bin";
    writeRandom(source, 5 << 20, unsigned(c.version));
    const std::string name = "big-" + std::to_string(c.version) + ".bin";
    ASSERT_EQ(phoneSends(source, name, c.chunk, 0, c.paceUs), "onReceiveFileTransmissionSuccess");
    EXPECT_EQ(sha256Of(_folder + "/" + name), sha256Of(source));
    const std::vector<std::string> calls = _host.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "onReceiveFileTransmissionStart " + name + " 5242880");
    EXPECT_EQ(calls.back(), "onReceiveFileTransmissionSuccess " + name + " 5242880");
    EXPECT_EQ(calls[1].rfind("onReceiveFileTransmissionStatus " + name, 0), 0u) << calls[1];
    EXPECT_EQ(_host.threads().size(), 1u) << "every call on the one notify thread";
  }
}

TEST_F(FileTransferTest, AFileToThePhoneGoesInChunksOfItsVersion) {
  struct Case {
    int version;
    size_t chunk;
  };
  for (const Case c : {Case{3, 16384}, Case{1, 1450}}) {
    SCOPED_TRACE(c.version);
    linkWithHost(c.version);
    const std::string source = _root + "/out-" + std::to_string(c.version) + ".bin";
    writeRandom(source, 5 << 20, 7);
    ASSERT_EQ(_api->sendFile(CString(win::Utf8ToWide(source).c_str()), CString(L"out.bin"), 0), 0);
    const std::string start = nextPacket("FILE");
    EXPECT_EQ(start.substr(0, 4), "0328");
    EXPECT_EQ(bytesOf(start).substr(4, 8), std::string("\0\0\0\0\0\x50\0\0", 8));
    std::string line;
    size_t total = 0;
    while (_phone->ReadLine(line, 10s) && line.rfind("DATA ", 0) == 0) {
      const size_t length = std::stoul(line.substr(5));
      if (total + c.chunk <= (5u << 20)) {
        EXPECT_EQ(length, c.chunk);
      }
      total += length;
    }
    EXPECT_EQ(total, 5u << 20);
    EXPECT_EQ(line.rfind("FILE 032a", 0), 0u) << line;
    ASSERT_TRUE(_phone->ReadLine(line, 10s));
    EXPECT_EQ(line, "RECEIVED 5242880 " + sha256Of(source));
    EXPECT_EQ(_host.waitFor({"onSendFileTransmissionSuccess"}), "onSendFileTransmissionSuccess");
    const std::vector<std::string> calls = _host.calls();
    const std::string name = "out-" + std::to_string(c.version) + ".bin";
    EXPECT_EQ(calls.front(), "onSendFileTransmissionStart " + name + " 5242880");
    EXPECT_EQ(calls.back(), "onSendFileTransmissionSuccess " + name + " 5242880");
    // Progress comes once a second, so a quick transfer may have none; what comes grows.
    int64_t last = 0;
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
      const std::string prefix = "onSendFileTransmissionStatus " + name + " ";
      ASSERT_EQ(calls[i].rfind(prefix, 0), 0u) << calls[i];
      const int64_t sent = std::stoll(calls[i].substr(prefix.size()));
      EXPECT_GT(sent, last);
      EXPECT_LE(sent, 5 << 20);
      last = sent;
    }
  }
  // A folder is a start of size 0 and an end.
  const std::string folder = _root + "/a-folder";
  fs::create_directory(folder);
  ASSERT_EQ(_api->sendFile(CString(win::Utf8ToWide(folder).c_str()), CString(L"a-folder"), 0), 0);
  const std::string start = nextPacket("FILE");
  EXPECT_EQ(bytesOf(start).substr(4, 8), std::string(8, '\0'));
  EXPECT_EQ(nextPacket("FILE"), "032a000c" + link_test::hexOf("a-folder"));
}

TEST_F(FileTransferTest, NamesAreNumberedAndKeptInsideTheFolder) {
  linkWithHost(3);
  const std::string source = _root + "/small.txt";
  std::ofstream(source) << "hello";
  struct Case {
    const char* name;
    const char* lands;  // null: refused
  };
  fs::create_directories(_folder);
  fs::create_directory_symlink(_root, _folder + "/out");
  const Case cases[] = {
      {"a.txt", "a.txt"},       {"a.txt", "a(1).txt"},  {"a.txt", "a(2).txt"}, {"notes", "notes"},
      {"notes", "notes(1)"},    {"sub/f", "sub/f"},     {"../x", nullptr},     {"/etc/x", nullptr},
      {"C:\\x", nullptr},       {"a/../../x", nullptr}, {"./x", nullptr},      {"a//x", nullptr},
      {"out/escaped", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _host.clear();
    const std::string result = phoneSends(source, c.name, 16384);
    if (c.lands) {
      EXPECT_EQ(result, "onReceiveFileTransmissionSuccess");
      std::ifstream landed(_folder + "/" + c.lands);
      std::string text;
      EXPECT_TRUE(std::getline(landed, text));
      EXPECT_EQ(text, "hello");
    } else {
      EXPECT_EQ(result, "onReceivingFileTransmissionFailed");
      EXPECT_TRUE(_host.logged("notifyReceiveFileFail() - errCode: -2984"));
    }
  }
  // A name with a NUL in it: the phone cannot type one on its command line, so it goes raw.
  _host.clear();
  const std::string name = link_test::hexOf(std::string("a\0b", 3));
  phoneSays("send file " + link_test::phonePacket(3, 40,
                                                  "0000000000000000"
                                                  "0000000000000000" +
                                                      name));
  EXPECT_EQ(_host.waitFor({"onReceiveFileTransmissionSuccess", "onReceivingFileTransmissionFailed"}),
            "onReceivingFileTransmissionFailed");
  const std::set<std::string> expected = {"adb.log",           "small.txt",         "received/a.txt",
                                          "received/a(1).txt", "received/a(2).txt", "received/notes",
                                          "received/notes(1)", "received/sub/f"};
  std::set<std::string> files = filesUnderRoot();
  std::erase_if(
      files, [](const std::string& f) { return f.rfind("fakebin", 0) == 0 || f.rfind("registry", 0) == 0; });
  EXPECT_EQ(files, expected);
}

TEST_F(FileTransferTest, AFailedTransferLeavesNoFileAndAnOldOneUntouched) {
  linkWithHost(3);
  const std::string source = _root + "/data.bin";
  writeRandom(source, 100000, 3);
  // An early end: 404 logged, no file.
  ASSERT_EQ(phoneSends(source, "early.bin", 16384, 1000), "onReceivingFileTransmissionFailed");
  EXPECT_TRUE(_host.logged("notifyReceiveFileFail() - errCode: 404"));
  EXPECT_FALSE(fs::exists(_folder + "/early.bin"));

  // Numbering off: a short transfer leaves the old file, a whole one replaces it.
  _host.replaceOld = true;
  std::ofstream(_folder + "/keep.bin") << "old";
  ASSERT_EQ(phoneSends(source, "keep.bin", 16384, 10), "onReceivingFileTransmissionFailed");
  std::ifstream old(_folder + "/keep.bin");
  std::string text;
  std::getline(old, text);
  EXPECT_EQ(text, "old");
  ASSERT_EQ(phoneSends(source, "keep.bin", 16384), "onReceiveFileTransmissionSuccess");
  EXPECT_EQ(sha256Of(_folder + "/keep.bin"), sha256Of(source));
  _host.replaceOld = false;

  // A file the process may not write whole: -2990 logged, no file.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{50000, 50000};
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string result = phoneSends(source, "limited.bin", 16384);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, "onReceivingFileTransmissionFailed");
  EXPECT_TRUE(_host.logged("notifyReceiveFileFail() - errCode: -2990"));
  EXPECT_FALSE(fs::exists(_folder + "/limited.bin"));
  for (const auto& entry : fs::directory_iterator(_folder))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
        << "a temporary file was left";
}

TEST_F(FileTransferTest, AStartBeforeTheFolderIsSetIsTriedTenTimesThenDropped) {
  // Only the sleeps are to pass at once: the handshake keeps real time for the phone's confirm.
  link_test::FastForwardClock clock(5000);
  MorvaneKeldaFramework::instance().setClock(clock);
  startPhone();
  connectToPhone();
  const std::string source = _root + "/one.txt";
  std::ofstream(source) << "1";
  phoneSays("file " + source + " one.txt 16384");
  auto retries = [&] {
    const std::vector<win::DWORD> sleeps = clock.sleeps();
    return std::count(sleeps.begin(), sleeps.end(), FileSocketController::kStartRetryMs);
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (retries() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // The data and the end that follow find no transfer; a heartbeat's answer shows the link
  // goes on after them.
  phoneSays("send event 03010004");
  EXPECT_EQ(nextPacket(), "0305000500");
  EXPECT_EQ(retries(), 10) << "ten waits of 100 ms, then the start is dropped";
  EXPECT_FALSE(_events.waitFor(DUETTO_FILE_RECEIVE_START, 300ms));
  _api->destroy();
  _api.reset();
  MorvaneKeldaFramework::instance().setClock(systemLinkClock());
}

}  // namespace
