// Every event of the six observers, posted from a worker thread as its record or through its
// posting operation and delivered on the UI thread: which event each index gives, which of
// the record's fields it carries, the debugger line of its broadcast and the log lines of the
// posting and the delivery. Indices an observer does not know reach nobody, and a record
// reaches only the observer of its category.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ObserverTestSupport.h"

namespace {

using namespace observer_test;

// Records with a distinct value in every field, so that an event that reads the wrong field
// shows it.
std::unique_ptr<SDeviceConnectionEventInvokeArgument> Connection(int index) {
  auto r = std::make_unique<Counted<SDeviceConnectionEventInvokeArgument>>(index);
  r->count = 3;
  r->discoveryStarted = 1;
  r->deviceName = L"Galaxy";
  r->suid = L"suid-9";
  r->deviceId = L"dev-2";
  r->deviceInstancePath = L"USB\\VID_04E8";
  r->reason = L"USER_FINISH";
  r->secureNumber = L"123456";
  r->usbConnecting = 1;
  r->failCode = -7;
  r->valid = 0;
  return r;
}

std::unique_ptr<SPssEventInvokeArgument> Pss(int index, int state = 4) {
  auto r = std::make_unique<Counted<SPssEventInvokeArgument>>(index);
  r->isLock = 1;
  r->osVersion = 28;
  r->isVertical = 0;
  r->state = state;
  r->type = 3;
  return r;
}

std::unique_ptr<SEventInvokeArgument> Bare(int index) {
  return std::make_unique<Counted<SEventInvokeArgument>>(index);
}

std::unique_ptr<SRemoteShareItemEventInvokeArgument> Remote(int index) {
  auto r = std::make_unique<Counted<SRemoteShareItemEventInvokeArgument>>(index);
  r->id = 41;
  r->pos = 2;
  r->appId = L"app-5";
  r->notiId = L"noti-8";
  r->pkgName = L"com.example.mail";
  r->isSelected = 1;
  r->isFavorapp = 0;
  r->needToRefresh = 1;
  return r;
}

std::unique_ptr<SMusicStreamingEventInvokeArgument> Music(int index) {
  auto r = std::make_unique<Counted<SMusicStreamingEventInvokeArgument>>(index);
  r->albumArt = L"C:\\art.png";
  r->title = L"Song";
  r->artist = L"Band";
  r->bSetButtonStatePause = 1;
  return r;
}

struct EventCase {
  const char* what;
  const char* observer;  // whose Dispatcher_Invoked logs the delivery
  int category;
  std::function<void(Observers&)> post;  // run on a worker thread
  std::string call;                      // what each delegate is told; empty: nobody
  std::string signature;                 // of the broadcast's debugger line
  std::string log = {};                  // a further log text: the posting's or the slot's
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) { return out << c.what; }

const char kConn[] = "SDeviceConnectionEventObserver";
const char kPss[] = "SPssEventObserver";
const char kKms[] = "SKmsEventObserver";
const char kCall[] = "SCallEventObserver";
const char kRemote[] = "SRemoteShareItemEventObserver";
const char kMusic[] = "SMusicStreamingEventObserver";

auto ToConnection(int index) {
  return [index](Observers& o) { o.connection.PostEvent(Connection(index)); };
}
auto ToPss(int index, int state = 4) {
  return [index, state](Observers& o) { o.pss.PostEvent(Pss(index, state)); };
}
auto ToKms(int index) {
  return [index](Observers& o) { o.kms.PostEvent(Bare(index)); };
}
auto ToCall(int index) {
  return [index](Observers& o) { o.call.PostEvent(Bare(index)); };
}
auto ToRemote(int index) {
  return [index](Observers& o) { o.remote.PostEvent(Remote(index)); };
}
auto ToMusic(int index) {
  return [index](Observers& o) { o.music.PostEvent(Music(index)); };
}
std::string RemoteSlot(const char* slot) {
  return std::string("[SRemoteShareItemEventObserver::") + slot + "]";
}
std::string Posting(const char* observer, const char* operation) {
  return std::string("[") + observer + "::" + operation + "]";
}

const EventCase kRecords[] = {
    // Category 100: the index is not the slot's number.
    {"100/0", kConn, 100, ToConnection(0), "OnMainChannelConnectedEvent", "OnMainChannelConnectedEvent()"},
    {"100/1", kConn, 100, ToConnection(1), "OnMainChannelDisconnectedEvent",
     "OnMainChannelDisconnectedEvent()"},
    {"100/2", kConn, 100, ToConnection(2), "OnPssConnectedEvent", "OnPssConnectedEvent()"},
    {"100/3", kConn, 100, ToConnection(3), "OnPssDisconnectedEvent", "OnPssDisconnectedEvent()"},
    {"100/4", kConn, 100, ToConnection(4), "OnIdcConnectedEvent", "OnIdcConnectedEvent()"},
    {"100/5", kConn, 100, ToConnection(5), "OnPssConnectionFailedEvent -7",
     "OnPssConnectionFailedEvent(failCode)"},
    {"100/6", kConn, 100, ToConnection(6), "OnPreKmsRunHookEvent", "OnPreKmsRunHookEvent()"},
    {"100/7", kConn, 100, ToConnection(7), "OnKmsChannelConnectedEvent", "OnKmsChannelConnectedEvent()"},
    {"100/8", kConn, 100, ToConnection(8), "OnKmsDisconnectedEvent", "OnKmsDisconnectedEvent()"},
    {"100/9", kConn, 100, ToConnection(9), "OnPreChangeKmsToPssEvent", "OnPreChangeKmsToPssEvent()"},
    {"100/10", kConn, 100, ToConnection(10), "OnPreChangePssToKmsEvent", "OnPreChangePssToKmsEvent()"},
    {"100/101", kConn, 100, ToConnection(101), "OnFailedStartWifiDiscoveryEvent 3 1",
     "OnFailedStartWifiDiscoveryEvent(count, isDiscoveryStarted)"},
    {"100/102", kConn, 100, ToConnection(102), "OnStopWifiDiscoveryEvent", "OnStopWifiDiscoveryEvent()"},
    {"100/103", kConn, 100, ToConnection(103),
     "OnConnectableUsbDeviceDetectedEvent 'Galaxy' 'suid-9' 'dev-2' 'USB\\VID_04E8'",
     "OnConnectableUsbDeviceDetectedEvent(deviceName, suid, deviceID, deviceInstancePath)"},
    {"100/110 valid 0", kConn, 100, ToConnection(110), "OnValidToConnect 0", "OnValidToConnect(isValid)"},
    {"100/111", kConn, 100, ToConnection(111), "OnDisconnectThreadStartedEvent",
     "OnDisconnectThreadStartedEvent()"},
    {"100/112 pass key first", kConn, 100, ToConnection(112), "OnSecureConfirmEvent '123456' 'Galaxy'",
     "OnSecureConfirmEvent(sSecureNumber, sDeviceName)"},
    {"100/113", kConn, 100, ToConnection(113), "OnDeviceNameReceived 'Galaxy' 1",
     "OnDeviceNameReceived(sDeviceName, isUSBConnecting)"},
    // Each delegate gets a copy of the text: "a" changes its own, "b" still sees the reason.
    {"100/114", kConn, 100, ToConnection(114), "OnAppFinishedByReason 'USER_FINISH'",
     "OnAppFinishedByReason(reason)"},
    {"100/11 unknown", kConn, 100, ToConnection(11), "", ""},
    {"100/100 unknown", kConn, 100, ToConnection(100), "", ""},
    {"100/-1 unknown", kConn, 100, ToConnection(-1), "", ""},
    {"100/115 unknown", kConn, 100, ToConnection(115), "", ""},

    // Category 102: index and slot agree.
    {"102/0", kPss, 102, ToPss(0), "OnPlayNotificationSoundEvent", "OnPlayNotificationSoundEvent()"},
    {"102/1", kPss, 102, ToPss(1), "OnSrcStateChangedEvent", "OnSrcStateChangedEvent()"},
    {"102/2", kPss, 102, ToPss(2), "OnIdcDragStartEvent 28", "OnIdcDragStartEvent(osVersion)"},
    {"102/3", kPss, 102, ToPss(3), "OnIdcErrorEvent", "OnIdcErrorEvent()"},
    {"102/4", kPss, 102, ToPss(4), "OnIdcCallEvent", "OnIdcCallEvent()"},
    {"102/5", kPss, 102, ToPss(5), "OnAutoDragDropEvent 1", "OnAutoDragDropEvent(isLock)",
     "OnAutoDragDropEvent()"},
    {"102/6", kPss, 102, ToPss(6), "OnShowFileShareNotice", "OnShowFileShareNotice()"},
    {"102/7", kPss, 102, ToPss(7), "OnDisplayChanged 0", "OnDisplayChanged(isVertical)"},
    {"102/8", kPss, 102, ToPss(8, 1), "OnDeviceScreenOn 1", "OnDeviceScreenOn(state)"},
    {"102/9", kPss, 102, ToPss(9), "OnDeviceScreenOff 4", "OnDeviceScreenOff(state)"},
    {"102/10", kPss, 102, ToPss(10), "OnTogglePSS", "OnTogglePSS()"},
    {"102/11", kPss, 102, ToPss(11), "OnClipboardCopyEvent 3", "OnClipboardCopyEvent(type)"},
    {"102/12", kPss, 102, ToPss(12), "OnPSSResolutionChangedEvent", "OnPSSResolutionChangedEvent()"},
    {"102/13 state carries the pause", kPss, 102, ToPss(13, 1), "OnWFDPausedEvent 1",
     "OnWFDPausedEvent(isPauseRequested)"},
    {"102/14 unknown", kPss, 102, ToPss(14), "", ""},
    {"102/-1 unknown", kPss, 102, ToPss(-1), "", ""},

    // Category 103: the bare header.
    {"103/0", kKms, 103, ToKms(0), "OnKmsDragStartEvent", "OnKmsDragStartEvent()"},
    {"103/1", kKms, 103, ToKms(1), "OnKmsErrorEvent", "OnKmsErrorEvent()"},
    {"103/2", kKms, 103, ToKms(2), "OnToggleKMS", "OnToggleKMS()"},
    {"103/3 unknown", kKms, 103, ToKms(3), "", ""},

    // Category 101: the bare header.
    {"101/0", kCall, 101, ToCall(0), "OnSetCallerImageEvent", "OnSetCallerImageEvent()"},
    {"101/1", kCall, 101, ToCall(1), "OnFailedStartAudioEngineEvent", "OnFailedStartAudioEngineEvent()"},
    {"101/2", kCall, 101, ToCall(2), "OnCallRingingEvent", "OnCallRingingEvent()"},
    {"101/3", kCall, 101, ToCall(3), "OnCallForwardingBusyEvent", "OnCallForwardingBusyEvent()"},
    {"101/4 unknown", kCall, 101, ToCall(4), "", ""},

    // Category 105: every slot logs its name first; 12 and 13 are the two removals.
    {"105/0", kRemote, 105, ToRemote(0), "OnNewRemoteNotiItemAddedEvent 41",
     "OnNewRemoteNotiItemAddedEvent(id)", RemoteSlot("OnNewRemoteNotiItemAddedEvent")},
    {"105/1", kRemote, 105, ToRemote(1), "OnNewRecentAppItemAddedEvent", "OnNewRecentAppItemAddedEvent()",
     RemoteSlot("OnNewRecentAppItemAddedEvent")},
    {"105/2", kRemote, 105, ToRemote(2), "OnNewRemoteTaskItemAddedEvent", "OnNewRemoteTaskItemAddedEvent()",
     RemoteSlot("OnNewRemoteTaskItemAddedEvent")},
    {"105/3", kRemote, 105, ToRemote(3), "OnRemoteSharedItemListUpdate", "OnRemoteSharedItemListUpdate()",
     RemoteSlot("OnRemoteSharedItemListUpdate")},
    {"105/4", kRemote, 105, ToRemote(4), "OnShowPopupRemoteNotification 41",
     "OnShowPopupRemoteNotification(id)", RemoteSlot("OnShowPopupRemoteNotification")},
    {"105/5 unused", kRemote, 105, ToRemote(5), "", ""},
    {"105/6 unused", kRemote, 105, ToRemote(6), "", ""},
    {"105/7", kRemote, 105, ToRemote(7), "OnFavorAppDownloadCompleted 1",
     "OnFavorAppDownloadCompleted(needToRefresh)", RemoteSlot("OnFavorAppDownloadCompleted")},
    {"105/8", kRemote, 105, ToRemote(8), "OnSelectedFavorAppAddedEvent 'app-5' 'com.example.mail'",
     "OnSelectedFavorAppAddedEvent(appId, pkgName)", RemoteSlot("OnSelectedFavorAppAddedEvent")},
    {"105/9", kRemote, 105, ToRemote(9), "OnSelectedFavorAppAddedWithPositionEvent 'app-5' 2",
     "OnSelectedFavorAppAddedWithPositionEvent(appId, pos)",
     RemoteSlot("OnSelectedFavorAppAddedWithPositionEvent")},
    {"105/10", kRemote, 105, ToRemote(10), "OnSelectedFavorAppRemovedEvent 'app-5' 'com.example.mail'",
     "OnSelectedFavorAppRemovedEvent(appId, pkgName)", RemoteSlot("OnSelectedFavorAppRemovedEvent")},
    {"105/11 is not a removal of a notification", kRemote, 105, ToRemote(11),
     "OnFavorAppRemovedEvent 'app-5' 'com.example.mail'", "OnFavorAppRemovedEvent(appId, pkgName)",
     RemoteSlot("OnFavorAppRemovedEvent")},
    {"105/12 by the id text", kRemote, 105, ToRemote(12), "OnRemoveNotification 'com.example.mail' 'noti-8'",
     "OnRemoveNotification(pkgName, notiId)", RemoteSlot("OnRemoveNotification")},
    {"105/13 by the item's number", kRemote, 105, ToRemote(13), "OnRemoveNotification 'com.example.mail' 41",
     "OnRemoveNotification(pkgName, itemId)", RemoteSlot("OnRemoveNotification")},
    {"105/14", kRemote, 105, ToRemote(14), "OnCurrentAppIsRegisteredFavorApp 1 0",
     "OnCurrentAppIsRegisteredFavorApp(isSelected, isFavorapp)",
     RemoteSlot("OnCurrentAppIsRegisteredFavorApp")},
    {"105/15 unknown", kRemote, 105, ToRemote(15), "", ""},

    // Category 106: the track data is index 2, before the two error popups.
    {"106/0", kMusic, 106, ToMusic(0), "OnShowMusicController", "OnShowMusicController()"},
    {"106/1", kMusic, 106, ToMusic(1), "OnHideMusicController", "OnHideMusicController()"},
    {"106/2 in the order art, title, artist, flag", kMusic, 106, ToMusic(2),
     "OnDuettoMusicData 'C:\\art.png' 'Song' 'Band' 1",
     "OnDuettoMusicData(albumArt,title,artist,bSetButtonStatePause)"},
    {"106/3", kMusic, 106, ToMusic(3), "OnShowErrorPopupNotSupportedFormat",
     "OnShowErrorPopupNotSupportedFormat()"},
    {"106/4", kMusic, 106, ToMusic(4), "OnShowErrorPopupNoAudioOutput", "OnShowErrorPopupNoAudioOutput()"},
    {"106/5 unknown", kMusic, 106, ToMusic(5), "", ""},
};

// The posting operations: which record each one builds, and which of them log their name.
const EventCase kPostings[] = {
    {"SetMainChannelConnectedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetMainChannelConnectedEvent(); }, "OnMainChannelConnectedEvent",
     "OnMainChannelConnectedEvent()", Posting(kConn, "SetMainChannelConnectedEvent")},
    {"SetMainChannelDisconnectedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetMainChannelDisconnectedEvent(); }, "OnMainChannelDisconnectedEvent",
     "OnMainChannelDisconnectedEvent()"},
    {"SetPssConnectedEvent", kConn, 100, [](Observers& o) { o.connection.SetPssConnectedEvent(); },
     "OnPssConnectedEvent", "OnPssConnectedEvent()", Posting(kConn, "SetPssConnectedEvent")},
    {"SetPssDisconnectedEvent", kConn, 100, [](Observers& o) { o.connection.SetPssDisconnectedEvent(); },
     "OnPssDisconnectedEvent", "OnPssDisconnectedEvent()", Posting(kConn, "SetPssDisconnectedEvent")},
    {"SetIdcConnectedEvent", kConn, 100, [](Observers& o) { o.connection.SetIdcConnectedEvent(); },
     "OnIdcConnectedEvent", "OnIdcConnectedEvent()", Posting(kConn, "SetIdcConnectedEvent")},
    {"SetPssConnectionFailedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetPssConnectionFailedEvent(-3); }, "OnPssConnectionFailedEvent -3",
     "OnPssConnectionFailedEvent(failCode)", Posting(kConn, "SetPssConnectionFailedEvent")},
    {"SetPreKmsRunHookEvent", kConn, 100, [](Observers& o) { o.connection.SetPreKmsRunHookEvent(); },
     "OnPreKmsRunHookEvent", "OnPreKmsRunHookEvent()", Posting(kConn, "SetPreKmsRunHookEvent")},
    {"SetKmsChannelConnectedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetKmsChannelConnectedEvent(); }, "OnKmsChannelConnectedEvent",
     "OnKmsChannelConnectedEvent()"},
    {"SetKmsDisconnectedEvent", kConn, 100, [](Observers& o) { o.connection.SetKmsDisconnectedEvent(); },
     "OnKmsDisconnectedEvent", "OnKmsDisconnectedEvent()"},
    {"SetPreChangeKmsToPss", kConn, 100, [](Observers& o) { o.connection.SetPreChangeKmsToPss(); },
     "OnPreChangeKmsToPssEvent", "OnPreChangeKmsToPssEvent()", Posting(kConn, "SetPreChangeKmsToPss")},
    {"SetStopWifiDiscoveryEvent", kConn, 100, [](Observers& o) { o.connection.SetStopWifiDiscoveryEvent(); },
     "OnStopWifiDiscoveryEvent", "OnStopWifiDiscoveryEvent()", Posting(kConn, "SetStopWifiDiscoveryEvent")},
    {"SetValidToConnect", kConn, 100, [](Observers& o) { o.connection.SetValidToConnect(1); },
     "OnValidToConnect 1", "OnValidToConnect(isValid)"},
    {"SetDisconnectThreadStartedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetDisconnectThreadStartedEvent(); }, "OnDisconnectThreadStartedEvent",
     "OnDisconnectThreadStartedEvent()", Posting(kConn, "SetDisconnectThreadStartedEvent")},
    {"SetSecureConfirmEvent", kConn, 100,
     [](Observers& o) { o.connection.SetSecureConfirmEvent(L"654321", L"Tab"); },
     "OnSecureConfirmEvent '654321' 'Tab'", "OnSecureConfirmEvent(sSecureNumber, sDeviceName)",
     Posting(kConn, "SetSecureConfirmEvent")},
    {"SetDeviceNameReceivedEvent", kConn, 100,
     [](Observers& o) { o.connection.SetDeviceNameReceivedEvent(L"Tab", 0); }, "OnDeviceNameReceived 'Tab' 0",
     "OnDeviceNameReceived(sDeviceName, isUSBConnecting)", Posting(kConn, "SetDeviceNameReceivedEvent")},
    {"SetAppFinishedByReason", kConn, 100,
     [](Observers& o) { o.connection.SetAppFinishedByReason(L"BATTERY"); }, "OnAppFinishedByReason 'BATTERY'",
     "OnAppFinishedByReason(reason)", Posting(kConn, "SetAppFinishedByReason")},

    {"SetTogglePSSEvent", kPss, 102, [](Observers& o) { o.pss.SetTogglePSSEvent(); }, "OnTogglePSS",
     "OnTogglePSS()"},
    {"SetSetCallerImageEvent", kCall, 101, [](Observers& o) { o.call.SetSetCallerImageEvent(); },
     "OnSetCallerImageEvent", "OnSetCallerImageEvent()"},

    {"SetNewRemoteNotiItemAddedEvent", kRemote, 105,
     [](Observers& o) { o.remote.SetNewRemoteNotiItemAddedEvent(17); }, "OnNewRemoteNotiItemAddedEvent 17",
     "OnNewRemoteNotiItemAddedEvent(id)", Posting(kRemote, "SetNewRemoteNotiItemAddedEvent")},
    {"SetShowPopupRemoteNotification", kRemote, 105,
     [](Observers& o) { o.remote.SetShowPopupRemoteNotification(18); }, "OnShowPopupRemoteNotification 18",
     "OnShowPopupRemoteNotification(id)", Posting(kRemote, "SetShowPopupRemoteNotification")},
    {"SetRemoveNotification reaches the overload of the id text", kRemote, 105,
     [](Observers& o) { o.remote.SetRemoveNotification(L"com.example.chat", L"0|com.example.chat|12"); },
     "OnRemoveNotification 'com.example.chat' '0|com.example.chat|12'",
     "OnRemoveNotification(pkgName, notiId)", Posting(kRemote, "SetRemoveNotification")},
    // The favourite-app logic reports through its own interface.
    {"SetFavorAppDownloadCompleted", kRemote, 105,
     [](Observers& o) {
       static_cast<features::IRemoteShareItemEvents&>(o.remote).SetFavorAppDownloadCompleted(0);
     },
     "OnFavorAppDownloadCompleted 0", "OnFavorAppDownloadCompleted(needToRefresh)",
     Posting(kRemote, "SetFavorAppDownloadCompleted")},
    {"SetSelectedFavorAppAddedEvent", kRemote, 105,
     [](Observers& o) {
       static_cast<features::IRemoteShareItemEvents&>(o.remote).SetSelectedFavorAppAddedEvent(L"a1",
                                                                                              L"com.x");
     },
     "OnSelectedFavorAppAddedEvent 'a1' 'com.x'", "OnSelectedFavorAppAddedEvent(appId, pkgName)",
     Posting(kRemote, "SetSelectedFavorAppAddedEvent")},
    {"SetSelectedFavorAppRemovedEvent", kRemote, 105,
     [](Observers& o) {
       static_cast<features::IRemoteShareItemEvents&>(o.remote).SetSelectedFavorAppRemovedEvent(L"a1",
                                                                                                L"com.x");
     },
     "OnSelectedFavorAppRemovedEvent 'a1' 'com.x'", "OnSelectedFavorAppRemovedEvent(appId, pkgName)",
     Posting(kRemote, "SetSelectedFavorAppRemovedEvent")},
};

class ObserverEventTest : public ::testing::TestWithParam<EventCase> {
 protected:
  void TearDown() override { EXPECT_EQ(0, liveRecords.load()) << "every record is freed"; }
  SDispatcher dispatcher;
  DebugLines lines;
  Observers observers;
};

TEST_P(ObserverEventTest, ReachesEachDelegateInOrderOnTheUiThread) {
  const EventCase& c = GetParam();
  std::thread([&] { c.post(observers); }).join();
  EXPECT_TRUE(observers.calls.empty()) << "nothing is told before the UI thread delivers";
  dispatcher.RunInvokes();

  const std::vector<std::string> told =
      c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{"a " + c.call, "b " + c.call};
  EXPECT_EQ(told, observers.calls);

  const auto notify = lines.Containing("[ObserverTemplate]");
  if (c.call.empty()) {
    EXPECT_TRUE(notify.empty()) << "a record nobody knows is broadcast to nobody";
  } else {
    ASSERT_EQ(1u, notify.size());
    EXPECT_EQ("[MorvaneKelda] [ObserverTemplate]NOTIFY EVENT! : " + c.signature + "[size : 2]", notify[0]);
  }
  const std::string delivered = ")] [" + std::string(c.observer) +
                                "::Dispatcher_Invoked] ---> arg: " + std::to_string(c.category) + " ";
  EXPECT_EQ(1u, lines.Containing(delivered).size()) << delivered;
  EXPECT_EQ(1u, lines.Containing(")] Dispatcher_Invoked <---").size());

  // The posting operations that log do so once; the others and the records posted directly
  // write no line of their own.
  const auto postings = lines.Containing("::Set");
  if (c.log.find("::Set") != std::string::npos) {
    ASSERT_EQ(1u, postings.size());
    EXPECT_NE(std::string::npos, postings[0].find(")] " + c.log)) << postings[0];
  } else {
    EXPECT_TRUE(postings.empty()) << postings[0];
    if (!c.log.empty()) {
      EXPECT_EQ(1u, lines.Containing(")] " + c.log).size()) << c.log;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<EventCase>& info) {
  std::string name;
  for (const char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Records, ObserverEventTest, ::testing::ValuesIn(kRecords), CaseName);
INSTANTIATE_TEST_SUITE_P(Postings, ObserverEventTest, ::testing::ValuesIn(kPostings), CaseName);

// A record goes only to the observer of its category: handed to any other it is dropped
// there, with only the delivery's two log lines. So is a record that carries an observer's
// category but is not of that observer's kind.
TEST(ObserverCategoryTest, AnotherCategorysRecordReachesNobody) {
  SDispatcher dispatcher;
  Observers observers;
  const std::vector<std::pair<int, std::function<std::unique_ptr<SInvokeArgument>()>>> records = {
      {100, [] { return Connection(SDeviceConnectionEventObserver::SECURE_CONFIRM); }},
      {101, [] { return Bare(SCallEventObserver::SET_CALLER_IMAGE); }},
      {102, [] { return Pss(SPssEventObserver::TOGGLE_PSS); }},
      {103, [] { return Bare(SKmsEventObserver::TOGGLE_KMS); }},
      {105, [] { return Remote(SRemoteShareItemEventObserver::FAVOR_APP_REMOVED); }},
      {106, [] { return Music(SMusicStreamingEventObserver::MUSIC_DATA); }},
      {1001, [] { return Bare(0); }},
  };
  const std::vector<std::pair<int, IDispatcherInvokeDelegate*>> receivers = {
      {100, &observers.connection}, {101, &observers.call},   {102, &observers.pss},
      {103, &observers.kms},        {105, &observers.remote}, {106, &observers.music},
  };
  for (const auto& [category, make] : records)
    for (const auto& [own, receiver] : receivers) {
      if (category == own) continue;
      auto record = make();
      record->category = category;
      dispatcher.PostInvoke(std::move(record), receiver);
    }
  // The category alone does not make a record of the observer's kind.
  for (const auto& [own, receiver] : receivers) {
    const bool bare = own == 101 || own == 103;
    auto record = bare ? std::unique_ptr<SInvokeArgument>(std::make_unique<SInvokeArgument>(own))
                       : std::unique_ptr<SInvokeArgument>(Bare(0));
    record->category = own;
    dispatcher.PostInvoke(std::move(record), receiver);
  }
  DebugLines lines;
  dispatcher.RunInvokes();
  EXPECT_TRUE(observers.calls.empty()) << observers.calls.front();
  EXPECT_TRUE(lines.Containing("[ObserverTemplate]").empty());
  EXPECT_EQ(lines.Containing(")] Dispatcher_Invoked <---").size(), lines.Containing("---> arg: ").size());
  EXPECT_EQ(36u + 6u, lines.Containing("---> arg: ").size());
  EXPECT_EQ(0, liveRecords.load());
}

}  // namespace
