// The MTP file service's operations over the portable-device layer with a made-up phone: the
// storage list and its space, folder creation, removal with the object path cache and the
// content listeners, and the stream copy of transfers with its progress and cancel.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/FileService.h"
#include "app/link/MTPObjectPathCache.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "platform/text/Convert.h"

namespace {

using namespace win;
using device_test::DeviceLog;

// How many log texts contain part.
size_t Count(DeviceLog& log, const std::string& part) { return log.Containing(part).size(); }

class RecordingStorageListener : public CStorageListener {
 public:
  explicit RecordingStorageListener(std::vector<std::string>* heard) : _heard(heard) {}
  void OnStorageSpace(int32_t kind, ULONGLONG capacity, ULONGLONG freeSpace) override {
    _heard->push_back(std::to_string(kind) + " " + std::to_string(capacity) + " " + std::to_string(freeSpace));
  }

 private:
  std::vector<std::string>* _heard;
};

class RecordingContentListener : public CContentListener {
 public:
  void OnContentRemoved(const CString& path) override { removed.push_back(WideToUtf8(path.GetString())); }
  std::vector<std::string> removed;
};

class MTPFileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<wpd::test::FixedSource>();
    source->storages = {
        {0x00010001, "Internal storage", 64000, 12000},
        {0x00020002, "SD card", 32000, 100},
    };
    source->objects = {
        {0x10, 0x00010001, 0, "DCIM", true, 0},
        {0x11, 0x00010001, 0x10, "Camera", true, 0},
        {0x12, 0x00010001, 0x10, "a.jpg", false, 1234},
        {0x13, 0x00010001, 0, "notes.txt", false, 5},
        {0x14, 0x00010001, 0, "song.MP3", false, 9},
    };
    wpd::test::SetSource(source);
    ASSERT_EQ(S_OK, CreatePortableDevice(&device));
    ASSERT_EQ(S_OK, device->Open(L"USB\\VID_04E8&PID_6860\\RF8N30ABCDE", nullptr));
    service = std::make_unique<CMTPFileService>(nullptr, device);
    ASSERT_EQ(1, service->Initialize());
  }
  void TearDown() override {
    service.reset();
    device->Release();
    wpd::test::SetSource(nullptr);
  }
  bool Has(const std::string& name, uint32_t parent) {
    for (const auto& o : source->objects)
      if (o.name == name && o.parent == parent) return true;
    return false;
  }

  std::shared_ptr<wpd::test::FixedSource> source;
  IPortableDevice* device = nullptr;
  std::unique_ptr<CMTPFileService> service;
};

TEST_F(MTPFileServiceTest, TheStorageListTakesTheFirstTenObjects) {
  source->storages.clear();
  for (uint32_t i = 1; i <= 12; ++i) source->storages.push_back({0x00030000 + i, "CARD", i, i});
  source->storages.push_back({0x00010001, "Internal storage", 1, 1});
  ASSERT_EQ(1, service->Initialize());
  EXPECT_EQ(10u, service->GetStorageList().size());
  EXPECT_EQ(nullptr, [&]() -> CStorageInfo* {
    for (CStorageInfo* s : service->GetStorageList())
      if (s->_kind == STORAGE_KIND_PHONE) return s;
    return nullptr;
  }());
  // Each storage's root is known at "\".
  EXPECT_STREQ(L"s30001", service->GetObjectPathCache().GetObjectId(STORAGE_KIND_CARD, L"\\"));
  EXPECT_EQ(STORAGE_KIND_CARD, service->GetObjectPathCache().GetStorageKind(L"s3000a"));

  // A phone that stops answering lists nothing, and says why.
  source->answers = false;
  DeviceLog lines;
  EXPECT_EQ(0, service->Initialize());
  EXPECT_TRUE(service->GetStorageList().empty());
  EXPECT_EQ(1u, Count(lines, "! Failed to get IEnumPortableDeviceObjectIDs from IPortableDeviceContent, hr = 0x8007048f"));
}

TEST_F(MTPFileServiceTest, StorageSpace) {
  std::vector<std::string> heard;
  ULONGLONG space[2] = {7, 7};
  source->storages[1].freeSpaceInBytes = 50;
  ASSERT_EQ(1, service->GetStorageMemoryInfo(STORAGE_KIND_CARD, space, false));
  EXPECT_EQ(32000u, space[0]);
  EXPECT_EQ(50u, space[1]);

  // With notify and a listener, the listener hears and the output stays.
  service->SetStorageListener(std::make_unique<RecordingStorageListener>(&heard));
  space[0] = space[1] = 7;
  source->storages[0].freeSpaceInBytes = 11000;
  ASSERT_EQ(1, service->GetStorageMemoryInfo(STORAGE_KIND_PHONE, space, true));
  EXPECT_EQ(std::vector<std::string>{"0 64000 11000"}, heard);
  EXPECT_EQ(7u, space[0]);
  EXPECT_EQ(7u, space[1]);
  // Without notify the output gets them; a phone that does not answer leaves the last values.
  source->answers = false;
  ASSERT_EQ(1, service->GetStorageMemoryInfo(STORAGE_KIND_PHONE, space, false));
  EXPECT_EQ(64000u, space[0]);
  EXPECT_EQ(11000u, space[1]);
  DeviceLog lines;
  EXPECT_EQ(1, service->GetStorageMemoryInfo(STORAGE_KIND_PHONE, nullptr, false));
  EXPECT_EQ(1u, Count(lines, "storageInfo null"));

  source->answers = true;
  source->storages.pop_back();
  ASSERT_EQ(1, service->Initialize());
  EXPECT_EQ(0, service->GetStorageMemoryInfo(STORAGE_KIND_CARD, space, true));
  EXPECT_EQ(1u, Count(lines, "pInfo N"));
  EXPECT_EQ(1u, heard.size());
}

TEST_F(MTPFileServiceTest, FoldersAreMadeAlongThePath) {
  const size_t before = source->objects.size();
  EXPECT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_CARD, L"\\Kelda\\Received"));
  ASSERT_EQ(before + 2, source->objects.size());
  EXPECT_TRUE(Has("Kelda", 0));
  EXPECT_TRUE(Has("Received", source->objects[before].handle));
  EXPECT_EQ(0x00020002u, source->objects.back().storageId);
  EXPECT_FALSE(service->IsCreatingFolder());
  // Once there, nothing more is made: by the cache, and by the phone's own names in any case.
  EXPECT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_CARD, L"\\KELDA\\received\\"));
  EXPECT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_PHONE, L"/dcim/camera"));
  EXPECT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_PHONE, L"\\"));
  EXPECT_EQ(before + 2, source->objects.size());

  struct Case {
    int32_t kind;
    const wchar_t* path;
  } refused[] = {
      {STORAGE_KIND_PHONE, L"\\notes.txt"},         // a file of that name
      {STORAGE_KIND_PHONE, L"\\notes.txt\\inner"},  // through a file
      {STORAGE_KIND_PHONE, L"\\DCIM\\..\\x"},
      {5, L"\\Kelda"},  // no such storage
  };
  for (const auto& c : refused) EXPECT_EQ(FILE_SERVICE_FAILED, service->CreateFolder(c.kind, c.path)) << c.path;
  source->refuseWith = wpd::kMtpStoreReadOnly;
  EXPECT_EQ(FILE_SERVICE_FAILED, service->CreateFolder(STORAGE_KIND_PHONE, L"\\New"));
  EXPECT_EQ(before + 2, source->objects.size());
}

TEST_F(MTPFileServiceTest, RemovedFilesAndFolders) {
  RecordingContentListener images, music;
  service->SetContentListener(MEDIA_CATEGORY_IMAGE, &images);
  service->SetContentListener(MEDIA_CATEGORY_MUSIC, &music);

  EXPECT_EQ(FILE_SERVICE_DONE, service->DeleteContentsFromDevice(STORAGE_KIND_PHONE, L"\\DCIM\\a.jpg", 0));
  EXPECT_EQ(std::vector<uint32_t>{0x12}, source->deleted);
  EXPECT_EQ(std::vector<std::string>{"\\DCIM\\A.JPG"}, images.removed);
  EXPECT_TRUE(music.removed.empty());
  EXPECT_TRUE(service->GetObjectPathCache().GetObjectId(STORAGE_KIND_PHONE, L"\\DCIM\\a.jpg").IsEmpty());
  EXPECT_FALSE(service->IsDeleting());
  EXPECT_EQ(FILE_SERVICE_DONE, service->DeleteContentsFromDevice(STORAGE_KIND_PHONE, L"\\song.mp3", 0));
  EXPECT_EQ(std::vector<std::string>{"\\SONG.MP3"}, music.removed);

  // A folder goes with what is in it, and the cache forgets all of it.
  ASSERT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_PHONE, L"\\DCIM\\Camera"));
  EXPECT_EQ(FILE_SERVICE_DONE, service->DeleteContentsFromDevice(STORAGE_KIND_PHONE, L"\\DCIM", 0));
  EXPECT_FALSE(Has("Camera", 0x10));
  EXPECT_TRUE(service->GetObjectPathCache().GetObjectId(STORAGE_KIND_PHONE, L"\\DCIM\\Camera").IsEmpty());
  const size_t before = source->objects.size();
  EXPECT_EQ(FILE_SERVICE_DONE, service->CreateFolder(STORAGE_KIND_PHONE, L"\\DCIM\\Camera"));
  EXPECT_EQ(before + 2, source->objects.size()) << "made anew, not taken from a stale cache";

  // What is not there, the storage's root and a missing storage send nothing.
  source->deleted.clear();
  DeviceLog lines;
  for (const wchar_t* path : {L"\\nothing.txt", L"\\", L""})
    EXPECT_EQ(FILE_SERVICE_FAILED, service->DeleteContentsFromDevice(STORAGE_KIND_PHONE, path, 0)) << path;
  EXPECT_EQ(FILE_SERVICE_FAILED, service->DeleteContentsFromDevice(4, L"\\notes.txt", 0));
  EXPECT_EQ(1u, Count(lines, "ERROR : GetStorageInfo == NULL"));
  EXPECT_TRUE(source->deleted.empty());

  // The phone refuses: nothing is forgotten and nobody hears.
  source->refuseWith = wpd::kMtpAccessDenied;
  EXPECT_EQ(FILE_SERVICE_FAILED, service->DeleteContentsFromDevice(STORAGE_KIND_PHONE, L"\\notes.txt", 0));
  EXPECT_EQ(1u, Count(lines, "! Failed to delete an object from the device because we could no allocate memory "
                            "for the object identifier string, hr = 0x80070005"));
  EXPECT_FALSE(service->GetObjectPathCache().GetObjectId(STORAGE_KIND_PHONE, L"\\notes.txt").IsEmpty());
  EXPECT_EQ(1u, images.removed.size());
  EXPECT_EQ(1u, music.removed.size());
  EXPECT_FALSE(service->IsDeleting());
}

// A stream over bytes in memory that counts what is asked of it; its reads give at most
// `chunk` bytes, and the read or write numbered failAt fails.
class MemoryStream : public IStream {
 public:
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* out, ULONG count, ULONG* read) override {
    if (++reads == failReadAt) return E_FAIL;
    const size_t n = std::min<size_t>({count, chunk, bytes.size() - position});
    std::copy_n(bytes.begin() + ptrdiff_t(position), n, static_cast<uint8_t*>(out));
    position += n;
    *read = ULONG(n);
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* data, ULONG count, ULONG* written) override {
    writes.push_back(count);
    if (writes.size() == failWriteAt) return STG_E_ACCESSDENIED;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
    *written = count;
    return S_OK;
  }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }

  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t chunk = 1 << 20;
  int reads = 0;
  int failReadAt = 0;
  std::vector<ULONG> writes;
  size_t failWriteAt = 0;
};

class RecordingProgress : public CTransferProgressListener {
 public:
  void OnProgress(ULONGLONG done, ULONGLONG total) override {
    heard.push_back(std::to_string(done) + "/" + std::to_string(total));
    if (onProgress) onProgress();
  }
  std::vector<std::string> heard;
  std::function<void()> onProgress;
};

TEST_F(MTPFileServiceTest, StreamCopyOfATransfer) {
  RecordingProgress progress;
  CTransferJob job(&progress);
  MemoryStream from, to;
  for (uint8_t i = 0; i < 10; ++i) from.bytes.push_back(i);
  ULONGLONG written = 99;
  ASSERT_EQ(S_OK, service->StreamCopy(&to, &from, 4, 10, true, &written, &job));
  EXPECT_EQ(from.bytes, to.bytes);
  EXPECT_EQ(10u, written);
  EXPECT_EQ((std::vector<ULONG>{4, 4, 2, 0}), to.writes);
  // The progress between is what was read, never the whole: the last word is the end's own.
  EXPECT_EQ((std::vector<std::string>{"0/10", "4/10", "8/10", "10/10"}), progress.heard);

  // An empty source writes nothing once; with a total of 0 the job hears nothing.
  MemoryStream empty, out;
  progress.heard.clear();
  written = 99;
  EXPECT_EQ(S_OK, service->StreamCopy(&out, &empty, 4, 0, true, &written, &job));
  EXPECT_EQ(std::vector<ULONG>{0}, out.writes);
  EXPECT_EQ(0u, written);
  EXPECT_TRUE(progress.heard.empty());

  // Failures end the copy with their own HRESULT and leave the written count alone.
  struct Case {
    int failReadAt;
    size_t failWriteAt;
    HRESULT result;
    const char* line;
  } failures[] = {
      {2, 0, E_FAIL, "! Failed to read 4 bytes from the source stream, hr = 0x80004005"},
      {0, 2, STG_E_ACCESSDENIED, "! Failed to write 4 bytes of object data to the destination stream, hr = 0x80030005"},
  };
  for (const auto& c : failures) {
    MemoryStream in, sink;
    in.bytes = from.bytes;
    in.failReadAt = c.failReadAt;
    sink.failWriteAt = c.failWriteAt;
    written = 99;
    DeviceLog lines;
    EXPECT_EQ(c.result, service->StreamCopy(&sink, &in, 4, 10, false, &written, nullptr)) << c.line;
    EXPECT_EQ(99u, written);
    EXPECT_EQ(1u, Count(lines, c.line)) << c.line;
  }
}

TEST_F(MTPFileServiceTest, ACancelStopsTheNextCopyWithAJob) {
  RecordingProgress progress;
  CTransferJob job(&progress);
  MemoryStream from;
  from.bytes.assign(10, 1);

  // A copy without a job does not see the cancel, which waits for the next one with a job.
  service->CancelTransfer();
  MemoryStream first;
  ASSERT_EQ(S_OK, service->StreamCopy(&first, &from, 4, 10, false, nullptr, nullptr));
  from.position = 0;
  from.reads = 0;
  MemoryStream second;
  ULONGLONG written = 99;
  EXPECT_EQ(MTP_E_TRANSFER_CANCELLED, service->StreamCopy(&second, &from, 4, 10, true, &written, &job));
  EXPECT_EQ(0, from.reads);
  EXPECT_EQ(99u, written);
  EXPECT_EQ(std::vector<std::string>{"0/10"}, progress.heard);
  // Consumed: the copy after goes through.
  MemoryStream third;
  EXPECT_EQ(S_OK, service->StreamCopy(&third, &from, 4, 10, false, nullptr, &job));

  // A cancel while the copy runs stops it at its next block.
  from.position = 0;
  progress.heard.clear();
  progress.onProgress = [&] {
    if (progress.heard.size() == 2) service->CancelTransfer();
  };
  MemoryStream fourth;
  EXPECT_EQ(MTP_E_TRANSFER_CANCELLED, service->StreamCopy(&fourth, &from, 4, 10, true, nullptr, &job));
  EXPECT_EQ(4u, fourth.bytes.size());
}

TEST(MTPObjectPathCacheTest, PathsByKindWithoutLetterCase) {
  CMTPObjectPathCache cache;
  cache.Record(L"s10001", L"\\", STORAGE_KIND_PHONE, true);
  cache.Record(L"s20002", L"\\", STORAGE_KIND_CARD, true);
  cache.Record(L"o1", L"\\A", STORAGE_KIND_PHONE, true);
  cache.Record(L"o2", L"\\A\\b.txt", STORAGE_KIND_PHONE, false);
  cache.Record(L"o3", L"\\AB", STORAGE_KIND_PHONE, true);
  cache.Record(L"o4", L"\\A", STORAGE_KIND_CARD, true);
  EXPECT_STREQ(L"o2", cache.GetObjectId(STORAGE_KIND_PHONE, L"/a/B.TXT"));
  EXPECT_STREQ(L"o4", cache.GetObjectId(STORAGE_KIND_CARD, L"\\a\\"));
  EXPECT_TRUE(cache.IsKnownFile(L"o2"));
  EXPECT_TRUE(cache.IsKnownFolder(L"o1"));
  EXPECT_FALSE(cache.IsKnownFile(L"o9") || cache.IsKnownFolder(L"o9"));
  EXPECT_EQ(STORAGE_KIND_CARD, cache.GetStorageKind(L"s20002"));
  EXPECT_EQ(-1, cache.GetStorageKind(L"o1"));

  // Only an object known on that kind is forgotten.
  cache.Remove(L"o2", STORAGE_KIND_CARD);
  EXPECT_STREQ(L"\\A\\b.txt", cache.GetPath(L"o2"));
  cache.RemoveTree(STORAGE_KIND_PHONE, L"\\a");
  EXPECT_TRUE(cache.GetPath(L"o1").IsEmpty());
  EXPECT_TRUE(cache.GetPath(L"o2").IsEmpty());
  EXPECT_STREQ(L"o3", cache.GetObjectId(STORAGE_KIND_PHONE, L"\\AB"));
  EXPECT_STREQ(L"o4", cache.GetObjectId(STORAGE_KIND_CARD, L"\\A"));
  // An id recorded again moves to its new path.
  cache.Record(L"o3", L"\\C", STORAGE_KIND_PHONE, true);
  EXPECT_TRUE(cache.GetObjectId(STORAGE_KIND_PHONE, L"\\AB").IsEmpty());
}

TEST(MediaCategoryTest, ByExtension) {
  struct Case {
    const wchar_t* path;
    MediaCategory category;
  } cases[] = {
      {L"\\DCIM\\a.JPG", MEDIA_CATEGORY_IMAGE}, {L"\\x.wbmp", MEDIA_CATEGORY_IMAGE},
      {L"\\x.bmp", MEDIA_CATEGORY_IMAGE},       {L"\\Movies\\b.mkv", MEDIA_CATEGORY_VIDEO},
      {L"\\c.Mp3", MEDIA_CATEGORY_MUSIC},       {L"\\c.mp", MEDIA_CATEGORY_OTHER},
      {L"\\c.mp3x", MEDIA_CATEGORY_OTHER},      {L"\\folder.jpg\\readme", MEDIA_CATEGORY_OTHER},
      {L"", MEDIA_CATEGORY_OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.category, GetMediaCategory(c.path)) << c.path;
}

}  // namespace
