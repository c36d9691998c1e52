// Recording stand-ins for what the device logic gives the phone features.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/features/FeatureHost.h"
#include "app/features/IRemoteShareItemEvents.h"
#include "app/features/SFavoriteAppSubLogic.h"
#include "app/features/SNuskLogManager.h"
#include "platform/text/Convert.h"

namespace features_test {

class RecordingEvents : public features::IRemoteShareItemEvents {
 public:
  void SetSelectedFavorAppAddedEvent(const CString& appId, const CString& packageName) override {
    Add("8 " + Narrow(appId) + " " + Narrow(packageName));
  }
  void SetSelectedFavorAppRemovedEvent(const CString& appId, const CString& packageName) override {
    Add("10 " + Narrow(appId) + " " + Narrow(packageName));
  }
  void SetFavorAppDownloadCompleted(int iconsWritten) override { Add("7 " + std::to_string(iconsWritten)); }
  void SetShowPopupRemoteNotification(int itemId) override { Add("4 " + std::to_string(itemId)); }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(_lock);
    return std::move(_events);
  }

 private:
  static std::string Narrow(const CString& t) { return win::WideToUtf8(t.str()); }
  void Add(std::string e) {
    std::lock_guard<std::mutex> hold(_lock);
    _events.push_back(std::move(e));
  }
  std::mutex _lock;
  std::vector<std::string> _events;
};

class RecordingOwner : public features::IFavoriteAppOwner {
 public:
  std::atomic<int> retries{0};
  std::function<void()> onRetry;
  void FavorAppDownloadRetry() override {
    ++retries;
    if (onRetry) onRetry();
  }
};

// The phone's usage records as "<feature> <extra> <value>".
class RecordingUsageLink : public features::INuskLogDeviceLink {
 public:
  std::vector<std::string> records;
  bool IsConnected() override { return true; }
  void SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog& record) override {
    records.push_back(win::WideToUtf8(record.feature.str()) + " " + win::WideToUtf8(record.extra.str()) + " " +
                      win::WideToUtf8(record.value.str()));
  }
};

// Nothing above the features: each test host overrides what it gives, and records the launch
// requests.
class StubFeatureHost : public features::IFeatureHost {
 public:
  std::vector<std::string> launches;
  SNotificationLogic* GetNotificationLogic() override { return nullptr; }
  SNuskLogManager* GetNuskLogManager() override { return nullptr; }
  SNotificationController* GetNotificationController() override { return nullptr; }
  SRemoteSharedItemController* GetRemoteSharedItemController() override { return nullptr; }
  features::IRemoteShareItemEvents* GetRemoteShareItemEventObserver() override { return nullptr; }
  void SendMainRequest_General(const CString& packageName, const CString& second, const CString& third) override {
    launches.push_back(win::WideToUtf8(packageName.str()) + "|" + win::WideToUtf8(second.str()) + "|" +
                       win::WideToUtf8(third.str()));
  }
};

inline SRFavorAppItem App(const wchar_t* package, const wchar_t* label, const wchar_t* appId) {
  SRFavorAppItem item;
  item.packageName = package;
  item.label = label;
  item.appId = appId;
  item.activityName = appId;
  return item;
}

}  // namespace features_test
