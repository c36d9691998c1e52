#include "app/features/STaskController.h"

#include <atomic>

#include "app/features/FeatureHost.h"
#include "app/features/SMediaShareSubLogic.h"
#include "app/features/SNuskLogManager.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace {

std::atomic<features::ITaskHost*> gHost{nullptr};

features::ITaskHost* Host() { return gHost.load(); }

void LogEntry(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s]", function); }

SMediaShareSubLogic* MediaShare() {
  features::ITaskHost* host = Host();
  return host && host->HasDeviceSubLogic() ? host->GetMediaShareSubLogic() : nullptr;
}

}  // namespace

void STaskController::SetHost(features::ITaskHost* host) { gHost.store(host); }

void STaskController::DeleteFolderPictureInsert() {
  constexpr const wchar_t* kFunction = L"STaskController::DeleteFolderPictureInsert";
  _Log(1, kFunction, __LINE__, L"[%s] (+)", kFunction);
  features::ITaskHost* host = Host();
  if (host && host->HasDeviceSubLogic()) {
    const CString folder = SUtil::GetUserTempFolderPictureInsert(0, 0);
    _Log(1, kFunction, __LINE__, L"[%s] Preparing delete folder pictureinsert: %s", kFunction, folder.GetString());
    if (SUtil::FileExist(folder)) SUtil::DeleteAllFolder(folder + L"/*.*");
  }
  _Log(1, kFunction, __LINE__, L"[%s] (-)", kFunction);
}

namespace {

// Mode 1 is the phone-screen mode, whose channel is the inter-device one.
void SendTaskShare(const wchar_t* function, int mode, void (features::ITaskHost::*overCommandChannel)(),
                   void (features::ITaskHost::*overLink)()) {
  LogEntry(function);
  features::ITaskHost* host = Host();
  if (!host || !host->HasDeviceSubLogic()) return;
  (host->*(mode == 1 ? overCommandChannel : overLink))();
}

}  // namespace

void STaskController::SendTaskShareExport(int mode) {
  SendTaskShare(L"STaskController::SendTaskShareExport", mode, &features::ITaskHost::SendIDCMessage_OfficeShareRequest,
                &features::ITaskHost::SendOfficeShrRequest);
}

void STaskController::SendTaskShareStart(int mode) {
  SendTaskShare(L"STaskController::SendTaskShareStart", mode, &features::ITaskHost::SendIDCMessage_OfficeShareStart,
                &features::ITaskHost::SendOfficeShrStart);
}

void STaskController::SetSingleUsageLog(const CString& feature, const CString& extra, int value) {
  LogEntry(L"STaskController::SetSingleUsageLog");
  features::IFeatureHost* host = features::GetFeatureHost();
  if (SNuskLogManager* usage = host ? host->GetNuskLogManager() : nullptr)
    usage->SetSingleLogData(feature, extra, value);
}

bool STaskController::KMSFileTransfer_IsFileScanRunning() {
  constexpr const wchar_t* kFunction = L"STaskController::KMSFileTransfer_IsFileScanRunning";
  features::ITaskHost* host = Host();
  const bool running = host && host->IsScanningDropFiles();
  _Log(1, kFunction, __LINE__, L"[%s] > %s", kFunction, running ? L"TRUE" : L"FALSE");
  return running;
}

void STaskController::KMSFileTransfer_PSSFrame_SetDroppedFiles(const std::vector<CString>& paths) {
  LogEntry(L"STaskController::KMSFileTransfer_PSSFrame_SetDroppedFiles");
  features::ITaskHost* host = Host();
  if (!host || !host->IsKmsConnected()) return;
  host->SetPhoneScreenDroppedFiles(paths);
  SetSingleUsageLog(L"Vexa80", L"PSS", -1);
}

int STaskController::KMSFileTransfer_GetLongFileNameCount() {
  LogEntry(L"STaskController::KMSFileTransfer_GetLongFileNameCount");
  features::ITaskHost* host = Host();
  return host ? host->GetHaveLongFileNameCount() : 0;
}

void STaskController::KMSFileTransfer_ClearCount() {
  LogEntry(L"STaskController::KMSFileTransfer_ClearCount");
  if (features::ITaskHost* host = Host()) host->ClearFileSendCount();
}

void STaskController::OpenVideo(const CString& link) {
  LogEntry(L"STaskController::OpenVideo");
  // The media-share logic drops a share that comes while one is being opened.
  if (SMediaShareSubLogic* media = MediaShare()) media->OpenVideoShare(link);
}

void STaskController::SetClipboardUpdated(int updated) {
  LogEntry(L"STaskController::SetClipboardUpdated");
  if (SMediaShareSubLogic* media = MediaShare()) media->SetClipboardUpdated(updated);
}

int STaskController::IsClipboardUpdated() {
  SMediaShareSubLogic* media = MediaShare();
  return media ? media->IsClipboardUpdated() : 0;
}

bool STaskController::CheckIsClipboardUpdated() {
  LogEntry(L"STaskController::CheckIsClipboardUpdated");
  SMediaShareSubLogic* media = MediaShare();
  return media && media->GetUnicodeTextDataFromClipboard() != media->GetLastPCText();
}
