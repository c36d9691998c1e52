// Which memory a dump type takes, from the process's map.
#include <gtest/gtest.h>

#include "platform/crash/core/ElfCore.h"

namespace win::crash {
namespace {

const char kMaps[] =
    "55d0c8a00000-55d0c8a01000 r--p 00000000 08:01 123 /opt/My Program/bin/tool\n"
    "55d0c8a01000-55d0c8a02000 r-xp 00001000 08:01 123 /opt/My Program/bin/tool\n"
    "55d0c9000000-55d0c9021000 rw-p 00000000 00:00 0 [heap]\n"
    "7f0000000000-7f0000800000 rw-p 00000000 00:00 0 \n"
    "7f0000800000-7f0000801000 ---p 00000000 00:00 0 \n"
    "7f1000000000-7f1000002000 r--s 00002000 08:01 77 /tmp/gone (deleted)\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n"
    "7ffd00100000-7ffd00102000 r-xp 00000000 00:00 0 [vdso]\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";

TEST(ElfCoreTest, MapsKeepPathsWithBlanks) {
  const std::vector<Mapping> maps = ParseMaps(kMaps);
  ASSERT_EQ(9u, maps.size());
  EXPECT_EQ("/opt/My Program/bin/tool", maps[0].path);
  EXPECT_EQ(0x1000u, maps[1].offset);
  EXPECT_TRUE(maps[1].execute);
  EXPECT_EQ("", maps[3].path);
  EXPECT_FALSE(maps[4].read);
  EXPECT_EQ("/tmp/gone (deleted)", maps[5].path);
  EXPECT_EQ(0xffffffffff601000u, maps[8].end);
}

TEST(ElfCoreTest, DumpTypesChooseTheirMemory) {
  const std::vector<Mapping> maps = ParseMaps(kMaps);
  // A thread whose stack pointer sits in the anonymous mapping, 0x100 below its top's page.
  const uint64_t threadSp = 0x7f00007fff40;
  struct Case {
    MINIDUMP_TYPE type;
    std::vector<std::pair<uint64_t, uint64_t>> segments;
  };
  const Case cases[] = {
      {MiniDumpNormal,
       {{0x7f00007ff000, 0x7f0000800000},
        {0x7ffd00000000, 0x7ffd00021000},
        {0x7ffd00100000, 0x7ffd00102000}}},
      {MiniDumpWithHandleData,
       {{0x7f00007ff000, 0x7f0000800000},
        {0x7ffd00000000, 0x7ffd00021000},
        {0x7ffd00100000, 0x7ffd00102000}}},
      {MiniDumpWithFullMemory,
       {{0x55d0c8a00000, 0x55d0c8a01000},
        {0x55d0c8a01000, 0x55d0c8a02000},
        {0x55d0c9000000, 0x55d0c9021000},
        {0x7f0000000000, 0x7f0000800000},
        {0x7f1000000000, 0x7f1000002000},
        {0x7ffd00000000, 0x7ffd00021000},
        {0x7ffd00100000, 0x7ffd00102000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const Segment& s : ChooseSegments(maps, c.type, {0x7ffd00020000, threadSp}))
      got.emplace_back(s.start, s.end);
    EXPECT_EQ(c.segments, got);
  }
  // The red zone below the stack pointer reaches into the page below.
  const std::vector<Segment> low = ChooseSegments(maps, MiniDumpNormal, {0x7f00007ff040});
  ASSERT_FALSE(low.empty());
  EXPECT_EQ(0x7f00007fe000u, low[0].start);
}

}  // namespace
}  // namespace win::crash
