// What Windows tells about the machine: its maker and chassis (the firmware's tables that WMI
// shows as Win32_ComputerSystem and Win32_SystemEnclosure), processors, memory, and the
// processor-time counter of the performance-data helper.
//
// The sources are the kernel's: /sys/class/dmi/id for the firmware's description, /proc for
// memory and processor time. A test points them at fixture trees with
// win::sysinfo::test::SetRoots. Any thread may call these functions.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// --- The firmware's description (WMI's classes) ---------------------------------------------
namespace sysinfo {

// Win32_ComputerSystem.Manufacturer: the system vendor; false when the description cannot be
// read (no firmware tables, as in many virtual machines and on other architectures).
bool ReadManufacturer(std::wstring& manufacturer);
// Win32_SystemEnclosure.ChassisTypes: the SMBIOS chassis codes of the enclosure (the kernel
// reports one); false when the description cannot be read.
bool ReadChassisTypes(std::vector<int>& types);
// Whether the firmware's description is there at all (the connection WMI would open).
bool FirmwareDescriptionPresent();

struct Roots {
  std::string dmi = "/sys/class/dmi/id";
  std::string proc = "/proc";
};

namespace test {
// Installs the folders to read; a default Roots restores the machine's own.
void SetRoots(const Roots& roots);
}  // namespace test

}  // namespace sysinfo

// --- Processors and memory -------------------------------------------------------------------
struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

// The processors online for this process.
void GetSystemInfo(SYSTEM_INFO* info);
// GetProcessTimes of the calling process (GetCurrentProcess()); creation and exit times are
// not kept and read 0. FALSE with ERROR_INVALID_HANDLE for any other handle.
BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
};

struct PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};

// From meminfo: physical memory (MemTotal, MemAvailable), swap as the page file. FALSE with
// ERROR_INVALID_PARAMETER when dwLength is not the record's size, ERROR_NOT_SUPPORTED when
// meminfo cannot be read.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// The calling process's resident set (VmRSS, VmHWM of self/status) as its working set.
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);

// --- The performance-data helper (PDH) ---------------------------------------------------------
using PDH_STATUS = LONG;
using PDH_HQUERY = HANDLE;
using PDH_HCOUNTER = HANDLE;
constexpr PDH_STATUS PDH_CSTATUS_NO_OBJECT = PDH_STATUS(0xC0000BB8);
constexpr PDH_STATUS PDH_CSTATUS_NO_COUNTER = PDH_STATUS(0xC0000BB9);
constexpr PDH_STATUS PDH_INVALID_HANDLE = PDH_STATUS(0xC0000BBC);
constexpr PDH_STATUS PDH_INVALID_ARGUMENT = PDH_STATUS(0xC0000BBD);
constexpr PDH_STATUS PDH_INVALID_DATA = PDH_STATUS(0xC0000BC6);
constexpr PDH_STATUS PDH_NO_DATA = PDH_STATUS(0x800007D5);
constexpr DWORD PDH_FMT_DOUBLE = 0x00000200;

struct PDH_FMT_COUNTERVALUE {
  DWORD CStatus;
  double doubleValue;
};

PDH_STATUS PdhOpenQueryW(const wchar_t* dataSource, DWORD_PTR userData, PDH_HQUERY* query);
// Only "\Processor(_Total)\% Processor Time" is known: the share of time the processors were
// not idle (the stat file's idle and iowait against the sum of its cpu line) between the
// query's last two collections.
PDH_STATUS PdhAddEnglishCounterW(PDH_HQUERY query, const wchar_t* path, DWORD_PTR userData,
                                 PDH_HCOUNTER* counter);
PDH_STATUS PdhCollectQueryData(PDH_HQUERY query);
// PDH_INVALID_DATA until the query has been collected twice.
PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, DWORD* type,
                                       PDH_FMT_COUNTERVALUE* value);
PDH_STATUS PdhCloseQuery(PDH_HQUERY query);

}  // namespace win

PLATFORM_API_END
