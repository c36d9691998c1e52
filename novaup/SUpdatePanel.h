// The update panel: downloads the installer that the command line names into the user
// folder, checks that the maker signed it, and runs it with "/Liveupdate=1". When the user
// cancels, or gives up after a failed download, the main program is started again instead.
//
// The download is the web client's; its worker thread runs the callback and, from there, the
// install and give-up phases. The panel reaches its window only through IUpdatePanelHost.
// The panel's lock guards its flags, progress and texts between the UI thread and the worker;
// the worker never waits for the UI thread while it holds the lock.
#pragma once

#include <mutex>

#include "corvex/SWebApi.h"
#include "novaup/IUpdatePanelHost.h"
#include "platform/text/CString.h"

class SUpdatePanel {
 public:
  enum Phase : int { PHASE_CREATED = 0, PHASE_DOWNLOAD = 1, PHASE_INSTALL = 2, PHASE_GIVE_UP = 3 };
  static constexpr const wchar_t* kInstallerArgument = L"/Liveupdate=1";

  // The program-wide panel, through which the web client's callback reaches it, is this one
  // until it is destroyed.
  SUpdatePanel(IUpdatePanelHost& host, CString downloadUrl);
  // Cancels a transfer in progress and waits for the worker to end; the host must not make
  // the worker wait for the destroying thread meanwhile (AskRetry answers without it).
  ~SUpdatePanel();
  SUpdatePanel(const SUpdatePanel&) = delete;
  SUpdatePanel& operator=(const SUpdatePanel&) = delete;

  // UI thread: the window was created (the heading is set); it is shown for the first time
  // (the download starts).
  void OnCreate();
  void OnLoad();
  // UI thread: the Cancel button or the window's close button. A confirmed Cancel gives up at
  // once, even while a stalled transfer sends no further report.
  void CancelClicked();

  // Any thread: runs one phase (PHASE_DOWNLOAD, PHASE_INSTALL, PHASE_GIVE_UP).
  void ChangePhase(int phase);
  // The web client's worker: handles one report; false ends the transfer.
  static bool WebApiCallback(WEBAPI_DATA* data);
  // The worker: the percent text ("%d%%", kept when the rate is not positive) and the bar.
  static void SetProgress(int percentage, double bytesPerSecond);
  // "<user folder>/<name>.temp" (the name without its extension) or "<user folder>/<name>";
  // empty when the address names no file that may be written (see IsWritableFileName).
  CString GetDownLoadFilePath(bool temporary);
  // Closes the main window; ends the UI loop without closing it. Only the first of them (and
  // of the give-up phase) acts: the program ends once.
  static void SendCloseMessage();
  void SendQuitMessage();

  // Whether the last element of a download address can be a file of ours: not empty, "." or
  // "..", no control character, at most 255 bytes.
  static bool IsWritableFileName(const CString& name);
  // The address of the installer's signature: ".sig" after the address's path, its query and
  // fragment kept.
  static CString SignatureUrl(const CString& url);

  // What the window draws; any thread.
  struct View {
    CString heading;
    CString percentText;
    int barPosition = 0;
    int phase = PHASE_CREATED;
  };
  View Snapshot();

 private:
  enum class Fetching { Signature, Installer };

  bool OnReport(WEBAPI_DATA* data);
  void SetProgressLocked(int percentage, double bytesPerSecond);
  void Install();
  void GiveUp();
  // Starts the main program from its setting (a full path, no arguments).
  void StartMainProgram();
  // Marks the end of the program; false when it was marked before.
  bool BeginClosing();

  IUpdatePanelHost& _host;
  const CString _downloadUrl;
  std::recursive_mutex _lock;
  CString _headingText;
  CString _percentText = L" ";
  int _progress = 0;
  int _barPosition = 0;
  int _phase = PHASE_CREATED;
  int _cancelled = 0;
  int _retry = 0;
  int _textBackground = 0;
  Fetching _fetching = Fetching::Signature;
  bool _closing = false;
  // Last: destroyed first, so that no report arrives at a panel being taken apart.
  SWebApi _webApi;
};
