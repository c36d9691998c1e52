// The records of the C interface, through its own functions only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peerweave/peerweave.h"

namespace {

std::string Bytes(const LattixData* d) {
  return std::string(static_cast<const char*>(LattixDataGetContents(d)), size_t(LattixDataGetSize(d)));
}

TEST(RecordsTest, Headers) {
  LattixHeader* h = LattixHeaderInit();
  ASSERT_TRUE(h);
  EXPECT_EQ(nullptr, LattixHeaderGetNodeName(h));
  LattixHeaderSetNodeName(h, "node");
  LattixHeaderSetChannel(h, "games");
  EXPECT_EQ(h, LattixHeaderSetReason(h, 7));
  char type[] = "text/plain";
  LattixHeaderSetType(h, type);
  type[0] = 'X';  // the header keeps its own copy
  EXPECT_STREQ("text/plain", LattixHeaderGetType(h));

  LattixHeader* copy = LattixHeaderDup(h);
  ASSERT_TRUE(copy);
  EXPECT_EQ(0, LattixHeaderGetReason(copy));
  EXPECT_STREQ("node", LattixHeaderGetNodeName(copy));
  EXPECT_STREQ("games", LattixHeaderGetChannel(copy));
  EXPECT_NE(LattixHeaderGetChannel(h), LattixHeaderGetChannel(copy));
  LattixHeaderSetChannel(h, nullptr);
  LattixHeader* second = LattixHeaderDup(h);
  EXPECT_EQ(nullptr, LattixHeaderGetChannel(second));
  EXPECT_EQ(7, LattixHeaderGetReason(h));

  for (LattixHeader** p : {&h, &copy, &second}) {
    LattixHeaderDestroy(p);
    EXPECT_EQ(nullptr, *p);
  }
  LattixHeaderDestroy(&h);
  LattixHeaderDestroy(nullptr);
}

TEST(RecordsTest, DataKeepsACopyAndNothingBecomesOneZeroByte) {
  struct Case {
    const char* bytes;
    int size;
    std::string contents;
  };
  const Case cases[] = {
      {nullptr, 5, std::string(1, '\0')},  {"abc", 0, std::string(1, '\0')},
      {"abc", -3, std::string(1, '\0')},   {"abc", 3, "abc"},
      {"a\0b", 3, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    LattixData* d = LattixDataInitAndSet(c.bytes, c.size);
    ASSERT_TRUE(d);
    EXPECT_EQ(c.contents, Bytes(d)) << c.size;
    int size = -1;
    EXPECT_EQ(LattixDataGetContents(d), LattixDataGet(d, &size));
    EXPECT_EQ(int(c.contents.size()), size);
    LattixDataDestroy(&d);
    EXPECT_EQ(nullptr, d);
  }
  LattixData* d = LattixDataInit();
  EXPECT_EQ(nullptr, LattixDataGetContents(d));
  EXPECT_EQ(0, LattixDataGetSize(d));
  LattixDataSetContents(d, "first", 5);
  LattixDataSetContents(d, "second", 6);
  EXPECT_EQ("second", Bytes(d));
  LattixDataDestroy(&d);
}

TEST(RecordsTest, PayloadsInOrderWithACursor) {
  LattixPayload* p = LattixPayloadInit();
  EXPECT_EQ(nullptr, LattixPayloadFirst(p));
  EXPECT_EQ(nullptr, LattixPayloadNext(p));
  EXPECT_EQ(1, LattixPayloadAppend(p, LattixDataInitAndSet("one", 3)));
  EXPECT_EQ(1, LattixPayloadAppendBlob(p, "two", 3));
  EXPECT_EQ(1, LattixPayloadAppendBlob(p, nullptr, 0));
  EXPECT_EQ(3, LattixPayloadCount(p));
  EXPECT_EQ("one", Bytes(LattixPayloadFirst(p)));
  EXPECT_EQ("two", Bytes(LattixPayloadNext(p)));
  EXPECT_EQ(std::string(1, '\0'), Bytes(LattixPayloadNext(p)));
  EXPECT_EQ(nullptr, LattixPayloadNext(p));
  EXPECT_EQ(nullptr, LattixPayloadNext(p));

  LattixPayload* copy = LattixPayloadDup(p);
  LattixPayloadDestroy(&p);
  EXPECT_EQ(nullptr, p);
  ASSERT_EQ(3, LattixPayloadCount(copy));
  EXPECT_EQ("one", Bytes(LattixPayloadFirst(copy)));
  EXPECT_EQ("two", Bytes(LattixPayloadNext(copy)));
  LattixPayloadDestroy(&copy);
  EXPECT_EQ(nullptr, copy);
}

TEST(RecordsTest, TransferInfos) {
  LattixTransferInfo* t = LattixTransferInfoInit();
  LattixTransferInfoSetFilename(t, "a.txt");
  LattixTransferInfoSetHash(t, "CRC32:1");
  LattixTransferInfoSetExchangeId(t, "ID=x;NO=0001;TOT=0001;XMUL=FALSE;");
  LattixTransferInfoSetTmpPath(t, "/tmp/x");
  LattixTransferInfoSetTaskId(t, "x");
  LattixTransferInfoSetFileSize(t, 5000000000LL);
  LattixTransferInfoSetOffset(t, 4000000000LL);
  EXPECT_EQ(t, LattixTransferInfoSetChunkSize(t, 305600));
  EXPECT_EQ(t, LattixTransferInfoSetReason(t, 5005));
  EXPECT_EQ(t, LattixTransferInfoSetIndex(t, 2));
  EXPECT_STREQ("a.txt", LattixTransferInfoGetFilename(t));
  EXPECT_STREQ("CRC32:1", LattixTransferInfoGetHash(t));
  EXPECT_STREQ("ID=x;NO=0001;TOT=0001;XMUL=FALSE;", LattixTransferInfoGetExchangeId(t));
  EXPECT_STREQ("/tmp/x", LattixTransferInfoGetTmpPath(t));
  EXPECT_STREQ("x", LattixTransferInfoGetTaskId(t));
  EXPECT_EQ(5000000000LL, LattixTransferInfoGetFileSize(t));
  EXPECT_EQ(4000000000LL, LattixTransferInfoGetOffset(t));
  EXPECT_EQ(305600, LattixTransferInfoGetChunkSize(t));
  EXPECT_EQ(5005, LattixTransferInfoGetReason(t));
  EXPECT_EQ(2, LattixTransferInfoGetIndex(t));
  LattixTransferInfoSetTmpPath(t, nullptr);
  EXPECT_EQ(nullptr, LattixTransferInfoGetTmpPath(t));
  LattixTransferInfoDestroy(&t);
  EXPECT_EQ(nullptr, t);
}

void Join(LattixHeader*) {}
void Listening(const char*) {}
void Failed(LattixHeader*, LattixTransferInfo*) {}

TEST(RecordsTest, ListenerTables) {
  LattixListener* l = LattixListenerInit();
  EXPECT_EQ(nullptr, LattixListenerGetOnJoinCB(l));
  EXPECT_EQ(nullptr, LattixListenerGetOnServiceErrorCB(l));
  EXPECT_EQ(l, LattixListenerSetOnJoinCB(l, Join));
  EXPECT_EQ(l, LattixListenerSetOnListeningCB(l, Listening));
  EXPECT_EQ(l, LattixListenerSetOnMultiFileFinishedCB(l, Failed));
  EXPECT_EQ(&Join, LattixListenerGetOnJoinCB(l));
  EXPECT_EQ(&Listening, LattixListenerGetOnListeningCB(l));
  EXPECT_EQ(&Failed, LattixListenerGetOnMultiFileFinishedCB(l));
  EXPECT_EQ(nullptr, LattixListenerGetOnLeaveCB(l));
  LattixListenerDestroy(&l);
  EXPECT_EQ(nullptr, l);
  LattixListenerDestroy(nullptr);
}

// Every function given no record answers nothing and survives.
TEST(RecordsTest, NullRecordsAreHarmless) {
  EXPECT_EQ(nullptr, LattixHeaderDup(nullptr));
  LattixHeaderSetNodeName(nullptr, "x");
  LattixHeaderSetType(nullptr, "x");
  EXPECT_EQ(nullptr, LattixHeaderGetChannel(nullptr));
  EXPECT_EQ(nullptr, LattixHeaderSetReason(nullptr, 1));
  EXPECT_EQ(0, LattixHeaderGetReason(nullptr));
  EXPECT_EQ(0, LattixDataSetContents(nullptr, "x", 1));
  EXPECT_EQ(nullptr, LattixDataGetContents(nullptr));
  int size = 9;
  EXPECT_EQ(nullptr, LattixDataGet(nullptr, &size));
  EXPECT_EQ(0, size);
  LattixDataDestroy(nullptr);
  EXPECT_EQ(0, LattixPayloadAppend(nullptr, nullptr));
  EXPECT_EQ(0, LattixPayloadAppendBlob(nullptr, "x", 1));
  EXPECT_EQ(0, LattixPayloadCount(nullptr));
  EXPECT_EQ(nullptr, LattixPayloadFirst(nullptr));
  EXPECT_EQ(nullptr, LattixPayloadNext(nullptr));
  EXPECT_EQ(nullptr, LattixPayloadDup(nullptr));
  LattixPayloadDestroy(nullptr);
  LattixPayload* none = nullptr;
  LattixPayloadDestroy(&none);
  LattixTransferInfoSetHash(nullptr, "x");
  EXPECT_EQ(nullptr, LattixTransferInfoGetHash(nullptr));
  LattixTransferInfoSetOffset(nullptr, 1);
  EXPECT_EQ(0, LattixTransferInfoGetFileSize(nullptr));
  EXPECT_EQ(nullptr, LattixTransferInfoSetIndex(nullptr, 1));
  EXPECT_EQ(0, LattixTransferInfoGetReason(nullptr));
  LattixTransferInfoDestroy(nullptr);
  EXPECT_EQ(0, LattixTransferInfoListCount(nullptr));
  EXPECT_EQ(nullptr, LattixTransferInfoListFirst(nullptr));
  EXPECT_EQ(nullptr, LattixTransferInfoListNext(nullptr));
  LattixTransferInfoListDestroy(nullptr);
  EXPECT_EQ(nullptr, LattixTransferTaskInfoGetStatusType(nullptr));
  EXPECT_EQ(nullptr, LattixTransferTaskInfoGetNode(nullptr));
  EXPECT_EQ(0, LattixTransferTaskInfoGetFileCount(nullptr));
  EXPECT_EQ(0, LattixTransferTaskInfoGetFileTotalSize(nullptr));
  EXPECT_EQ(nullptr, LattixTransferTaskInfoGetList(nullptr));
  LattixTransferTaskInfoDestroy(nullptr);
  EXPECT_EQ(nullptr, LattixListenerSetOnStoppedCB(nullptr, nullptr));
  EXPECT_EQ(nullptr, LattixListenerGetOnStoppedCB(nullptr));
}

}  // namespace
