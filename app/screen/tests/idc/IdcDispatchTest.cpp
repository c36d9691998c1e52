// The receive path: frames the phone sends (encrypted by openssl, or in clear), split and
// handed to the event delegate, one row per command of the dispatch and per malformed form.
#include <gtest/gtest.h>

#include "app/screen/tests/idc/IdcTestSupport.h"

namespace {

using namespace idc_test;

// A command text as the phone writes it: the parameter's byte count, then the fields.
std::string PhoneText(const std::string& words, const std::string& param = "") {
  char length[16];
  std::snprintf(length, sizeof length, "%02zu", param.size());
  return std::string(length) + " 5 " + words + (param.empty() ? "" : " " + param);
}

enum class Wire { kEncrypted, kClear, kRaw };

struct DispatchCase {
  const char* what;
  std::string text;
  std::vector<std::string> events;
  Wire wire = Wire::kEncrypted;
};

std::string Payload(const DispatchCase& c) {
  if (c.wire != Wire::kEncrypted) return c.text;
  const kelda_test::RunResult cipher = Openssl(c.text, false);
  EXPECT_EQ(cipher.exitCode, 0);
  return cipher.out;
}

// The alive timer that a CONNECT answer starts stays quiet while a row runs.
IdcSettings QuietTimer() {
  IdcSettings settings;
  settings.aliveFirst = std::chrono::hours(1);
  return settings;
}

TEST(IdcDispatchTest, EachCommandReachesItsDelegateOperationAndMalformedOnesAreDropped) {
  UseSessionKey();
  const std::string conn8 = "5000/&%BT/&%AA:BB/&%false/&%1080x2340/&%PC/&%USB/&%phone";
  const DispatchCase cases[] = {
      {"office file", PhoneText("FILE_SHR OFFICE_FILE_SHR EVENT", "doc.docx"), {"TaskShr 71 doc.docx"}},
      {"file share keeps slashes", PhoneText("FILE_SHR FILE_SHR_START EVENT", "http://h/a/&%b"),
       {"FileShr http://h/a/&%b"}},
      {"media from its http", PhoneText("MEDIA_SHR MEDIA_SHR_START EVENT", "title http://h:6007/v"),
       {"MediaShr http://h:6007/v"}},
      {"media without http", PhoneText("MEDIA_SHR MEDIA_SHR_START EVENT", "novideo"), {"MediaShr novideo"}},
      {"event share", PhoneText("EVENT_SHR DEVICE_CALL_EVENT EVENT", "1/&%0101"), {"EventShr 18 1/&%0101"}},
      {"clipboard text ALIVE is decrypted", PhoneText("EVENT_SHR DEVICE_CLIPBOARD_EVENT EVENT", "ALIVE"),
       {"EventShr 25 ALIVE"}},
      {"add IDC", PhoneText("SKIN_ACT ADD_IDC_RESPONSE EVENT", "x/&%4321/&%5"), {"AddIdc 4321 5"}},
      {"add IDC without its value", PhoneText("SKIN_ACT ADD_IDC_RESPONSE EVENT", "x/&%4321"), {}},
      {"URL share whole", PhoneText("SKIN_ACT URL_SHARE EVENT", "http://a/b/c"), {"URLShare http://a/b/c"}},
      {"drag count", PhoneText("SKIN_ACT DRAG_COUNT EVENT", "3"), {"DragCount 3"}},
      {"download count no number", PhoneText("SKIN_ACT DEFAULT_FILETRANSFER_COUNT EVENT", "many"),
       {"DefaultDownloadCount 0"}},
      {"drag start on its own thread", PhoneText("SKIN_ACT DRAG_START EVENT", "2"), {"DragStart 2 own-thread"}},
      {"drag start without count", PhoneText("SKIN_ACT DRAG_START EVENT"), {"DragStart 0 own-thread"}},
      {"drag block on its own thread", PhoneText("SKIN_ACT DRAG_BLOCK EVENT", "null"), {"DragBlock own-thread"}},
      {"clipboard count", PhoneText("SKIN_ACT CLIPBOARD_FILE_COUNT EVENT", "4"), {"ClipboardCopyCount 4"}},
      {"clipboard start", PhoneText("SKIN_ACT CLIPBOARD_COPY_START EVENT"), {"ClipboardCopyStart"}},
      {"resolution", PhoneText("SKIN_ACT CHANGE_RESOLUTION EVENT", "null"), {"ResolutionChanged"}},
      {"other skin action", PhoneText("SKIN_ACT DRAG_ENTER EVENT", "null"), {}},
      {"office notice", PhoneText("TASK_SHR OFFICE_NOTI_STATE EVENT", "on"), {"TaskShr 68 on"}},
      {"office info", PhoneText("TASK_SHR OFFICE_SHR_INFO EVENT", "i"), {"TaskShr 70 i"}},
      {"office request is the PC's", PhoneText("TASK_SHR OFFICE_SHR_REQUEST EVENT"), {}},
      {"disconnect", PhoneText("CONNECT DUETTO_DISCONN EVENT", "x"), {"Disconn"}},
      {"source state", PhoneText("STATE SRC_STATE_CHANGE EVENT", "2"), {"SrcState 2"}},
      {"sharing enabled", PhoneText("SCR_SHR SCR_SHR_ENABLED EVENT", "1920x1080"), {"ScrShrEnabled 1920x1080"}},
      {"sharing disabled", PhoneText("SCR_SHR SCR_SHR_DISABLED EVENT"), {"ScrShrDisabled"}},
      {"hotspot off", PhoneText("CONNECT DISABLE_INSTANCEHOTSPOT EVENT"), {"DisabledHotspot"}},
      {"disconnect under SKIN_ACT is no row", PhoneText("SKIN_ACT DUETTO_DISCONN EVENT"), {}},
      {"mouse icon", PhoneText("MOUSE_CONTROL MOUSE_ICON_CHANGE EVENT", "12/&%x"), {"MouseIcon 12"}},
      {"mouse icon under another main", PhoneText("STATE MOUSE_ICON_CHANGE EVENT", "12"), {}},
      {"desktop mode", PhoneText("START_STREAMING KOV_DESKTOPMODE_STATE REQUEST", "1"), {"PSSVisibility 1"}},
      {"pause asked", PhoneText("SKIN_ACT PAUSE_RESUME_WFD_REQUEST REQUEST", "true"), {"WFDPaused 1"}},
      {"resume asked", PhoneText("SKIN_ACT PAUSE_RESUME_WFD_REQUEST REQUEST", "false"), {"WFDPaused 0"}},
      {"pause answered yes", PhoneText("SKIN_ACT PAUSE_RESUME_WFD_REQUEST RESPONSE", "true"), {}},
      {"pause answered no", PhoneText("SKIN_ACT PAUSE_RESUME_WFD_REQUEST RESPONSE", "false"), {"WFDPaused 0"}},
      {"CONNECT answer of 8 pieces", PhoneText("CONNECT DUETTO_CONN RESPONSE", conn8),
       {"RspConn 1080x2340 PC phone 5000 AA:BB []"}},
      {"CONNECT answer of 9 pieces", PhoneText("CONNECT DUETTO_CONN RESPONSE", conn8 + "/&%extra"),
       {"RspConn 1080x2340 PC phone 5000 AA:BB [extra]"}},
      {"CONNECT answer of 10 pieces", PhoneText("CONNECT DUETTO_CONN RESPONSE", conn8 + "/&%9/&%10"),
       {"RspConn 1080x2340 PC phone 5000 AA:BB []"}},
      {"CONNECT answer of 5 pieces", PhoneText("CONNECT DUETTO_CONN RESPONSE", "5000/&%a/&%b/&%c/&%d"), {}},
      {"folder transfer as event", PhoneText("SKIN_ACT FOLDER_TRANSFER EVENT", "1"), {}},
      {"folder transfer as request", PhoneText("FILE_SHR FOLDER_TRANSFER REQUEST", "1"), {}},
      {"three words", "00 5 SKIN_ACT", {}},
      {"four words", "00 5 SKIN_ACT URL_SHARE", {}},
      {"unknown main word", PhoneText("-UNKNOWN- URL_SHARE EVENT", "x"), {}},
      {"unknown sub word", PhoneText("SKIN_ACT URL_SHARED EVENT", "x"), {}},
      {"unknown type", PhoneText("SKIN_ACT URL_SHARE NOTIFY", "x"), {}},
      {"lower-case word", PhoneText("skin_act URL_SHARE EVENT", "x"), {}},
      {"clear frame that is no ALIVE", PhoneText("SKIN_ACT URL_SHARE EVENT", "http://x"), {}, Wire::kClear},
      {"clear frame with ALIVE in its parameter", PhoneText("SKIN_ACT URL_SHARE EVENT", "ALIVE"), {}, Wire::kClear},
      {"not Base64", "@@@@", {}, Wire::kRaw},
      {"Base64 that is no cipher text", "aGVsbG8gd29ybGQ=", {}, Wire::kRaw},
      {"empty payload", "", {}, Wire::kRaw},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDelegate delegate;
    delegate.SetReceivingThread(std::this_thread::get_id());
    CInterDevicesCommand idc(QuietTimer());
    idc.SetEventDelegate(&delegate);
    const std::string frame = SocketFrame(Payload(c));
    idc.OnReceive(frame.data());
    if (!c.events.empty()) {
      EXPECT_TRUE(delegate.WaitForCount(c.events.size()));
    }
    EXPECT_EQ(delegate.Events(), c.events);
  }
}

TEST(IdcDispatchTest, ReceivedCommandsChangeTheChannelsState) {
  UseSessionKey();
  auto receive = [](CInterDevicesCommand& idc, const std::string& text) {
    const kelda_test::RunResult cipher = Openssl(text, false);
    ASSERT_EQ(cipher.exitCode, 0);
    idc.OnReceive(SocketFrame(cipher.out).data());
  };
  {
    CInterDevicesCommand idc(QuietTimer());
    receive(idc, PhoneText("HOLD FOLDER_TRANSFER EVENT", "1"));
    EXPECT_TRUE(idc.IsFolderTransferSupported());
    receive(idc, PhoneText("STATE DUETTO_DISCONN EVENT"));
    EXPECT_FALSE(idc.IsFolderTransferSupported());
  }
  {
    // Without a delegate the stopped flag still clears; the enabled flag does not change.
    CInterDevicesCommand idc(QuietTimer());
    EXPECT_FALSE(idc.DisconnectIDC());
    EXPECT_TRUE(idc.IsIdcStopping());
    receive(idc, PhoneText("SCR_SHR SCR_SHR_ENABLED EVENT", "x"));
    EXPECT_FALSE(idc.IsIdcStopping());
    EXPECT_FALSE(idc.IsScreenSharingEnabled());
  }
  {
    RecordingDelegate delegate;
    CInterDevicesCommand idc(QuietTimer());
    idc.SetEventDelegate(&delegate);
    receive(idc, PhoneText("SCR_SHR SCR_SHR_ENABLED EVENT", "x"));
    EXPECT_TRUE(idc.IsScreenSharingEnabled());
    receive(idc, PhoneText("SCR_SHR SCR_SHR_DISABLED EVENT"));
    EXPECT_FALSE(idc.IsScreenSharingEnabled());
    // A short CONNECT answer still names the command port before it is dropped.
    receive(idc, PhoneText("CONNECT DUETTO_CONN RESPONSE", "6123/&%a"));
    EXPECT_EQ(idc.GetPhoneIdcServerPort(), 6123);
    receive(idc, PhoneText("SKIN_ACT ADD_IDC_RESPONSE EVENT", "x/&%7001/&%1"));
    EXPECT_EQ(idc.GetPhoneIdcServerPort(), 7001);
  }
}

}  // namespace
