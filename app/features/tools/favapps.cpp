// Runs one favourite-app download against a phone and prints what came of it:
//
//   favapps --phone IP --mac MAC INFO ICON
//
// INFO and ICON are the phone's addresses of "info.data" and "icon.data" ("http://ipaddr:6007/
// ..."). A retry delivers the same pair again. Prints "RETRY <n>" for each retry and
// "COMPLETED <0|1>" when the download completed, then the phone's apps ("APP <package>
// <activity> <icon path or ->"), the selected apps ("SELECTED <package>") and the registry
// list ("REGISTRY <text>"), and exits 0; "FAILED" and exit 1 when the retries are spent.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/features/SFavoriteAppSubLogic.h"
#include "corvex/EnvironVar.h"
#include "platform/text/Convert.h"

namespace {

constexpr auto kDeadline = std::chrono::minutes(5);

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

class Phone : public features::IFavoriteAppOwner, public features::IRemoteShareItemEvents {
 public:
  std::vector<CString> pair;
  SFavoriteAppSubLogic* logic = nullptr;
  std::atomic<int> retries{0};
  std::atomic<int> completed{-1};

  void FavorAppDownloadRetry() override {
    std::printf("RETRY %d\n", ++retries);
    std::fflush(stdout);
    logic->AddFTaskItem(pair);
  }
  void SetSelectedFavorAppAddedEvent(const CString&, const CString&) override {}
  void SetSelectedFavorAppRemovedEvent(const CString&, const CString&) override {}
  void SetShowPopupRemoteNotification(int) override {}
  void SetFavorAppDownloadCompleted(int iconsWritten) override {
    completed = iconsWritten;
    std::printf("COMPLETED %d\n", iconsWritten);
    std::fflush(stdout);
  }
};

int Usage() {
  std::fprintf(stderr, "usage: favapps --phone IP --mac MAC INFO ICON\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CString phoneAddress, mac;
  std::vector<CString> addresses;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--phone") && i + 1 < argc) {
      phoneAddress = win::Utf8ToWide(argv[++i]).c_str();
    } else if (!std::strcmp(argv[i], "--mac") && i + 1 < argc) {
      mac = win::Utf8ToWide(argv[++i]).c_str();
    } else {
      addresses.emplace_back(win::Utf8ToWide(argv[i]).c_str());
    }
  }
  if (addresses.size() != 2) return Usage();

  EnvironVar::CreateSettingRegistryKey();
  Phone phone;
  phone.pair = addresses;
  SRSharedItemListCtrl list;
  SRemoteSharedItemController controller(list, phone);
  SFavoriteAppSubLogic logic(nullptr, phone, controller, phone);
  phone.logic = &logic;
  if (!logic.SetPhoneAddress(phoneAddress)) {
    std::fprintf(stderr, "favapps: not an IPv4 address: %s\n", Narrow(phoneAddress).c_str());
    return 2;
  }
  if (!logic.SetDeviceMacAddr(mac)) {
    std::fprintf(stderr, "favapps: not a MAC address text: %s\n", Narrow(mac).c_str());
    return 2;
  }
  list.SetDeviceKey(logic.GetDeviceKey());

  logic.FAProcess(SFavoriteAppSubLogic::START_THREAD);
  logic.AddFTaskItem(phone.pair);
  const bool idle = logic.WaitIdle(kDeadline);
  logic.FAProcess(SFavoriteAppSubLogic::STOP_THREAD);
  if (!idle || phone.completed < 0) {
    std::printf("FAILED\n");
    return 1;
  }
  for (const SRFavorAppItem& app : list.GetFavorItemList())
    std::printf("APP %s %s %s\n", Narrow(app.packageName).c_str(), Narrow(app.activityName).c_str(),
                app.iconPath.IsEmpty() ? "-" : Narrow(app.iconPath).c_str());
  for (const SRFavorAppItem& app : list.GetSeletedFavorItemList())
    std::printf("SELECTED %s\n", Narrow(app.packageName).c_str());
  std::printf("REGISTRY %s\n", Narrow(EnvironVar::GetRegistryFavorAppList(logic.GetDeviceKey())).c_str());
  return 0;
}
