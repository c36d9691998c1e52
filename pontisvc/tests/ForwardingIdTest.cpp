// Rule and connection ids: 1000 up to 65529, then 1000 again, also when threads race for them.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "pontisvc/data/Forwarding.h"

namespace {

TEST(ForwardingIdTest, IdsRunFrom1000To65529AndStartAgain) {
  std::atomic<uint16_t> counter{1000};
  EXPECT_EQ(1000, Connsvc_Data_NextId(counter));
  EXPECT_EQ(1001, Connsvc_Data_NextId(counter));
  counter = 65528;
  EXPECT_EQ(65528, Connsvc_Data_NextId(counter));
  EXPECT_EQ(65529, Connsvc_Data_NextId(counter));
  EXPECT_EQ(1000, Connsvc_Data_NextId(counter));
  EXPECT_EQ(1001, Connsvc_Data_NextId(counter));
}

TEST(ForwardingIdTest, RacingThreadsNeverGetAnIdOutsideTheRangeOrTwice) {
  std::atomic<uint16_t> counter{65000};
  std::vector<std::vector<uint16_t>> got(4);
  std::vector<std::thread> threads;
  for (auto& ids : got)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) ids.push_back(Connsvc_Data_NextId(counter));
    });
  for (auto& t : threads) t.join();
  std::set<uint16_t> all;
  for (const auto& ids : got)
    for (uint16_t id : ids) {
      EXPECT_GE(id, 1000);
      EXPECT_LE(id, 65529);
      all.insert(id);
    }
  EXPECT_EQ(800u, all.size());
}

}  // namespace
