// The keyboard-and-mouse manager as the two hooks see it: what it hands them, the switches of
// the input between PC and phone, a hook's failure during a connect, the phone's side, Ctrl+V in
// each of its modes and the keyboard hook of a phone-screen copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "KmsManagerFixture.h"
#include "app/kms/IKmsRequestHosts.h"
#include "app/kms/SKMSFileTransferLogic.h"
#include "app/link/SKmsEventObserver.h"
#include "app/link/SPssEventObserver.h"
#include "app/link/SObserverPool.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/WinTest.h"

namespace {

using namespace kms_test;

// The process-wide paste flags back at 0 around each test.
class HookingFlags {
 public:
  HookingFlags() { Reset(); }
  ~HookingFlags() { Reset(); }
  static void Reset() {
    IsKMSFileTransferHooking = 0;
    IsPSSFileTransferHooking = 0;
  }
};

// The windows that follow each mode: only the toggles are watched.
class ToggleWindows : public IKmsEventDelegate, public IPssEventDelegate {
 public:
  void OnKmsDragStartEvent() override {}
  void OnKmsErrorEvent() override {}
  void OnToggleKMS() override { calls.push_back("OnToggleKMS"); }
  void OnPlayNotificationSoundEvent() override {}
  void OnSrcStateChangedEvent() override {}
  void OnIdcDragStartEvent(int) override {}
  void OnIdcErrorEvent() override {}
  void OnIdcCallEvent() override {}
  void OnAutoDragDropEvent(BOOL) override {}
  void OnShowFileShareNotice() override {}
  void OnDisplayChanged(BOOL) override {}
  void OnDeviceScreenOn(int) override {}
  void OnDeviceScreenOff(int) override {}
  void OnTogglePSS() override { calls.push_back("OnTogglePSS"); }
  void OnClipboardCopyEvent(int) override {}
  void OnPSSResolutionChangedEvent() override {}
  void OnWFDPausedEvent(BOOL) override {}
  std::vector<std::string> calls;  // UI thread only
};

std::vector<std::string> Sent(KmsFixture& f) {
  std::lock_guard<std::mutex> hold(f.link.lock);
  std::vector<std::string> out;
  for (const auto& s : f.link.sent)
    out.push_back(std::to_string(s.requestId) + " " + Member(Parse(s.text), "MSG").GetStr());
  return out;
}

void ConnectLink(KmsFixture& f) {
  f.manager->Initialize(L"10.0.0.2", nullptr);
  f.link.onConnect = [&f] { f.link.listener.load()->onConnected(1, L"10.0.0.2"); };
  ASSERT_EQ(1, f.manager->Connect());
  // The connect's own requests and the device logic's notice are not what these tests watch.
  ASSERT_TRUE(f.log.WaitFor("device.KMSChannelConnected"));
  f.Gui();
  std::lock_guard<std::mutex> hold(f.link.lock);
  f.link.sent.clear();
}

TEST(CKMSManagerInputTest, TheHooksGetTheManagerAsCallbackAndObserverAndLoseItWithIt) {
  KmsFixture f;
  IKMSCallbackInterface* const callback = f.manager.get();
  IInputObserver* const observer = f.manager.get();
  EXPECT_EQ(callback, f.keyboard.callback.load());
  EXPECT_EQ(callback, f.mouse.callback.load());
  EXPECT_EQ(nullptr, f.mouse.observer.load());
  f.manager->Initialize(L"10.0.0.2", nullptr);
  EXPECT_EQ(observer, f.keyboard.observer.load());
  EXPECT_EQ(observer, f.mouse.observer.load());
  f.manager.reset();
  EXPECT_EQ(nullptr, f.keyboard.callback.load());
  EXPECT_EQ(nullptr, f.mouse.callback.load());
  EXPECT_EQ(nullptr, f.keyboard.observer.load());
  EXPECT_EQ(nullptr, f.mouse.observer.load());
}

// The mouse hook moves the input to the phone and back: the state follows, the phone gets the
// lock keys with the next request id and the changed clipboard, the window hears the side.
TEST(CKMSManagerInputTest, TheInputMovesToThePhoneAndBack) {
  KmsFixture f;
  ConnectLink(f);
  f.manager->ChangeSwitchSideType(2);
  f.log.Clear();
  IInputObserver* hook = f.mouse.observer.load();
  ASSERT_NE(nullptr, hook);

  hook->OnActivePhone();
  EXPECT_EQ(ST_ACTIVE, f.manager->GetCurrentStateType());
  EXPECT_EQ(std::vector<std::string>{"3 KeyboardState"}, Sent(f));
  EXPECT_TRUE(f.lines.Contains("MsgKeyboardState send succeeded."));
  EXPECT_EQ((std::vector<std::string>{"device.SendMainRequest_ClipboardData", "device.SetClipboardUpdated 0",
                                      "gui.KMS_PhoneActived 2"}),
            f.Gui());

  hook->OnActivePC();
  EXPECT_EQ(ST_CONNECTED, f.manager->GetCurrentStateType());
  EXPECT_EQ(std::vector<std::string>{"gui.KMS_PcActived 2"}, f.Gui());
  EXPECT_TRUE(f.lines.Contains("[MorvaneKelda Connection] PC has been activated."));

  // A refused send is only logged; the switch goes on.
  f.link.sendResults = {-1};
  hook->OnActivePhone();
  EXPECT_EQ(ST_ACTIVE, f.manager->GetCurrentStateType());
  EXPECT_TRUE(f.lines.Contains("MsgKeyboardState send failed."));

  // A drag leaving the phone asks the phone to drag its selection onto the PC.
  hook->OnDragToPc();
  EXPECT_EQ((std::vector<std::string>{"3 KeyboardState", "4 KeyboardState", "0 DragDropFileTransfer"}),
            Sent(f));
}

// A hook that fails while a connect waits ends the connect as failed at once.
TEST(CKMSManagerInputTest, AHooksErrorEndsAPendingConnectAsFailed) {
  KmsManagerTimes times = KmsFixture::Fast();
  times.connectWaitMs = 60000;
  KmsFixture f(times);
  f.manager->Initialize(L"10.0.0.2", nullptr);
  f.link.onConnect = [&f] { f.keyboard.observer.load()->OnError(-3); };
  auto connect = std::async(std::launch::async, [&f] { return f.manager->Connect(); });
  // Without the signal the connect would wait its full minute.
  ASSERT_EQ(std::future_status::ready, connect.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(0, connect.get());
  EXPECT_FALSE(f.manager->IsConnected());
  EXPECT_NE(ST_CONNECTED, f.manager->GetCurrentStateType());
  EXPECT_TRUE(f.lines.Contains("[MorvaneKelda KMS] OnError in InputHandler. error code : -3"));
}

TEST(CKMSManagerInputTest, ANewSideMovesThePhoneAndKeepsItsSize) {
  KmsFixture f;
  PhoneInfo& phone = f.manager->GetPhoneInfo();
  const int side = int(phone._side.load());
  const RECT before = phone._phoneRect.load();
  const int updates = f.lines.Count("updated DisplayInfo");

  f.manager->ChangeSwitchSideType(side);
  EXPECT_EQ(side, f.manager->GetSwitchSideType());
  EXPECT_EQ(before.left, phone._phoneRect.load().left);
  EXPECT_EQ(before.top, phone._phoneRect.load().top);
  EXPECT_TRUE(f.lines.Contains("ChangeSwitchSideType Changed"));
  EXPECT_EQ(updates, f.lines.Count("updated DisplayInfo"));

  const int other = side == 1 ? 2 : 1;
  f.manager->ChangeSwitchSideType(other);
  EXPECT_EQ(other, f.manager->GetSwitchSideType());
  EXPECT_EQ(other, int(phone._side.load()));
  const RECT after = phone._phoneRect.load();
  EXPECT_EQ(before.right - before.left, after.right - after.left);
  EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
  EXPECT_EQ(updates + 1, f.lines.Count("updated DisplayInfo"));
}

// Ctrl+V with files from the phone: the phone-screen copy comes first and leaves the
// keyboard-and-mouse copy waiting for the next paste; that one starts the folder search.
TEST(CKMSManagerInputTest, APasteReceivesThePhonesFilesPhoneScreenCopyFirst) {
  HookingFlags flags;
  KmsFixture f;
  f.manager->PSSFileCopyDownload_RunKeyboardHooking();
  IsKMSFileTransferHooking = 1;
  EXPECT_EQ(1, IsPSSFileTransferHooking.load());
  EXPECT_TRUE(f.log.Has("keyboard.RunHook"));
  f.log.Clear();

  f.keyboard.callback.load()->ClipboardFileCopyUploadEvent_PasteEvent();
  EXPECT_EQ((std::vector<std::string>{"device.IDCFileTransfer_SetForegroundDirPath"}), f.Gui());
  EXPECT_TRUE(f.lines.Contains("PSS Mode, File Copy : Phone to PC"));
  EXPECT_EQ(0, IsPSSFileTransferHooking.load());
  EXPECT_EQ(1, IsKMSFileTransferHooking.load());
  EXPECT_FALSE(f.manager->IsPssCopyHooking());

  f.keyboard.callback.load()->ClipboardFileCopyUploadEvent_PasteEvent();
  EXPECT_TRUE(f.lines.Contains("KMS Mode, File Copy : Phone to PC"));
  EXPECT_EQ(0, IsKMSFileTransferHooking.load());
  EXPECT_TRUE(f.Gui().empty());
}

// Ctrl+V with the PC's files goes to the phone only with the hooks on and the last click in the
// phone; otherwise the clipboard stays as it was.
TEST(CKMSManagerInputTest, APasteSendsTheClipboardsFilesOnlyAfterAClickInThePhone) {
  HookingFlags flags;
  const struct {
    const char* name;
    bool hooked;
    bool clickInPhone;
    bool sent;
  } rows[] = {{"last click on the PC", true, false, false},
              {"hooks off", false, true, false},
              {"last click in the phone", true, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    win::test::ResetClipboard();
    KmsFixture f;
    const fs::path file = f.folder / "a.txt";
    WriteFile(file, 5);
    const std::string block = win::dropfiles::BuildWide({win::Utf8ToWide(file.string())});
    HGLOBAL mem = win::GlobalAlloc(win::GMEM_MOVEABLE, block.size());
    std::memcpy(win::GlobalLock(mem), block.data(), block.size());
    win::GlobalUnlock(mem);
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_HDROP, mem);
    win::CloseClipboard();
    // The scanner sends only over a connected link.
    ConnectLink(f);
    if (row.hooked) f.manager->RunHooks();
    f.mouse.lastClickInPhone = row.clickInPhone;
    f.log.Clear();

    f.mouse.callback.load()->ClipboardFileCopyUploadEvent_PasteEvent();
    EXPECT_TRUE(f.lines.Contains("KMS Mode, File Copy : PC to Phone"));
    if (!row.sent) {
      EXPECT_TRUE(SKMSFileTransferLogic::CheckValidationClipboardFileData());
      EXPECT_TRUE(Sent(f).empty());
      continue;
    }
    // The scan runs on a worker and ends in the offer to the phone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Sent(f).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<std::string> sent = Sent(f);
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find(" InitFileTransfer"));
    EXPECT_FALSE(SKMSFileTransferLogic::CheckValidationClipboardFileData());
  }
  win::test::ResetClipboard();
}

// The phone-screen copy takes the keyboard hook once, and never while keyboard-and-mouse sharing
// holds it.
TEST(CKMSManagerInputTest, APhoneScreenCopyHoldsTheKeyboardHookOnceAndNotBesideSharing) {
  HookingFlags flags;
  {
    KmsFixture f;
    f.manager->PSSFileCopyDownload_RunKeyboardHooking();
    f.manager->PSSFileCopyDownload_RunKeyboardHooking();
    EXPECT_EQ(std::vector<std::string>{"keyboard.RunHook"}, f.log.Lines());
    EXPECT_TRUE(f.manager->IsPssCopyHooking());
    f.log.Clear();
    f.manager->PSSFileCopyDownload_StopKeyboardHooking();
    f.manager->PSSFileCopyDownload_StopKeyboardHooking();
    EXPECT_EQ(std::vector<std::string>{"keyboard.UnHook"}, f.log.Lines());
    EXPECT_EQ(0, IsPSSFileTransferHooking.load());
  }
  {
    KmsFixture f;
    f.manager->RunHooks();
    f.log.Clear();
    f.manager->PSSFileCopyDownload_RunKeyboardHooking();
    EXPECT_TRUE(f.log.Lines().empty());
    EXPECT_EQ(0, IsPSSFileTransferHooking.load());
    IsPSSFileTransferHooking = 1;
    f.manager->PSSFileCopyDownload_StopKeyboardHooking();
    EXPECT_TRUE(f.log.Lines().empty());
    EXPECT_EQ(1, IsPSSFileTransferHooking.load());
  }
}

// The hot keys reach the windows that follow each mode on the UI thread, not on the hook's.
TEST(CKMSManagerInputTest, TheHotKeysToggleTheModesOnTheUiThread) {
  KmsFixture f;
  ToggleWindows windows;
  SObserverPool* pool = SObserverPool::GetInstance();
  ASSERT_NE(nullptr, pool);
  pool->GetKmsEventObserver()->AddDelegate(&windows);
  pool->GetPssEventObserver()->AddDelegate(&windows);
  f.keyboard.callback.load()->SetToggleKMS();
  f.keyboard.callback.load()->SetTogglePSS();
  EXPECT_TRUE(windows.calls.empty());
  f.dispatcher.RunInvokes();
  pool->GetKmsEventObserver()->RemoveDelegate(&windows);
  pool->GetPssEventObserver()->RemoveDelegate(&windows);
  EXPECT_EQ((std::vector<std::string>{"OnToggleKMS", "OnTogglePSS"}), windows.calls);
}

}  // namespace
