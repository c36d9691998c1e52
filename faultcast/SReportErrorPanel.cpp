#include "faultcast/SReportErrorPanel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/PersonalData.h"
#include "corvex/SUtil.h"
#include "corvex/ProductFolders.h"
#include "corvex/RegistryManager.h"
#include "platform/base/Io.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Morvane\\Morvane Kelda";
constexpr int kSteps = 16;

void Enter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](+)", function); }
void Leave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](-)", function); }

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }
CString Wide(const std::string& text) { return CString(win::Utf8ToWide(text)); }

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// Writes a file that only its owner may read, never through a link at its path.
bool WritePrivateFile(const std::string& path, const std::string& bytes) {
  win::base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return false;
  ::fchmod(fd.get(), 0600);
  return win::base::WriteAll(fd.get(), bytes);
}

}  // namespace

SReportErrorPanel::Settings SReportErrorPanel::ReadSettings() {
  Settings settings;
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kSettingsKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return settings;
  DWORD value = 0, size = sizeof(value), type = 0;
  if (win::RegQueryValueExW(key, L"ReportProgramTimeoutMs", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                            &size) == win::ERROR_SUCCESS &&
      type == win::REG_DWORD && value > 0)
    settings.programTimeoutMs = value;
  win::RegCloseKey(key);
  // A name of at most 260 characters, as the settings store texts (UTF-16 with the terminator).
  char16_t text[261] = {};
  const DWORD read =
      RegistryManager::GetValue(kSettingsKey, L"LicenseViewerLogFolder", text, sizeof(text), 1, 1, 0);
  const CString name(win::Utf16LeBytesToWide(text, read));
  // One plain name inside the product's folder, nothing that leads elsewhere.
  if (!name.IsEmpty() && name != L"." && name != L".." && name.Find(L'/') < 0 && name.Find(L'\\') < 0)
    settings.licenseViewerLogFolder = name;
  return settings;
}

SReportErrorPanel::SReportErrorPanel(IReportPanelHost& host, std::shared_ptr<win::Clock> clock,
                                     Settings settings)
    : copyFile(win::CopyFileW),
      _host(host),
      _clock(clock ? std::move(clock)
                   : std::shared_ptr<win::Clock>(&win::DefaultClock(), [](win::Clock*) {})),
      _settings(std::move(settings)),
      _cancelEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _stopCheckEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SReportErrorPanel::~SReportErrorPanel() {
  _cancelled = 1;
  win::SetEvent(_cancelEvent);
  const uint64_t one = 1;
  win::base::WriteAll(_cancelFd.get(), &one, sizeof(one));
  if (_worker.joinable()) _worker.join();
  StopQuorvelCheck();
  win::CloseHandle(_cancelEvent);
  win::CloseHandle(_stopCheckEvent);
}

void SReportErrorPanel::OnLoad() {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::OnLoad";
  Enter(kFunction);
  ChangePhase(1);
  Leave(kFunction);
}

void SReportErrorPanel::ChangePhase(int phase) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::ChangePhase";
  Enter(kFunction);
  {
    std::lock_guard<std::mutex> guard(_lock);
    _phase = phase;
    _barPosition = 0;
    _percentText.Format(L"0%c", L'%');
  }
  // One collection per process.
  {
    std::lock_guard<std::mutex> guard(_workerLock);
    if (!_worker.joinable()) {
      _workerRunning = true;
      _cancelled = 0;
      _worker = std::thread([this] {
        StartCompressfaultcastTh();
        {
          std::lock_guard<std::mutex> ended(_workerLock);
          _workerRunning = false;
        }
        _workerEnded.notify_all();
      });
    }
  }
  _host.Invalidate();
  Leave(kFunction);
}

bool SReportErrorPanel::Pause(DWORD ms, HANDLE wake) {
  HANDLE timer = win::CreateWaitableTimerW(nullptr, TRUE, nullptr, _clock);
  win::LARGE_INTEGER due{};
  due.QuadPart = -LONGLONG(ms) * 10000;
  win::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  const HANDLE handles[2] = {timer, wake};
  const DWORD woke = win::WaitForMultipleObjects(2, handles, FALSE, win::INFINITE);
  win::CloseHandle(timer);
  return woke == win::WAIT_OBJECT_0;
}

std::string SReportErrorPanel::MakeTemporaryFolder() {
  const std::string temp = win::fs::FolderPath(win::fs::Folder::Temp);
  const std::string folder = temp + "/MorvaneKeldafaultcast";
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  // Only a real folder of this user that nobody else may enter is used as it is.
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
    ::chmod(folder.c_str(), 0700);
    return folder + "/";
  }
  std::string fresh = temp + "/MorvaneKeldafaultcast.XXXXXX";
  if (!::mkdtemp(fresh.data())) return std::string();
  return fresh + "/";
}

void SReportErrorPanel::RemoveTemporaryFolder(const std::string& folder) {
  if (folder.empty()) return;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      struct stat st {};
      // unlink removes a link itself, never what it points to; folders stay.
      if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

CString SReportErrorPanel::ArchivePath(uint64_t fileTime) {
  win::FILETIME utc{DWORD(fileTime), DWORD(fileTime >> 32)}, local{};
  SYSTEMTIME now{};
  win::FileTimeToLocalFileTime(&utc, &local);
  win::FileTimeToSystemTime(&local, &now);
  CString archive;
  archive.Format(L"%s/MorvaneKeldaLog_%04d-%02d-%02d_%02d-%02d-%02d.zip",
                 win::fs::FolderPathW(win::fs::Folder::Desktop).c_str(), int(now.wYear), int(now.wMonth),
                 int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond));
  return archive;
}

void SReportErrorPanel::StartCompressfaultcastTh() {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::StartCompressfaultcastTh";
  Enter(kFunction);
  // 1. The archive's name from the local time.
  const CString archive = ArchivePath(_clock->NowFileTime());
  {
    std::lock_guard<std::mutex> guard(_lock);
    _archivePath = archive;
  }
  // 2. The temporary folder and the list.
  const std::string temporary = MakeTemporaryFolder();
  const CString temp = Wide(temporary);
  CStringList files;
  const std::string localTemp = win::fs::FolderPath(win::fs::Folder::Temp) + "/";
  const std::string roaming =
      win::fs::FolderPath(win::fs::Folder::RoamingAppData) + "/Morvane/Morvane Kelda/";
  const std::string common = win::fs::FolderPath(win::fs::Folder::CommonAppData) + "/Morvane/";

  // 3. The sources, one step each.
  const std::function<void()> steps[kSteps - 1] = {
      [&] { CollectLogFiles(files, Wide(localTemp), L"log", L"Morvane_Kelda_", L""); },
      [&] { CollectLogFiles(files, Wide(corvex::DumpFolder() + "/"), L"dmp", L"", L""); },
      [&] {
        CollectLogFiles(files, Wide(roaming) + _settings.licenseViewerLogFolder + L"/", L"log", L"", L"");
      },
      [&] { CollectLogFiles(files, Wide(roaming + "MorvaneKeldaWPFLog/"), L"log", L"", L""); },
      [&] {
        if (temporary.empty()) return;
        const CString path = temp + L"ComputerInfo.txt";
        SUtil::WriteComputerInfo(path);
        ::chmod(Narrow(path).c_str(), 0600);
        AddToLogFileList(files, path);
      },
      [&] { CollectLogFiles(files, Wide(common + "Quillan/"), L"log", L"", L""); },
      [&] { CollectLogFiles(files, Wide(common + "USB Driver Installer/"), L"log", L"", L""); },
      // No driver set-up log exists here.
      [&] { _Log(1, kFunction, __LINE__, L"File is not exist. filePath: %s", L"inf/setupapi.dev.log"); },
      [&] {
        if (temporary.empty()) return;
        _Log(1, kFunction, __LINE__, L"Event Logs Path: %s", L"journalctl");
        const CString path = temp + L"Journal.log";
        if (ExecuteShell(L"open", "journalctl",
                         {"-b", "--no-pager", "-o", "short-iso", "-t", "kernel", "-t", "pontisvc"}, path))
          AddToLogFileList(files, path);
      },
      [&] { CollectLogFiles(files, Wide(common + "Relaxis/"), L"log", L"", L""); },
      [&] {
        // There is no elevation here: the report is the one an ordinary user may read.
        if (!temporary.empty())
          ExecuteShell(L"runas", "nmcli", {"-t", "device", "show"}, temp + L"NetworkReport.txt");
      },
      [&] {
        const CString path = temp + L"NetworkReport.txt";
        if (!temporary.empty() && SUtil::FileExist(path)) {
          _Log(1, kFunction, __LINE__, L"wlan Report Logs Path: %s", temp.GetString());
          AddToLogFileList(files, path);
        } else {
          _Log(1, kFunction, __LINE__, L"File is not exist. filePath: %s", path.GetString());
        }
      },
      [&] {
        if (!temporary.empty())
          CollectLogFiles(files, Wide(corvex::LogFolder(false) + "/"), L"log", L"",
                          temp.Left(temp.GetLength() - 1));
      },
      [&] { CollectLogFiles(files, Wide(localTemp), L"log", L"dd_vcredist_x86", L""); },
      [&] {
        if (temporary.empty()) return;
        const CString path = temp + L"DisplayReport.txt";
        if (ExecuteShell(L"open", "glxinfo", {"-B"}, path)) AddToLogFileList(files, path);
      },
  };
  bool cancelled = false;
  for (int step = 1; step < kSteps && !cancelled; ++step) {
    cancelled = Cancelled();
    if (cancelled) break;
    steps[step - 1]();
    cancelled = Cancelled() || !Pause(100, _cancelEvent);
    if (!cancelled) SetProgress(step);
  }

  // 16. The archive (only its owner may read it), then the clean-up whatever came of it.
  int written = 0;
  if (!cancelled) {
    const std::string path = Narrow(archive);
    win::base::UniqueFd made(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (made) {
      ::fchmod(made.get(), 0600);
      made.reset();
      written = SUtil::MakeZipFile(files, archive);
    }
    cancelled = Cancelled();
  }
  RemoveTemporaryFolder(temporary);
  if (!cancelled) {
    SetProgress(kSteps);
    cancelled = !Pause(1000, _cancelEvent);
  }
  if (cancelled) {
    // Nothing of a cancelled run stays behind.
    ::unlink(Narrow(archive).c_str());
    _Log(1, kFunction, __LINE__, L"[%s] cancelled", kFunction);
    Leave(kFunction);
    return;
  }
  auto record = std::make_unique<ReportCompletion>();
  record->target = this;
  record->failed = written == 0 ? 1 : 0;
  record->archivePath = archive;
  _host.Invoke(std::move(record));
  Leave(kFunction);
}

void SReportErrorPanel::CollectLogFiles(CStringList& list, CString folder, CString extension, CString keyword,
                                        CString destination) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::CollectLogFiles";
  Enter(kFunction);
  const std::string source = Narrow(folder);
  const std::string tail = "." + Narrow(extension);
  const std::string word = Narrow(keyword);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(source.c_str())) {
    while (const dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
    ::closedir(dir);
  }
  // The order of the archive does not depend on the file system's.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == ".." || !EndsWithNoCase(name, tail)) continue;
    const std::string path = source + name;
    struct stat st {};
    // Links are not followed out of the folder; only regular files are collected.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const CString full = Wide(path);
    _Log(1, kFunction, __LINE__, L"filePath: %s", full.GetString());
    if (!word.empty() && path.find(word) == std::string::npos) continue;
    if (destination.IsEmpty()) {
      list.AddTail(full);
      _Log(1, kFunction, __LINE__, word.empty() ? L"1. filePath: %s" : L"3. filePath: %s", full.GetString());
      continue;
    }
    const CString copy = CopyToTempPath(folder, destination, Wide(name));
    _Log(1, kFunction, __LINE__, word.empty() ? L"2. filePath: %s" : L"4. filePath: %s", full.GetString());
    // A copy that is not there would fail the whole archive.
    struct stat copied {};
    if (::lstat(Narrow(copy).c_str(), &copied) == 0 && S_ISREG(copied.st_mode)) list.AddTail(copy);
  }
  Leave(kFunction);
}

CString SReportErrorPanel::CopyToTempPath(CString source, CString destination, CString name) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::CopyToTempPath";
  Enter(kFunction);
  const CString from = source + name;
  const CString to = destination + L"/" + name;
  _Log(1, kFunction, __LINE__, L"src: %s", from.GetString());
  _Log(1, kFunction, __LINE__, L"dst: %s", to.GetString());
  if (!copyFile(from.GetString(), to.GetString(), FALSE)) {
    _Log(1, kFunction, __LINE__, L"Error: ErrorCode = %d", int(win::GetLastError()));
    ::unlink(Narrow(to).c_str());
  } else {
    ::chmod(Narrow(to).c_str(), 0600);
  }
  Leave(kFunction);
  return to;
}

void SReportErrorPanel::AddToLogFileList(CStringList& list, const CString& path) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::AddToLogFileList";
  Enter(kFunction);
  struct stat st {};
  if (::lstat(Narrow(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    list.AddTail(path);
    _Log(1, kFunction, __LINE__, L"filePath: %s", path.GetString());
  } else {
    _Log(1, kFunction, __LINE__, L"File is not exist. filePath: %s", path.GetString());
  }
  Leave(kFunction);
}

bool SReportErrorPanel::ExecuteShell(const CString& verb, const std::string& program,
                                     const std::vector<std::string>& args, const CString& outputPath) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::ExecuteShell";
  std::string line = program;
  for (const std::string& a : args) line += " " + a;
  _Log(1, kFunction, __LINE__, L"[%s](+) %s", kFunction, Wide(line).GetString());
  (void)verb;
  std::string output;
  DWORD exitCode = 0;
  const DWORD result = win::process::RunAndCapture(program, args, output, exitCode,
                                                   _settings.programTimeoutMs, _cancelFd.get());
  bool written = false;
  if (result == DWORD(win::ERROR_SUCCESS)) {
    written = WritePrivateFile(Narrow(outputPath), corvex::MaskPersonalData(output));
  } else {
    _Log(1, kFunction, __LINE__, L"[%s] %S did not run whole (%d)", kFunction, program.c_str(), int(result));
  }
  Leave(kFunction);
  return written;
}

void SReportErrorPanel::SetProgress(int step) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::SetProgress";
  _Log(1, kFunction, __LINE__, L"[%s](+) %d", kFunction, step);
  const float share = float(step) * 0.0625f * 100.0f;
  const int percent = int(std::max(share, 0.0f));
  {
    std::lock_guard<std::mutex> guard(_lock);
    _percent = percent;
    _barPosition = std::min(percent, 100);
    _percentText.Format(L"%d%c", percent, L'%');
  }
  _host.Invalidate();
  _Log(1, kFunction, __LINE__, L"[%s](-) %d", kFunction, percent);
}

void SReportErrorPanel::CancelClicked() {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::Button_Clicked";
  Enter(kFunction);
  bool cancel = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    cancel = _percent != 100;
  }
  if (cancel) {
    _cancelled = 1;
    win::SetEvent(_cancelEvent);
    const uint64_t one = 1;
    win::base::WriteAll(_cancelFd.get(), &one, sizeof(one));
    _host.SendUserMessage(UM_CLOSE_REPORT_WINDOW);
  }
  Leave(kFunction);
}

void SReportErrorPanel::Dispatcher_Invoked(const ReportCompletion& record) {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::Dispatcher_Invoked";
  _Log(1, kFunction, __LINE__, L"[%s] ---> arg: %d ", kFunction, int(record.category));
  if (record.category != ReportCompletion::kCategory) return;
  if (record.failed == 0) {
    {
      std::lock_guard<std::mutex> guard(_lock);
      _barPosition = 100;
      _percentText.Format(L"100%c", L'%');
    }
    _host.Invalidate();
    _host.SendUserMessage(UM_SHOW_ISSUE_PANEL);
  } else {
    _host.SendUserMessage(UM_SHOW_FAILED_PANEL);
  }
}

bool SReportErrorPanel::WaitForWorker(DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(_workerLock);
  return _workerEnded.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !_workerRunning; });
}

void SReportErrorPanel::SetQuorvelSupported() {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::SetQuorvelSupported";
  _Log(1, kFunction, __LINE__, L"Checking for Morvane Quorvel Support");
  // The 5 s count from now, however late the thread starts.
  _checkStart = _clock->TickMs();
  if (!_checker.joinable()) _checker = std::thread([this] { CheckQuorvelSupportTh(); });
}

void SReportErrorPanel::StopQuorvelCheck() {
  win::SetEvent(_stopCheckEvent);
  if (_checker.joinable()) _checker.join();
}

void SReportErrorPanel::CheckQuorvelSupportTh() {
  constexpr const wchar_t* kFunction = L"SReportErrorPanel::CheckQuorvelSupportTh";
  const uint64_t deadline = _checkStart + 5000;
  uint64_t next = _checkStart;
  while (_clock->TickMs() < deadline) {
    if (EnvironVar::GetIsQuorvelSupported() != 0) {
      _Log(1, kFunction, __LINE__, L"Morvane Quorvel is supported.");
      _quorvelSupported = 1;
      _host.Invalidate();
      return;
    }
    // Each pause ends 100 ms after the last one was due, so the checks keep their times
    // however late this thread runs.
    next += 100;
    // The clock is looked at until it reaches the time: a timer armed from "now" would lose
    // a step whenever the clock moved between the reading and the arming.
    while (_clock->TickMs() < next)
      if (win::WaitForSingleObject(_stopCheckEvent, 5) == win::WAIT_OBJECT_0) return;
    _Log(1, kFunction, __LINE__, L"Waiting for Morvane Quorvel Support...");
  }
  _Log(1, kFunction, __LINE__, L"Timeout! Morvane Quorvel is NOT supported.");
}

SReportErrorPanel::View SReportErrorPanel::Snapshot() {
  std::lock_guard<std::mutex> guard(_lock);
  return View{_percent,    _percentText, _barPosition, _phase, _cancelled.load(), _quorvelSupported.load(),
              _archivePath};
}
