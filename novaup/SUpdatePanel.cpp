#include "novaup/SUpdatePanel.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SSignedFile.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/text/Convert.h"

namespace {

// The panel that the web client's callback reports to (one per process, as the client has
// no user data to carry it).
std::atomic<SUpdatePanel*> gPanel{nullptr};

void Enter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](+)", function); }
void Leave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](-)", function); }

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

}  // namespace

SUpdatePanel::SUpdatePanel(IUpdatePanelHost& host, CString downloadUrl)
    : _host(host),
      _downloadUrl(std::move(downloadUrl)),
      _textBackground(EnvironVar::GetTextBackgroundTransparent()),
      _webApi(&SUpdatePanel::WebApiCallback) {
  gPanel = this;
}

SUpdatePanel::~SUpdatePanel() {
  // The web client, destroyed after this body, cancels its request and waits for its worker;
  // a report already under way still finds every other member alive.
  SUpdatePanel* self = this;
  gPanel.compare_exchange_strong(self, nullptr);
}

void SUpdatePanel::OnCreate() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::OnCreate";
  Enter(kFunction);
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _headingText.Format(L"%s", AfxGetStrRes(L"WP7_MUSICHUB_TABLET_DOWNLOADING").GetString());
  }
  _host.Invalidate();
  Leave(kFunction);
}

void SUpdatePanel::OnLoad() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::OnLoad";
  Enter(kFunction);
  ChangePhase(PHASE_DOWNLOAD);
  Leave(kFunction);
}

void SUpdatePanel::CancelClicked() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::CancelClicked";
  Enter(kFunction);
  {
    // Held while the question is shown: reports wait for the answer.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_host.ConfirmCancel() == UPDATE_POPUP_OK) {
      _cancelled = 1;
      // A stalled transfer may never report again, so the program does not wait for it.
      GiveUp();
    }
  }
  Leave(kFunction);
}

void SUpdatePanel::ChangePhase(int phase) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::ChangePhase";
  Enter(kFunction);
  std::unique_lock<std::recursive_mutex> guard(_lock);
  _phase = phase;
  switch (phase) {
    case PHASE_DOWNLOAD: {
      _cancelled = 0;
      const CString installer = GetDownLoadFilePath(false);
      if (installer.IsEmpty()) {
        _Log(1, kFunction, __LINE__, L"[%s] the address names no file: %s", kFunction,
             _downloadUrl.GetString());
        GiveUp();
        return;
      }
      // The signature first, without progress; the installer follows once it is whole.
      _fetching = Fetching::Signature;
      _webApi.GetDownLoad(SignatureUrl(_downloadUrl), installer + L".sig");
      guard.unlock();
      _host.Invalidate();
      Leave(kFunction);
      return;
    }
    case PHASE_INSTALL:
      Install();
      return;
    case PHASE_GIVE_UP:
      GiveUp();
      return;
    default:
      guard.unlock();
      _host.Invalidate();
      Leave(kFunction);
      return;
  }
}

bool SUpdatePanel::WebApiCallback(WEBAPI_DATA* data) {
  SUpdatePanel* panel = gPanel;
  return panel ? panel->OnReport(data) : false;
}

bool SUpdatePanel::OnReport(WEBAPI_DATA* data) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::WebApiCallback";
  Enter(kFunction);
  std::unique_lock<std::recursive_mutex> guard(_lock);
  if (_cancelled) {
    guard.unlock();
    ChangePhase(PHASE_GIVE_UP);
    return false;
  }
  if (!data) return false;
  switch (data->type) {
    case WEBAPI_RES_END: {
      guard.unlock();
      // Never wait for the UI thread while holding the lock.
      const int answer = _host.AskRetry();
      guard.lock();
      _retry = answer == UPDATE_POPUP_OK ? 1 : 0;
      const bool retry = _retry != 0;
      guard.unlock();
      if (!retry) {
        ChangePhase(PHASE_GIVE_UP);
        return false;
      }
      _host.PostRetry();
      return true;
    }
    case WEBAPI_RES_PROGRESS:
      if (_fetching == Fetching::Installer && data->progress)
        SetProgressLocked(int(data->progress->percent), double(uint32_t(data->progress->speed)));
      break;
    case WEBAPI_RES_COMPLETE:
      if (_fetching == Fetching::Signature) {
        _fetching = Fetching::Installer;
        _webApi.GetDownLoad(_downloadUrl, GetDownLoadFilePath(true));
        break;
      }
      _Log(1, kFunction, __LINE__, L"[DSDS] WRT_DOWNLOAD_COMPLETED");
      SetProgressLocked(100, -1.0);
      ChangePhase(PHASE_INSTALL);
      break;
    default:
      guard.unlock();
      Leave(kFunction);
      return false;
  }
  guard.unlock();
  Leave(kFunction);
  return true;
}

void SUpdatePanel::SetProgress(int percentage, double bytesPerSecond) {
  if (SUpdatePanel* panel = gPanel) {
    std::lock_guard<std::recursive_mutex> guard(panel->_lock);
    panel->SetProgressLocked(percentage, bytesPerSecond);
  }
}

void SUpdatePanel::SetProgressLocked(int percentage, double bytesPerSecond) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::SetProgress";
  _Log(1, kFunction, __LINE__, L"[%s](+) %d", kFunction, percentage);
  // The completion's rate is negative, so the text keeps the last percent reported.
  if (bytesPerSecond > 0) _percentText.Format(L"%d%%", percentage);
  _progress = percentage;
  _barPosition = std::clamp(percentage, 0, 100);
  _host.Invalidate();
  _Log(1, kFunction, __LINE__, L"[%s](-) %d", kFunction, percentage);
}

CString SUpdatePanel::GetDownLoadFilePath(bool temporary) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::GetDownLoadFilePath";
  Enter(kFunction);
  const CString name = SUtil::GetFilename(_downloadUrl, 1);
  if (!IsWritableFileName(name)) return CString();
  const CString folder = SUtil::GetUserFolder();
  if (folder.IsEmpty()) return CString();
  if (temporary) return folder + L"/" + SUtil::GetFilename(_downloadUrl, 0) + L".temp";
  return folder + L"/" + name;
}

bool SUpdatePanel::IsWritableFileName(const CString& name) {
  if (name.IsEmpty() || name == L"." || name == L"..") return false;
  for (const wchar_t c : name.str())
    if (c < 0x20 || c == 0x7F) return false;
  return Narrow(name).size() <= 255;
}

CString SUpdatePanel::SignatureUrl(const CString& url) {
  const size_t end = url.str().find_first_of(L"?#");
  if (end == std::wstring::npos) return url + L".sig";
  return CString(url.str().substr(0, end) + L".sig" + url.str().substr(end));
}

void SUpdatePanel::Install() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::ChangePhase";
  std::lock_guard<std::recursive_mutex> guard(_lock);
  if (_closing) return;
  const CString installer = GetDownLoadFilePath(false);
  const CString temporary = GetDownLoadFilePath(true);
  // Nothing was installed on the failures below, so the user gets the main program back, as
  // after a Cancel.
  if (SUtil::FileExist(installer) && !win::DeleteFileW(installer.GetString())) {
    _Log(3, kFunction, __LINE__, L"[%s] DeleteFile fail - (%d)%s", kFunction, int(win::GetLastError()),
         installer.GetString());
    StartMainProgram();
    SendCloseMessage();
    return;
  }
  if (!win::MoveFileW(temporary.GetString(), installer.GetString())) {
    _Log(3, kFunction, __LINE__, L"[%s] MoveFile fail - (%d)%s", kFunction, int(win::GetLastError()),
         temporary.GetString());
    StartMainProgram();
    SendQuitMessage();
    return;
  }
  _Log(1, kFunction, __LINE__, L"[%s] ShellExecute = %s", kFunction, installer.GetString());
  // The file is checked through one open descriptor and that descriptor is what runs, so
  // nothing put at the path after the check can run in its place.
  SSignedFile file;
  if (file.Open(installer) != 0) {
    _Log(1, kFunction, __LINE__,
         L"[%s] ShellExecute can not run because Installer Signature verification failed", kFunction);
    StartMainProgram();
    SendCloseMessage();
    return;
  }
  ::fchmod(file.Descriptor(), S_IRWXU);
  const DWORD started = win::process::StartOpenProgram(file.Descriptor(), Narrow(installer),
                                                       {Narrow(CString(kInstallerArgument))});
  if (started != DWORD(win::ERROR_SUCCESS))
    _Log(1, kFunction, __LINE__, L"[%s] the installer did not start (%d)", kFunction, int(started));
  SendCloseMessage();
}

void SUpdatePanel::GiveUp() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  if (_closing) return;
  // Once the installer is whole, its phase decides what follows.
  if (_progress != 100) StartMainProgram();
  SendCloseMessage();
}

void SUpdatePanel::StartMainProgram() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::ChangePhase";
  EnvironVar::SetIsLiveupdating(0);
  const CString program = EnvironVar::GetInstallPath();
  CString quoted;
  quoted.Format(L"\"%s\"", program.GetString());
  _Log(1, kFunction, __LINE__, L"[%s] ShellExecute = %s", kFunction, quoted.GetString());
  if (program.IsEmpty()) return;
  // The path as it is, started without arguments: no shell reads it.
  win::CreateProcessW(program.GetString(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      nullptr);
}

bool SUpdatePanel::BeginClosing() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return !std::exchange(_closing, true);
}

void SUpdatePanel::SendCloseMessage() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::SendCloseMessage";
  Enter(kFunction);
  if (SUpdatePanel* panel = gPanel; panel && panel->BeginClosing()) panel->_host.Close();
  Leave(kFunction);
}

void SUpdatePanel::SendQuitMessage() {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::SendQuitMessage";
  Enter(kFunction);
  if (BeginClosing()) _host.Quit();
  Leave(kFunction);
}

SUpdatePanel::View SUpdatePanel::Snapshot() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return View{_headingText, _percentText, _barPosition, _phase};
}
