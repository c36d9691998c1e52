#include "app/features/SRSharedItem.h"

#include "app/features/FeatureHost.h"
#include "corvex/Log.h"
#include "platform/sync/Clock.h"

void SRFavorAppItem::onClickItem(int) {
  constexpr const wchar_t* kFunction = L"SRFavorAppItem::onClickItem";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  if (features::IFeatureHost* host = features::GetFeatureHost())
    host->SendMainRequest_General(packageName, activityName, tag);
}

std::unique_ptr<RTaskItem> RTaskItem::MakeOfficeItem(const CString& text, int hour, int minute) {
  auto item = std::make_unique<RTaskItem>();
  item->itemId = kOfficeItemId;
  item->packageName = kOfficePackage;
  item->title = kOfficeTitle;
  item->text = text;
  item->timeText.Format(L"%02d:%02d", hour, minute);
  item->taskName = kOfficeTaskName;
  return item;
}

std::unique_ptr<RTaskItem> RTaskItem::MakeOfficeItem(const CString& text) {
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  return MakeOfficeItem(text, now.wHour, now.wMinute);
}
