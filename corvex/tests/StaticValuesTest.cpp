#include <gtest/gtest.h>

#include <string>

#include "corvex/SUtil.h"
#include "corvex/app/CorvexApp.h"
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

// The library's application object is made and initialised as the library loads, and the
// program that loads it keeps its own application object.
TEST(StaticValuesTest, TheLibrarysApplicationIsInitialisedAtLoadAndIsNotTheProgramsOwn) {
  EXPECT_TRUE(corvex::theAppLoad.Initialized());
  EXPECT_EQ(nullptr, win::AfxGetApp());
  win::CWinApp program(L"faultcast");
  EXPECT_EQ(&program, win::AfxGetApp());
  EXPECT_TRUE(corvex::theApp.InitInstance());
  ASSERT_NE(nullptr, corvex::theApp.m_pszAppName);
  EXPECT_NE(L"faultcast", std::wstring(corvex::theApp.m_pszAppName));
}

}  // namespace
