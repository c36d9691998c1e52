#include <gtest/gtest.h>

#include <vector>

#include "pontisvc/common/ConnMessage.h"

namespace {

TEST(ConnMessageTest, ResultsAndStatusesMapBothWays) {
  struct Case {
    int32_t result;
    uint32_t statusOut;  // result -> status
  } out[] = {{0, 0},
             {-15, 2},
             {-2, 3},
             {-10, 4},
             {-16, 5},
             {-8, 6},
             {-7, 7},
             {-17, 8},
             {-21, 10},
             {-22, 11},
             {-23, 12},
             {-24, 13},
             {-25, 14},
             {-26, 15},
             // codes without a status of their own, -20 included, travel as 1
             {-20, 1},
             {-4, 1},
             {-12, 1},
             {-13, 1},
             {-1, 1},
             {-99, 1}};
  for (const auto& c : out) EXPECT_EQ(c.statusOut, ConnMsg_StatusFromResult(c.result)) << c.result;

  struct Back {
    uint32_t status;
    int32_t result;
  } in[] = {{0, 0},    {2, -15},  {3, -2},   {4, -10},  {5, -16},  {6, -8},
            {7, -7},   {8, -17},  {9, -20},  {10, -21}, {11, -22}, {12, -23},
            {13, -24}, {14, -25}, {15, -26}, {1, -1},   {16, -1},  {0xFFFFFFFF, -1}};
  for (const auto& c : in) EXPECT_EQ(c.result, ConnMsg_ResultFromStatus(c.status)) << c.status;
}

TEST(ConnMessageTest, HeaderIsLittleEndianAndRequestsTakeFreshSequences) {
  uint8_t a[24] = {}, b[24] = {}, rsp[24] = {}, ind[20] = {};
  const uint32_t first = ConnMsg_WriteHeader(a, 6, 20, CONN_KIND_REQUEST);
  const uint32_t second = ConnMsg_WriteHeader(b, 6, 20, CONN_KIND_REQUEST);
  EXPECT_EQ(first + 1, second);
  const uint8_t want[] = {'C', 'O', 'N', 'N', 6, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(0, memcmp(want, a, sizeof(want)));
  EXPECT_EQ(first, ConnMsg_GetU32(a + 16));

  EXPECT_EQ(0xA1B2C3D4u, ConnMsg_WriteHeader(rsp, 2, 96, CONN_KIND_RESPONSE, 0xA1B2C3D4u));
  const uint8_t seq[] = {0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(0, memcmp(seq, rsp + 16, 4));

  memset(ind, 0xEE, sizeof(ind));
  EXPECT_EQ(0u, ConnMsg_WriteHeader(ind, 7, 488, CONN_KIND_INDICATION));
  EXPECT_EQ(0xEE, ind[16]) << "an indication has no sequence";
}

TEST(ConnMessageTest, PrefixCheckRejectsShortReadsWrongMagicAndBadSizes) {
  struct Case {
    const char* magic;
    uint32_t size;
    size_t read;
    bool ok;
  } cases[] = {
      {"CONN", 16, 12, true},  {"CONN", 4095, 12, true}, {"CONN", 4096, 12, false}, {"CONN", 15, 12, false},
      {"CONN", 12, 12, false}, {"CONX", 20, 12, false},  {"conn", 20, 12, false},   {"CONN", 20, 11, false},
  };
  for (const auto& c : cases) {
    uint8_t p[12];
    memcpy(p, c.magic, 4);
    ConnMsg_PutU32(p + 4, 2);
    ConnMsg_PutU32(p + 8, c.size);
    EXPECT_EQ(c.ok, ConnMsg_CheckPrefix(p, c.read, 4095)) << c.magic << " " << c.size << " " << c.read;
  }
}

TEST(ConnMessageTest, TextFieldsAreCutAndZeroPadded) {
  uint8_t field[8];
  memset(field, 0xFF, sizeof(field));
  ConnMsg_PutText(field, sizeof(field), "abcdefghij");
  EXPECT_EQ(std::string("abcdefg"), std::string(reinterpret_cast<char*>(field)));
  ConnMsg_PutText(field, sizeof(field), "ab");
  const uint8_t want[8] = {'a', 'b', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(want, field, 8));
}

}  // namespace

namespace {

// The reader's framing over a buffer that holds several messages, a part of one, or a header
// no message may have.
TEST(ConnMessageTest, FramesAreFoundWholeOrAskForMoreOrAreRefused) {
  auto header = [](const char* magic, uint32_t size) {
    std::vector<uint8_t> m(size < 12 ? 12 : size, 0);
    memcpy(m.data(), magic, 4);
    ConnMsg_PutU32(m.data() + 8, size);
    return m;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t length;  // how many of them have come
    ConnFrame::Kind kind;
    uint32_t size;
  } cases[] = {
      {"nothing yet", header("CONN", 20), 0, ConnFrame::kNeedMore, 0},
      {"eleven bytes", header("CONN", 20), 11, ConnFrame::kNeedMore, 0},
      {"a header without its body", header("CONN", 20), 19, ConnFrame::kNeedMore, 0},
      {"a whole message", header("CONN", 20), 20, ConnFrame::kWhole, 20},
      {"the largest message", header("CONN", 4095), 4095, ConnFrame::kWhole, 4095},
      {"one byte too large", header("CONN", 4096), 12, ConnFrame::kBad, 0},
      {"smaller than a header", header("CONN", 15), 12, ConnFrame::kBad, 0},
      {"another magic", header("CONX", 20), 12, ConnFrame::kBad, 0},
  };
  for (const auto& c : cases) {
    const ConnFrame f = ConnMsg_NextFrame(c.bytes.data(), c.length, 4095);
    EXPECT_EQ(c.kind, f.kind) << c.name;
    if (c.kind == ConnFrame::kWhole) EXPECT_EQ(c.size, f.size) << c.name;
  }
  // Two messages back to back: the first is found by its own size.
  std::vector<uint8_t> two = header("CONN", 24);
  const auto second = header("CONN", 20);
  two.insert(two.end(), second.begin(), second.end());
  const ConnFrame first = ConnMsg_NextFrame(two.data(), two.size(), 4095);
  ASSERT_EQ(ConnFrame::kWhole, first.kind);
  EXPECT_EQ(24u, first.size);
  EXPECT_EQ(ConnFrame::kWhole, ConnMsg_NextFrame(two.data() + 24, two.size() - 24, 4095).kind);
}

}  // namespace
