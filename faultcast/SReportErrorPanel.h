// The error reporter's first panel: collects the product's logs, crash dumps and system
// reports into MorvaneKeldaLog_<time>.zip on the desktop, showing the progress, and hands the
// result to its window.
//
// The collection runs once, on a worker thread of its own; the support-app check on another.
// Both reach the window only through IReportPanelHost (Invoke, Invalidate). Their pauses and
// the check's deadline read the clock given to the panel, so a test runs them on a fake one.
// A Cancel stops the worker at its next step: a program it runs is ended, its temporary files
// and any archive it made are deleted, and no completion follows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "faultcast/IReportPanelHost.h"
#include "platform/base/UniqueFd.h"
#include "platform/sync/Clock.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class SReportErrorPanel {
 public:
  // Where the folders that the collection reads lie, and what it may run.
  struct Settings {
    // How long a program that writes a report may run before it is ended.
    DWORD programTimeoutMs = 120000;
    // The log folder of the licence-agreement viewer, inside the product's roaming folder.
    CString licenseViewerLogFolder = L"MorvaneKeldaLicenseViewer";
  };
  // The settings as the user's settings key holds them (`ReportProgramTimeoutMs`,
  // `LicenseViewerLogFolder`; a folder name that is not one plain name gives the default).
  static Settings ReadSettings();

  // clock: what the pauses and the check's deadline read (the platform's when null).
  SReportErrorPanel(IReportPanelHost& host, std::shared_ptr<win::Clock> clock = nullptr,
                    Settings settings = ReadSettings());
  // Cancels a collection still running and waits for it.
  ~SReportErrorPanel();
  SReportErrorPanel(const SReportErrorPanel&) = delete;
  SReportErrorPanel& operator=(const SReportErrorPanel&) = delete;

  // UI thread: the panel is shown for the first time; the collection starts.
  void OnLoad();
  void ChangePhase(int phase);
  // UI thread: the Cancel button. Below 100 percent: cancelled, and the window is asked to
  // close (UM_CLOSE_REPORT_WINDOW).
  void CancelClicked();
  // UI thread: the completion record.
  void Dispatcher_Invoked(const ReportCompletion& record);
  // Starts the support-app check (the command line's "/s 1").
  void SetQuorvelSupported();
  // Waits up to timeoutMs of real time for the worker (after a Cancel, its clean-up); true
  // when it has ended or never started.
  bool WaitForWorker(DWORD timeoutMs);
  // Ends the support-app check early and waits for it.
  void StopQuorvelCheck();

  // The steps, public for the tests of one step.
  void StartCompressfaultcastTh();
  void CheckQuorvelSupportTh();
  // Adds the regular files of folder whose names end in "." + extension (any case) and whose
  // full path holds keyword (when given); with a destination, copies of them made there. Links
  // and folders are skipped; a copy that failed is not listed.
  void CollectLogFiles(CStringList& list, CString folder, CString extension, CString keyword,
                       CString destination);
  // destination + "/" + name, copied from source + name (source ends with '/').
  CString CopyToTempPath(CString source, CString destination, CString name);
  void AddToLogFileList(CStringList& list, const CString& path);
  // Runs program with args, its output written to outputPath with personal data masked;
  // false when it could not run whole (not found, ended at the time limit, cancelled).
  bool ExecuteShell(const CString& verb, const std::string& program, const std::vector<std::string>& args,
                    const CString& outputPath);
  void SetProgress(int step);
  // "<desktop>/MorvaneKeldaLog_<local date>_<time>.zip" for a time (FILETIME units, UTC).
  static CString ArchivePath(uint64_t fileTime);
  // The panel's clock.
  win::Clock& GetClock() { return *_clock; }

  // What the window shows; any thread.
  struct View {
    int percent = 0;
    CString percentText;
    int barPosition = 0;
    int phase = 0;
    int cancelled = 0;
    int quorvelSupported = 0;
    CString archivePath;
  };
  View Snapshot();

  // Test seam: the file copy (CopyFileW's form).
  std::function<BOOL(const wchar_t*, const wchar_t*, BOOL)> copyFile;

 private:
  // Waits ms on the panel's clock; false when wake was set first.
  bool Pause(DWORD ms, HANDLE wake);
  bool Cancelled() const { return _cancelled.load() != 0; }
  // The run's temporary folder, made 0700 and ours, with a trailing '/'; empty when none.
  std::string MakeTemporaryFolder();
  // Deletes the files in folder (never following a link) and the folder itself.
  static void RemoveTemporaryFolder(const std::string& folder);

  IReportPanelHost& _host;
  std::shared_ptr<win::Clock> _clock;
  const Settings _settings;
  std::mutex _lock;  // the texts and numbers that the window reads
  CString _archivePath;
  int _percent = 0;
  CString _percentText;
  int _barPosition = 0;
  int _phase = 0;
  std::atomic<int> _cancelled{0};
  std::atomic<int> _quorvelSupported{0};
  HANDLE _stopCheckEvent = nullptr;
  uint64_t _checkStart = 0;
  // Set on Cancel: wakes the worker's pauses and ends a program it runs.
  HANDLE _cancelEvent = nullptr;
  win::base::UniqueFd _cancelFd;
  std::thread _worker;
  std::thread _checker;
  std::mutex _workerLock;
  std::condition_variable _workerEnded;
  bool _workerRunning = false;
};
