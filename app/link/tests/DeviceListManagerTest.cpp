// The Wi-Fi device list and its discovery manager: what the observer hears as phones come, go
// and change, a list whose mutex another holder keeps, the process's list and its lookups,
// the stop, and the accept handshake's outcomes against the simulated phone
// (tests/phonesim/discovery_phone.py) on the loopback.
#include "app/link/DeviceListManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/link/WLanController.h"
#include "app/link/tests/TestAdapter.h"
#include "app/link/tests/SocketTestSupport.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"
#include "tests/support/LoopbackListener.h"

namespace {

using namespace link_test;
using namespace std::chrono_literals;

std::string U(const CString& text) { return win::WideToUtf8(text.GetString()); }

std::unique_ptr<_devInfo> Phone(const wchar_t* id, int kind = 4, const wchar_t* type = L"PHONE") {
  auto device = std::make_unique<_devInfo>();
  device->kind = kind;
  device->deviceId = id;
  device->deviceName = CString(L"name of ") + id;
  device->ipAddress = L"127.0.0.1";
  device->deviceType = type;
  return device;
}

// "added <id> <kind>", "removed <id>", "timeout", "check <id>", in order.
struct Observer : RecordingOwner, IDeviceListObserver {
  void OnDeviceAdded(_devInfo* d) override { Add("added " + U(d->deviceId) + " " + std::to_string(d->kind)); }
  void OnDeviceRemoved(_devInfo* d) override { Add("removed " + U(d->deviceId)); }
  void OnDeviceDiscoveryTimeout() override { Add("timeout"); }
  void OnCheckAllowedDeviceList(CString id) override { Add("check " + U(id)); }
};

TEST(DeviceListManagerTest, TheObserverHearsPhonesComeChangeAndGoInTheirOrder) {
  DeviceListManager list;
  Observer observer;
  list.RegisterObserver(&observer);
  list.DeviceAdded(2, Phone(L"A"));
  list.DeviceAdded(2, Phone(L"B"));
  list.DeviceAdded(2, Phone(L"A"));     // known as it is: dropped
  list.DeviceAdded(2, Phone(L"B", 3));  // another state: replaced, at the end
  list.DeviceAdded(2, Phone(L"C"));
  EXPECT_EQ((std::vector<std::string>{"added A 4", "added B 4", "removed B", "added B 3", "added C 4"}),
            observer.Events());
  EXPECT_EQ(3u, list.GetDeviceCount());

  auto changed = Phone(L"A");
  changed->deviceName = L"Tab";
  changed->ipAddress = L"10.1.2.3";
  changed->localIpAddress = L"10.1.2.1";
  changed->deviceType = L"TABLET";  // not among the texts an update brings
  list.DeviceUpdate(*changed);
  const std::unique_ptr<_devInfo> a = list.FindDeviceWithID(L"A");
  ASSERT_TRUE(a);
  EXPECT_EQ("Tab 10.1.2.3 10.1.2.1 PHONE",
            U(a->deviceName) + " " + U(a->ipAddress) + " " + U(a->localIpAddress) + " " + U(a->deviceType));
  EXPECT_EQ(nullptr, list.FindDeviceWithID(L"Z"));
  EXPECT_TRUE(list.IsDevInfoValid(*changed));
  EXPECT_FALSE(list.IsDevInfoValid(*Phone(L"Z")));

  list.DeviceRemoved(2, L"Z");
  list.DeviceRemoved(2, L"A");
  list.DeviceDiscoveryTimeout();
  list.CheckAllowedDeviceList(L"B");
  list.DeviceAdded(2, Phone(L"D"));
  list.RemoveAllDevices();  // from the last to the first
  const std::vector<std::string> events = observer.Events();
  EXPECT_EQ((std::vector<std::string>{"removed A", "timeout", "check B", "added D 4", "removed D", "removed C",
                                      "removed B"}),
            std::vector<std::string>(events.begin() + 5, events.end()));
  EXPECT_EQ(0u, list.GetDeviceCount());
  // The handshake is only for a phone that is ready for it.
  EXPECT_EQ(WLanAutoConDiscoveryManager::CONNECT_FAIL, list.ConnectToDevice(*Phone(L"B", 3)));
}

// Another holder keeps the list's mutex: every guarded operation gives up after its wait,
// changes nothing and tells nobody; the added record goes with the call.
TEST(DeviceListManagerTest, AListWhoseMutexIsHeldElsewhereChangesNothing) {
  DeviceListTiming timing;
  timing.lockWaitMs = 50;
  DeviceListManager list(timing);
  Observer observer;
  list.RegisterObserver(&observer);
  list.DeviceAdded(2, Phone(L"A"));

  std::promise<void> held, release;
  std::thread holder([&] {
    const HANDLE mutex = win::CreateMutexW(nullptr, FALSE, DeviceListManager::kListMutexName);
    const bool taken = win::WaitForSingleObject(mutex, 5000) == win::WAIT_OBJECT_0;
    EXPECT_TRUE(taken);
    held.set_value();
    release.get_future().wait_for(std::chrono::seconds(30));
    if (taken) win::ReleaseMutex(mutex);
    win::CloseHandle(mutex);
  });
  EXPECT_EQ(std::future_status::ready, held.get_future().wait_for(std::chrono::seconds(30)));
  list.DeviceAdded(2, Phone(L"B"));
  list.DeviceRemoved(2, L"A");
  list.RemoveAllDevices();
  list.DeviceDiscoveryTimeout();
  EXPECT_EQ(nullptr, list.FindDeviceWithID(L"A"));
  EXPECT_FALSE(list.IsDevInfoValid(*Phone(L"A")));
  release.set_value();
  holder.join();

  EXPECT_EQ(std::vector<std::string>{"added A 4"}, observer.Events());
  EXPECT_NE(nullptr, list.FindDeviceWithID(L"A"));
  EXPECT_EQ(nullptr, list.FindDeviceWithID(L"B"));
}

TEST(DeviceListManagerTest, TheProcessListIsMadeOnceAndItsLookupsAnswerWithoutIt) {
  EXPECT_EQ(nullptr, DeviceListManager::GetInstance());
  EXPECT_FALSE(DeviceListManager::HasDeviceWithID(L"T"));
  EXPECT_FALSE(DeviceListManager::IsTabletDeviceWithID(L"T"));

  DeviceListManager::Initialize();
  const std::shared_ptr<DeviceListManager> list = DeviceListManager::GetInstance();
  ASSERT_NE(nullptr, list);
  DeviceListManager::Initialize();
  EXPECT_EQ(list, DeviceListManager::GetInstance());

  list->DeviceAdded(2, Phone(L"T", 4, L"TABLET"));
  list->DeviceAdded(2, Phone(L"P"));
  EXPECT_TRUE(DeviceListManager::HasDeviceWithID(L"P"));
  EXPECT_FALSE(DeviceListManager::HasDeviceWithID(L"Q"));
  EXPECT_TRUE(DeviceListManager::IsTabletDeviceWithID(L"T"));
  EXPECT_FALSE(DeviceListManager::IsTabletDeviceWithID(L"P"));
  EXPECT_FALSE(DeviceListManager::IsTabletDeviceWithID(L"Q"));
  EXPECT_FALSE(list->IsInDiscoveryProcess());
  // No operator before the discovery starts: the devices' refresh requests change nothing.
  list->StartRefreshTimer();
  list->StopRefreshTimer();

  DeviceListManager::Finalize();
  EXPECT_EQ(nullptr, DeviceListManager::GetInstance());
  EXPECT_FALSE(DeviceListManager::IsTabletDeviceWithID(L"T"));
  // The share still held keeps the list usable until it is let go.
  EXPECT_NE(nullptr, list->FindDeviceWithID(L"T"));
}

// --- The discovery and the accept handshake on the loopback ------------------------------------

struct SourceReset {
  ~SourceReset() { win::net::test::SetSource(nullptr); }
};

DiscoverySettings LoopbackSettings(int phonePort) {
  DiscoverySettings s = DiscoverySettings::Defaults();
  s.receivePort = 0;
  s.pcHandshakePort = 0;
  s.broadcastPort = 9;  // the discard port of the loopback
  s.joinPeriodMs = 600000;
  s.responseWaitMs = 3000;
  s.phoneHandshakePort = phonePort;
  return s;
}

std::string Channel() { return U(DiscoverySettings::Defaults().channel); }

// The phone's answer to the PC's request, in the handshake's ten fields.
std::string Answer(const char* kind) {
  return "tcp-send " + Channel() + "|" + kind + "|A4:C3:F0:11:22:33|Tab|127.0.0.1|51009|1|Android|Phone|Auto";
}

struct Handshake {
  Handshake() {
    link_test::InjectAdapter();
    const std::string listen = phone.Command("tcp-listen");
    port = listen.rfind("port ", 0) == 0 ? std::stoi(listen.substr(5)) : 0;
    controller = std::make_unique<WLanController>(LoopbackSettings(port));
  }
  // The list (and its manager) before the controller, then the phone.
  ~Handshake() {
    if (list) list->GetDiscoveryManager().StopDiscovery();
    list.reset();
    controller.reset();
  }
  void MakeList(DWORD answerWaitMs) {
    DeviceListTiming timing;
    timing.answerWaitMs = answerWaitMs;
    list = std::make_unique<DeviceListManager>(timing, controller.get());
    list->RegisterObserver(&observer);
    list->StartDiscovery();
  }
  std::unique_ptr<_devInfo> Node() {
    auto node = Phone(L"A4:C3:F0:11:22:33");
    node->channel = DiscoverySettings::Defaults().channel;
    return node;
  }

  SourceReset reset;
  Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/discovery_phone.py"}};
  int port = 0;
  std::unique_ptr<WLanController> controller;
  Observer observer;
  std::unique_ptr<DeviceListManager> list;
};

TEST(DeviceListManagerTest, TheHandshakeEndsAsThePhoneAnswers) {
  struct Case {
    const char* answer;  // null: the phone stays silent
    int result;
    int response;
  };
  const Case cases[] = {
      {"KELDAONPC_CONN_RESP_OK", WLanAutoConDiscoveryManager::CONNECT_SUCCESS, 1},
      {"KELDAONPC_CONN_RESP_FAIL", WLanAutoConDiscoveryManager::CONNECT_FAIL, 2},
      {nullptr, WLanAutoConDiscoveryManager::CONNECT_TIMEOUT, 0},
  };
  for (const Case& c : cases) {
    Handshake h;
    ASSERT_GT(h.port, 0);
    h.MakeList(c.answer ? 30000 : 300);
    WLanAutoConDiscoveryManager& manager = h.list->GetDiscoveryManager();
    EXPECT_TRUE(h.list->IsInDiscoveryProcess());
    EXPECT_EQ(WLanAutoConOperater::WLAN_START, manager.GetOperatorState());
    const std::unique_ptr<_devInfo> node = h.Node();
    h.list->DeviceAdded(2, h.Node());
    auto connect = std::async(std::launch::async, [&] { return h.list->ConnectToDevice(*node); });
    EXPECT_EQ("accepted", h.phone.Command("tcp-accept"));
    EXPECT_EQ(0u, h.phone.Command("tcp-read").rfind("fields " + Channel() + "|KELDAONPC_CONN_REQ|", 0));
    if (c.answer) EXPECT_EQ("sent", h.phone.Command(Answer(c.answer)));
    EXPECT_EQ(c.result, connect.get()) << (c.answer ? c.answer : "silent");
    EXPECT_EQ(c.response, manager.GetNodeResponse());
    EXPECT_TRUE(manager.GetConnectingId().IsEmpty());
    const std::unique_ptr<_devInfo> accepted = manager.GetConnectedNode();
    EXPECT_EQ(c.response == 1, accepted != nullptr);
    if (accepted) EXPECT_EQ("A4:C3:F0:11:22:33 127.0.0.1", U(accepted->deviceId) + " " + U(accepted->ipAddress));

    // The stop takes the listed phones along and sends the operator to its stop state.
    manager.StopDiscovery();
    EXPECT_FALSE(h.list->IsInDiscoveryProcess());
    EXPECT_EQ(WLanAutoConOperater::WLAN_STOP, manager.GetOperatorState());
    EXPECT_EQ(0u, h.list->GetDeviceCount());
    EXPECT_EQ("removed A4:C3:F0:11:22:33", h.observer.Events().back());
  }
}

// The phone said yes before the PC asked: the next connect succeeds at once, and asks nothing.
TEST(DeviceListManagerTest, AnAcceptThatCameFirstConnectsAtOnce) {
  Handshake h;
  ASSERT_GT(h.port, 0);
  h.MakeList(30000);
  WLanAutoConDiscoveryManager& manager = h.list->GetDiscoveryManager();
  const std::unique_ptr<_devInfo> node = h.Node();
  EXPECT_EQ(WLanAutoConDiscoveryManager::CONNECT_FAIL,
            WLanAutoConDiscoveryManager().ConnectToDevice(*node))
      << "no operator before the discovery starts";
  manager.GetOperator()->WifiDeviceAcceptRespOK(h.Node());
  EXPECT_EQ(WLanAutoConDiscoveryManager::CONNECT_SUCCESS, h.list->ConnectToDevice(*node));
  EXPECT_FALSE(manager.GetOperator()->AcceptOkReceived());
  ASSERT_NE(nullptr, manager.GetConnectedNode());

  // A phone's own request waits for the user's answer, taken once.
  manager.GetOperator()->CheckAllowedDeviceList(h.Node());
  EXPECT_EQ("check A4:C3:F0:11:22:33", h.observer.Events().back());
  EXPECT_NE(nullptr, manager.TakeDeviceUnderCheck());
  EXPECT_EQ(nullptr, manager.TakeDeviceUnderCheck());
}

}  // namespace
