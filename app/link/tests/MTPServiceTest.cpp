// The phone's MTP service over the portable-device layer with a made-up phone: its DEVICE
// texts, the vendor extension check, and the app start with its data block, its busy retries
// and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/MTPService.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "platform/text/Convert.h"

namespace {

using namespace win;
using device_test::DeviceLog;

constexpr const wchar_t* kPath = L"\\\\?\\usb#vid_04e8&pid_6860&mi_00#6&1b3a&0&0000#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";

// How many log texts contain part.
size_t Count(DeviceLog& log, const std::string& part) { return log.Containing(part).size(); }

class MTPServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<wpd::test::FixedSource>();
    source->storages = {{0x00010001, "Phone", 1000, 400}};
    source->deviceInfo = {"Maker", "SM-T1", "R5CT0000001", "1.0", "Kim's phone",
                          "microsoft.com: 1.0; morvane.com/Kelda; android.com: 1.0"};
    wpd::test::SetSource(source);
    service = std::make_unique<MTPService>([this](DWORD ms) {
      waits.push_back(ms);
      if (onWait) onWait();
    });
    ASSERT_EQ(S_OK, service->OpenDevice(kPath));
  }
  void TearDown() override {
    service.reset();
    wpd::test::SetSource(nullptr);
  }

  std::shared_ptr<wpd::test::FixedSource> source;
  std::unique_ptr<MTPService> service;
  std::vector<DWORD> waits;
  std::function<void()> onWait;
};

TEST_F(MTPServiceTest, TheDeviceTexts) {
  CString serial, model, name;
  service->GetDeviceStringProperty(WPD_DEVICE_SERIAL_NUMBER, serial);
  service->GetDeviceStringProperty(WPD_DEVICE_MODEL, model);
  service->GetDeviceStringProperty(WPD_DEVICE_FRIENDLY_NAME, name);
  EXPECT_STREQ(L"R5CT0000001", serial);
  EXPECT_STREQ(L"SM-T1", model);
  EXPECT_STREQ(L"Kim's phone", name);

  // What cannot be read leaves the text as it was.
  source->deviceInfo.friendlyName.reset();
  name = L"before";
  service->GetDeviceStringProperty(WPD_DEVICE_FRIENDLY_NAME, name);
  EXPECT_STREQ(L"before", name);
  source->answers = false;
  service->GetDeviceStringProperty(WPD_DEVICE_SERIAL_NUMBER, name);
  EXPECT_STREQ(L"before", name);

  MTPService unopened;
  EXPECT_EQ(E_INVALIDARG, unopened.OpenDevice(L"USB\\no ids"));
  EXPECT_EQ(nullptr, unopened.GetPortableDevice());
  unopened.GetDeviceStringProperty(WPD_DEVICE_SERIAL_NUMBER, name);
  EXPECT_STREQ(L"before", name);
}

TEST_F(MTPServiceTest, TheVendorExtension) {
  struct Case {
    const char* description;
    BOOL found;
    const wchar_t* extension;
  } cases[] = {
      {"microsoft.com: 1.0; morvane.com/Kelda; android.com: 1.0", TRUE, L"morvane.com/Kelda"},
      {"microsoft.com: 1.0; morvane.com/Kelda", TRUE, L"morvane.com/Kelda"},
      // The element goes on with a version: another extension.
      {"microsoft.com: 1.0; morvane.com/Kelda: 2.0; android.com: 1.0", FALSE, L"morvane.com/Kelda: 2.0"},
      {"microsoft.com: 1.0; morvane.com/KeldaPlus", FALSE, L"morvane.com/KeldaPlus"},
      {"microsoft.com: 1.0; morvane.com/kelda;", FALSE, L""},
      {"", FALSE, L""},
  };
  for (const auto& c : cases) {
    source->deviceInfo.vendorExtensionDesc = c.description;
    DeviceLog lines;
    EXPECT_EQ(c.found, service->GetMTPVendorExtensionDescription()) << c.description;
    EXPECT_STREQ(c.extension, service->GetVendorExtension()) << c.description;
    if (*c.description) EXPECT_EQ(1u, Count(lines, c.description)) << c.description;
  }
  source->answers = false;
  EXPECT_EQ(FALSE, service->GetMTPVendorExtensionDescription());
  MTPService unopened;
  EXPECT_EQ(FALSE, unopened.GetMTPVendorExtensionDescription());
}

TEST_F(MTPServiceTest, TheAppStartOperation) {
  // Before the extension is known, nothing goes to the phone.
  {
    DeviceLog lines;
    EXPECT_EQ(MTP_RESPONSE_GENERAL_ERROR, service->StartDeviceApp());
    EXPECT_EQ(1u, Count(lines, "[MorvaneKelda MTP] MTP Extension is unknown version."));
    EXPECT_TRUE(source->operations.empty());
  }
  ASSERT_EQ(TRUE, service->GetMTPVendorExtensionDescription());

  struct Case {
    uint16_t code;
    std::vector<uint32_t> params;
    uint32_t result;
    uint32_t appStartResult;
    const char* line;
  } cases[] = {
      {wpd::kMtpOk, {1}, MTP_RESPONSE_OK, 1, "[MorvaneKelda MTP] returnValue(0x1)"},
      {wpd::kMtpOk, {0}, MTP_RESPONSE_OK, 0, "[MorvaneKelda MTP] Apk is NOT installed in device"},
      // An error keeps the last start's result.
      {wpd::kMtpGeneralError, {}, MTP_RESPONSE_GENERAL_ERROR, 0, "[MorvaneKelda MTP] StartDeviceApp Failed(0x2002)"},
      {0x2005, {}, 0x2005, 0, "error = 8197(0x2005)"},
  };
  for (const auto& c : cases) {
    source->operations.clear();
    source->respond = [&](const wpd::MtpOperation&) { return wpd::MtpResponse{c.code, c.params}; };
    DeviceLog lines;
    EXPECT_EQ(c.result, service->StartDeviceApp()) << c.line;
    EXPECT_EQ(c.appStartResult, service->GetAppStartResult()) << c.line;
    EXPECT_EQ(1u, Count(lines, c.line)) << c.line;
    ASSERT_EQ(1u, source->operations.size());
    const wpd::MtpOperation& op = source->operations[0];
    EXPECT_EQ(0x9503, op.code);
    EXPECT_EQ(std::vector<uint32_t>{2}, op.params);
    std::vector<uint8_t> expected(272, 0);
    expected[4] = 7;
    EXPECT_EQ(expected, op.data);
  }
  EXPECT_TRUE(waits.empty());
}

TEST_F(MTPServiceTest, ABusyPhoneIsAskedAgain) {
  ASSERT_EQ(TRUE, service->GetMTPVendorExtensionDescription());
  int busy = 3;
  source->respond = [&](const wpd::MtpOperation&) {
    if (busy > 0) {
      --busy;
      return wpd::MtpResponse{wpd::kMtpDeviceBusy, {}};
    }
    return wpd::MtpResponse{wpd::kMtpOk, {5}};
  };
  EXPECT_EQ(MTP_RESPONSE_OK, service->StartDeviceApp());
  EXPECT_EQ(5u, service->GetAppStartResult());
  EXPECT_EQ(4u, source->operations.size());
  EXPECT_EQ((std::vector<DWORD>{500, 500, 500}), waits);

  // Ten busy answers, 500 ms apart, then the phone is given up.
  busy = 100;
  waits.clear();
  source->operations.clear();
  {
    DeviceLog lines;
    EXPECT_EQ(MTP_RESPONSE_DEVICE_BUSY, service->CommunicateWaitBusy(nullptr, nullptr));
    EXPECT_EQ(0u, Count(lines, "MtpResponse is NOT busy"));
  }
  EXPECT_EQ(10u, source->operations.size());
  EXPECT_EQ(std::vector<DWORD>(9, 500), waits);
  EXPECT_TRUE(source->operations[0].data.empty()) << "no block, no data";

  // The device goes while the service waits: the last answer stands.
  source->operations.clear();
  onWait = [&] { service->CloseDevice(); };
  DeviceLog lines;
  std::vector<uint8_t> block = MTPService::AppStartData();
  EXPECT_EQ(MTP_RESPONSE_DEVICE_BUSY, service->CommunicateWaitBusy(&block, nullptr));
  EXPECT_EQ(1u, source->operations.size());
  EXPECT_EQ(1u, Count(lines, "[MorvaneKelda Connection] portable device is NULL"));
  EXPECT_EQ(MTP_RESPONSE_GENERAL_ERROR, service->Communicate(&block, nullptr));
  EXPECT_EQ(1u, Count(lines, "_pPortableDevice == NULL"));
}

TEST_F(MTPServiceTest, FailuresBeforeTheAnswer) {
  const std::vector<uint8_t> block = MTPService::AppStartData();
  struct Case {
    HRESULT carryFails;
    bool answers;
    uint32_t result;
    size_t busyLines;
  } cases[] = {
      {E_WPD_DEVICE_BUSY, true, MTP_RESPONSE_DEVICE_BUSY, 1},  // the system's busy error
      {E_FAIL, true, MTP_RESPONSE_GENERAL_ERROR, 0},
      {S_OK, false, MTP_RESPONSE_GENERAL_ERROR, 0},  // the phone does not answer at all
  };
  for (const auto& c : cases) {
    source->carryFails = c.carryFails;
    source->answers = c.answers;
    DeviceLog lines;
    std::vector<uint32_t> response;
    EXPECT_EQ(c.result, service->Communicate(&block, &response)) << c.carryFails;
    EXPECT_TRUE(response.empty());
    EXPECT_EQ(1u, Count(lines, "hr = ")) << c.carryFails;
    const std::vector<std::string> texts = lines.Texts();
    EXPECT_EQ(c.busyLines, size_t(std::count(texts.begin(), texts.end(), "Busy"))) << c.carryFails;
  }
}

}  // namespace
