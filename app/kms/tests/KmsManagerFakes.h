// Recording stand-ins for what the keyboard-and-mouse manager is built on: the link (the file
// part of RecordingLink with the connection calls), the two hooks, the device logic and the
// main window's part. Each call is one line in a shared, locked list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingLink.h"
#include "app/kms/IInputHandler.h"
#include "app/kms/IInputObserver.h"
#include "app/kms/IKMSDeviceLogic.h"
#include "app/kms/IKMSGUIDeleagte.h"
#include "app/kms/IKmsMainWindow.h"
#include "app/kms/IKmsRequestHosts.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace kms_test {

// Lines in the order they came, from any thread.
class CallLog {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> hold(_lock);
    _lines.push_back(std::move(line));
    _changed.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(_lock);
    return _lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _lines.clear();
  }
  bool Has(const std::string& line) {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
  // Waits at most 10 s for the line.
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, std::chrono::seconds(10), [&] {
      for (const std::string& l : _lines)
        if (l == line) return true;
      return false;
    });
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _lines;
};

class RecordingKmsLink : public RecordingLink, public IKmsLink {
 public:
  explicit RecordingKmsLink(CallLog& log) : _log(log) {}
  int sendCommonRequest(int u, int id, unsigned char* d, int n) override {
    return RecordingLink::sendCommonRequest(u, id, d, n);
  }
  int sendCommonResponse(int u, int id, unsigned char* d, int n) override {
    return RecordingLink::sendCommonResponse(u, id, d, n);
  }
  int sendFile(CString p, CString r, int u) override { return RecordingLink::sendFile(p, r, u); }
  int cancelSendFile() override { return RecordingLink::cancelSendFile(); }
  int cancelRecvFile() override { return RecordingLink::cancelRecvFile(); }
  int setFileRecvFolder(CString f) override { return RecordingLink::setFileRecvFolder(f); }

  int connect(CString server, CString local, int secured) override {
    _log.Add("link.connect " + win::WideToUtf8(server.str()) + " " + std::to_string(secured));
    if (onConnect) onConnect();
    return connectResult;
  }
  int disconnect() override {
    _log.Add("link.disconnect");
    return disconnectResult;
  }
  int changeWorkingDevice(bool working) override {
    _log.Add(std::string("link.changeWorkingDevice ") + (working ? "1" : "0"));
    return changeResult;
  }
  int setEventListener(IMorvaneKeldaEventListener* l) override {
    listener = l;
    _log.Add(std::string("link.setEventListener ") + (l ? "set" : "null"));
    return 0;
  }
  int setLogListener(ILogEventListener* l) override {
    _log.Add(std::string("link.setLogListener ") + (l ? "set" : "null"));
    return 0;
  }
  int setSecurityKey(const unsigned char*, int length) override {
    _log.Add("link.setSecurityKey " + std::to_string(length));
    return 0;
  }
  int destroy() override {
    _log.Add("link.destroy");
    return 0;
  }

  // Runs on the connect worker, inside connect.
  std::function<void()> onConnect;
  std::atomic<IMorvaneKeldaEventListener*> listener{nullptr};
  int connectResult = 0, disconnectResult = 0, changeResult = 0;

 private:
  CallLog& _log;
};

template <class Base>
class RecordingHook : public Base {
 public:
  RecordingHook(CallLog& log, std::string name) : _log(log), _name(std::move(name)) {}
  void RunHook() override { Add("RunHook"); }
  void Pause() override { Add("Pause"); }
  void Resume() override { Add("Resume"); }
  void UnHook() override { Add("UnHook"); }
  int GetStatus() override { return 0; }
  void SetObserver(IInputObserver* o) override {
    observer = o;
    Add("SetObserver");
  }
  void RemoveObserver() override {
    observer = nullptr;
    Add("RemoveObserver");
  }
  void SetCallback(IKMSCallbackInterface* c) override {
    callback = c;
    Add(std::string("SetCallback ") + (c ? "set" : "null"));
  }
  void SetPhoneInfo(PhoneInfo* phone) override {
    Add(std::string("SetPhoneInfo ") + (phone ? "set" : "null"));
  }
  void SetHotKeyManager(SHotKeyManager* keys) override {
    Add(std::string("SetHotKeyManager ") + (keys ? "set" : "null"));
  }
  void Release() override { Add("Release"); }
  // What the manager handed over, as the real hook keeps it.
  std::atomic<IInputObserver*> observer{nullptr};
  std::atomic<IKMSCallbackInterface*> callback{nullptr};

 protected:
  void Add(const std::string& what) { _log.Add(_name + "." + what); }

 private:
  CallLog& _log;
  std::string _name;
};

class RecordingKeyboard : public RecordingHook<IKmsKeyboardHook> {
 public:
  explicit RecordingKeyboard(CallLog& log) : RecordingHook(log, "keyboard") {}
};

class RecordingMouse : public RecordingHook<IKmsMouseHook> {
 public:
  explicit RecordingMouse(CallLog& log) : RecordingHook(log, "mouse") {}
  void SetPaused(bool paused) override { Add(std::string("SetPaused ") + (paused ? "1" : "0")); }
  void SetMoveInterval(int ms) override { Add("SetMoveInterval " + std::to_string(ms)); }
  void SetMouseSpeed(double speed) override { Add("SetMouseSpeed " + std::to_string(speed)); }
  void SetKmsEnabled(bool enabled) override { Add(std::string("SetKmsEnabled ") + (enabled ? "1" : "0")); }
  void SetCenterMouse() override { Add("SetCenterMouse"); }
  void SetCursorToPc() override { Add("SetCursorToPc"); }
  void SetDragReady(bool ready) override { Add(std::string("SetDragReady ") + (ready ? "1" : "0")); }
  bool IsMouseMoveThreadRunning() override { return moveThreadRunning; }
  void StartMouseMoveThread() override { Add("StartMouseMoveThread"); }
  void StopMouseMoveThread() override { Add("StopMouseMoveThread"); }
  bool IsLastClickInPhone() const override { return lastClickInPhone; }
  bool moveThreadRunning = false;
  std::atomic<bool> lastClickInPhone{false};
};

class RecordingDeviceLogic : public IKMSDeviceLogic {
 public:
  explicit RecordingDeviceLogic(CallLog& log) : _log(log) {}
  void KMSChannelConnected() override { _log.Add("device.KMSChannelConnected"); }
  void DisconnectAllThreadStart(int reason) override {
    _log.Add("device.DisconnectAllThreadStart " + std::to_string(reason));
  }
  void OnCableDisconnected(const CString& id) override {
    _log.Add("device.OnCableDisconnected " + win::WideToUtf8(id.str()));
  }
  SHotKeyManager* GetHotKeyManager() override { return hotKeys; }
  CString GetPhoneName() override { return L"Galaxy"; }
  void SetHandoverDocumentPath(const CString& path) override {
    _log.Add("device.SetHandoverDocumentPath " + win::WideToUtf8(path.str()));
  }
  void OpenHandoverDocument() override { _log.Add("device.OpenHandoverDocument"); }
  IKmsTaskHandover* GetTaskHandover() override { return handover; }
  bool AddOfficeTaskItem(const KmsOfficeTaskItem& item) override {
    _log.Add("device.AddOfficeTaskItem " + std::to_string(item.id) + " " +
             win::WideToUtf8(item.packageName.str()) + " " + win::WideToUtf8(item.text.str()) + " " +
             win::WideToUtf8(item.taskName.str()));
    return true;
  }
  bool RemoveTaskItemsOfPackage(const CString& package) override {
    _log.Add("device.RemoveTaskItemsOfPackage " + win::WideToUtf8(package.str()));
    return true;
  }
  void SetKmsFileTransferSupported(bool supported) override {
    _log.Add(std::string("device.SetKmsFileTransferSupported ") + (supported ? "1" : "0"));
  }
  void SendMainRequest_ClipboardData() override { _log.Add("device.SendMainRequest_ClipboardData"); }
  void SetClipboardUpdated(bool updated) override {
    _log.Add(std::string("device.SetClipboardUpdated ") + (updated ? "1" : "0"));
  }
  void IDCFileTransfer_SetForegroundDirPath() override {
    _log.Add("device.IDCFileTransfer_SetForegroundDirPath");
  }
  SHotKeyManager* hotKeys = nullptr;
  IKmsTaskHandover* handover = nullptr;

 private:
  CallLog& _log;
};

class RecordingWindow : public IKmsMainWindow {
 public:
  explicit RecordingWindow(CallLog& log) : _log(log) {}
  void PostCommand(int id) override { _log.Add("window.PostCommand " + std::to_string(id)); }
  void ShowCommonPopup(const CString& title, const CString& message, int option) override {
    _log.Add("window.ShowCommonPopup " + win::WideToUtf8(title.str()) + " | " +
             win::WideToUtf8(message.str()) + " | " + std::to_string(option));
  }
  void ClearPhoneScreenInputPaused() override { _log.Add("window.ClearPhoneScreenInputPaused"); }
  bool IsPssFileTransferBusy() override { return pssBusy; }
  void SendIdcDragPullTrigger() override { _log.Add("window.SendIdcDragPullTrigger"); }
  bool ApplyPhoneCursor(int resource) override {
    _log.Add("window.ApplyPhoneCursor " + std::to_string(resource));
    return false;
  }
  void OpenFileShareUrls(const CString& list) override {
    _log.Add("window.OpenFileShareUrls " + win::WideToUtf8(list.str()));
  }
  bool IsLoadingPanelVisible() override { return loadingPanelVisible; }
  void CloseStreamToTray() override { _log.Add("window.CloseStreamToTray"); }
  int GetViewMode() override { return viewMode; }
  void ShowStream() override { _log.Add("window.ShowStream"); }
  bool loadingPanelVisible = false;
  int viewMode = 0;
  void ShowFileTransferCompletePopup(int count, const CString& folder) override {
    _log.Add("window.ShowFileTransferCompletePopup " + std::to_string(count) + " " +
             win::WideToUtf8(folder.str()));
  }
  bool pssBusy = false;

 private:
  CallLog& _log;
};

class RecordingDragOut : public IKmsDragOutHandler {
 public:
  explicit RecordingDragOut(CallLog& log) : _log(log) {}
  void ClearData() override { _log.Add("drag.ClearData"); }
  void SetSource(const CString& id) override { _log.Add("drag.SetSource " + win::WideToUtf8(id.str())); }
  void SetPcName(const CString& name) override { pcName = win::WideToUtf8(name.str()); }
  std::string pcName;

 private:
  CallLog& _log;
};

class RecordingHandover : public IKmsTaskHandover {
 public:
  explicit RecordingHandover(CallLog& log) : _log(log) {}
  void SetOfficeActive(bool active) override {
    _log.Add(std::string("handover.SetOfficeActive ") + (active ? "1" : "0"));
  }
  void SetPageNumber(int page) override { _log.Add("handover.SetPageNumber " + std::to_string(page)); }
  bool IsOfficeDocumentActive() override { return documentActive; }
  int GetPageNumber() override { return 12; }
  CString GetOfficeDocumentFullPath() override { return documentPath; }
  bool documentActive = false;
  CString documentPath;

 private:
  CallLog& _log;
};

// The main window's part: the calls the manager makes of it, by name and arguments.
class RecordingGui : public IKMSGUIDeleagte {
  static std::string U(const CString& text) { return win::WideToUtf8(text.str()); }

 public:
  explicit RecordingGui(CallLog& log) : _log(log) {}
  void KMS_Reserved0(int) override { Add("KMS_Reserved0"); }
  void KMS_UploadPrepare(CString, CString) override { Add("KMS_UploadPrepare"); }
  void KMS_UploadStarted(CString path, CString name, uint64_t size, int count, uint64_t total, int index,
                         CString phone) override {
    Add("KMS_UploadStarted " + U(path) + " " + U(name) + " " + std::to_string(size) + " " +
        std::to_string(count) + " " + std::to_string(total) + " " + std::to_string(index) + " " + U(phone));
  }
  void KMS_UploadProgressReceived(CString, uint64_t bytes) override {
    Add("KMS_UploadProgressReceived " + std::to_string(bytes));
  }
  void KMS_UploadSucceeded(CString, uint64_t size, CString, int count, int index) override {
    Add("KMS_UploadSucceeded " + std::to_string(size) + " " + std::to_string(count) + " " +
        std::to_string(index));
  }
  void KMS_UploadFailed(CString, int code, int cancelled) override {
    Add("KMS_UploadFailed " + std::to_string(code) + " " + std::to_string(cancelled));
  }
  void KMS_UploadCancelled(CString, int flag) override { Add("KMS_UploadCancelled " + std::to_string(flag)); }
  void KMS_DownloadPrepare(CString, CString) override { Add("KMS_DownloadPrepare"); }
  void KMS_DownloadStarted(CString name, CString stored, CString folder, uint64_t size, int count,
                           uint64_t total, int index, CString phone) override {
    Add("KMS_DownloadStarted " + U(name) + " " + U(stored) + " " + U(folder) + " " + std::to_string(size) +
        " " + std::to_string(count) + " " + std::to_string(total) + " " + std::to_string(index) + " " +
        U(phone));
  }
  void KMS_DownloadProgressReceived(CString, CString, uint64_t) override {
    Add("KMS_DownloadProgressReceived");
  }
  void KMS_DownloadSucceeded(CString, CString, uint64_t size, int index, int count) override {
    Add("KMS_DownloadSucceeded " + std::to_string(size) + " " + std::to_string(index) + " " +
        std::to_string(count));
  }
  void KMS_TransferStopped(bool stopped) override {
    Add(std::string("KMS_TransferStopped ") + (stopped ? "1" : "0"));
  }
  void KMS_DuplicateFileCount(int count, int number) override {
    Add("KMS_DuplicateFileCount " + std::to_string(count) + " " + std::to_string(number));
  }
  void KMS_DownloadFailed(int cancelled) override { Add("KMS_DownloadFailed " + std::to_string(cancelled)); }
  void KMS_DownloadCancelled(CString, CString) override { Add("KMS_DownloadCancelled"); }
  void KMS_DisplayChanged(int flag) override { Add("KMS_DisplayChanged " + std::to_string(flag)); }
  void KMS_Connected() override { Add("KMS_Connected"); }
  void KMS_PhoneActived(int side) override { Add("KMS_PhoneActived " + std::to_string(side)); }
  void KMS_PcActived(int side) override { Add("KMS_PcActived " + std::to_string(side)); }
  void KMS_Reserved19() override { Add("KMS_Reserved19"); }
  void KMS_FolderCannotTransfer() override { Add("KMS_FolderCannotTransfer"); }
  void KMS_PostCommand1() override { Add("KMS_PostCommand1"); }
  void KMS_PostCommand2() override { Add("KMS_PostCommand2"); }
  void KMS_PostCommand3() override { Add("KMS_PostCommand3"); }
  void KMS_PostCommand4() override { Add("KMS_PostCommand4"); }
  void KMS_PostCommand5() override { Add("KMS_PostCommand5"); }
  void KMS_DeviceMessageCount(int) override { Add("KMS_DeviceMessageCount"); }
  void KMS_DeviceCallCount(int) override { Add("KMS_DeviceCallCount"); }
  void KMS_Reserved28(CString, CString, CString, CString) override { Add("KMS_Reserved28"); }
  void KMS_OfficeStateChanged(CString, int state) override {
    Add("KMS_OfficeStateChanged " + std::to_string(state));
  }
  void KMS_HooksStarted() override { Add("KMS_HooksStarted"); }
  void KMS_HooksStopped() override { Add("KMS_HooksStopped"); }

 private:
  void Add(const std::string& what) { _log.Add("gui." + what); }
  CallLog& _log;
};

// The program's log lines while it lives.
class LogLines {
 public:
  LogLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_lock);
      _lines.push_back(win::WideToUtf8(line));
    });
  }
  ~LogLines() { win::test::SetDebugOutputSink({}); }
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> hold(_lock);
    for (const std::string& l : _lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> hold(_lock);
    int n = 0;
    for (const std::string& l : _lines) n += l.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _lines;
};

}  // namespace kms_test
