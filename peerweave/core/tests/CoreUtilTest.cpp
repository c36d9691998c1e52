#include "peerweave/core/CoreUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "platform/net/Net.h"

namespace lattix {
namespace {

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

std::vector<std::string> gLines;
void Record(const char* line) { gLines.push_back(line); }

TEST(CoreHashTest, KnownValues) {
  EXPECT_EQ("CRC32:CBF43926", hash_crc32("123456789", 9));
  EXPECT_EQ("DJB:1505", hash_djb("", 0));
  EXPECT_EQ("DJB:2B606", hash_djb("a", 1));
  // Bytes above 0x7F count as negative numbers.
  EXPECT_EQ("DJB:2B5A4", hash_djb("\xff", 1));

  EXPECT_EQ(0, verify_hash("123456789", 9, "CRC32:CBF43926"));
  EXPECT_EQ(-1, verify_hash("123456780", 9, "CRC32:CBF43926"));
  EXPECT_EQ(0, verify_hash("a", 1, "DJB:2B606"));
  EXPECT_EQ(-1, verify_hash("a", 1, "MD5:0CC175B9C0F1B6A831C399E269772661"));
}

TEST(CoreNodeNameTest, LettersOfTheHardwareAddressAndThePortInHex) {
  const uint8_t mac[6] = {0x02, 0xfc, 0x00, 0x00, 0x10, 0xff};
  std::string letters;
  ASSERT_TRUE(encode_mac_name(mac, letters));
  ASSERT_EQ(12u, letters.size());
  for (char c : letters) EXPECT_TRUE(is_name_letter(c)) << c;
  uint8_t back[6] = {};
  ASSERT_TRUE(decode_mac_name(letters, back));
  EXPECT_EQ(0, std::memcmp(mac, back, 6));
  EXPECT_FALSE(decode_mac_name(letters.substr(1), back));
  EXPECT_FALSE(decode_mac_name("zzzzzzzzzzzz", back));
  EXPECT_FALSE(is_name_letter('9'));

  const std::string name = make_node_name(letters, 50000);
  EXPECT_EQ(16u, name.size());
  EXPECT_EQ("C350", name.substr(12));
  EXPECT_EQ(letters + "FFFE", make_node_name(letters, 65534));
}

TEST(CoreLogTest, LinesCarryTheTimeAndAreCutAt1023Characters) {
  gLines.clear();
  core_set_log_function(Record);
  core_log("short %d", 7);
  core_log("%s", std::string(2000, 'x').c_str());
  core_set_log_function(nullptr);
  ASSERT_EQ(2u, gLines.size());
  EXPECT_THAT(gLines[0], ::testing::MatchesRegex("\\[[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\\]short 7"));
  EXPECT_EQ(14u + 1023u, gLines[1].size());
  EXPECT_EQ(std::string(1023, 'x'), gLines[1].substr(14));
}

TEST(CoreLogTest, TheFileIsPrivateAndRotatesAtFourMebibytes) {
  const std::string folder = TempFolder() + "/logdir";
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, ::chdir(folder.c_str()));
  gLines.clear();
  core_set_log_function(Record);
  core_set_log_file(true);
  const std::string block(1000, 'y');
  for (int i = 0; i < 4300; ++i) core_log("%s", block.c_str());
  core_set_log_file(false);
  core_set_log_function(nullptr);
  EXPECT_TRUE(gLines.empty()) << "the file took every line";

  struct stat current {
  }, old{};
  ASSERT_EQ(0, ::stat("lattix_core.log", &current));
  ASSERT_EQ(0, ::stat("lattix_core.log.1", &old));
  EXPECT_EQ(0600u, current.st_mode & 0777);
  EXPECT_GE(old.st_size, kLogFileRotateBytes);
  EXPECT_LT(current.st_size, kLogFileRotateBytes);
  EXPECT_EQ(4300 * 1014L, current.st_size + old.st_size);
}

TEST(CorePortTest, RandomPortsStayInsideTheirRange) {
  for (int i = 0; i < 2000; ++i) {
    const int ranged = lattix_random_port(true, 50000, 50010);
    EXPECT_GE(ranged, 50000);
    EXPECT_LE(ranged, 50009);
    const int any = lattix_random_port(false, 0, 0);
    EXPECT_GE(any, 49152);
    EXPECT_LE(any, 65534);
  }
}

TEST(CoreFileTest, TheFileKeyFollowsTheModificationTimeNotTheContent) {
  const std::string path = TempFolder() + "/shared.bin";
  std::ofstream(path) << "first";
  timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimes(path.c_str(), times));
  const auto before = lattix_prepare_file_share(path);
  ASSERT_TRUE(before);
  EXPECT_EQ(5u, before->size);
  EXPECT_EQ(path, before->path);
  EXPECT_EQ(0u, before->hash.rfind("CRC32:", 0));

  std::ofstream(path) << "other";
  ASSERT_EQ(0, ::utimes(path.c_str(), times));
  EXPECT_EQ(before->hash, lattix_prepare_file_share(path)->hash);

  times[1].tv_sec += 1;
  ASSERT_EQ(0, ::utimes(path.c_str(), times));
  EXPECT_NE(before->hash, lattix_prepare_file_share(path)->hash);

  EXPECT_FALSE(lattix_prepare_file_share(TempFolder() + "/missing.bin"));
  EXPECT_EQ(0u, file_size(TempFolder() + "/missing.bin"));
}

TEST(CoreFileTest, TemporaryFilesArePrivateAndInTheirFolder) {
  const std::string folder = TempFolder() + "/incoming";
  FILE* stream = nullptr;
  std::string name;
  ASSERT_EQ(0, create_temp_file(folder, stream, name));
  ASSERT_TRUE(stream);
  EXPECT_EQ(folder + "/", name.substr(0, folder.size() + 1));
  EXPECT_THAT(name.substr(folder.size() + 1), ::testing::MatchesRegex("[0-9]+-[0-9]{5}-lattix\\..{6}"));
  struct stat st {};
  ASSERT_EQ(0, ::stat(name.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  std::fputs("written", stream);
  std::rewind(stream);
  std::string copy = TempFolder() + "/copy.bin";
  FILE* out = std::fopen(copy.c_str(), "wb");
  EXPECT_EQ(0, copy_stream(stream, out));
  std::fclose(out);
  std::fclose(stream);
  EXPECT_EQ(7u, file_size(copy));

  std::string other;
  EXPECT_EQ(-1, create_temp_file(copy + "/below-a-file", stream, other));
  EXPECT_FALSE(stream);
}

TEST(CoreFileTest, FileNamesOfPathsFromPeers) {
  struct Case {
    std::string path;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {"docs/report.pdf", "report.pdf"},
      {"C:\\in\\a.txt", "a.txt"},
      {"dir/", "dir"},
      {"docs/.hidden", ".hidden"},
      {".hidden", nullptr},
      {"plain.txt", "plain.txt"},
      {"", nullptr},
      {"/", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"docs/..", nullptr},
      {"a/b/./", nullptr},
      {"bad\nname", nullptr},
      {"tab\there", nullptr},
      {"\\lead", "\\lead"},
      {"dir/" + std::string(256, 'n'), nullptr},
  };
  EXPECT_EQ(std::string(255, 'n'), *path_basename("dir/" + std::string(255, 'n')));
  for (const Case& c : cases) {
    const auto name = path_basename(c.path);
    if (c.name) {
      ASSERT_TRUE(name) << c.path;
      EXPECT_EQ(c.name, *name) << c.path;
    } else {
      EXPECT_FALSE(name) << c.path << " gave " << name.value_or("");
    }
  }
}

TEST(CoreNumberTest, NumbersWithTheirBaseFromThePrefix) {
  EXPECT_EQ(49152u, parse_u64("0xC000"));
  EXPECT_EQ(8u, parse_u64("010"));
  EXPECT_EQ(18446744073709551615ull, parse_u64("18446744073709551615"));
  bool overflowed = false;
  EXPECT_FALSE(parse_u64("18446744073709551616", &overflowed));
  EXPECT_TRUE(overflowed);
  for (const char* bad : {"", "-1", " 1", "12a", "+5"}) EXPECT_FALSE(parse_u64(bad)) << bad;
}

// --- Interface choice ---------------------------------------------------------------------
win::net::Interface Adapter(const char* name, const char* address, const char* mask, bool up, bool broadcast,
                            bool loopback = false) {
  win::net::Interface i;
  i.name = name;
  i.up = up;
  i.broadcast = broadcast;
  i.type = loopback ? win::MIB_IF_TYPE_LOOPBACK : win::MIB_IF_TYPE_ETHERNET;
  i.hardwareAddress = loopback ? std::vector<uint8_t>(6, 0) : std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0x11};
  if (address) i.ipv4.push_back({address, mask});
  return i;
}

class CoreInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _source = std::make_shared<win::net::test::FixedSource>();
    win::net::test::SetSource(_source);
  }
  void TearDown() override {
    win::net::test::SetSource(nullptr);
    set_interface_filter("", "");
  }
  std::shared_ptr<win::net::test::FixedSource> _source;
};

TEST_F(CoreInterfaceTest, FiltersChooseTheInterface) {
  _source->interfaces = {
      Adapter("lo", "127.0.0.1", "255.0.0.0", true, false, true),
      Adapter("eth0", "192.168.7.9", "255.255.255.0", false, true),
      Adapter("tun0", "10.8.0.2", "255.255.255.255", true, false),
      Adapter("wlan0", "10.1.2.3", "255.255.0.0", true, true),
      Adapter("eth1", "172.16.0.5", "255.255.255.0", true, true),
  };
  struct Case {
    const char* name;
    const char* address;
    int result;
    const char* local;
    const char* broadcast;
  };
  const Case cases[] = {
      {"", "", kInterfaceChosen, "10.1.2.3", "10.1.255.255"},
      {"*", "*", kInterfaceChosen, "10.1.2.3", "10.1.255.255"},
      {"*", "172.16.0.5", kInterfaceChosen, "172.16.0.5", "172.16.0.255"},
      {"eth1", "*", kInterfaceChosen, "172.16.0.5", "172.16.0.255"},
      {"eth1", "", kInterfaceChosen, "172.16.0.5", "172.16.0.255"},
      {"eth1", "172.16.0.6", kInterfaceNoMatch, "", ""},
      {"lo", "127.0.0.1", kInterfaceChosen, "127.0.0.1", "127.255.255.255"},
      {"eth0", "*", kInterfaceNoMatch, "", ""},  // down
      {"tun0", "*", kInterfaceNoMatch, "", ""},  // no broadcast
      {"wlan9", "*", kInterfaceNoMatch, "", ""},
  };
  for (const Case& c : cases) {
    set_interface_filter(c.name, c.address);
    std::string local, broadcast, letters;
    ASSERT_EQ(c.result, select_interface(local, broadcast, letters)) << c.name << ":" << c.address;
    if (c.result != kInterfaceChosen) continue;
    EXPECT_EQ(c.local, local) << c.name << ":" << c.address;
    EXPECT_EQ(c.broadcast, broadcast) << c.name << ":" << c.address;
    EXPECT_EQ(12u, letters.size());
    std::string activeName, activeAddress;
    active_interface(activeName, activeAddress);
    EXPECT_EQ(local, activeAddress);
  }
}

TEST_F(CoreInterfaceTest, NothingUsableOrNothingReadable) {
  _source->interfaces = {Adapter("lo", "127.0.0.1", "255.0.0.0", true, false, true),
                         Adapter("eth0", "192.168.7.9", "255.255.255.0", false, true),
                         Adapter("eth1", "0.0.0.0", "0.0.0.0", true, true),
                         Adapter("eth2", nullptr, nullptr, true, true)};
  std::string local, broadcast, letters;
  EXPECT_EQ(kInterfaceNoMatch, select_interface(local, broadcast, letters));
  set_interface_filter("*", "*");
  EXPECT_EQ(kInterfaceNoMatch, select_interface(local, broadcast, letters));
  _source->interfacesReadable = false;
  EXPECT_EQ(kInterfaceListFailed, select_interface(local, broadcast, letters));
}

}  // namespace
}  // namespace lattix
