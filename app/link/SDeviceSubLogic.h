// The logic of one phone: the device main logic makes one for every device the controller
// makes and deletes it when the device goes. The device reports what happens on its
// connection through IDeviceDelegate; the sub logic hands notifications, clipboard data,
// favourite apps and media links to the feature logic, records usage errors, follows the
// main channel's coming and going (the status file other programs read, the call logic's
// version, the Android version rules), follows the phone's calls (the call logic, and the
// phone screen steps aside while a call is handled on the phone) and passes the mode switches
// on to the mode logic. The GUI-facing controllers drive it through ISubLogicControls: the
// hooks and the phone's address here, the screen sharing's start and stop through the modes.
//
// Threads: the IDeviceDelegate slots come on the device's threads (connect threads, the main
// socket's receive thread, the timer thread); the flags they touch are atomic words. The
// favourite-app and media-share callbacks come on those features' threads. The getters and
// the IDeviceSubLogic operations may be called on any thread; construct and destroy the
// object where the main logic does (it holds the only share).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/features/SFavoriteAppSubLogic.h"
#include "app/features/SMediaShareSubLogic.h"
#include "app/link/DeviceInterfaces.h"
#include "app/link/DeviceMainLogicSeams.h"
#include "app/link/SDeviceSubLogicSeams.h"
#include "platform/text/CString.h"

class VexaDevice;
class SDeviceMainLogic;

class SDeviceSubLogic : public IDeviceDelegate,
                        public SFavoriteAppEventListener,
                        public IDeviceSubLogic,
                        public ISubLogicControls,
                        private features::IFavoriteAppOwner {
 public:
  // The usage-record prefixes of the connection kinds.
  static constexpr const wchar_t* kNuskPrefixWifi = L"32";
  static constexpr const wchar_t* kNuskPrefixUsb = L"31";

  // host: the main logic's side (not owned, outlives this object).
  SDeviceSubLogic(VexaDevice& device, ISubLogicHost& host, SubLogicNeighbours neighbours = {});
  ~SDeviceSubLogic() override;
  SDeviceSubLogic(const SDeviceSubLogic&) = delete;
  SDeviceSubLogic& operator=(const SDeviceSubLogic&) = delete;

  // The main logic's notification interface and the keyboard-and-mouse manager's connection
  // interface, which the mode logic uses.
  void SetNotifyInterface(ISubLogicNotifyInterface* notifyInterface, IKMSConnectionInterface* kms = nullptr);
  ISubLogicNotifyInterface* GetNotifyInterface() const { return _notifyInterface; }
  IKMSConnectionInterface* GetKMSConnectionInterface() const { return _kmsConnection; }

  // --- Getters over the phone's record (any thread) ------------------------------------------
  const CString& GetDeviceId() const { return _deviceId; }
  // Widened from the record's 8-bit address; empty without a record.
  CString GetDeviceIP() override;
  // Empty when the device id is empty.
  CString GetPathForMTP();
  // The display name, else the model name; empty without a record.
  CString GetUserFriendlyDisplayName();
  int GetDeviceType();       // 0 without a record
  int HasHardWareMenuKey();  // 1 without a record
  int GetSimState();         // 0 without a record
  int GetAndroidVersion() const { return _androidVersion; }
  void DisconnectDevice();

  // --- The hooks of the keyboard-and-mouse link -----------------------------------------------
  void StartHook() override;
  void StopHook() override;
  int IsHookRunning() const { return _isHookRunning; }

  // --- Flags the modes, the main window and the keyboard-and-mouse manager share -----------
  int IsKmsRequested() const { return _isKmsRequested; }
  // Reads the request and clears it.
  int TakeKmsRequested() { return _isKmsRequested.exchange(0); }
  int IsKmsConnected() const { return _isKmsConnected; }
  void SetKmsConnected(int connected) { _isKmsConnected = connected; }
  int IsPssStopped() const { return _isPssStopped; }
  void SetPssStopped(int stopped) { _isPssStopped = stopped; }
  int IsConvertingPssToKms() const { return _isConvertingPssToKms; }
  void SetConvertingPssToKms(int converting) { _isConvertingPssToKms = converting; }
  int IsMainControlDisconnected() const { return _isMainControlDisconnected; }
  int GetMirroringDelay() const { return _mirroringDelay; }
  void SetMirroringDelay(int milliseconds) { _mirroringDelay = milliseconds; }
  // up: add 1, else take 1 (never below 0).
  void UpdateEnabledCount(bool up);
  int GetEnabledCount() const { return _enabledCount; }
  // The texts of the last two-entry favourite-app list.
  std::vector<CString> GetLastFavorAppList();

  // --- The main channel ------------------------------------------------------------------------
  // The status line other programs read while a phone is connected (compact JSON).
  CString MakeJsonStatus();
  // The major Android version and the play-video and audio-path settings it implies.
  void CheckAndroidVersion();

  // --- Screen-sharing connection reports ----------------------------------------------------------
  void OnPssConnectedEvent();
  void OnPssDisconnectedEvent();
  void OnPssConnectionFailed(int failCode) override;
  // The screen sharing's start and the mirroring's start and stop belong to the modes.
  void StartPSS(BYTE showUi) override;
  void StartMirroringThread() override;
  void StopMirroring() override;

  // --- Marks the coming disconnection reads (UI thread writes, any thread reads) -------------
  // The user chose disconnect in the title bar.
  void SetIsDisconnectByUserBtn(BOOL byUser) override { _isDisconnectByUserBtn = byUser ? 1 : 0; }
  int IsDisconnectByUserBtn() const { return _isDisconnectByUserBtn; }
  // The application is finishing.
  void SetIsFinishApp(BOOL finish) override { _isFinishApp = finish ? 1 : 0; }
  int IsFinishApp() const { return _isFinishApp; }

  // --- Calls ------------------------------------------------------------------------------------
  // The call states the phone reports.
  enum CallState : int { CALL_IDLE = 0, CALL_RINGING = 1, CALL_OFFHOOK = 2 };
  // The sink states the call reaction looks at.
  static constexpr int kSinkStateWorkSink = 3;
  static constexpr int kSinkStateSymmetricWork = 9;
  // reset 1: forget the last call state; 0: follow the device's current call (the call logic,
  // the phone screen while it is shared, the main logic). On the UI thread; the reset on any.
  void OnCallStateChanged(int reset);
  // The caller photo of the device's last CallForward goes to the call logic.
  void UpdateCallerImage();
  // The phone's state text as a call state: the three names in any case, anything else idle.
  static int CallStateFromText(const CString& text);
  // The process's last handled call state and the sink state saved when a call rang.
  static int GetLastCallState();
  static int GetSavedSinkState();
  // Tests only: both back to 0, as at the process's start.
  static void ResetCallStatesForTest();

  // --- What the features call back ---------------------------------------------------------------
  // The task handover's office-state notice: over the keyboard-and-mouse link when it runs,
  // else as an inter-device command.
  void Call_SendOfficeStateNotification(CString text);
  // The music streaming logic's control text to the phone.
  void MusicStreamingLogic_SendControl(CString control);
  CString MusicStreamingLogic_GetDeviceIP() { return GetDeviceIP(); }

  SFavoriteAppSubLogic* GetFavoriteAppSubLogic() { return _favoriteAppSubLogic.get(); }
  SMediaShareSubLogic* GetMediaShareSubLogic() { return _mediaShareSubLogic.get(); }

  // IDeviceDelegate.
  void IDevice_OnDisconnected() override;
  void IDevice_OnMainControlDisconnected() override;
  void IDevice_OnAppFinished() override;
  void IDevice_OnAppStartIndication(int indication) override;
  void IDevice_OnAppFinishedByReason(CString reason) override;
  void IDevice_OnMainNotificationEvent(std::vector<CString> parameters) override;
  void IDevice_OnMainNotificationParameterEvent(CString kind, std::vector<CString> parameters) override;
  void IDevice_Reserved7(CString) override {}
  void IDevice_OnMainClipboardData(std::vector<CString> clipboard) override;
  void IDevice_OnMainFileTransferData(int value) override;
  void IDevice_OnMainMouseCursorData(int icon, int nightMode) override;
  void IDevice_OnMainFavorAppListEvent(std::vector<CString> list) override;
  void IDevice_OnMediaOpenEvent(CString link) override;
  void IDevice_OnMainControlEvent(int eventCode) override;
  void IDevice_OnMusicStreamingEvent(std::vector<CString>) override {}
  void IDevice_Reserved15(CString, CString, CString) override {}
  void IDevice_Reserved16() override {}
  void IDevice_Reserved17(int, int) override {}
  void IDevice_OnBatteryInfo(int level) override;
  void IDevice_OnDisconnectStart() override;
  void IDevice_OnMissingCheckConnect() override;
  void IDevice_OnSaveNuskErrorCode(int errorCode, int value) override;
  void IDevice_OnWaitForDisconnectionThreadTermination() override;
  void IDevice_OnSetConnectionType(int type) override;

  // SFavoriteAppEventListener: nothing follows a finished download here.
  void OnFavoriteAppDownloadCompleted() override {}

  // IDeviceSubLogic.
  IDeviceDelegate* GetDeviceDelegate() override { return this; }
  VexaDevice* GetDevice() override { return _device; }
  // OnPreDisconnected: the device goes while this is the connected sub logic.
  void OnDeviceGone() override;
  // The phone's main channel came up (NetworkSearched).
  void OnMainControlConnected() override;
  void SetMediaShareDeviceIP(const CString& address) override;
  void SetRequestedStartKMS(int requested) override { _isKmsRequested = requested ? 1 : 0; }
  void StopKMS() override;
  void StopPSS(int sendIdle) override;
  void StopMainControl() override;
  IFavoriteAppDownloads* GetFavoriteAppDownloads() override;
  ISubLogicControls* GetControls() override { return this; }

 private:
  // The clipboard sharing's view of this phone.
  class MediaShareHost : public features::IMediaShareHost {
   public:
    explicit MediaShareHost(SDeviceSubLogic& logic) : _logic(logic) {}
    CString GetDeviceIP() override;
    bool IsSrcSupportExClipboard() override;
    bool IsSrcSupportNewClipboard() override;
    bool HasDevice() override { return _logic._device != nullptr; }
    void SendMainControlMessage_ClipboardData(int kind, const CString& text, const CString& secondText,
                                              const std::vector<CString>& files, int scanStatus) override;
    bool SendIDCMessage_ClipboardData(const CString& text) override;
    int GetAllClipboardFiles(HDROP drop, UINT count, std::vector<CString>& names) override;
    void OpenVideoPort(const CString& url) override;

   private:
    SDeviceSubLogic& _logic;
  };

  // The main logic's feed of favourite-app lists into the worker.
  class FavoriteAppDownloads : public IFavoriteAppDownloads {
   public:
    explicit FavoriteAppDownloads(SFavoriteAppSubLogic& worker) : _worker(worker) {}
    void FAProcess(int command) override { _worker.FAProcess(command); }
    void AddFTaskItem(const std::vector<CString>& texts) override { _worker.AddFTaskItem(texts); }
    void AddFSingleItem(const std::vector<CString>& texts) override { _worker.AddFSingleItem(texts); }

   private:
    SFavoriteAppSubLogic& _worker;
  };

  // features::IFavoriteAppOwner: the worker asks for the last list header again.
  void FavorAppDownloadRetry() override;

  // Stops the favourite-app worker and forgets its lists (the main channel went down, or the
  // device did).
  void StopFavoriteApps();
  // The controller's record of the device, or null.
  DeviceInfo* Info();
  // The notification events pass only while the main channel is up and notices are wanted.
  SNotificationLogic* NotificationLogicIfWanted();

  ISubLogicHost& _host;
  const SubLogicNeighbours _neighbours;

  std::atomic<int> _isKmsRequested{0};
  std::atomic<VexaDevice*> _device;
  const CString _deviceId;
  std::atomic<int> _isKmsConnected{0};
  std::atomic<int> _isPssStopped{1};
  std::atomic<int> _isHookRunning{0};
  std::atomic<int> _androidVersion{0};
  std::atomic<ISubLogicNotifyInterface*> _notifyInterface{nullptr};
  std::atomic<IKMSConnectionInterface*> _kmsConnection{nullptr};
  MediaShareHost _mediaShareHost{*this};
  std::unique_ptr<SFavoriteAppSubLogic> _favoriteAppSubLogic;
  std::unique_ptr<FavoriteAppDownloads> _favoriteAppDownloads;
  std::unique_ptr<SMediaShareSubLogic> _mediaShareSubLogic;
  std::atomic<int> _isMainControlDisconnected{0};
  std::atomic<int> _isConvertingPssToKms{0};
  std::mutex _textLock;
  std::vector<CString> _lastFavorAppList;  // under _textLock
  CString _mediaShareAddress;              // under _textLock
  std::atomic<int> _mirroringDelay{0};
  std::atomic<int> _enabledCount{0};
  std::atomic<int> _isDisconnectByUserBtn{0};
  std::atomic<int> _isFinishApp{0};
};

// The main logic's sub-logic factory: every device gets an SDeviceSubLogic over the given host
// (the main logic itself when none is given) and neighbours.
class SDeviceSubLogicFactory : public IDeviceSubLogicFactory {
 public:
  // host null: the process's main logic (SDeviceMainLogic::GetInstance), taken when the first
  // sub logic is made.
  explicit SDeviceSubLogicFactory(ISubLogicHost* host = nullptr, SubLogicNeighbours neighbours = {});
  ~SDeviceSubLogicFactory() override;
  std::unique_ptr<IDeviceSubLogic> CreateSubLogic(VexaDevice& device, ISubLogicNotifyInterface* notify,
                                                  IKMSConnectionInterface* kms) override;

  // The main logic the sub logics made from now on work for, when no host was given (the
  // factory is handed to the main logic's constructor, so it learns the logic afterwards).
  void SetMainLogic(SDeviceMainLogic& logic);

 private:
  std::mutex _lock;
  ISubLogicHost* _host;                     // under _lock
  std::unique_ptr<ISubLogicHost> _ownHost;  // under _lock
  const SubLogicNeighbours _neighbours;
};
