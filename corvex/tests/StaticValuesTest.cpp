#include <gtest/gtest.h>

#include "corvex/SUtil.h"
#include "platform/text/DebugOutput.h"

namespace {

TEST(StaticValuesTest, StartEmptyAndHoldWhatIsStored) {
  EXPECT_TRUE(SUtil::_sessionKey.empty());
  EXPECT_TRUE(SUtil::_gSessionKey.empty());
  EXPECT_EQ(0, SUtil::_gUseScramble);
  EXPECT_EQ(0, SUtil::_isKMSDisconnecting);
  EXPECT_EQ(0, SUtil::_isSupportKmsFt);
  EXPECT_EQ(0, SUtil::_isTextHeight);
  EXPECT_EQ(0u, SUtil::_lastChangeModeTime);

  SUtil::SetSupportKmsFt(true);
  EXPECT_EQ(1, SUtil::IsSupportKmsFt());
  SUtil::SetSupportKmsFt(false);
  EXPECT_EQ(0, SUtil::IsSupportKmsFt());
  SUtil::SetTextHeight(17);
  EXPECT_EQ(17, SUtil::GetTextHeight());
  SUtil::SetKMSDisconnecting(1);
  EXPECT_EQ(1, SUtil::_isKMSDisconnecting);
  EXPECT_EQ(45, SUtil::GetCountryCodeCount());

  bool printed = false;
  win::test::SetDebugOutputSink([&](const std::wstring&) { printed = true; });
  const unsigned char bytes[] = {1, 2, 3};
  SUtil::PrintPacket(bytes, 3);
  win::test::SetDebugOutputSink(nullptr);
  EXPECT_FALSE(printed);
}

}  // namespace
