#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeatureFakes.h"
#include "app/features/SFavoriteAppSubLogic.h"
#include "corvex/EnvironVar.h"

using features_test::App;

namespace {

constexpr wchar_t kKey[] = L"A1B2C3D4E5F6";

class FavoriteSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvironVar::CreateSettingRegistryKey();
    list.SetDeviceKey(kKey);
    ASSERT_TRUE(logic.SetDeviceMacAddr(L"a1:b2:c3:d4:e5:f6"));
  }
  std::string Registry() { return win::WideToUtf8(EnvironVar::GetRegistryFavorAppList(kKey).str()); }
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    for (const SRFavorAppItem& a : list.GetSeletedFavorItemList())
      out.push_back(win::WideToUtf8((a.packageName + L" " + a.appId + L" " + a.label).str()));
    return out;
  }

  features_test::RecordingEvents events;
  features_test::RecordingOwner owner;
  SRSharedItemListCtrl list;
  SRemoteSharedItemController controller{list, events};
  SFavoriteAppSubLogic logic{nullptr, owner, controller, events};
};

TEST_F(FavoriteSelectionTest, AtMostTwelveDistinctAppsAreSelected) {
  for (int i = 0; i < 12; ++i) {
    const std::wstring n = std::to_wstring(i);
    const SRFavorAppItem app = App((L"p" + n).c_str(), L"L", (L"a" + n).c_str());
    EXPECT_EQ(1, controller.addSelectedFavorAppItem(&app)) << i;
  }
  const SRFavorAppItem thirteenth = App(L"p12", L"L", L"a12");
  const SRFavorAppItem again = App(L"p3", L"L", L"a3");
  const SRFavorAppItem noAppId = App(L"q", L"L", L"");
  EXPECT_EQ(0, controller.addSelectedFavorAppItem(&thirteenth));
  EXPECT_EQ(1, controller.removeSelectedFavorAppItem(L"a11", L"p11"));
  EXPECT_EQ(0, controller.addSelectedFavorAppItem(&again));
  EXPECT_EQ(0, controller.addSelectedFavorAppItem(&noAppId));
  EXPECT_EQ(0, controller.addSelectedFavorAppItem(nullptr));
  EXPECT_EQ(11u, list.GetSeletedFavorItemList().size());
  const std::vector<std::string> seen = events.Take();
  ASSERT_EQ(13u, seen.size());  // twelve added, one removed, no event for a refusal
  EXPECT_EQ("8 a0 p0", seen[0]);
  EXPECT_EQ("10 a11 p11", seen[12]);
}

TEST_F(FavoriteSelectionTest, TheRegistryListHoldsTheAppsWithAllThreeTexts) {
  const SRFavorAppItem a = App(L"p1", L"L1", L"a1"), b = App(L"p2", L"", L"a2"),
                       c = App(L"p3", L"L 3", L"a3");
  controller.addSelectedFavorAppItem(&a);
  EXPECT_EQ("p1/,/L1/,/a1///", Registry());
  controller.addSelectedFavorAppItem(&b);
  EXPECT_EQ("p1/,/L1/,/a1///", Registry());
  controller.addSelectedFavorAppItem(&c);
  EXPECT_EQ("p1/,/L1/,/a1///p3/,/L 3/,/a3///", Registry());
  controller.removeSelectedFavorAppItem(L"a1", L"p1");
  EXPECT_EQ("p3/,/L 3/,/a3///", Registry());
}

TEST_F(FavoriteSelectionTest, RemovingWithoutAnAppIdTakesTheFirstOfThePackageOnly) {
  for (const SRFavorAppItem& app :
       {App(L"p", L"first", L"a1"), App(L"q", L"other", L"b"), App(L"p", L"second", L"a2")})
    controller.addSelectedFavorAppItem(&app);
  EXPECT_EQ(0, controller.removeSelectedFavorAppItem(L"a9", L"p"));
  EXPECT_EQ(1, controller.removeSelectedFavorAppItem(L"", L"p"));
  EXPECT_EQ((std::vector<std::string>{"q b other", "p a2 second"}), Selected());
}

TEST_F(FavoriteSelectionTest, LookingUpAnAppOfAPackage) {
  for (const SRFavorAppItem& app :
       {App(L"two", L"x", L"a1"), App(L"two", L"y", L"a2"), App(L"one", L"z", L"c")})
    list.AddFavorAppItem(&app);
  const struct {
    const wchar_t *appId, *package;
    bool found;
    const wchar_t* label;
  } cases[] = {
      {L"a2", L"two", true, L"y"},   {L"a1", L"two", true, L"x"}, {L"zz", L"two", true, L""},
      {L"null", L"one", true, L"z"}, {L"c", L"none", false, L""},
  };
  for (const auto& c : cases) {
    const auto app = list.GetFavorAppItembyAppId(c.appId, c.package);
    ASSERT_EQ(c.found, app != nullptr) << win::WideToUtf8(c.appId);
    if (app) {
      EXPECT_EQ(c.label, app->label.str()) << win::WideToUtf8(c.appId);
    }
  }
  // The same package and activity is one app: it takes the new label and icon.
  SRFavorAppItem renamed = App(L"one", L"renamed", L"c");
  renamed.iconPath = L"/icons/one.jpg";
  list.AddFavorAppItem(&renamed);
  const std::vector<SRFavorAppItem> apps = list.GetFavorItemList();
  ASSERT_EQ(3u, apps.size());
  EXPECT_EQ(L"renamed", apps[2].label.str());
  EXPECT_EQ(L"/icons/one.jpg", apps[2].iconPath.str());
}

TEST_F(FavoriteSelectionTest, DefaultsAreSelectedOnlyForAPhoneWithoutAList) {
  for (const SRFavorAppItem& app :
       {App(L"com.wyq.android.app.music", L"Music", L"m.Main"), App(L"com.example.chat", L"Chat", L"c.Main"),
        App(L"com.wyq.android.gallery3d", L"Gallery", L"g.Main")})
    list.AddFavorAppItem(&app);
  logic.SetupDefaultFavoriteApps();  // my files is not on this phone
  EXPECT_EQ((std::vector<std::string>{"com.wyq.android.app.music m.Main Music",
                                      "com.wyq.android.gallery3d g.Main Gallery"}),
            Selected());
  list.ClearFavorAppLists();
  const SRFavorAppItem music = App(L"com.wyq.android.app.music", L"Music", L"m.Main");
  list.AddFavorAppItem(&music);
  logic.SetupDefaultFavoriteApps();  // the registry holds a list now
  EXPECT_TRUE(list.GetSeletedFavorItemList().empty());
}

TEST_F(FavoriteSelectionTest, ARefreshFollowsTheDefaultsAndDropsWhatThePhoneNoLongerHas) {
  for (const SRFavorAppItem& app :
       {App(L"com.wyq.android.app.music", L"Music", L"m.Old"), App(L"com.example.chat", L"Chat", L"c.Old"),
        App(L"com.example.mail", L"Mail", L"e.Main")})
    controller.addSelectedFavorAppItem(&app);
  SRFavorAppItem mail = App(L"com.example.mail", L"Mail 2", L"e.Main");
  mail.iconPath = L"/i/mail.jpg";
  for (const SRFavorAppItem& app : {App(L"com.wyq.android.app.music", L"Music", L"m.New"),
                                    App(L"com.example.chat", L"Chat", L"c.New"), mail})
    list.AddFavorAppItem(&app);
  events.Take();
  logic.RefreshSelectedFavorApps();
  EXPECT_EQ(
      (std::vector<std::string>{"com.wyq.android.app.music m.New Music", "com.example.mail e.Main Mail 2"}),
      Selected());
  EXPECT_EQ(L"/i/mail.jpg", list.GetSeletedFavorItemList()[1].iconPath.str());
  EXPECT_EQ(L"m.New", list.GetSeletedFavorItemList()[0].activityName.str());
  EXPECT_EQ((std::vector<std::string>{"10 c.Old com.example.chat"}), events.Take());
}

TEST_F(FavoriteSelectionTest, SingleEventsChangeTheAppListAndRemoveFromBoth) {
  const SRFavorAppItem chat = App(L"com.example.chat", L"Chat", L"com.example.chat.Main");
  list.AddFavorAppItem(&chat);
  controller.addSelectedFavorAppItem(&chat);
  events.Take();
  // An address the phone's list does not use is not fetched: the app comes without an icon.
  logic.AddFSingleItem(
      {L"14", L"Notes", L"com.example.notes", L"-", L"http://elsewhere/n.png", L"com.example.notes.Main"});
  logic.AddFSingleItem({L"14", L"Short", L"com.example.short", L"-", L"x"});  // fewer than six texts
  logic.AddFSingleItem({L"99", L"Other", L"com.example.other", L"-", L"x", L"y"});
  std::vector<SRFavorAppItem> apps = list.GetFavorItemList();
  ASSERT_EQ(2u, apps.size());
  EXPECT_EQ(L"com.example.notes.Main", apps[1].appId.str());
  EXPECT_TRUE(apps[1].iconPath.IsEmpty());
  EXPECT_EQ(1u, list.GetSeletedFavorItemList().size());

  logic.AddFSingleItem({L"13", L"Chat", L"com.example.chat", L"-", L"", L"com.example.chat.Main"});
  apps = list.GetFavorItemList();
  ASSERT_EQ(1u, apps.size());
  EXPECT_EQ(L"com.example.notes", apps[0].packageName.str());
  EXPECT_TRUE(list.GetSeletedFavorItemList().empty());
  EXPECT_EQ((std::vector<std::string>{"10 com.example.chat.Main com.example.chat"}), events.Take());
}

}  // namespace
