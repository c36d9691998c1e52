// The phone's records: the app version as the phone writes it, and the port descriptor that
// the connectivity library reads as raw bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "app/link/DeviceInfo.h"
#include "app/link/PortInfo.h"
#include "app/link/tests/DeviceTestSupport.h"

namespace {

TEST(DeviceInfoTest, ApkVersionIsReadAsThePhoneWritesIt) {
  struct Case {
    const wchar_t* text;
    int32_t major, minor, third, fourth;
    int32_t atLeast3211;
  } cases[] = {
      {L"3.2.1.1", 3, 2, 1, 1, 1},
      {L"3.2.1.0", 3, 2, 1, 0, 0},
      {L"3.2.0.9", 3, 2, 0, 9, 0},
      {L"2.9.9.9", 2, 9, 9, 9, 0},
      {L"3.3.0.0", 3, 3, 0, 0, 1},
      {L"4.0", 4, 0, 0, 0, 1},
      {L"3.2.1.15", 3, 2, 1, 15, 1},
      // Only two characters of the fourth piece count.
      {L"3.2.1.123", 3, 2, 1, 12, 1},
      // Empty pieces are skipped; the fourth follows the third piece's separator.
      {L"3..2.1.7", 3, 2, 1, 7, 1},
      {L"3.2.1", 3, 2, 1, 0, 0},
      {L"", 0, 0, 0, 0, 0},
      {L"10.20.30.40", 10, 20, 30, 40, 1},
  };
  device_test::DeviceLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.text));
    DeviceInfo info;
    info.SetApkVersion(c.text);
    EXPECT_EQ(c.major, info._apkVersion.major);
    EXPECT_EQ(c.minor, info._apkVersion.minor);
    EXPECT_EQ(c.third, info._apkVersion.third);
    EXPECT_EQ(c.fourth, info._apkVersion.fourth);
    EXPECT_EQ(c.atLeast3211, info._isVersion3211OrLater);
    const std::string line = "[MorvaneKelda Connection] Apk version " + std::to_string(c.major) + "." +
                             std::to_string(c.minor) + "." + std::to_string(c.third) + "." + std::to_string(c.fourth);
    EXPECT_FALSE(log.Containing(line).empty()) << line;
  }
}

TEST(DeviceInfoTest, RecordsStartWithTheirDocumentedValuesAndLogTheirLife) {
  device_test::DeviceLog log;
  {
    DeviceInfo info;
    EXPECT_EQ(1, info._hardwareMenuKey);
    EXPECT_EQ(1, info._wfdPause);
    EXPECT_EQ(1, info._bypassHardwareKey);
    EXPECT_EQ(1, info._wfdSupport);
    EXPECT_EQ(1, info._zepSupport);
    EXPECT_EQ(1, info._video);
    EXPECT_EQ(1, info._hardwareKey);
    EXPECT_EQ(0, info._connected);
    ConnectionInfo connection;
    EXPECT_EQ(ConnectionInfo::TYPE_NONE, connection._connectionType);
    connection._connectionType = ConnectionInfo::TYPE_WIFI;
    connection._isConnected = 1;
    connection._isMtpConnected = 1;
    connection._isUsbThreadRunning = 1;
    connection.Reset();
    EXPECT_EQ(ConnectionInfo::TYPE_NONE, connection._connectionType);
    EXPECT_EQ(0, connection._isConnected + connection._isMtpConnected + connection._isUsbThreadRunning);
  }
  EXPECT_EQ(std::vector<std::string>({"[DeviceInfo::DeviceInfo]", "ConnectionInfo is constructed",
                                      "DeviceInfo will be destroyed"}),
            log.Texts());
}

// The library reads the record as these 32 little-endian bytes.
TEST(PortInfoTest, TheTableIsNinePortsInOpeningOrderWithTheLibrarysLayout) {
  struct Row {
    uint32_t protocol, operation, phonePort, clientPort;
  } expected[] = {
      {6, 2, 30830, 0}, {6, 2, 30831, 0},      {6, 2, 7246, 0},  {6, 1, 38001, 0}, {17, 3, 19000, 18000},
      {17, 3, 19001, 18001}, {6, 2, 7236, 0}, {6, 2, 15000, 0}, {6, 2, 6007, 0},
  };
  const std::vector<std::unique_ptr<_PortInfo>> table = DefaultPortTable();
  ASSERT_EQ(std::size(expected), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].phonePort);
    const auto le = [](uint32_t v) {
      return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    };
    const std::string bytes = std::string("\x01\x01\x1c\x00", 4) + le(expected[i].operation) + le(4) +
                              le(expected[i].protocol) + le(expected[i].phonePort) + le(0) +
                              le(expected[i].clientPort) + le(0);
    ASSERT_EQ(32u, bytes.size());
    EXPECT_EQ(link_test::Hex(bytes), link_test::Hex(table[i].get(), sizeof(_PortInfo)));
  }
}

}  // namespace
