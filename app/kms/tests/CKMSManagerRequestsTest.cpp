// The phone's common requests and responses as texts on the link, and the manager's own
// messages: what each does in the manager, its handlers and its neighbours.
#include <gtest/gtest.h>

#include <memory>

#include "KmsManagerFixture.h"
#include "app/kms/IKmsRequestHosts.h"
#include "app/link/DeviceInfo.h"
#include "app/link/VexaDevice.h"
#include "corvex/EnvironVar.h"

namespace {

using namespace kms_test;

std::string Rect(const RECT& r) {
  return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

TEST(CKMSManagerRequestsTest, ThePhonesDisplayAndMouseSpeed) {
  KmsFixture f;
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"DisplayChanged","PARAM":{"Display":{"Resolution":{"Width":1080,"Height":2280},"Orientation":"V"}}})");
  EXPECT_EQ("1080x2280", Rect(f.manager->GetPhoneInfo()._phoneRect.load()));
  f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"MouseSpeed","PARAM":{"SettingNum":70}})");
  EXPECT_EQ((std::vector<std::string>{"mouse.SetMouseSpeed 1.200000", "gui.KMS_DisplayChanged 1"}), f.Gui());
}

TEST(CKMSManagerRequestsTest, AnUndecodableTextIsDropped) {
  KmsFixture f;
  for (const char* text : {"", "{", R"({"MSG":"NoSuchMessage"})", R"([1])"}) {
    f.PhoneRequest(text);
    f.PhoneResponse(text);
  }
  EXPECT_TRUE(f.Gui().empty());
  std::lock_guard<std::mutex> hold(f.link.lock);
  EXPECT_TRUE(f.link.sent.empty());
}

TEST(CKMSManagerRequestsTest, ThePhonesFileOfferIsAnsweredOnTheUiThread) {
  KmsFixture f;
  f.receiver.SetFolderPicker([](const CString&, CString&) { return false; });
  f.PhoneRequest(
      R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"FileInfo":[{"Name":"a.txt","Size":4}]}})",
      44);
  EXPECT_EQ(1u, f.receiver.GetFileCount());
  {
    std::lock_guard<std::mutex> hold(f.link.lock);
    EXPECT_TRUE(f.link.sent.empty()) << "the answer waits for the UI thread";
  }
  f.Gui();
  std::lock_guard<std::mutex> hold(f.link.lock);
  ASSERT_EQ(1u, f.link.sent.size());
  EXPECT_TRUE(f.link.sent[0].response);
  EXPECT_EQ(44, f.link.sent[0].requestId);
}

TEST(CKMSManagerRequestsTest, ADefaultDownloadGoesToTheDownloadFolder) {
  KmsFtSupport support(true);
  KmsFixture f;
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"SendFileBrowserList","PARAM":{"TransferID":2,"FileInfo":[{"Name":"p/q.txt","Size":3}]}})",
      9);
  EXPECT_EQ(U(EnvironVar::GetDefaultFileDownloadPath()) + "/", U(f.receiver.GetTargetFolder()));
  EXPECT_EQ(9, f.receiver.GetTransferId());
  std::lock_guard<std::mutex> hold(f.link.lock);
  ASSERT_EQ(1u, f.link.sent.size());
  EXPECT_EQ("SendMeNextFile", Member(Parse(f.link.sent[0].text), "MSG").GetStr());
  const std::vector<std::string> calls = f.log.Lines();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{"drag.ClearData", "drag.SetSource "}),
            std::vector<std::string>(calls.begin(), calls.begin() + 2));
  EXPECT_FALSE(f.dragOut.pcName.size() >= 16);
}

TEST(CKMSManagerRequestsTest, ADragStartWithoutItsReadyPreparesTheDragItself) {
  KmsFixture f;
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"DragStart","PARAM":{"TransferID":8,"FileInfo":[{"Name":"p.txt","Size":5}]}})",
      5);
  EXPECT_EQ((std::vector<std::string>{"drag.ClearData", "drag.SetSource ", "mouse.SetDragReady 1"}), f.Gui());
  EXPECT_TRUE(f.receiver.IsDragListReady());
  EXPECT_EQ(5, f.receiver.GetTransferId());
  // A drag the user cancelled skips its list once.
  f.receiver.SetDragCancelled(true);
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"DragStart","PARAM":{"TransferID":8,"FileInfo":[{"Name":"p.txt","Size":5}]}})",
      6);
  EXPECT_FALSE(f.receiver.IsDragCancelled());
  EXPECT_EQ(5, f.receiver.GetTransferId());
  EXPECT_TRUE(f.lines.Contains("Skip DragStart Message"));
}

TEST(CKMSManagerRequestsTest, AClipboardCopyWaitsForThePaste) {
  KmsFixture f;
  IsKMSFileTransferHooking = 0;
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"ClipboardFileCopyStart","PARAM":{"TransferID":1,"FileInfo":[{"Name":"c.txt","Size":5}]}})",
      3);
  EXPECT_EQ(1, IsKMSFileTransferHooking.load());
  EXPECT_EQ(1u, f.receiver.GetFileCount());
  std::lock_guard<std::mutex> hold(f.link.lock);
  EXPECT_TRUE(f.link.sent.empty());
  IsKMSFileTransferHooking = 0;
}

TEST(CKMSManagerRequestsTest, TheOfficeSuitesStateAndShare) {
  KmsFtSupport support(true);
  KmsFixture f;
  RecordingHandover handover(f.log);
  f.device.handover = &handover;
  f.PhoneRequest(
      R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":1,"OFFICE_NOTI_TITLE":"plan.docx"}})");
  f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":0}})");
  const std::vector<std::string> got = f.Gui();
  EXPECT_EQ((std::vector<std::string>{"device.AddOfficeTaskItem 10000 hancom.office plan.docx Office",
                                      "device.RemoveTaskItemsOfPackage hancom.office",
                                      "gui.KMS_OfficeStateChanged 1", "gui.KMS_OfficeStateChanged 0"}),
            got);
  EXPECT_TRUE(f.log.Lines().empty());
  // SHR_INFO with page -1 only marks the share.
  f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":-1}})");
  f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":4}})");
  EXPECT_EQ((std::vector<std::string>{"handover.SetPageNumber 4"}), f.log.Lines());
  // The phone asks for the document in front: its page, then the file offered.
  const fs::path document = f.folder / "plan.docx";
  WriteFile(document, 20);
  handover.documentActive = true;
  handover.documentPath = W(document);
  f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_START"})");
  std::lock_guard<std::mutex> hold(f.link.lock);
  ASSERT_EQ(2u, f.link.sent.size());
  EXPECT_EQ("SHR_INFO", Member(Parse(f.link.sent[0].text), "MSG").GetStr());
  EXPECT_EQ("InitFileTransfer", Member(Parse(f.link.sent[1].text), "MSG").GetStr());
  const json::Object offer = Parse(f.link.sent[1].text);
  const json::Object& file =
      Member(Member(offer, "PARAM").GetObject(), "FileInfo").GetArray().at(0).GetObject();
  EXPECT_EQ("plan.docx", Member(file, "ParentFolder").GetStr());  // the name on the phone
  EXPECT_EQ(document.string(), Member(file, "CompletePath").GetStr());
}

TEST(CKMSManagerRequestsTest, ThePointerKindsMapToTheirCursors) {
  const std::pair<int, int> kinds[] = {{1001, 343}, {1002, 348}, {1021, 347},
                                       {1000, 340}, {1004, 340}, {5, 340}};
  for (const auto& [kind, cursor] : kinds) {
    KmsFixture f;
    f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":)" +
                   std::to_string(kind) + R"(,"IS_NIGHT_MODE":true}})");
    EXPECT_EQ((std::vector<std::string>{"window.ApplyPhoneCursor " + std::to_string(cursor)}), f.Gui())
        << kind;
  }
}

TEST(CKMSManagerRequestsTest, TheDesktopModesStatesByTheAppsVersion) {
  struct Row {
    const char* name;
    const char* version;
    int state;
    int viewMode;
    bool loadingPanel;
    std::vector<std::string> window;
  };
  const Row rows[] = {
      {"1 from 1.1.0.20 is skipped", "1.1.0.20", 1, 0, false, {}},
      {"1 from 1.1.0.19 closes", "1.1.0.19", 1, 0, false, {"window.CloseStreamToTray"}},
      {"2 closes", "3.0.0.0", 2, 0, false, {"window.CloseStreamToTray"}},
      {"2 while loading stays", "3.0.0.0", 2, 0, true, {}},
      {"4 shows in window mode", "3.0.0.0", 4, 0, false, {"window.ShowStream"}},
      {"4 in tray mode stays", "3.0.0.0", 4, 1, false, {}},
      {"another state", "3.0.0.0", 3, 0, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KmsFixture f;
    DeviceInfo info;
    info.SetApkVersion(W(std::string(row.version)));
    VexaDevice phone(L"phone-2", &info);
    f.manager->Initialize(L"10.0.0.2", &phone);
    f.window.viewMode = row.viewMode;
    f.window.loadingPanelVisible = row.loadingPanel;
    f.log.Clear();
    f.PhoneRequest(R"({"TYPE":"NOTI","MSG":"StartStreaming","PARAM":{"info":)" + std::to_string(row.state) +
                   "}}");
    EXPECT_EQ(row.window, f.Gui());
    f.manager->Disconnect();
  }
}

TEST(CKMSManagerRequestsTest, FileAddressesOfAnOlderAppAndTheDroppedListDuringADownload) {
  KmsFixture f;
  const std::string share = R"({"TYPE":"NOTI","MSG":"FILE_SHR","Info":"http://ipaddr:8080/a"})";
  f.PhoneRequest(share);
  f.window.pssBusy = true;
  f.PhoneRequest(share);
  const std::vector<std::string> got = f.Gui();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("window.OpenFileShareUrls http://ipaddr:8080/a", got[0]);
  EXPECT_TRUE(f.lines.Contains("IGNORE THIS MESSAGE"));
}

TEST(CKMSManagerRequestsTest, ThePhonesResponses) {
  KmsFixture f;
  // A terminal information without success changes nothing; with it, the phone's display.
  f.PhoneResponse(
      R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":false,"REASON":{"CODE":503,"Message":"x"}})");
  EXPECT_EQ("720x1280", Rect(f.manager->GetPhoneInfo()._phoneRect.load()));
  f.PhoneResponse(
      R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"IMEI":"35","IMSI":"45","DeviceName":"Tab",)"
      R"("Display":{"Resolution":{"Width":1440,"Height":3040},"Orientation":"V"},"MouseSpeed":{"SettingNum":0.5}}})");
  EXPECT_EQ("1440x3040", Rect(f.manager->GetPhoneInfo()._phoneRect.load()));
  EXPECT_EQ("Tab", U(f.manager->GetPhoneInfo().GetDeviceName()));
  EXPECT_EQ(3040, GetKmsPhoneResolution().Load().height);

  KmsFtSupport restore(false);
  f.PhoneResponse(
      R"({"TYPE":"RESP","MSG":"FeatureList","PARAM":{"Version":"1.2","Feature":["KMS_FT_SUPPORTED"]},"RESULT":true})");
  EXPECT_EQ(1, SUtil::IsSupportKmsFt());

  // The answer to the PC's offer reaches the UI thread with its result.
  f.PhoneResponse(R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":4},"RESULT":false,)"
                  R"("REASON":{"CODE":413,"Message":"Request Entity Too Large"}})");
  const std::vector<std::string> got = f.Gui();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ("mouse.SetMouseSpeed 0.500000", got[0]);
  EXPECT_EQ("device.SetKmsFileTransferSupported 1", got[1]);
  EXPECT_EQ(0u, got[2].find("window.ShowCommonPopup "));
}

TEST(CKMSManagerRequestsTest, TheManagersOwnMessages) {
  KmsFixture f;
  f.manager->SendCall(L"0123");
  f.manager->SendSMSMessage(L"0123", L"hi");
  f.manager->SendOfficeNotification(L"1");
  f.manager->SendOfficeShrRequest();
  f.manager->SendOfficeShrStart();
  f.manager->SendOfficeShrInfo(-1);  // nothing
  f.manager->SendOfficeShrInfo(3);
  f.manager->SendDragPullTriggerEvent(L"DRAG_PULL");  // not connected: nothing
  f.manager->SendKeyboardState();
  f.link.sendResults = {-1};
  f.manager->SendCall(L"9");
  EXPECT_TRUE(f.lines.Contains("Action Message send failed."));
  std::lock_guard<std::mutex> hold(f.link.lock);
  std::vector<std::string> names;
  for (const auto& s : f.link.sent)
    names.push_back(std::to_string(s.requestId) + " " + Member(Parse(s.text), "MSG").GetStr());
  EXPECT_EQ((std::vector<std::string>{"0 DEVICE_ACTION_EVENT", "0 DEVICE_ACTION_EVENT", "0 TASK_SHR",
                                      "0 OFFICE_SHR_REQUEST", "0 OFFICE_SHR_START", "0 SHR_INFO",
                                      "1 KeyboardState", "0 DEVICE_ACTION_EVENT"}),
            names);
}

}  // namespace
