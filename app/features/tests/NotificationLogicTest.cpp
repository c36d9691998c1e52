// The notification logic: the flash that a phone's notification asks for and which window it
// targets, its worker thread, the per-phone state it keeps and clears, and the entry the
// notification controller makes for a file received from the phone.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/features/FeatureHost.h"
#include "app/features/SNotificationController.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SRemoteSharedItemController.h"
#include "app/features/tests/FeatureFakes.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace {

using features_test::RecordingEvents;

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

// The device logic, its pools and the observer as the features see them.
class RecordingHost : public features_test::StubFeatureHost {
 public:
  explicit RecordingHost(SNotificationLogic& logic) : _logic(logic), _items(logic.GetItemList(), events) {}

  RecordingEvents events;

  SNotificationLogic* GetNotificationLogic() override { return &_logic; }
  SNotificationController* GetNotificationController() override { return &_notifications; }
  SRemoteSharedItemController* GetRemoteSharedItemController() override { return &_items; }
  features::IRemoteShareItemEvents* GetRemoteShareItemEventObserver() override { return &events; }

 private:
  SNotificationLogic& _logic;
  SNotificationController _notifications;
  SRemoteSharedItemController _items;
};

class Windows : public features::INotificationWindows {
 public:
  HWND mainWindow = nullptr;
  HWND phoneScreen = nullptr;
  HWND GetMainWindow() override { return mainWindow; }
  HWND GetPhoneScreenWindow() override { return phoneScreen; }
};

// Whether the window was flashing; the question stops it.
bool WasFlashing(HWND hwnd) {
  win::FLASHWINFO stop{sizeof(win::FLASHWINFO), hwnd, win::FLASHW_STOP, 0, 0};
  return win::FlashWindowEx(&stop);
}

class NotificationLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::ResetInput();
    windows.mainWindow = log.Create(L"Main", win::WS_POPUP, win::RECT{0, 0, 100, 100});
    windows.phoneScreen = log.Create(L"Phone screen", win::WS_POPUP, win::RECT{200, 0, 300, 100});
    win::ShowWindow(windows.mainWindow, win::SW_SHOW);
    win::ShowWindow(windows.phoneScreen, win::SW_SHOWNA);
    logic.SetWindows(&windows);
    features::SetFeatureHost(&host);
  }
  void TearDown() override {
    features::SetFeatureHost(nullptr);
    win::DestroyWindow(windows.mainWindow);
    win::DestroyWindow(windows.phoneScreen);
    win::test::ResetInput();
  }

  void Accept() {
    ASSERT_TRUE(logic.SetDeviceKey(L"a1:b2:c3:d4:e5:f6"));
    logic.SetActive(1);
    logic.initBlockedList();
  }
  void WriteBlockedList(const std::string& content) {
    std::ofstream(Narrow(logic.BlockedListPath()), std::ios::binary) << content;
  }
  std::vector<const SRSharedItem*> Items() {
    std::vector<const SRSharedItem*> items;
    logic.GetItemList().VisitItems([&](const SRSharedItem& item) { items.push_back(&item); });
    return items;
  }

  win::test::MessageLog log;
  Windows windows;
  SNotificationLogic logic;
  RecordingHost host{logic};
};

TEST_F(NotificationLogicTest, TheFlashTargetsThePhoneScreenOnlyWhileAnotherProgramIsInFront) {
  Accept();
  // The main window in front: it is the target, and a window in front does not flash.
  win::SetForegroundWindow(windows.mainWindow);
  logic.AddTaskItem({L"com.example.chat", L"Hello"});
  EXPECT_FALSE(WasFlashing(windows.phoneScreen));
  EXPECT_FALSE(WasFlashing(windows.mainWindow));

  win::test::ActivateForeign();
  logic.AddParameter(L"param", {L"key"});
  EXPECT_TRUE(WasFlashing(windows.phoneScreen));
  EXPECT_FALSE(WasFlashing(windows.mainWindow));

  // No phone-screen window: the main window flashes instead.
  windows.phoneScreen = nullptr;
  logic.AddTaskItem({});
  EXPECT_TRUE(WasFlashing(windows.mainWindow));
}

TEST_F(NotificationLogicTest, EventsWhileActiveStartOneWorkerAndNoneAfterTheStateIsCleared) {
  win::test::ActivateForeign();
  logic.AddTaskItem({L"before acceptance"});
  EXPECT_FALSE(logic.HasWorkerThread());
  EXPECT_FALSE(WasFlashing(windows.phoneScreen));

  Accept();
  for (int i = 0; i < 3; ++i) logic.AddTaskItem({L"n"});
  EXPECT_TRUE(logic.HasWorkerThread());
  EXPECT_TRUE(logic.IsWorkerRunning());
  EXPECT_TRUE(WasFlashing(windows.phoneScreen));

  logic.ClearAllNotiItems(0);
  EXPECT_EQ(0, logic.GetActive());
  logic.AddTaskItem({L"after"});
  logic.AddParameter(L"p", {});
  EXPECT_FALSE(WasFlashing(windows.phoneScreen));

  // The worker ends with Stop, once; a second Stop finds nothing to end.
  logic.Stop();
  EXPECT_FALSE(logic.HasWorkerThread());
  EXPECT_FALSE(logic.IsWorkerRunning());
  logic.Stop();
}

TEST(NotificationLogicLifeTest, DestructionEndsARunningWorkerAndDestroysTheItems) {
  auto logic = std::make_unique<SNotificationLogic>();
  logic->SetActive(1);
  logic->AddTaskItem({});  // no windows: nothing to flash, the worker still starts
  ASSERT_TRUE(logic->HasWorkerThread());
  auto item = std::make_unique<SRSharedItem>();
  item->title = L"t";
  ASSERT_EQ(1, logic->GetItemList().addNewNotiItemNoDetail(std::move(item)));
  logic.reset();  // joins the worker; a hang here is the fault

  SNotificationLogic idle;  // and without a worker
}

TEST_F(NotificationLogicTest, TheStateIsMadeWithItsFoldersAndTheNotificationSetting) {
  EnvironVar::CreateSettingRegistryKey();
  EnvironVar::SetUserNotificationOn(0);
  SNotificationLogic off;
  EXPECT_EQ(0, off.GetNotificationsOn());
  EnvironVar::SetUserNotificationOn(1);
  SNotificationLogic on;
  EXPECT_EQ(1, on.GetNotificationsOn());

  wchar_t documents[win::MAX_PATH] = {};
  ASSERT_TRUE(win::SUCCEEDED(win::SHGetFolderPathW(nullptr, win::CSIDL_PERSONAL, nullptr, 0, documents)));
  EXPECT_EQ(Narrow(CString(documents) + L"/Duetto/Notification/"), Narrow(on.GetNotificationFolder()));
  EXPECT_TRUE(win::fs::IsDirectory(Narrow(on.GetNotificationFolder())));
  EXPECT_EQ(Narrow(SUtil::GetUserTempFolder(L"Avatar")), Narrow(on.GetAvatarFolder()));
}

TEST_F(NotificationLogicTest, TheDeviceKeyNamesTheStateAndTheList) {
  const struct {
    const wchar_t* mac;
    const wchar_t* key;
  } cases[] = {{L"a1:b2:c3:d4:e5:f6", L"A1B2C3D4E5F6"}, {L"a1/b2=c3+d4", L"A1B2C3D4"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(logic.SetDeviceKey(c.mac));
    EXPECT_EQ(std::wstring(c.key), logic.GetDeviceKey().str());
    EXPECT_EQ(std::wstring(c.key), logic.GetItemList().GetDeviceKey().str());
  }
}

TEST_F(NotificationLogicTest, ClearingTheStateEmptiesTheListTheAvatarsAndTheBlockedList) {
  Accept();
  WriteBlockedList("0&&&com.example.chat&&&Chat&&&x\n");
  logic.initBlockedList();
  ASSERT_EQ(1u, logic.GetBlockedItems().size());
  host.GetNotificationController()->ShowFileTransferCompletePopup(L"a.txt", L"/tmp");
  ASSERT_EQ(1u, logic.GetItemList().GetItemCount());
  const std::string avatar = Narrow(logic.GetAvatarFolder()) + "/caller.png";
  std::ofstream(avatar) << "png";

  logic.ClearAllNotiItems(0);
  EXPECT_EQ(0, logic.GetActive());
  EXPECT_EQ(0u, logic.GetItemList().GetItemCount());
  EXPECT_TRUE(logic.GetBlockedItems().empty());
  EXPECT_LT(win::fs::FileSize(avatar), 0);
  EXPECT_TRUE(win::fs::IsDirectory(Narrow(logic.GetAvatarFolder())));

  // Without a registered pool the state still empties its own list.
  features::SetFeatureHost(nullptr);
  auto item = std::make_unique<SRSharedItem>();
  item->title = L"t";
  logic.GetItemList().addNewNotiItemNoDetail(std::move(item));
  logic.ClearAllNotiItems(0);
  EXPECT_EQ(0u, logic.GetItemList().GetItemCount());
}

TEST_F(NotificationLogicTest, AReceivedFileBecomesAnEntryAndIsAnnounced) {
  Accept();
  // The phone's file name goes in as it is, a '%' included.
  host.GetNotificationController()->ShowFileTransferCompletePopup(L"50%s.txt", L"/home/u/Downloads");
  const auto items = Items();
  ASSERT_EQ(1u, items.size());
  const SRSharedItem& item = *items[0];
  EXPECT_EQ("com.duetto.pc.notification.filetransfer", Narrow(item.packageName));
  EXPECT_EQ("com.duetto.pc.notification.filetransfer", Narrow(item.appId));
  EXPECT_EQ("File transfer", Narrow(item.label));
  EXPECT_EQ("50%s.txt received", Narrow(item.title));
  EXPECT_EQ("Saved in /home/u/Downloads", Narrow(item.text));
  EXPECT_EQ("FileTransfer", Narrow(item.tag));
  EXPECT_EQ("/home/u/Downloads", Narrow(item.savedFolder));
  EXPECT_EQ(3, item.typeCode);
  EXPECT_EQ(-1, item.itemKind);
  EXPECT_GE(item.itemId, 0);
  EXPECT_EQ(std::vector<std::string>{"4 " + std::to_string(item.itemId)}, host.events.Take());
}

TEST_F(NotificationLogicTest, TheBlockedListDecidesOnTheOwnAppsFileTransferEntry) {
  const struct {
    const char* list;
    bool blocked;
  } cases[] = {
      {"0&&&com.wyq.android.app.keldaonpc&&&a&&&b&&&FileTransfer\n", true},
      // The own package is matched together with its sub-key.
      {"0&&&com.wyq.android.app.keldaonpc&&&a&&&b\n", false},
      {"0&&&com.wyq.android.app.keldaonpc&&&a&&&b&&&Calls\n", false},
      {"0&&&com.example.chat&&&Chat&&&x\n", false},
  };
  Accept();
  for (const auto& c : cases) {
    WriteBlockedList(c.list);
    logic.initBlockedList();
    logic.GetItemList().ClearItems();
    host.GetNotificationController()->ShowFileTransferCompletePopup(L"a.txt", L"/tmp");
    EXPECT_EQ(c.blocked ? 0u : 1u, logic.GetItemList().GetItemCount()) << c.list;
    EXPECT_EQ(c.blocked ? 0u : 1u, host.events.Take().size()) << c.list;
  }
}

TEST(NotificationControllerTest, WithoutAHostNothingIsAddedOrAnnounced) {
  features::SetFeatureHost(nullptr);
  SNotificationController controller;
  controller.ShowFileTransferCompletePopup(L"a.txt", L"/tmp");
  controller.ClearAllNotificationItems();
  EXPECT_FALSE(controller.IsBlockedNotification());
}

}  // namespace
