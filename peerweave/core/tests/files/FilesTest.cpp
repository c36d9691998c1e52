// Files between two peerweave_node processes on loopback, and a hand-made DEALER against a
// sender's transfer socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <dirent.h>

#include <fstream>
#include <random>
#include <sstream>

#include "peerweave/core/tests/net/NodeProcess.h"
#include "tests/support/RunProgram.h"

namespace peerweave_test {
namespace {

// Under ThreadSanitizer two nodes that seal and check every chunk move a few megabytes far
// slower than the test's deadlines allow (which are no timing goals: they only keep a lost
// transfer from hanging the run). The smaller transfers here run under it all the same.
#if defined(__SANITIZE_THREAD__)
#define SKIP_LARGE_TRANSFER_UNDER_TSAN() \
  GTEST_SKIP() << "a transfer of megabytes outlasts its deadline under ThreadSanitizer"
#else
#define SKIP_LARGE_TRANSFER_UNDER_TSAN() (void)0
#endif

const std::string kSecret = "00112233445566778899aabbccddeeff";

std::string Sha256Sum(const std::string& path) {
  const kelda_test::RunResult r = kelda_test::Run({"sha256sum", path});
  return r.exitCode == 0 ? r.out.substr(0, 64) : std::string();
}

[[maybe_unused]] std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::string Id(const std::string& task) { return "ID=" + task + ";NO=0001;TOT=0001;XMUL=FALSE;"; }

// Two nodes that share a channel; B takes its files into a folder of its own.
class FilePair : public ::testing::Test {
 protected:
  virtual bool Secure() const { return false; }

  void SetUp() override {
    const int udp = FreeUdpPort();
    std::vector<std::string> setup;
    if (Secure()) setup = {"secret " + kSecret, "secure 1"};
    a = std::make_unique<NodeProcess>(udp, setup);
    b = std::make_unique<NodeProcess>(udp, setup);
    ASSERT_TRUE(a->Start(30s));
    ASSERT_TRUE(b->Start(30s));
    incoming = b->Root() + "/incoming";
    b->Send("tmp " + incoming);
    for (NodeProcess* n : {a.get(), b.get()}) n->Send("join " + Channel() + (Secure() ? " secure" : ""));
    ASSERT_TRUE(a->Expect("JOINED " + b->Name() + " " + Channel(), nullptr, 20s));
    ASSERT_TRUE(b->Expect("JOINED " + a->Name() + " " + Channel(), nullptr, 20s));
    folder = a->Root() + "/outgoing";
    ::mkdir(folder.c_str(), 0700);
  }
  void TearDown() override {
    if (a) a->Quit();
    if (b) b->Quit();
  }
  std::string Channel() const { return Secure() ? "#games" : "games"; }

  // A shares the file with B; the hash of B's notice.
  std::string Offer(const std::string& path, const std::string& id, size_t size) {
    a->Send("share " + b->Name() + " " + Channel() + " file/x " + path + " " + id + " 60000 " +
            std::to_string(size));
    std::string line;
    if (!b->Expect("FILE_NOTIFY " + a->Name() + " " + Channel() + " ", &line, 20s)) return "";
    const std::vector<std::string> w = Words(line);
    EXPECT_EQ(9u, w.size()) << line;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), w[3]);
    EXPECT_EQ(id, w[5]);
    EXPECT_EQ(std::to_string(size), w[7]);
    return w[4];
  }
  // B's completed file of the exchange.
  std::string Done(const std::string& id, std::chrono::milliseconds timeout = 60s) {
    std::string line;
    return Event(*b, "DONE", id, line, timeout) ? Words(line).back() : "";
  }
  // The line of the node's event of that word for the exchange, read before or waited for.
  static bool Event(NodeProcess& n, const std::string& word, const std::string& id, std::string& line,
                    std::chrono::milliseconds timeout = 20s) {
    auto match = [&](const std::string& l) {
      const std::vector<std::string> w = Words(l);
      return w.size() > 5 && w[0] == word && w[5] == id;
    };
    for (const std::string& l : n.Process().Lines())
      if (match(l)) {
        line = l;
        return true;
      }
    return n.Process().WaitForLine(match, line, timeout);
  }
  std::vector<uint64_t> Offsets(NodeProcess& n, const std::string& prefix, const std::string& id, size_t at) {
    std::vector<uint64_t> out;
    for (const std::string& l : n.Process().Lines()) {
      const std::vector<std::string> w = Words(l);
      if (w.size() > at && w[0] == prefix && w[5] == id) out.push_back(std::stoull(w[at]));
    }
    return out;
  }

  std::unique_ptr<NodeProcess> a, b;
  std::string incoming, folder;
};

class FilesTest : public FilePair, public ::testing::WithParamInterface<bool> {
 protected:
  bool Secure() const override { return GetParam(); }
};

TEST_P(FilesTest, FilesArriveWholeInThePrivateFolder) {
  const size_t sizes[] = {1, 305600, 305600 * 3, 3100001};
  int n = 0;
  for (size_t size : sizes) {
    const std::string path = folder + "/file-" + std::to_string(size) + ".bin";
    WriteRandom(path, size, unsigned(size));
    const std::string id = Id("a_" + std::to_string(++n));
    ASSERT_FALSE(Offer(path, id, size).empty()) << size;
    b->Send("accept " + id);
    const std::string received = Done(id);
    ASSERT_FALSE(received.empty()) << size;
    EXPECT_TRUE(SameBytes(path, received)) << size;
    EXPECT_EQ(Sha256Sum(path), Sha256Sum(received)) << size;
    EXPECT_EQ(incoming + "/", received.substr(0, incoming.size() + 1));
    struct stat st {};
    ASSERT_EQ(0, ::stat(received.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::string ignored;
    ASSERT_TRUE(Event(*a, "SENT_FILE", id, ignored));
    const std::vector<uint64_t> offsets = Offsets(*b, "PROGRESS", id, 8);
    EXPECT_EQ(size / 305600 - (size % 305600 == 0 ? 1 : 0), offsets.size()) << size;
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]);
  }
  // Each file was reported sent once.
  for (int i = 1; i <= n; ++i) {
    size_t sent = 0;
    for (const std::string& l : a->Process().Lines())
      sent += l.rfind("SENT_FILE ", 0) == 0 && Words(l)[5] == Id("a_" + std::to_string(i));
    EXPECT_EQ(1u, sent) << i;
  }
}

TEST_P(FilesTest, AnEmptyFileFailsAtOnceAndIsNeverOffered) {
  const std::string empty = folder + "/empty.bin";
  std::ofstream(empty).close();
  const std::string id = Id("a_empty");
  a->Send("share " + b->Name() + " " + Channel() + " file/x " + empty + " " + id + " 60000 0");
  std::string line;
  ASSERT_TRUE(a->Expect("FAILED ", &line));
  EXPECT_EQ("FAILED " + b->Name() + " " + Channel() + " empty.bin - " + id + " 4", line);
  // The next offer is the first B hears of.
  const std::string path = folder + "/after.bin";
  WriteRandom(path, 10, 1);
  ASSERT_FALSE(Offer(path, Id("a_after"), 10).empty());
  EXPECT_FALSE(b->Seen("FILE_NOTIFY " + a->Name() + " " + Channel() + " empty.bin"));
}

TEST_P(FilesTest, TwoOffersOfOneFileMakeOneDownload) {
  SKIP_LARGE_TRANSFER_UNDER_TSAN();
  const std::string path = folder + "/twice.bin";
  WriteRandom(path, 3000000, 7);
  const std::string first = Id("a_first"), second = Id("a_second");
  ASSERT_FALSE(Offer(path, first, 3000000).empty());
  ASSERT_FALSE(Offer(path, second, 3000000).empty());
  b->Send("accept " + first + " 0 -1 1000");
  b->Send("accept " + second + " 0 -1 1000");
  const std::string one = Done(first), two = Done(second);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  EXPECT_NE(one, two);
  EXPECT_TRUE(SameBytes(path, one));
  EXPECT_TRUE(SameBytes(path, two));
  // One download: the sender served every chunk once, for both exchanges together.
  std::string ignored;
  ASSERT_TRUE(Event(*a, "SENT_FILE", second, ignored));
  const std::vector<uint64_t> ones = Offsets(*a, "SENT_CHUNK", first, 8);
  const std::vector<uint64_t> twos = Offsets(*a, "SENT_CHUNK", second, 8);
  EXPECT_EQ(std::set<uint64_t>(ones.begin(), ones.end()).size(), ones.size());
  for (uint64_t o : twos) EXPECT_TRUE(std::count(ones.begin(), ones.end(), o) == 1) << o;
}

INSTANTIATE_TEST_SUITE_P(PlainAndSecure, FilesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Secure" : "Plain"; });

// --- A hand-made receiver against the sender's transfer socket ---------------------------------

std::string H(const std::string& text) { return text.empty() ? "-" : Hex(text); }

class Dealer {
 public:
  Dealer(int port, const std::string& source = "") {
    std::vector<std::string> argv = {"/usr/bin/python3", PySim("dealer_client.py"), "--port",
                                     std::to_string(port)};
    if (!source.empty()) argv.insert(argv.end(), {"--source", source});
    _process = std::make_unique<kelda_test::ChildProcess>(argv);
    std::string line;
    _process->WaitForPrefix("READY", line, 30s);
  }
  ~Dealer() { _process->WriteLine("quit"); }
  // The reply's frames as texts; {"NOREPLY"} when none came.
  std::vector<std::string> Ask(const std::vector<std::string>& frames) {
    std::string command = "send";
    for (const std::string& f : frames) command += " " + H(f);
    _process->WriteLine(command);
    std::string line;
    if (!_process->ReadLine(line, 20s) || line == "NOREPLY") return {"NOREPLY"};
    std::vector<std::string> out;
    for (const std::string& w : Words(line.substr(6))) {
      const std::vector<uint8_t> bytes = w == "-" ? std::vector<uint8_t>() : lattix::hex_decode(w);
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  }

 private:
  std::unique_ptr<kelda_test::ChildProcess> _process;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(FilePair, ATransferSocketAnswersOnlyWhatWasSharedWithTheAsker) {
  const std::string path = folder + "/served.bin";
  WriteRandom(path, 400000, 3);
  const std::string id = Id("a_served");
  const std::string hash = Offer(path, id, 400000);
  ASSERT_FALSE(hash.empty());
  const std::string content = ReadAll(path);
  Dealer dealer(a->TransferPort());
  const std::vector<std::string> get = {"GET", path, hash, "0", "305600", id};
  EXPECT_EQ((std::vector<std::string>{"", "GET-OK", path, hash, "400000", "0", "305600",
                                      content.substr(0, 305600)}),
            dealer.Ask(get));
  EXPECT_EQ((std::vector<std::string>{"", "GET-OK", path, hash, "400000", "305600", "94400",
                                      content.substr(305600)}),
            dealer.Ask({"GET", path, hash, "305600", "305600", id}));

  const std::vector<std::string> notShared = {"", "GET-FAIL", "The file is not being shared"};
  EXPECT_EQ(notShared, dealer.Ask({"GET", path, hash, "0", "305600", Id("a_other")}));
  EXPECT_EQ(notShared, dealer.Ask({"GET", path, "CRC32:1", "0", "305600", id}));
  EXPECT_EQ((std::vector<std::string>{"", "GET-FAIL", path, hash, "400000", "Chunk size out of range"}),
            dealer.Ask({"GET", path, hash, "0", "2147483648", id}));
  EXPECT_EQ((std::vector<std::string>{"", "GET-FAIL", path, hash, "400000", "Offset out of range"}),
            dealer.Ask({"GET", path, hash, "400001", "305600", id}));
  EXPECT_EQ((std::vector<std::string>{"", "GET-FAIL", "Invalid request"}), dealer.Ask({"GET"}));
  EXPECT_EQ((std::vector<std::string>{"", "HEAD-OK", path, hash, "400000"}),
            dealer.Ask({"HEAD", path, hash, "0"}));
  // The thread serves on.
  EXPECT_EQ("GET-OK", dealer.Ask(get)[1]);

  // The same request from another address of this machine is not the node the file went to.
  Dealer stranger(a->TransferPort(), "127.0.0.2");
  EXPECT_EQ(notShared, stranger.Ask(get));
  EXPECT_EQ((std::vector<std::string>{"", "HEAD-FAIL", "Invalid hash or path provided"}),
            stranger.Ask({"HEAD", path, hash, "0"}));
}

TEST_F(FilePair, ADeadSenderEndsTheFetchByTimeoutAndLeavesNoFile) {
  const std::string path = folder + "/long.bin";
  WriteRandom(path, 20000000, 5);
  const std::string id = Id("a_long");
  ASSERT_FALSE(Offer(path, id, 20000000).empty());
  b->Send("freeze");
  b->Send("accept " + id + " 0 -1 1000");
  std::string line;
  ASSERT_TRUE(Event(*b, "PROGRESS", id, line));
  a->Process().Signal(SIGKILL);
  ASSERT_EQ(128 + SIGKILL, a->Process().Wait());
  // The chunk timeout is 20 s and each of two retries waits as long again; timers run on the
  // 10 s tick. The fetch ends between 60 s and 100 s of the frozen clock.
  int advanced = 0;
  bool failed = false;
  while (!failed && advanced < 150000) {
    b->Send("advance 10000");
    ASSERT_TRUE(b->Expect("ADVANCED", nullptr, 10s));
    advanced += 10000;
    failed = Event(*b, "FAILED", id, line, 1500ms);
  }
  ASSERT_TRUE(failed);
  EXPECT_GE(advanced, 60000);
  EXPECT_LE(advanced, 100000);
  EXPECT_EQ("6", Words(line).back()) << line;
  EXPECT_FALSE(b->Seen("DONE "));
  EXPECT_TRUE(FilesIn(incoming).empty());
}

TEST_F(FilePair, AFileRewrittenWhileItTravelsFailsTheContentCheck) {
  SKIP_LARGE_TRANSFER_UNDER_TSAN();
  const std::string path = folder + "/changing.bin";
  WriteRandom(path, 3000000, 11);
  const std::string id = Id("a_changing");
  ASSERT_FALSE(Offer(path, id, 3000000).empty());
  b->Send("accept " + id + " 0 -1 1000");
  std::string line;
  ASSERT_TRUE(Event(*b, "PROGRESS", id, line));
  {
    std::mt19937 random(99);
    std::string other(3000000, '\0');
    for (char& c : other) c = char(random());
    std::fstream rewrite(path, std::ios::in | std::ios::out | std::ios::binary);
    rewrite.write(other.data(), std::streamsize(other.size()));
  }
  ASSERT_TRUE(Event(*b, "FAILED", id, line, 60s));
  EXPECT_EQ("5", Words(line).back()) << line;
  EXPECT_FALSE(b->Seen("DONE "));
  EXPECT_TRUE(FilesIn(incoming).empty());
}

TEST_F(FilePair, ARejectEndsTheShareOnTheSendingSide) {
  const std::string path = folder + "/unwanted.bin";
  WriteRandom(path, 1000, 2);
  const std::string id = Id("a_unwanted");
  const std::string hash = Offer(path, id, 1000);
  ASSERT_FALSE(hash.empty());
  b->Send("reject " + id);
  std::string line;
  ASSERT_TRUE(Event(*a, "FAILED", id, line));
  EXPECT_EQ("11", Words(line).back()) << line;
  Dealer dealer(a->TransferPort());
  EXPECT_EQ((std::vector<std::string>{"", "GET-FAIL", "The file is not being shared"}),
            dealer.Ask({"GET", path, hash, "0", "305600", id}));
}

TEST_F(FilePair, ACanceledShareIsReportedOnBothSides) {
  const std::string path = folder + "/withdrawn.bin";
  WriteRandom(path, 1000, 4);
  const std::string id = Id("a_withdrawn");
  ASSERT_FALSE(Offer(path, id, 1000).empty());
  a->Send("cancel " + id);
  std::string line;
  ASSERT_TRUE(Event(*a, "FAILED", id, line));
  EXPECT_EQ("12", Words(line).back()) << line;
  ASSERT_TRUE(Event(*b, "FAILED", id, line));
  EXPECT_EQ("12", Words(line).back()) << line;
}

TEST_F(FilePair, CancelingOneOfTwoExchangesOfAFileKeepsTheDownloadForTheOther) {
  SKIP_LARGE_TRANSFER_UNDER_TSAN();
  const std::string path = folder + "/shared-twice.bin";
  WriteRandom(path, 3000000, 8);
  const std::string first = Id("a_first"), second = Id("a_second");
  ASSERT_FALSE(Offer(path, first, 3000000).empty());
  ASSERT_FALSE(Offer(path, second, 3000000).empty());
  b->Send("accept " + first + " 0 -1 1000");
  b->Send("accept " + second + " 0 -1 1000");
  std::string line;
  ASSERT_TRUE(Event(*b, "PROGRESS", second, line));
  b->Send("cancel " + first);
  ASSERT_TRUE(Event(*b, "FAILED", first, line));
  EXPECT_EQ("12", Words(line).back());
  ASSERT_TRUE(Event(*a, "FAILED", first, line));
  EXPECT_EQ("12", Words(line).back());
  const std::string kept = Done(second);
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(SameBytes(path, kept));
  std::string none;
  EXPECT_FALSE(Event(*b, "DONE", first, none, 100ms));
}

}  // namespace
}  // namespace peerweave_test
