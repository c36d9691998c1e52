// A dump taken for a fault: the faulting thread first with the fault's registers, and the
// signal in NT_SIGINFO, as readelf and gdb read them; the process records with the process's
// name and ids. The dumped process is a child of the test (a parent may trace its children).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/crash/MiniDump.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "tests/support/RunProgram.h"

namespace {

constexpr char kChildName[] = "dump) (child";

class FaultDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    _file = std::string(root ? root : "/tmp") + "/fault-" + std::to_string(getpid()) + ".core";
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    _child = fork();
    ASSERT_GE(_child, 0);
    if (_child == 0) {
      // A name the kernel's stat line puts in parentheses, holding blanks and parentheses
      // itself; said once taken. Waits to be dumped; ended by the test.
      prctl(PR_SET_NAME, kChildName);
      close(named[0]);
      (void)!write(named[1], "n", 1);
      for (;;) pause();
    }
    close(named[1]);
    char said = 0;
    ASSERT_EQ(read(named[0], &said, 1), 1);
    close(named[0]);
    _process = win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, FALSE, DWORD(_child));
    ASSERT_NE(_process, nullptr);
    _fd = open(_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(_fd, 0);
  }
  void TearDown() override {
    if (_fd >= 0) close(_fd);
    if (_process) win::CloseHandle(_process);
    if (_child > 0) {
      kill(_child, SIGKILL);
      waitpid(_child, nullptr, 0);
    }
    unlink(_file.c_str());
  }

  std::string _file;
  pid_t _child = -1;
  HANDLE _process = nullptr;
  int _fd = -1;
};

TEST_F(FaultDumpTest, TheFaultingThreadShowsItsFaultAndItsRegisters) {
  win::EXCEPTION_RECORD record{};
  win::CONTEXT context{};
  record.ExceptionCode = win::EXCEPTION_ACCESS_VIOLATION;
  record.SignalInfo.si_signo = SIGSEGV;
  record.SignalInfo.si_code = SEGV_MAPERR;
  context.Rip = 0x1234567;
  context.Rsp = 0x7654320;
  context.Rbx = 0xB0B;
  win::EXCEPTION_POINTERS pointers{&record, &context};
  const win::MINIDUMP_EXCEPTION_INFORMATION info{DWORD(_child), &pointers, FALSE};
  ASSERT_TRUE(
      win::MiniDumpWriteDump(_process, DWORD(_child), _fd, win::MiniDumpNormal, &info, nullptr, nullptr))
      << win::GetLastError();
  close(_fd);
  _fd = -1;
  const auto notes = kelda_test::Run({"readelf", "-n", _file});
  EXPECT_NE(notes.out.find("NT_SIGINFO"), std::string::npos) << notes.out;
  const auto gdb = kelda_test::Run(
      {"gdb", "-batch", "-nx", "-ex", "p/x $rip", "-ex", "p/x $rsp", "-ex", "p/x $rbx", "-c", _file});
  EXPECT_NE(gdb.out.find("SIGSEGV"), std::string::npos) << gdb.out;
  EXPECT_NE(gdb.out.find("$1 = 0x1234567"), std::string::npos) << gdb.out;
  EXPECT_NE(gdb.out.find("$2 = 0x7654320"), std::string::npos) << gdb.out;
  EXPECT_NE(gdb.out.find("$3 = 0xb0b"), std::string::npos) << gdb.out;
}

// The process's name and the ids of its parent, group and session, as its stat line gives
// them, in the process note and in every thread's note (read with the kernel's layouts).
TEST_F(FaultDumpTest, TheProcessRecordsCarryItsNameAndIds) {
  ASSERT_TRUE(
      win::MiniDumpWriteDump(_process, DWORD(_child), _fd, win::MiniDumpNormal, nullptr, nullptr, nullptr))
      << win::GetLastError();
  close(_fd);
  _fd = -1;
  const auto notes =
      kelda_test::Run({"/usr/bin/python3", KELDA_SOURCE_DIR "/platform/crash/tests/core_notes.py", _file});
  ASSERT_EQ(notes.exitCode, 0);
  const std::string ids = std::to_string(_child) + " " + std::to_string(getpid()) + " " +
                          std::to_string(getpgrp()) + " " + std::to_string(getsid(0));
  EXPECT_EQ(notes.out, "prstatus " + ids + "\nprpsinfo " + ids + " '" + kChildName + "'\n");
}

TEST_F(FaultDumpTest, AFaultThatCannotBeReadOrIsNotThisProcesssIsRefused) {
  win::EXCEPTION_RECORD record{};
  win::CONTEXT context{};
  win::EXCEPTION_POINTERS pointers{&record, &context};
  win::EXCEPTION_POINTERS dangling{&record, nullptr};
  struct Case {
    const char* what;
    win::MINIDUMP_EXCEPTION_INFORMATION info;
  } cases[] = {
      {"no pointers", {DWORD(_child), nullptr, FALSE}},
      {"no context", {DWORD(_child), &dangling, FALSE}},
      {"pointers of the dumped process that it does not have",
       {DWORD(_child), reinterpret_cast<win::EXCEPTION_POINTERS*>(8), TRUE}},
      {"pointers of this process that it does not have",
       {DWORD(_child), reinterpret_cast<win::EXCEPTION_POINTERS*>(8), FALSE}},
      {"a thread of another process", {DWORD(getpid()), &pointers, FALSE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win::SetLastError(0);
    EXPECT_FALSE(
        win::MiniDumpWriteDump(_process, DWORD(_child), _fd, win::MiniDumpNormal, &c.info, nullptr, nullptr));
    EXPECT_EQ(win::GetLastError(), DWORD(win::ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
