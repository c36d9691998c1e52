// The address-change request in a network namespace of the test's own, where the test is the
// only one to change addresses.
#include "platform/net/AddrChange.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/NetNamespacePair.h"
#include "tests/support/RunProgram.h"

namespace {

class AddrChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!_pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  }

  // Adds or removes an address of the PC side's loopback; the kernel has told its listeners
  // when the command returns.
  void Address(const char* verb, const std::string& address) {
    ASSERT_EQ(0,
              kelda_test::Run({"ip", "-n", _pair.PcNamespace(), "addr", verb, address + "/32", "dev", "lo"})
                  .exitCode)
        << verb << " " << address;
  }

  void OnPcSide(const std::function<void()>& work) { ASSERT_TRUE(_pair.RunOnPcSide(work)); }

  kelda_test::NetNamespacePair _pair;
};

TEST_F(AddrChangeTest, ARequestRunsUntilCancelledAndThenAnswersAborted) {
  OnPcSide([&] {
    HANDLE handle = nullptr;
    win::OVERLAPPED overlapped{};
    EXPECT_EQ(DWORD(win::ERROR_INVALID_PARAMETER), win::NotifyAddrChange(&handle, nullptr));
    ASSERT_EQ(DWORD(win::ERROR_IO_PENDING), win::NotifyAddrChange(&handle, &overlapped));
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(size_t(1), win::net::test::RunningAddrChangeRequests());
    EXPECT_EQ(DWORD(win::ERROR_BUSY), win::NotifyAddrChange(&handle, &overlapped)) << "one at a time";
    DWORD bytes = 7;
    EXPECT_FALSE(win::GetOverlappedResult(handle, &overlapped, &bytes, FALSE));
    EXPECT_EQ(DWORD(win::ERROR_IO_INCOMPLETE), win::GetLastError());
    EXPECT_EQ(DWORD(win::WAIT_TIMEOUT), win::WaitForSingleObject(handle, 0));

    EXPECT_TRUE(win::CancelIPChangeNotify(&overlapped));
    EXPECT_EQ(DWORD(win::WAIT_OBJECT_0), win::WaitForSingleObject(handle, 0));
    EXPECT_FALSE(win::GetOverlappedResult(handle, &overlapped, &bytes, TRUE));
    EXPECT_EQ(DWORD(win::ERROR_OPERATION_ABORTED), win::GetLastError());
    EXPECT_EQ(size_t(0), win::net::test::RunningAddrChangeRequests());
    EXPECT_FALSE(win::CancelIPChangeNotify(&overlapped));
    EXPECT_EQ(DWORD(win::ERROR_NOT_FOUND), win::GetLastError());
    EXPECT_TRUE(win::CloseHandle(handle));
  });
}

// The socket stays open between requests: a change that comes while none runs ends the next
// at once, and changes that came together end one request.
TEST_F(AddrChangeTest, EachChangeEndsARequestAndNoneIsLostBetweenRequests) {
  OnPcSide([&] {
    HANDLE handle = nullptr;
    win::OVERLAPPED overlapped{};
    overlapped.hEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD bytes = 0;

    ASSERT_EQ(DWORD(win::ERROR_IO_PENDING), win::NotifyAddrChange(&handle, &overlapped));
    Address("add", "10.99.0.1");
    ASSERT_EQ(DWORD(win::WAIT_OBJECT_0), win::WaitForSingleObject(overlapped.hEvent, 2000));
    EXPECT_TRUE(win::GetOverlappedResult(handle, &overlapped, &bytes, TRUE));
    EXPECT_EQ(DWORD(win::WAIT_OBJECT_0), win::WaitForSingleObject(handle, 0))
        << "the handle is signalled too";

    Address("add", "10.99.0.2");  // no request runs now
    Address("del", "10.99.0.1");
    ASSERT_EQ(DWORD(win::ERROR_IO_PENDING), win::NotifyAddrChange(&handle, &overlapped));
    EXPECT_EQ(DWORD(win::WAIT_OBJECT_0), win::WaitForSingleObject(handle, 2000));
    EXPECT_TRUE(win::GetOverlappedResult(handle, &overlapped, &bytes, TRUE));

    ASSERT_EQ(DWORD(win::ERROR_IO_PENDING), win::NotifyAddrChange(&handle, &overlapped));
    EXPECT_EQ(DWORD(win::WAIT_TIMEOUT), win::WaitForSingleObject(handle, 300)) << "both were taken at once";
    EXPECT_TRUE(win::CancelIPChangeNotify(&overlapped));
    EXPECT_TRUE(win::CloseHandle(handle));
    win::CloseHandle(overlapped.hEvent);
  });
}

}  // namespace
