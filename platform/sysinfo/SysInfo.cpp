#include "platform/sysinfo/SysInfo.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"  // GetCurrentProcess
#include "platform/text/Convert.h"

namespace win {
namespace sysinfo {
namespace {

std::mutex gRootsLock;
Roots gRoots;

Roots CurrentRoots() {
  std::lock_guard<std::mutex> lock(gRootsLock);
  return gRoots;
}

std::string Trimmed(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// A value of meminfo or status ("Name:   123 kB") in bytes; false when it is not there.
bool KibValue(const std::string& text, const std::string& name, ULONGLONG& bytes) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    bytes = std::strtoull(line.c_str() + name.size() + 1, nullptr, 10) * 1024ULL;
    return true;
  }
  return false;
}

}  // namespace

bool FirmwareDescriptionPresent() {
  struct stat st;
  return ::stat(CurrentRoots().dmi.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadManufacturer(std::wstring& manufacturer) {
  std::string text;
  if (!fs::ReadWholeFile(CurrentRoots().dmi + "/sys_vendor", text)) return false;
  manufacturer = Utf8ToWide(Trimmed(text));
  return true;
}

bool ReadChassisTypes(std::vector<int>& types) {
  std::string text;
  if (!fs::ReadWholeFile(CurrentRoots().dmi + "/chassis_type", text)) return false;
  types.clear();
  std::istringstream in(text);
  for (int code; in >> code;) types.push_back(code);
  return true;
}

namespace test {
void SetRoots(const Roots& roots) {
  std::lock_guard<std::mutex> lock(gRootsLock);
  gRoots = roots;
}
}  // namespace test

}  // namespace sysinfo

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = DWORD(::sysconf(_SC_PAGESIZE));
  info->dwAllocationGranularity = 65536;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = online > 0 ? DWORD(online) : 1;
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
}

BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return FALSE;
  auto units = [](const timeval& t) {
    return U64ToFileTime(uint64_t(t.tv_sec) * 10000000ULL + uint64_t(t.tv_usec) * 10ULL);
  };
  if (creation) *creation = FILETIME{0, 0};
  if (exit) *exit = FILETIME{0, 0};
  if (kernel) *kernel = units(usage.ru_stime);
  if (user) *user = units(usage.ru_utime);
  return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text;
  ULONGLONG total = 0, available = 0, swapTotal = 0, swapFree = 0;
  if (!fs::ReadWholeFile(sysinfo::CurrentRoots().proc + "/meminfo", text) ||
      !sysinfo::KibValue(text, "MemTotal", total)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Kernels before 3.14 have no MemAvailable; free memory is the nearest they tell.
  if (!sysinfo::KibValue(text, "MemAvailable", available)) sysinfo::KibValue(text, "MemFree", available);
  sysinfo::KibValue(text, "SwapTotal", swapTotal);
  sysinfo::KibValue(text, "SwapFree", swapFree);
  status->ullTotalPhys = total;
  status->ullAvailPhys = std::min(available, total);
  status->dwMemoryLoad = total ? DWORD((total - status->ullAvailPhys) * 100 / total) : 0;
  status->ullTotalPageFile = total + swapTotal;
  status->ullAvailPageFile = status->ullAvailPhys + swapFree;
  status->ullTotalVirtual = 1ULL << 47;
  status->ullAvailVirtual = status->ullTotalVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::string text;
  ULONGLONG resident = 0, peak = 0, swapped = 0;
  if (!fs::ReadWholeFile(sysinfo::CurrentRoots().proc + "/self/status", text) ||
      !sysinfo::KibValue(text, "VmRSS", resident)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!sysinfo::KibValue(text, "VmHWM", peak)) peak = resident;
  sysinfo::KibValue(text, "VmSwap", swapped);
  std::memset(counters, 0, sizeof(PROCESS_MEMORY_COUNTERS));
  counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
  counters->WorkingSetSize = SIZE_T(resident);
  counters->PeakWorkingSetSize = SIZE_T(peak);
  counters->PagefileUsage = SIZE_T(swapped);
  counters->PeakPagefileUsage = SIZE_T(swapped);
  return TRUE;
}

// --- PDH -----------------------------------------------------------------------------------------
namespace {

struct CpuSample {
  ULONGLONG busy = 0;
  ULONGLONG total = 0;
};

// A counter's handle; the query that holds it is found by looking, so that a handle of a
// closed query is never followed.
struct Counter {};

struct Query {
  std::vector<std::unique_ptr<Counter>> counters;
  int collected = 0;
  CpuSample previous, last;
};

std::mutex gPdhLock;
std::unordered_set<Query*> gQueries;

bool ReadCpu(CpuSample& sample) {
  std::string text;
  if (!fs::ReadWholeFile(sysinfo::CurrentRoots().proc + "/stat", text)) return false;
  std::istringstream in(text.substr(0, text.find('\n')));
  std::string name;
  in >> name;
  if (name != "cpu") return false;
  // user nice system idle iowait irq softirq steal (guest time is inside user already)
  ULONGLONG v[8] = {};
  for (int i = 0; i < 8 && in >> v[i]; ++i) {
  }
  sample.total = 0;
  for (ULONGLONG x : v) sample.total += x;
  sample.busy = sample.total - v[3] - v[4];
  return true;
}

Query* QueryOf(PDH_HQUERY handle) {
  auto* q = static_cast<Query*>(handle);
  return gQueries.count(q) ? q : nullptr;
}

}  // namespace

PDH_STATUS PdhOpenQueryW(const wchar_t*, DWORD_PTR, PDH_HQUERY* query) {
  if (!query) return PDH_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(gPdhLock);
  auto* q = new Query();
  gQueries.insert(q);
  *query = q;
  return ERROR_SUCCESS;
}

PDH_STATUS PdhAddEnglishCounterW(PDH_HQUERY query, const wchar_t* path, DWORD_PTR, PDH_HCOUNTER* counter) {
  if (!path || !counter) return PDH_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(gPdhLock);
  Query* q = QueryOf(query);
  if (!q) return PDH_INVALID_HANDLE;
  const std::wstring wanted = FoldCase(std::wstring_view(path));
  if (wanted.rfind(FoldCase(std::wstring_view(L"\\Processor(")), 0) != 0) return PDH_CSTATUS_NO_OBJECT;
  if (wanted != FoldCase(std::wstring_view(L"\\Processor(_Total)\\% Processor Time")))
    return PDH_CSTATUS_NO_COUNTER;
  q->counters.push_back(std::make_unique<Counter>());
  *counter = q->counters.back().get();
  return ERROR_SUCCESS;
}

PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) {
  std::lock_guard<std::mutex> lock(gPdhLock);
  Query* q = QueryOf(query);
  if (!q) return PDH_INVALID_HANDLE;
  CpuSample now;
  if (!ReadCpu(now)) return PDH_NO_DATA;
  q->previous = q->last;
  q->last = now;
  ++q->collected;
  return ERROR_SUCCESS;
}

PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, DWORD* type,
                                       PDH_FMT_COUNTERVALUE* value) {
  if (!value || !(format & PDH_FMT_DOUBLE)) return PDH_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(gPdhLock);
  auto* c = static_cast<Counter*>(counter);
  Query* owner = nullptr;
  for (Query* q : gQueries)
    for (const auto& mine : q->counters)
      if (mine.get() == c) owner = q;
  if (!owner) return PDH_INVALID_HANDLE;
  if (type) *type = 0;
  if (owner->collected < 2) {
    value->CStatus = DWORD(PDH_INVALID_DATA);
    return PDH_INVALID_DATA;
  }
  // The kernel's iowait may step back between samples, and the sum with it; the share stays
  // within 0 and 100.
  const long long total = std::max(0LL, (long long)(owner->last.total - owner->previous.total));
  const long long busy =
      std::clamp((long long)(owner->last.busy) - (long long)(owner->previous.busy), 0LL, total);
  value->CStatus = 0;
  value->doubleValue = total ? 100.0 * double(busy) / double(total) : 0.0;
  return ERROR_SUCCESS;
}

PDH_STATUS PdhCloseQuery(PDH_HQUERY query) {
  std::lock_guard<std::mutex> lock(gPdhLock);
  Query* q = QueryOf(query);
  if (!q) return PDH_INVALID_HANDLE;
  gQueries.erase(q);
  delete q;
  return ERROR_SUCCESS;
}

}  // namespace win
