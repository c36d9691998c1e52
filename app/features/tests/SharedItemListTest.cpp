// The remote shared items: the record and its classes, the item list of the remote shared item
// list (newest first, owned, removed by package), and the controller's item numbers and
// notification switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/FeatureHost.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SNuskLogManager.h"
#include "app/features/SRSharedItem.h"
#include "app/features/SRSharedItemListCtrl.h"
#include "app/features/SRemoteSharedItemController.h"
#include "app/features/tests/FeatureFakes.h"
#include "corvex/EnvironVar.h"
#include "platform/text/Convert.h"

namespace {

using features_test::RecordingEvents;

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

std::unique_ptr<SRSharedItem> Entry(const wchar_t* package, const wchar_t* title, const wchar_t* text) {
  auto item = std::make_unique<SRSharedItem>();
  item->packageName = package;
  item->title = title;
  item->text = text;
  return item;
}

// Counts its destructions, so a test sees what the list destroyed.
class CountedItem : public SRSharedItem {
 public:
  explicit CountedItem(int& destroyed) : _destroyed(destroyed) {}
  ~CountedItem() override { ++_destroyed; }

 private:
  int& _destroyed;
};

std::vector<std::string> Titles(const SRSharedItemListCtrl& list) {
  std::vector<std::string> titles;
  list.VisitItems([&](const SRSharedItem& item) { titles.push_back(Narrow(item.title)); });
  return titles;
}

class Host : public features_test::StubFeatureHost {
 public:
  SNotificationLogic* logic = nullptr;
  SNuskLogManager* usage = nullptr;
  SNotificationLogic* GetNotificationLogic() override { return logic; }
  SNuskLogManager* GetNuskLogManager() override { return usage; }
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { features::SetFeatureHost(&host); }
  void TearDown() override { features::SetFeatureHost(nullptr); }
  Host host;
};

TEST(SharedItemTest, ItemsStartDefinedAndCopiesAreIndependent) {
  const SRSharedItem plain;
  EXPECT_EQ(-1, plain.itemId);
  EXPECT_EQ(-1, plain.itemKind);
  EXPECT_EQ(0, plain.typeCode);
  EXPECT_EQ(0, plain.iconSize);
  const RTaskItem task;
  EXPECT_EQ(-1, task.itemId);
  EXPECT_EQ(-1, task.itemKind);
  EXPECT_TRUE(task.taskName.IsEmpty());

  SRFavorAppItem app = features_test::App(L"p1", L"L1", L"a1");
  app.itemId = 42;
  SRFavorAppItem copy;
  copy = app;
  copy.label = L"changed";
  EXPECT_EQ(42, copy.itemId);
  EXPECT_EQ(3, copy.itemKind);
  EXPECT_EQ("p1", Narrow(copy.packageName));
  EXPECT_EQ("L1", Narrow(app.label));
}

TEST(SharedItemTest, TheOfficeTaskItemCarriesItsFixedValuesAndThePhonesText) {
  const auto item = RTaskItem::MakeOfficeItem(L"Report.docx", 9, 5);
  EXPECT_EQ(10000, item->itemId);
  EXPECT_EQ("hancom.office", Narrow(item->packageName));
  EXPECT_EQ("Hancom office is ready to be shared", Narrow(item->title));
  EXPECT_EQ("Report.docx", Narrow(item->text));
  EXPECT_EQ("09:05", Narrow(item->timeText));
  EXPECT_EQ("Office", Narrow(item->taskName));
  EXPECT_TRUE(item->label.IsEmpty());
  EXPECT_EQ(-1, item->itemKind);
}

TEST_F(HostTest, OnlyAFavouriteAppAsksThePhoneOnClick) {
  SRFavorAppItem app = features_test::App(L"com.example.chat", L"Chat", L"com.example.chat.Main");
  app.onClickItem(0);
  app.tag = L"t";
  app.onClickItem(0);
  SRSharedItem entry;
  entry.packageName = L"x";
  entry.onClickItem(0);
  entry.onActionNoti(0);
  RTaskItem::MakeOfficeItem(L"d")->onClickItem(0);
  app.onActionNoti(0);
  EXPECT_EQ((std::vector<std::string>{"com.example.chat|com.example.chat.Main|",
                                      "com.example.chat|com.example.chat.Main|t"}),
            host.launches);

  features::SetFeatureHost(nullptr);  // no phone, nothing to send through
  app.onClickItem(0);
  EXPECT_EQ(2u, host.launches.size());
}

TEST(SharedItemListTest, EntriesGoInFrontAndBothNullTextsAreRefused) {
  SRSharedItemListCtrl list;
  EXPECT_EQ(0, list.addNewNotiItemNoDetail(nullptr));
  EXPECT_EQ(0, list.addNewNotiItemNoDetail(Entry(L"p", L"null", L"null")));
  EXPECT_EQ(1, list.addNewNotiItemNoDetail(Entry(L"p", L"first", L"t")));
  EXPECT_EQ(1, list.addNewNotiItemNoDetail(Entry(L"p", L"null", L"text")));
  EXPECT_EQ(1, list.addNewNotiItemNoDetail(Entry(L"p", L"", L"")));
  EXPECT_EQ((std::vector<std::string>{"", "null", "first"}), Titles(list));
}

TEST(SharedItemListTest, RemovalByPackageDropsEveryEntryOfItAndDestroysThem) {
  SRSharedItemListCtrl list;
  int destroyed = 0;
  for (const wchar_t* package : {L"hancom.office", L"other", L"hancom.office"}) {
    auto item = std::make_unique<CountedItem>(destroyed);
    item->packageName = package;
    item->title = package;
    list.addNewNotiItemNoDetail(std::move(item));
  }
  EXPECT_EQ(1, list.removeItemsbyPackageName(L"hancom.office"));
  EXPECT_EQ(2, destroyed);
  EXPECT_EQ(0, list.removeItemsbyPackageName(L"hancom.office"));
  EXPECT_EQ(0, list.removeItemsbyPackageName(L"Other"));  // exact text
  EXPECT_EQ((std::vector<std::string>{"other"}), Titles(list));
  EXPECT_EQ(1, list.ClearItems());
  EXPECT_EQ(3, destroyed);
  EXPECT_EQ(0u, list.GetItemCount());
}

TEST(SharedItemControllerTest, ItemNumbersAreTheTimesDigitsWithoutLeadingZeros) {
  const struct {
    int hour, minute, second, millisecond, id;
  } cases[] = {{9, 5, 7, 42, 95742}, {0, 0, 0, 0, 0}, {23, 59, 59, 999, 235959999}, {10, 0, 30, 5, 100305}};
  for (const auto& c : cases)
    EXPECT_EQ(c.id, SRemoteSharedItemController::MakeItemId(c.hour, c.minute, c.second, c.millisecond)) << c.id;
  EXPECT_GE(SRemoteSharedItemController::MakeItemId(), 0);
}

TEST(SharedItemControllerTest, TheControllerAddsAndRemovesEntriesAndEmptiesTheListsWhenItGoes) {
  SRSharedItemListCtrl list;
  RecordingEvents events;
  {
    SRemoteSharedItemController controller(list, events);
    EXPECT_EQ(1, controller.addRSharedItem(Entry(L"hancom.office", L"a", L"")));
    EXPECT_EQ(1, controller.addRSharedItem(Entry(L"hancom.office", L"b", L"")));
    EXPECT_EQ(0, controller.addRSharedItem(Entry(L"x", L"null", L"null")));
    EXPECT_EQ(1, controller.RemoveRSharedItemsbyPackageName(L"hancom.office"));
    EXPECT_EQ(0, controller.RemoveRSharedItemsbyPackageName(L"hancom.office"));
    controller.addRSharedItem(Entry(L"p", L"c", L""));
    const SRFavorAppItem app = features_test::App(L"p1", L"L1", L"a1");
    list.AddFavorAppItem(&app);
    EXPECT_TRUE(events.Take().empty());  // the caller raises the entry's event
  }
  EXPECT_EQ(0u, list.GetItemCount());
  EXPECT_TRUE(list.GetFavorItemList().empty());
}

TEST_F(HostTest, TheNotificationSwitchIsStoredRecordedOnChangeAndFollowedByTheLogic) {
  features_test::RecordingUsageLink link;
  SNuskLogManager usage(link);
  usage.SetEnabled(true);
  SNotificationLogic logic;
  host.logic = &logic;
  host.usage = &usage;
  SRSharedItemListCtrl list;
  RecordingEvents events;
  SRemoteSharedItemController controller(list, events);

  EnvironVar::CreateSettingRegistryKey();
  EnvironVar::SetUserNotificationOn(1);
  controller.SetUserNotificationOnOff(0);
  EXPECT_EQ(0, EnvironVar::GetUserNotificationOn());
  EXPECT_EQ(0, logic.GetNotificationsOn());
  controller.SetUserNotificationOnOff(0);  // no change, no record
  controller.SetUserNotificationOnOff(1);
  EXPECT_EQ(1, logic.GetNotificationsOn());
  EXPECT_EQ((std::vector<std::string>{"Vexa65 All 0", "Vexa65 All 1000"}), link.records);

  // Without a usage log or a logic the setting is still stored.
  host.logic = nullptr;
  host.usage = nullptr;
  controller.SetUserNotificationOnOff(0);
  EXPECT_EQ(0, EnvironVar::GetUserNotificationOn());
}

}  // namespace
