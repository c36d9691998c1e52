// The phone's storages through the portable-device layer over a source that the test fills in:
// the capacity query with its unreadable and negative values and its held objects, the text
// property with values that come back incomplete, and the MTP file service's storage list.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/FileService.h"
#include "app/link/WPDHelper.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace win;

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// Every debugger line while it lives.
class Lines {
 public:
  Lines() {
    test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_lock);
      _lines.push_back(WideToUtf8(line));
    });
  }
  ~Lines() { test::SetDebugOutputSink({}); }
  std::vector<std::string> Containing(const std::string& part) {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::string> out;
    for (const auto& l : _lines)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _lines;
};

// The phone's open portable device as its MTP service would hold it, counting the contents
// asked of it; the first failContents of them fail.
class CountingDevice : public IPortableDevice {
 public:
  CountingDevice() { CreatePortableDevice(&_inner); }
  ~CountingDevice() override { _inner->Release(); }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Open(LPCWSTR id, IPortableDeviceValues* info) override { return _inner->Open(id, info); }
  HRESULT Content(IPortableDeviceContent** content) override {
    ++contents;
    if (failContents > 0) {
      --failContents;
      *content = nullptr;
      return E_FAIL;
    }
    return _inner->Content(content);
  }
  HRESULT Close() override { return _inner->Close(); }
  HRESULT SendCommand(DWORD flags, IPortableDeviceValues* parameters, IPortableDeviceValues** results) override {
    return _inner->SendCommand(flags, parameters, results);
  }

  int contents = 0;
  int failContents = 0;

 private:
  IPortableDevice* _inner = nullptr;
};

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<wpd::test::FixedSource>();
    wpd::test::SetSource(source);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    wpd::test::SetSource(nullptr);
  }
  void Open() { ASSERT_EQ(S_OK, device.Open(L"USB\\VID_04E8&PID_6860\\RF8N30ABCDE", nullptr)); }

  std::shared_ptr<wpd::test::FixedSource> source;
  CountingDevice device;
};

TEST_F(FileServiceTest, CapacityAndFreeSpace) {
  constexpr uint64_t kNegative = 0x8000000000000000ull;
  source->storages = {
      {0x00010001, "Phone", 64000000000ull, 12000000000ull},
      {0x00010002, "Phone", std::nullopt, 500},            // the capacity cannot be read
      {0x00010003, "Phone", 1000, kNegative},              // a negative free space
      {0x00010004, "Phone", 1000, 0x7FFFFFFFFFFFFFFFull},  // the largest that is not
      {0x00010005, "Phone", 1000, std::nullopt},           // the free space cannot be read
      {0x00010006, "Phone", std::nullopt, std::nullopt},
  };
  Open();
  struct Case {
    const wchar_t* object;
    HRESULT result;
    ULONGLONG capacity, freeSpace;
    int capacityLines, freeLines;
  } cases[] = {
      {L"s10001", S_OK, 64000000000ull, 12000000000ull, 0, 0},
      {L"s10002", S_OK, 0, 500, 1, 0},
      {L"s10003", S_OK, 1000, 0, 0, 0},
      {L"s10004", S_OK, 1000, 0x7FFFFFFFFFFFFFFFull, 0, 0},
      {L"s10005", kNotFound, 1000, 0, 0, 1},
      {L"s10006", kNotFound, 0, 0, 1, 1},
      {L"s99999", kNotFound, 0, 0, 0, 0},  // no such object: the values' failure, nothing logged
      {L"", E_FAIL, 0, 0, 0, 0},
  };
  CWPDHelper helper(&device);
  for (const auto& c : cases) {
    Lines lines;
    ULONGLONG capacity = 5, freeSpace = 5;
    EXPECT_EQ(c.result, helper.GetStorageMemoryInfo(c.object, capacity, freeSpace)) << c.object;
    EXPECT_EQ(c.capacity, capacity) << c.object;
    EXPECT_EQ(c.freeSpace, freeSpace) << c.object;
    EXPECT_EQ(size_t(c.capacityLines + c.freeLines),
              lines.Containing("[CWPDHelper::GetStorageMemoryInfo-(").size())
        << c.object;
    EXPECT_EQ(size_t(c.capacityLines), lines.Containing("<WPDAgent> Get Capcity error 0x80070490").size())
        << c.object;
    EXPECT_EQ(size_t(c.freeLines), lines.Containing("<WPDAgent> Get Free Size error 0x80070490").size())
        << c.object;
  }

  CWPDHelper none(nullptr);
  ULONGLONG capacity = 5, freeSpace = 5;
  EXPECT_EQ(E_FAIL, none.GetStorageMemoryInfo(L"s10001", capacity, freeSpace));
  EXPECT_EQ(0u, capacity + freeSpace);
}

TEST_F(FileServiceTest, ASecondQueryReusesTheHeldObjects) {
  source->storages = {{0x00010001, "Phone", 1000, 400}};
  Open();
  CWPDHelper helper(&device);
  ULONGLONG capacity = 0, freeSpace = 0;

  // A failure while setting up holds nothing: the next query sets up again.
  device.failContents = 1;
  EXPECT_EQ(E_FAIL, helper.GetStorageMemoryInfo(L"s10001", capacity, freeSpace));
  ASSERT_EQ(S_OK, helper.GetStorageMemoryInfo(L"s10001", capacity, freeSpace));
  EXPECT_EQ(400u, freeSpace);
  EXPECT_EQ(2, device.contents);

  // The held properties read the device anew.
  source->storages[0].freeSpaceInBytes = 300;
  const int reads = source->reads;
  ASSERT_EQ(S_OK, helper.GetStorageMemoryInfo(L"s10001", capacity, freeSpace));
  EXPECT_EQ(300u, freeSpace);
  EXPECT_EQ(2, device.contents);
  EXPECT_EQ(reads + 1, source->reads);

  // The text property takes its objects anew each time.
  CString name;
  ASSERT_EQ(S_OK, helper.GetStringProperty(WPD_OBJECT_NAME, L"s10001", name));
  ASSERT_EQ(S_OK, helper.GetStringProperty(WPD_OBJECT_NAME, L"s10001", name));
  EXPECT_EQ(4, device.contents);
}

TEST_F(FileServiceTest, TheTextPropertyIsSetOnlyWhenEveryValueCame) {
  source->storages = {{0x00010001, "Phone storage", 1, 1}, {0x00020002, std::nullopt, 1, 1}};
  Open();
  CWPDHelper helper(&device);
  struct Case {
    const wchar_t* object;
    PROPERTYKEY key;
    HRESULT result;
    const wchar_t* text;
  } cases[] = {
      {L"s10001", WPD_OBJECT_NAME, S_OK, L"Phone storage"},
      // The values came back with S_FALSE: their result, the text as it was.
      {L"s20002", WPD_OBJECT_NAME, S_FALSE, L"before"},
      {L"s30003", WPD_OBJECT_NAME, kNotFound, L"before"},
      // Every value came, but not as text: the read's result, and an empty text.
      {L"s10001", WPD_STORAGE_CAPACITY, DISP_E_TYPEMISMATCH, L""},
  };
  for (const auto& c : cases) {
    CString text = L"before";
    EXPECT_EQ(c.result, helper.GetStringProperty(c.key, c.object, text)) << c.object;
    EXPECT_STREQ(c.text, text) << c.object;
  }
  CWPDHelper none(nullptr);
  CString text = L"before";
  EXPECT_EQ(E_FAIL, none.GetStringProperty(WPD_OBJECT_NAME, L"s10001", text));
  EXPECT_STREQ(L"before", text);
}

TEST_F(FileServiceTest, TheMtpFileServiceListsThePhoneAndTheCard) {
  source->storages = {
      {0x00010001, "Internal storage", 64000000000ull, 12000000000ull},
      {0x00020002, "SD card", 32000000000ull, 0},
      {0x00030003, "card", 100, 10},             // a card by its name
      {0x00040004, "Phone", std::nullopt, 20},   // the capacity alone cannot be read
      {0x00050005, "USB drive", 100, 10},        // neither: skipped
      {0x00060006, "PHONE", 100, std::nullopt},  // no free space: skipped
  };
  Open();
  CMTPFileService service(nullptr, &device);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(1, service.Initialize());
    std::vector<std::string> listed;
    for (const CStorageInfo* s : service.GetStorageList())
      listed.push_back(WideToUtf8(std::wstring(s->_objectId)) + " " + WideToUtf8(std::wstring(s->_name)) +
                       " " + std::to_string(s->_capacity) + " " + std::to_string(s->_freeSpace) + " " +
                       std::to_string(s->_kind));
    EXPECT_EQ((std::vector<std::string>{"s10001 Internal storage 64000000000 12000000000 0",
                                        "s20002 SD card 32000000000 0 1", "s30003 card 100 10 1",
                                        "s40004 Phone 0 20 0"}),
              listed)
        << "round " << round;
  }

  CMTPFileService without(nullptr, nullptr);
  EXPECT_EQ(0, without.Initialize());
  EXPECT_TRUE(without.GetStorageList().empty());
  CountingDevice closed;
  CMTPFileService notOpen(nullptr, &closed);
  EXPECT_EQ(0, notOpen.Initialize());
}

}  // namespace
