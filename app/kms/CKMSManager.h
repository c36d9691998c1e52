// The PC side of the keyboard-and-mouse link to the phone: connects and disconnects it through
// the input and file link library, keeps its state (KmsStates.h), starts and stops the two
// input hooks, answers the link's callbacks and the phone's requests and responses, sends its own
// messages, steers the file-transfer handlers and the scanner of files to send, and hands what
// the user sees to the UI thread as dispatcher records that it carries out itself.
//
// There is one, a member of the device logic, built on what the device logic gives it: the
// link, both hooks, the device logic's own part, the main program's windows, the two
// file-transfer handlers and the drag-out handler. The link's file callbacks drive the handlers
// and become records of FILE_TRANSFER_CATEGORY for the main window's progress.
//
// Threads: Initialize, Connect, Disconnect, RunHooks and StopHooks on the device logic's
// threads; the IMorvaneKeldaEventListener operations (the phone's requests and responses among
// them) on the link's notify thread and onPrintLog on its log thread; OnDropFilesInPhone and
// the scanner's other calls on the scanner's workers; Dispatcher_Invoked and SetGUIDelegate on
// the UI thread; the senders on any thread. Connect is serialised by its own lock; the callbacks
// take no lock, they write the connect result and then signal the connect event. The flags
// shared between threads are atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "MorvaneKeldaAPIManager.h"
#include "corvex/ApkVersion.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/IInputHandler.h"
#include "app/kms/IInputObserver.h"
#include "app/kms/IKMSDeviceLogic.h"
#include "app/kms/IKMSFileTransferManager.h"
#include "app/kms/IKMSGUIDeleagte.h"
#include "app/kms/IKmsMainWindow.h"
#include "app/kms/IKmsRequestHosts.h"
#include "app/kms/KmsFileLink.h"
#include "app/kms/KmsStates.h"
#include "app/kms/PhoneInfo.h"
#include "platform/sync/Sync.h"
#include "toolkit/core/SDispatcher.h"

class VexaDevice;
class FileSendHandler;
class SKMSFileTransferLogic;
namespace MorvaneKelda {
class ServiceMessage;
class MsgActionEvent;
class MsgFileListNotification;
}  // namespace MorvaneKelda

// What the device sub logic holds of the manager.
class IKMSConnectionInterface {
 public:
  virtual ~IKMSConnectionInterface() = default;
  // 1 connected, 0 not.
  virtual int Connect() = 0;
  // 1 when the link was in ST_CONNECTED, else 0.
  virtual int Disconnect() = 0;
  virtual void Initialize(CString deviceIp, VexaDevice* device) = 0;
  virtual void StopHooks() = 0;
  virtual void RunHooks() = 0;
};

class IKMSMessageInterface {
 public:
  virtual ~IKMSMessageInterface() = default;
};

// The times the manager waits; the product's unless a test gives others.
struct KmsManagerTimes {
  DWORD connectWaitMs = 10000;      // Connect's wait for the link's answer
  DWORD setStateWaitMs = 3000;      // the state mutex
  DWORD transferStartWaitMs = 500;  // CancelFileTransmission's wait per handler
};

class CKMSManager : public IMorvaneKeldaEventListener,
                    public IStateController,
                    public IDispatcherInvokeDelegate,
                    public ILogEventListener,
                    public IKMSConnectionInterface,
                    public IKMSMessageInterface,
                    public IKMSDelegate,
                    public IKMSFileTransferManager,
                    public IInputObserver,
                    public IKMSCallbackInterface {
 public:
  static constexpr const wchar_t* kSetStateMutexName = L"WYQ_StateControllerImpl::SetState";
  static constexpr int kMoveIntervalMs = 30;
  static constexpr int kPhoneMargin = 50;

  // The handlers may be null (then their steps are skipped). Every reference outlives the
  // manager.
  // The phone's answer codes to the PC's file offer that the manager acts on.
  enum InitFileTransferCode : int {
    kSomeFilesCorrupted = 720,
    kAllFilesCorrupted = 730,
    kTooManyFiles = 750,
    kPhoneLacksSpace = 413,
    kPhoneBusy = 503,
  };
  // The main window's command after a cancelled send.
  static constexpr int kUploadCancelledCommand = 2035;

  CKMSManager(IKmsLink& link, IKmsKeyboardHook& keyboard, IKmsMouseHook& mouse, IKMSDeviceLogic& deviceLogic,
              IKmsMainWindow& window, FileSendHandler* sendHandler, FileReceiveHandler* receiveHandler,
              IKmsDragOutHandler* dragOutHandler, KmsManagerTimes times = {});
  ~CKMSManager() override;
  CKMSManager(const CKMSManager&) = delete;
  CKMSManager& operator=(const CKMSManager&) = delete;

  // IKMSConnectionInterface
  void Initialize(CString deviceIp, VexaDevice* device) override;
  int Connect() override;
  int Disconnect() override;
  void RunHooks() override;
  void StopHooks() override;

  // IMorvaneKeldaEventListener: the connection.
  void onConnected(int connectionType, CString peerAddress) override;
  void onConnectFailed(int connectionType, CString peerAddress) override;
  void onDisconnected(int connectionType, CString peerAddress) override;
  void onConnectionInterrupted(int connectionType, CString peerAddress) override;
  void onDisconnectCompletedFromPC(int connectionType, CString peerAddress) override;
  void onReceiveDisplayResolution(int sign, int width, int height) override;
  void onReceiveDeviceName(CString name) override;
  void onReceiveClipBoard(char* text, int length) override;
  void onError(int code, char* text) override;
  // The phone's requests and responses: decoded, dispatched by message id; what the user sees
  // is posted to the UI thread. An undecodable text is logged and dropped.
  void onReceiveCommonRequest(int requestId, char* data, int length) override;
  void onReceiveCommonResponse(int requestId, char* data, int length) override;
  // The file callbacks.
  virtual void onSendFileTransmissionPrepare();
  virtual void onReceiveFileTransmissionPrepare();
  void onSendFileTransmissionStart(CString name, int64_t size) override;
  void onSendFileTransmissionStatus(CString name, int64_t sent) override;
  void onSendFileTransmissionSuccess(CString name, int64_t size) override;
  void onSendFileTransmissionCanceled(CString name, int reason) override;
  void onReceiveFileTransmissionStart(CString name, CString numberedName, int64_t size) override;
  void onReceiveFileTransmissionStatus(CString name, CString numberedName, int64_t received) override;
  void onReceiveFileTransmissionSuccess(CString name, CString numberedName, int64_t size) override;
  void onReceiveFileTransmissionCanceled(CString name, CString numberedName) override;
  void onSendingFileTransmissionFailed(CString name, int code) override;
  void onReceivingFileTransmissionFailed() override;
  void onReceiveFileTransmissionData(CString name, char* data, int length, int64_t offset) override;
  // The receive handler's option (true when there is none).
  bool queryFileReceiveOption() override;
  // The phone is busy with another transfer (event 33).
  virtual void onFileTransferBusy();
  // IInputObserver (the hooks' threads; OnDropManyFile also the manager's own).
  void OnMessage(CString text) override;
  // The input moved to the phone: ST_ACTIVE, the lock keys and the changed clipboard to the
  // phone, event 16 with the phone's side.
  void OnActivePhone() override;
  // The input came back: ST_CONNECTED, event 17 with the phone's side.
  void OnActivePC() override;
  // A drag left the phone: the phone is asked to drag its selection onto the PC.
  void OnDragToPc() override;
  void OnMouseDownInPc(bool down) override;
  // A hook failed: a pending Connect ends as failed.
  void OnError(int code) override;
  // A drop of more files than the phone takes (event 30).
  void OnDropManyFile() override;

  // IKMSCallbackInterface (the hooks' threads)
  // The phone's new side; the phone's rectangle keeps its size.
  void ChangeSwitchSideType(int side) override;
  // Ctrl+V on the PC: files copied on the phone are received (phone-screen mode first), else the
  // clipboard's files go to the phone when the last click was in it. The long work runs on
  // workers.
  void ClipboardFileCopyUploadEvent_PasteEvent() override;
  // The hot keys: the toggles go to the UI thread through the observer pool.
  void SetToggleKMS() override;
  void SetTogglePSS() override;

  // A phone-screen copy from the phone: the keyboard hook watches for Ctrl+V from Run (UI
  // thread) to Stop (any thread); neither touches the hook while keyboard-and-mouse sharing
  // holds it.
  void PSSFileCopyDownload_RunKeyboardHooking();
  void PSSFileCopyDownload_StopKeyboardHooking();
  bool IsPssCopyHooking() const { return _isPssCopyHooking; }

  // IKMSDelegate (the receive handler, on its caller's thread)
  void onShowPopupDuplicateFile(int count, int number, CString name) override;
  void onCancelFile(bool flag) override;

  // ILogEventListener
  void onPrintLog(CString line) override;

  // IStateController
  int GetCurrentStateType() override;
  IState* GetCurrentState() override;
  IState* GetState(int type) override;
  // Under the named mutex kSetStateMutexName, waited for at most setStateWaitMs; without it the
  // state stays and nothing is logged.
  void SetState(IState* state) override;
  bool SetStateIf(int expectedType, IState* state) override;

  // IDispatcherInvokeDelegate (UI thread)
  void Dispatcher_Invoked(SInvokeArgument* record) override;

  // The phone's display: orientation 1 sets the orientation flag; a change of the flag
  // recentres the phone cursor.
  void SetDisplayInfo(int width, int height, int orientation);
  // The phone's side, orientation flag and screen (at the phone space's origin).
  void SetDisplayInfoEx(int flag, int width, int height);
  // Speeds above 10 are the phone's percent setting: (speed + 50) / 100; 0 and below are ignored.
  void SetMouseSpeed(double speed);

  // The manager's own messages to the phone (request id 0). Each logs its success or failure.
  virtual void SendCall(CString number);
  virtual void SendSMSMessage(CString number, CString text);
  void SendActionCommonRequest(MorvaneKelda::MsgActionEvent& message);
  void SendOfficeNotification(CString isActive);
  void SendOfficeShrRequest();
  void SendOfficeShrStart();
  void SendOfficeShrInfo(int page);
  // Only while the link is connected.
  void SendDragPullTriggerEvent(CString text);
  // Caps Lock, Num Lock and Scroll Lock as they are now, with the next request id.
  void SendKeyboardState();
  // The phone's app sends its file addresses encrypted (2.0.0.2 or later).
  bool IsFileUrlsEncrypted();

  // Whether a transfer of the manager or of either handler runs.
  bool IsFileTransferRunning() override;
  // Cancels both handlers' transfers, each once it has started (waiting at most
  // transferStartWaitMs for its start).
  void CancelFileTransmission() override;
  // The scanner's finished list (its worker thread): offered to the phone through the send
  // handler unless a transfer runs, which drops it.
  void OnDropFilesInPhone(std::vector<CString> files, std::vector<CString> names, std::vector<CString> bases,
                          std::vector<CString> folders, int errorCode) override;
  // A scan found nothing to send because the names were too long (event 31); also the
  // observer's.
  void OnLongFileName() override;
  // The files copied on the phone go into folder (the scanner's folder of a paste).
  void ClipboardFileCopyDownloadStart(const CString& folder) override;
  int GetFileSendTotalCount();
  int GetHaveLongFileNameCount();
  void ClearFileSendCount();
  // The scanner's count of too-long names into the send handler; the argument is not read.
  void SetHaveLongFileNameCount(int count) override;
  // Whether the phone takes relative paths (its app is 2.4.0.5 or later), into the send handler.
  void SetRelativePathSupport();
  bool IsSending() const { return _isSending; }
  // The link is connected (the last connect succeeded and no failure came since).
  bool IsConnected() override { return _connectResult == 1; }
  // The scanner of files to send, owned.
  SKMSFileTransferLogic& GetFileTransferLogic() { return *_fileTransferLogic; }

  // The main window's part, set when it is created and cleared when it closes (UI thread).
  void SetGUIDelegate(IKMSGUIDeleagte* delegate) { _guiDelegate = delegate; }
  PhoneInfo& GetPhoneInfo() { return _phoneInfo; }
  int GetSwitchSideType() const { return _switchSideType; }
  bool IsHooked() const { return _isHooked; }
  bool IsKmsHookRequested() const { return _isKmsHookRequested; }
  int GetPopupOption() const { return _popupOption; }

 private:
  // SetState, or SetStateIf when expectedType is given.
  bool ChangeState(const int* expectedType, IState* state);
  // Takes the hooks off; the "HOOK is released" line always.
  void ReleaseHooks();
  // A KMS_GUI_DELEGATE_CATEGORY record of that event to this manager's UI-thread part.
  using Record = SKMSGUIDelegateInvokeArgument;
  void PostGuiEvent(int delegateType);
  // A FILE_TRANSFER_CATEGORY record of that event, to be filled by the caller.
  static std::unique_ptr<Record> FileRecord(int delegateType);
  void Post(std::unique_ptr<SKMSGUIDelegateInvokeArgument> record);
  // The TerminalInfo and FeatureList requests of a new link, each with the next request id.
  void SendConnectRequests();
  // The link's security key for a secured connect: the main channel's session key.
  void SetLinkSecurityKey();
  // Waits at most transferStartWaitMs for a handler's start; PulseTransferStart releases
  // whoever waits and is not kept for a later wait.
  bool WaitTransferStart();
  void PulseTransferStart();
  void DispatchFileTransfer(Record* record);
  // Event 19: the phone's answer to the PC's file offer.
  void OnInitFileTransferResponse(const Record& record);
  void StartSending();
  CString DeviceId();
  ApkVersion PhoneAppVersion();

  // The phone's requests, one handler per message.
  void ProceedCommonRequestInitFileTransfer(const MorvaneKelda::ServiceMessage& message, int requestId);
  void ProceedCommonRequestMouseSpeed(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestDisplayChanged(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestDragStart(const MorvaneKelda::ServiceMessage& message, int requestId);
  void ProceedCommonRequestDragReady();
  void ProceedCommonRequestClipboardFileCopyDownloadStart(const MorvaneKelda::ServiceMessage& message,
                                                          int requestId);
  void ProceedCommonRequestDefaultDownloadStart(const MorvaneKelda::ServiceMessage& message, int requestId);
  void ProceedCommonRequestOfficeStateNotification(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestOfficeShareStart();
  void ProceedCommonRequestOfficeShareInfo(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestChangeMouseIcon(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestUpdateFileUrl(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestUpdateDesktopMode(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonRequestResumeUibc();
  // The phone's responses.
  void ProceedCommonResponseInitFileTransfer(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonResponseTerminalInfo(const MorvaneKelda::ServiceMessage& message);
  void ProceedCommonResponseFeatureList(const MorvaneKelda::ServiceMessage& message);
  // Shared by the drag-ready, clipboard-copy and default-download requests.
  void PrepareReceive();
  // The message's files into the receive handler with the request as its TransferID.
  void AddReceivedFiles(const MorvaneKelda::MsgFileListNotification& message, int requestId);
  // The two-call encode and sendCommonRequest; true when the link took it.
  bool SendNotice(MorvaneKelda::ServiceMessage& message, int requestId);

  IKmsLink& _link;
  IKmsKeyboardHook& _keyboard;
  IKmsMouseHook& _mouse;
  IKMSDeviceLogic& _deviceLogic;
  IKmsMainWindow& _window;
  FileSendHandler* const _sendHandler;
  FileReceiveHandler* const _receiveHandler;
  IKmsDragOutHandler* const _dragOutHandler;
  const KmsManagerTimes _times;

  StateActive _stateActive;
  StateConnected _stateConnected;
  StateConnecting _stateConnecting;
  StateDisconnected _stateDisconnected;
  StatePssRunning _statePssRunning;
  std::atomic<IState*> _currentState{nullptr};
  HANDLE _setStateMutex = nullptr;

  std::atomic<int> _popupOption{0};
  std::atomic<int> _requestId{0};
  HANDLE _connectEvent = nullptr;
  std::atomic<int> _connectResult{0};
  std::atomic<int> _isSending{0};
  std::mutex _connectLock;
  std::mutex _deviceLock;  // _deviceIp and _device
  CString _deviceIp;
  std::atomic<int> _switchSideType{0};
  std::atomic<IKMSGUIDeleagte*> _guiDelegate{nullptr};
  PhoneInfo _phoneInfo;
  VexaDevice* _device = nullptr;
  std::atomic<int> _isOfficeShare{0};
  std::atomic<int> _isHooked{0};
  std::atomic<int> _isPssCopyHooking{0};
  std::atomic<int> _isKmsHookRequested{0};
  std::atomic<int> _isDragPrepared{0};
  std::unique_ptr<SKMSFileTransferLogic> _fileTransferLogic;
  std::mutex _transferStartLock;
  std::condition_variable _transferStart;
  uint64_t _transferStarts = 0;  // under _transferStartLock
};
