// What the observer tests share: delegates of every event interface that write each call they
// get into one list ("a OnSecureConfirmEvent '123456' 'Galaxy'"), records that count how many
// of them are alive, and the debugger lines written meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/SObserverPool.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace observer_test {

// Every debugger line (log lines included) while it lives; any thread may write.
class DebugLines {
 public:
  DebugLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::string text = win::WideToUtf8(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::lock_guard<std::mutex> hold(_lock);
      _lines.push_back(std::move(text));
    });
  }
  ~DebugLines() { win::test::SetDebugOutputSink({}); }
  std::vector<std::string> Containing(const std::string& part) {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::string> out;
    for (const std::string& line : _lines)
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _lines.clear();
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _lines;
};

inline std::string Shown(int value) { return std::to_string(value); }
inline std::string Shown(const CString& text) { return "'" + win::WideToUtf8(text.str()) + "'"; }

// One delegate's calls go into the shared list as "<name> <event> <arguments>"; `then` runs
// after each call, for delegates that change the list from inside an event.
class Recorder {
 public:
  Recorder(std::vector<std::string>* calls, std::string name) : _calls(calls), _name(std::move(name)) {}
  const std::string& Name() const { return _name; }
  std::function<void(const std::string& event)> then;

 protected:
  template <class... A>
  void Note(const char* event, const A&... arguments) {
    std::string line = _name + " " + event;
    ((line += " " + Shown(arguments)), ...);
    _calls->push_back(line);
    if (then) then(event);
  }

 private:
  std::vector<std::string>* _calls;
  std::string _name;
};

class ConnectionRecorder : public IDeviceConnectionEventDelegate, public Recorder {
 public:
  using Recorder::Recorder;
  void OnMainChannelConnectedEvent() override { Note("OnMainChannelConnectedEvent"); }
  void OnMainChannelDisconnectedEvent() override { Note("OnMainChannelDisconnectedEvent"); }
  void OnDisconnectThreadStartedEvent() override { Note("OnDisconnectThreadStartedEvent"); }
  void OnPssConnectedEvent() override { Note("OnPssConnectedEvent"); }
  void OnPssDisconnectedEvent() override { Note("OnPssDisconnectedEvent"); }
  void OnIdcConnectedEvent() override { Note("OnIdcConnectedEvent"); }
  void OnPssConnectionFailedEvent(int failCode) override { Note("OnPssConnectionFailedEvent", failCode); }
  void OnPreKmsRunHookEvent() override { Note("OnPreKmsRunHookEvent"); }
  void OnKmsChannelConnectedEvent() override { Note("OnKmsChannelConnectedEvent"); }
  void OnKmsDisconnectedEvent() override { Note("OnKmsDisconnectedEvent"); }
  void OnPreChangeKmsToPssEvent() override { Note("OnPreChangeKmsToPssEvent"); }
  void OnPreChangePssToKmsEvent() override { Note("OnPreChangePssToKmsEvent"); }
  void OnConnectableUsbDeviceDetectedEvent(CString deviceName, CString suid, CString deviceID,
                                           CString deviceInstancePath) override {
    Note("OnConnectableUsbDeviceDetectedEvent", deviceName, suid, deviceID, deviceInstancePath);
  }
  void OnFailedStartWifiDiscoveryEvent(int count, BOOL isDiscoveryStarted) override {
    Note("OnFailedStartWifiDiscoveryEvent", count, isDiscoveryStarted);
  }
  void OnStopWifiDiscoveryEvent() override { Note("OnStopWifiDiscoveryEvent"); }
  void OnValidToConnect(BOOL isValid) override { Note("OnValidToConnect", isValid); }
  void OnSecureConfirmEvent(CString sSecureNumber, CString sDeviceName) override {
    Note("OnSecureConfirmEvent", sSecureNumber, sDeviceName);
  }
  void OnDeviceNameReceived(CString sDeviceName, BOOL isUSBConnecting) override {
    Note("OnDeviceNameReceived", sDeviceName, isUSBConnecting);
  }
  void OnAppFinishedByReason(CString reason) override {
    Note("OnAppFinishedByReason", reason);
    // Each delegate has a copy of its own: what one does to it, the next does not see.
    reason = L"changed";
  }
};

class PssRecorder : public IPssEventDelegate, public Recorder {
 public:
  using Recorder::Recorder;
  void OnPlayNotificationSoundEvent() override { Note("OnPlayNotificationSoundEvent"); }
  void OnSrcStateChangedEvent() override { Note("OnSrcStateChangedEvent"); }
  void OnIdcDragStartEvent(int osVersion) override { Note("OnIdcDragStartEvent", osVersion); }
  void OnIdcErrorEvent() override { Note("OnIdcErrorEvent"); }
  void OnIdcCallEvent() override { Note("OnIdcCallEvent"); }
  void OnAutoDragDropEvent(BOOL isLock) override { Note("OnAutoDragDropEvent", isLock); }
  void OnShowFileShareNotice() override { Note("OnShowFileShareNotice"); }
  void OnDisplayChanged(BOOL isVertical) override { Note("OnDisplayChanged", isVertical); }
  void OnDeviceScreenOn(int state) override { Note("OnDeviceScreenOn", state); }
  void OnDeviceScreenOff(int state) override { Note("OnDeviceScreenOff", state); }
  void OnTogglePSS() override { Note("OnTogglePSS"); }
  void OnClipboardCopyEvent(int type) override { Note("OnClipboardCopyEvent", type); }
  void OnPSSResolutionChangedEvent() override { Note("OnPSSResolutionChangedEvent"); }
  void OnWFDPausedEvent(BOOL isPauseRequested) override { Note("OnWFDPausedEvent", isPauseRequested); }
};

class KmsRecorder : public IKmsEventDelegate, public Recorder {
 public:
  using Recorder::Recorder;
  void OnKmsDragStartEvent() override { Note("OnKmsDragStartEvent"); }
  void OnKmsErrorEvent() override { Note("OnKmsErrorEvent"); }
  void OnToggleKMS() override { Note("OnToggleKMS"); }
};

class CallRecorder : public ICallEventDelegate, public Recorder {
 public:
  using Recorder::Recorder;
  void OnSetCallerImageEvent() override { Note("OnSetCallerImageEvent"); }
  void OnFailedStartAudioEngineEvent() override { Note("OnFailedStartAudioEngineEvent"); }
  void OnCallRingingEvent() override { Note("OnCallRingingEvent"); }
  void OnCallForwardingBusyEvent() override { Note("OnCallForwardingBusyEvent"); }
};

class RemoteItemRecorder : public IRemoteShareItemEventDelegate, public Recorder {
 public:
  using Recorder::Recorder;
  void OnNewRemoteNotiItemAddedEvent(int id) override { Note("OnNewRemoteNotiItemAddedEvent", id); }
  void OnNewRecentAppItemAddedEvent() override { Note("OnNewRecentAppItemAddedEvent"); }
  void OnNewRemoteTaskItemAddedEvent() override { Note("OnNewRemoteTaskItemAddedEvent"); }
  void OnRemoteSharedItemListUpdate() override { Note("OnRemoteSharedItemListUpdate"); }
  void OnShowPopupRemoteNotification(int id) override { Note("OnShowPopupRemoteNotification", id); }
  void OnRemoveNotification(CString pkgName, int itemId) override {
    Note("OnRemoveNotification", pkgName, itemId);
  }
  void OnRemoveNotification(CString pkgName, CString notiId) override {
    Note("OnRemoveNotification", pkgName, notiId);
  }
  void OnFavorAppDownloadCompleted(BOOL needToRefresh) override {
    Note("OnFavorAppDownloadCompleted", needToRefresh);
  }
  void OnSelectedFavorAppAddedEvent(CString appId, CString pkgName) override {
    Note("OnSelectedFavorAppAddedEvent", appId, pkgName);
  }
  void OnSelectedFavorAppAddedWithPositionEvent(CString appId, int pos) override {
    Note("OnSelectedFavorAppAddedWithPositionEvent", appId, pos);
  }
  void OnSelectedFavorAppRemovedEvent(CString appId, CString pkgName) override {
    Note("OnSelectedFavorAppRemovedEvent", appId, pkgName);
  }
  void OnFavorAppRemovedEvent(CString appId, CString pkgName) override {
    Note("OnFavorAppRemovedEvent", appId, pkgName);
  }
  void OnCurrentAppIsRegisteredFavorApp(BOOL isSelected, BOOL isFavorapp) override {
    Note("OnCurrentAppIsRegisteredFavorApp", isSelected, isFavorapp);
  }
};

class MusicRecorder : public IMusicStreamingEventObserver, public Recorder {
 public:
  using Recorder::Recorder;
  void OnShowMusicController() override { Note("OnShowMusicController"); }
  void OnHideMusicController() override { Note("OnHideMusicController"); }
  void OnShowErrorPopupNotSupportedFormat() override { Note("OnShowErrorPopupNotSupportedFormat"); }
  void OnShowErrorPopupNoAudioOutput() override { Note("OnShowErrorPopupNoAudioOutput"); }
  void OnDuettoMusicData(CString albumArt, CString title, CString artist,
                         BOOL bSetButtonStatePause) override {
    Note("OnDuettoMusicData", albumArt, title, artist, bSetButtonStatePause);
  }
};

// Records of each kind that count their instances, so that a test sees each one freed.
inline std::atomic<int> liveRecords{0};
template <class Record>
class Counted : public Record {
 public:
  explicit Counted(int index = 0) : Record(index) { ++liveRecords; }
  ~Counted() override { --liveRecords; }
};

// The six observers, each with two delegates "a" and "b" registered in that order.
struct Observers {
  Observers() {
    connection.AddDelegate(&connectionA);
    connection.AddDelegate(&connectionB);
    pss.AddDelegate(&pssA);
    pss.AddDelegate(&pssB);
    kms.AddDelegate(&kmsA);
    kms.AddDelegate(&kmsB);
    call.AddDelegate(&callA);
    call.AddDelegate(&callB);
    remote.AddDelegate(&remoteA);
    remote.AddDelegate(&remoteB);
    music.AddDelegate(&musicA);
    music.AddDelegate(&musicB);
  }
  // Every receiver of the dispatcher, for tests that hand one record to each.
  std::vector<IDispatcherInvokeDelegate*> All() { return {&connection, &pss, &kms, &call, &remote, &music}; }

  std::vector<std::string> calls;
  SDeviceConnectionEventObserver connection;
  SPssEventObserver pss;
  SKmsEventObserver kms;
  SCallEventObserver call;
  SRemoteShareItemEventObserver remote;
  SMusicStreamingEventObserver music;
  ConnectionRecorder connectionA{&calls, "a"}, connectionB{&calls, "b"};
  PssRecorder pssA{&calls, "a"}, pssB{&calls, "b"};
  KmsRecorder kmsA{&calls, "a"}, kmsB{&calls, "b"};
  CallRecorder callA{&calls, "a"}, callB{&calls, "b"};
  RemoteItemRecorder remoteA{&calls, "a"}, remoteB{&calls, "b"};
  MusicRecorder musicA{&calls, "a"}, musicB{&calls, "b"};
};

}  // namespace observer_test
