#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/net/Arp.h"
#include "platform/net/Net.h"
#include "tests/support/NetNamespacePair.h"

using namespace corvex_test;
using win::net::Interface;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";

Interface Adapter(const char* name, UINT type, std::vector<BYTE> mac,
                  std::vector<std::string> addresses = {}) {
  Interface i;
  i.name = name;
  i.type = type;
  i.up = true;
  i.hardwareAddress = std::move(mac);
  for (const std::string& a : addresses) i.ipv4.push_back({a, "255.255.255.0"});
  return i;
}

std::string Md5Of(const std::string& text) {
  RunOptions options;
  options.input = text;
  return kelda_test::Run({"md5sum"}, options).out.substr(0, 32);
}

class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<win::net::test::FixedSource>();
    win::net::test::SetSource(source);
  }
  void TearDown() override {
    win::net::test::SetSource(nullptr);
    win::net::test::SetNeighbours(nullptr);
  }
  std::shared_ptr<win::net::test::FixedSource> source;
};

constexpr UINT kWired = win::MIB_IF_TYPE_ETHERNET, kWifi = win::IF_TYPE_IEEE80211,
               kOther = win::MIB_IF_TYPE_OTHER;

TEST_F(IdentityTest, PcIdentifierIsAFixedDigestOfTheLastAdapter) {
  const struct {
    const char* what;
    std::vector<Interface> adapters;
    std::string text;  // what the digest is taken of
  } cases[] = {
      {"one wired adapter",
       {Adapter("eth0", kWired, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},
       "001A2B3C4D5E0000"},
      {"second byte below 0x10",
       {Adapter("eth0", kWired, {0x00, 0x05, 0x2B, 0x3C, 0x4D, 0x5E})},
       "0052B3C4D5E0000"},
      {"the last adapter counts",
       {Adapter("eth0", kWired, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),
        Adapter("wlan0", kWifi, {0xA4, 0xB1, 0, 1, 2, 3})},
       "A4B100010203"
       "0000"},
      {"no adapter", {}, ""},
  };
  for (const auto& c : cases) {
    source->interfaces = c.adapters;
    const CString id = SUtil::GetMacAddressByMD5();
    EXPECT_EQ(W(Md5Of(c.text)), id) << c.what;
    EXPECT_EQ(32, id.GetLength()) << c.what;
  }
  // The identifier of the first case written out, so that a change of the reference tool
  // shows too.
  source->interfaces = {Adapter("eth0", kWired, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})};
  EXPECT_EQ(L"6f539a69eb38a8cca55937cd6dd73e58", SUtil::GetMacAddressByMD5());
}

TEST_F(IdentityTest, HardwareAddressOfTheFirstWiredOrWirelessAdapter) {
  const struct {
    const char* what;
    std::vector<Interface> adapters;
    const wchar_t* colons;
    const wchar_t* dashes;
  } cases[] = {
      {"wired after another kind",
       {Adapter("tun0", kOther, {0x0A, 0, 0, 0, 0, 1}),
        Adapter("eth0", kWired, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),
        Adapter("wlan0", kWifi, {0xA4, 0xB1, 0, 1, 2, 3})},
       L"00:1A:2B:3C:4D:5E",
       L"00-1A-2B-3C-4D-5E"},
      {"only another kind",
       {Adapter("tun0", kOther, {0x0A, 0x0B, 0, 0, 0, 1})},
       L"0A:0B:00:00:00:01",
       L"0A-0B-00-00-00-01"},
      {"none", {}, L"", L""},
  };
  for (const auto& c : cases) {
    source->interfaces = c.adapters;
    EXPECT_EQ(CString(c.colons), SUtil::GetMacAddress(1)) << c.what;
    EXPECT_EQ(CString(c.dashes), SUtil::GetMacAddress(0)) << c.what;
  }
}

TEST_F(IdentityTest, SubnetByTheFirstTwoParts) {
  const struct {
    std::vector<std::string> mine;
    const wchar_t* asked;
    bool same;
  } cases[] = {
      {{"192.168.1.5"}, L"192.168.7.20", true},
      {{"10.0.0.3"}, L"192.168.7.20", false},
      {{"10.0.0.3", "192.168.200.1"}, L"192.168.7.20", true},  // two adapters
      {{}, L"192.168.7.20", false},
      {{"192.168.1.5"}, L"192", false},
      {{"0.0.0.0"}, L"0.0.1.1", false},  // an adapter without an address is not in the list
  };
  for (const auto& c : cases) {
    source->interfaces.clear();
    for (const std::string& a : c.mine)
      source->interfaces.push_back(Adapter("eth", kWired, {0, 1, 2, 3, 4, 5}, {a}));
    EXPECT_EQ(c.same, SUtil::IsSubnetIP(c.asked)) << win::WideToUtf8(c.asked);
  }
}

// A phone that answers ARP only after a number of questions (never when it is negative),
// counting the questions of each thread apart.
class Phone : public win::net::Neighbours {
 public:
  explicit Phone(int answerAfter) : _answerAfter(answerAfter) {}
  bool Resolve(DWORD, uint32_t, uint32_t destination, std::vector<BYTE>& address) override {
    std::lock_guard<std::mutex> lock(_m);
    const int n = ++_asked[std::this_thread::get_id()];
    if (destination != inet_addr("192.168.1.30") || _answerAfter < 0 || n <= _answerAfter) return false;
    address = {0x5A, 0x0B, 0xC2, 0x11, 0x22, 0x33};
    return true;
  }
  int AskedBy(std::thread::id who) {
    std::lock_guard<std::mutex> lock(_m);
    return _asked[who];
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(_m);
    _asked.clear();
  }

 private:
  std::mutex _m;
  std::map<std::thread::id, int> _asked;
  int _answerAfter;
};

size_t Count(const std::vector<std::wstring>& lines, const std::wstring& part) {
  size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::wstring::npos;
  return n;
}

TEST_F(IdentityTest, ArpGivesUpAfterItsRoundsAndEachCallCountsItsOwn) {
  EnvironVar::CreateSettingRegistryKey();
  source->interfaces = {Adapter("eth0", kWired, {0, 1, 2, 3, 4, 5}, {"192.168.1.5"})};
  auto phone = std::make_shared<Phone>(-1);
  win::net::test::SetNeighbours(phone);
  DebugCapture debug;
  char silent[] = "192.168.1.30";
  EXPECT_EQ(L"", SUtil::GetMyIpAddres(silent));
  EXPECT_EQ(22, phone->AskedBy(std::this_thread::get_id()));
  std::vector<std::wstring> lines = debug.Take();
  EXPECT_EQ(21u, Count(lines, L"[MorvaneKelda 4.0][SUtil::GetMyIpAddres](428)SendARP retry : "));
  EXPECT_EQ(1u, Count(lines, L"SendARP retry : 20"));

  // Two threads at once: each makes all its rounds, and a later call starts from nothing.
  phone->Forget();
  std::thread::id ids[2];
  CString results[2] = {L"x", L"x"};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      ids[t] = std::this_thread::get_id();
      char address[] = "192.168.1.30";
      results[t] = SUtil::GetMacAddress(address);
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(L"", results[t]);
    EXPECT_EQ(17, phone->AskedBy(ids[t]));
  }
  lines = debug.Take();
  EXPECT_EQ(32u, Count(lines, L"[MorvaneKelda 4.0][SUtil::GetMacAddress](489) SendARP retry : "));
}

TEST_F(IdentityTest, ArpAnswerGivesTheAddressesAndStoresThePcOne) {
  EnvironVar::CreateSettingRegistryKey();
  source->interfaces = {Adapter("eth0", kWired, {0, 1, 2, 3, 4, 5}, {"10.9.9.9"}),
                        Adapter("wlan0", kWifi, {6, 7, 8, 9, 10, 11}, {"192.168.1.5"})};
  auto phone = std::make_shared<Phone>(3);  // the fourth question, the second round's second
  win::net::test::SetNeighbours(phone);
  char address[] = "192.168.1.30";
  EXPECT_EQ(L"5a:0b:c2:11:22:33", SUtil::GetMacAddress(address));
  EXPECT_EQ(L"192.168.1.5", EnvironVar::GetMyIP());
  phone->Forget();
  EXPECT_EQ(L"192.168.1.5", SUtil::GetMyIpAddres(address));
}

TEST_F(IdentityTest, AdapterDetailsAreLoggedOnlyAsPrivateLines) {
  EnvironVar::CreateSettingRegistryKey();
  source->interfaces = {Adapter("eth0", kWired, {0, 1, 2, 3, 4, 5}, {"192.168.1.5"})};
  win::net::test::SetNeighbours(std::make_shared<Phone>(0));
  char address[] = "192.168.1.30";
  for (const bool privateOn : {false, true}) {
    if (privateOn) PutText(win::HKEY_CURRENT_USER, kKey, L"IsLoggerRunning", L"TRUE");
    corvex::ReloadLogSettings();
    DebugCapture debug;
    EXPECT_EQ(L"5a:0b:c2:11:22:33", SUtil::GetMacAddress(address));
    const std::vector<std::wstring> lines = debug.Take();
    EXPECT_EQ(privateOn, Count(lines, L"Try SendARP Src : 192.168.1.5, Dest : 192.168.1.30") == 1)
        << privateOn;
    EXPECT_EQ(privateOn, Count(lines, L"SendARP Success. 5a:0b:c2:11:22:33") == 1) << privateOn;
    EXPECT_EQ(privateOn, Count(lines, L"IP Address: \t192.168.1.5") == 1) << privateOn;
    if (!privateOn) {
      for (const auto& l : lines) EXPECT_EQ(std::wstring::npos, l.find(L"192.168.1")) << win::WideToUtf8(l);
    }
  }
}

TEST_F(IdentityTest, HostNameAndItsAddress) {
  char name[256] = {};
  ASSERT_EQ(0, gethostname(name, sizeof(name) - 1));
  EXPECT_EQ(W(name), SUtil::GetHostName());
  const CString address = SUtil::GetLocalIPAddr();
  // The first address of getent's first line.
  const std::string expected = kelda_test::Run({"getent", "ahostsv4", name}).out;
  EXPECT_EQ(W(expected.substr(0, expected.find_first_of(" \n"))), address);
}

// The real thing: the kernel's neighbour table on a link of the test's own.
TEST(ArpNamespaceTest, PeerAnswersAndASilentAddressGivesUpAfterItsRounds) {
  kelda_test::NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  EnvironVar::CreateSettingRegistryKey();
  const std::string peer = pair.PhoneHardwareAddress();
  ASSERT_EQ(17u, peer.size());
  CString mac, pc, silentPc, silentMac;
  DebugCapture debug;
  std::vector<std::wstring> silentLines;
  ASSERT_TRUE(pair.RunOnPcSide([&] {
    char phone[32];
    std::snprintf(phone, sizeof(phone), "%s", kelda_test::NetNamespacePair::kPhoneAddress);
    mac = SUtil::GetMacAddress(phone);
    pc = SUtil::GetMyIpAddres(phone);
    debug.Take();
    char silent[32];
    std::snprintf(silent, sizeof(silent), "%s", kelda_test::NetNamespacePair::kSilentAddress);
    silentPc = SUtil::GetMyIpAddres(silent);
    silentLines = debug.Take();
    silentMac = SUtil::GetMacAddress(silent);
  }));
  EXPECT_EQ(W(peer), mac);
  EXPECT_EQ(W(kelda_test::NetNamespacePair::kPcAddress), pc);
  EXPECT_EQ(W(kelda_test::NetNamespacePair::kPcAddress), EnvironVar::GetMyIP());
  EXPECT_EQ(L"", silentPc);
  EXPECT_EQ(L"", silentMac);
  EXPECT_EQ(21u, Count(silentLines, L"SendARP retry : "));
  EXPECT_EQ(1u, Count(silentLines, L"SendARP retry : 20"));
  const std::vector<std::wstring> lines = debug.Take();
  EXPECT_EQ(16u, Count(lines, L"SendARP retry : "));
}

}  // namespace
