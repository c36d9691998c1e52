// Thousands of corrupted variants of valid main control channel texts go through the factory
// under the sanitizers: nothing may crash, throw or leak, and every message that comes back
// must encode or refuse to encode cleanly. The seed is fixed, so each run feeds the same
// variants.
#include <gtest/gtest.h>

#include <string>

#include "app/messages/MainMessageHandler.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/tests/MessageMutation.h"

using namespace MorvaneKeldaMain;

namespace {

// One valid text for every name the factory knows, most with the members their class reads.
const char* const kSeeds[] = {
    R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"ModelName":"SM-X910","IMEI":"356938035643809",)"
    R"("Resolution":{"Width":2960,"Height":1848,"Orientation":"H"},"DeviceType":2,"HardWareMenuKey":false,)"
    R"("User":{"Desc":"d","ID":"i","Name":"n"},"ApkVersion":"3.2.1.123","SourceEncryptVersion":2}})",
    R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":false,"REASON":{"CODE":409,"Message":"taken"}})",
    R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true,"DeviceTime":"12:00:01.250"})",
    R"({"TYPE":"RESP","MSG":"ChangePSSState","RESULT":false,"REASON":{"CODE":3,"Message":"busy"}})",
    R"({"TYPE":"RESP","MSG":"ChangeKMSState","RESULT":true,"PARAM":null})",
    R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_MORVANE_KELDA"})",
    R"({"TYPE":"REQ","MSG":"CallState","PARAM":{"State":"RINGING","JSONObject":{"Number":"+8210","Name":"n",)"
    R"("Codec":"AMR-WB","Type":"VOICE","Slot":"SLOT_1"}}})",
    R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"PHOTO","JSONObject":{"Uri":"http://ipaddr/p.jpg"}}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"NotiInfo":"5/&%com.app/&%7/&%a/&%b/&%c/&%)"
    R"(http://x/i.png/&%s7/&%s8/&%true/&%false/&%x/&%large","NotiInitial":true,"OneSelf":"ReviewUS"}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_CHANGED_EVENT","PARAM":{"NotiInfo":"1/&%p"}})",
    R"({"TYPE":"NOTI","MSG":"VideoInfo","PARAM":"3/&%title/&%120/&%a/&%b/&%c/&%http://x/v.mp4/&%thumb"})",
    R"({"TYPE":"NOTI","MSG":"VideoNotiRemove"})",
    R"({"TYPE":"NOTI","MSG":"VideoDashboardShare","PARAM":"dashboard"})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT","PARAM":{"NotiInfo":"a/&%b/&%c/&%d/&%e"}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_URLPATH_EVENT","PARAM":{"NotiInfo":"x/&%http://a/&%http://b"}})",
    R"({"TYPE":"NOTI","MSG":"RESUME_ITEM_SHARE_EVENT","PARAM":{"Items":[1,2]}})",
    R"({"TYPE":"NOTI","MSG":"MusicMsgFromSrc","PARAM":{"MusicSubMsg":"DuettoMusicData","MusicParamInfo":)"
    R"({"MusicTitle":"t","MusicArtist":"a","MusicPlaybackStateWithUri":3}}})",
    R"({"TYPE":"NOTI","MSG":"MusicMsgFromSrc","PARAM":{"MusicSubMsg":"MusicRepeatState","MusicParamInfo":2}})",
    R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":{"HOTSPOT_SSID":"AAAAAAAAAAA=","HOTSPOT_PW":"QUJD",)"
    R"("HOTSPOT_MAC_ADDR":"x"}})",
    R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":{"HOTSPOT_SSID":"s","HOTSPOT_CRYPT_MODE":"NONE"}})",
    R"({"TYPE":"RESP","MSG":"DISABLE_INSTANCEHOTSPOT"})",
    R"({"MSG":"STATUS_INSTANCEHOTSPOT_INFO","PARAM":{"HOTSPOT_STATUS":true,"SIM_STATUS":false}})",
    R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":57}})",
    R"({"TYPE":"NOTI","MSG":"Clipboard","PARAM":{"ClipboardType":"TXT","ClipboardData":"hi","ClipboardUrl":[],)"
    R"("ClipboardPlainText":"hi"}})",
    R"({"TYPE":"NOTI","MSG":"Clipboard","PARAM":{"ClipboardType":"IMG","ClipboardData":"a.png"}})",
    R"({"MSG":"DRAGDROP","TYPE":"NOTI","PARAM":{"DragDropID":3}})",
    R"({"TYPE":"RESP","MSG":"ReportError","PARAM":{"QuorvelSupport":true}})",
    R"({"MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1002,"IS_NIGHT_MODE":true}})",
    R"({"TYPE":"AUTH","MSG":"SEQ1","PARAM":{"Show":true,"HPubKey":"BAAB","UID":"u","Name":"n","Device":"Phone"}})",
    R"({"TYPE":"AUTH","MSG":"SEQ2","PARAM":{"PubKey":"BAAB","HMAC":"wc2i"}})",
    R"({"TYPE":"AUTH","MSG":"SEQ3","PARAM":{"Verified":true}})",
};

TEST(MainMessageHandlerMutation, CorruptedTextsNeitherCrashNorLeak) {
  // A key, so that the hotspot values take the deciphering path.
  MorvaneKelda::SetHotspotKey(L"Kelda-PC");
  const MainMessageHandler handler;
  messages_mutation::RunMutations(kSeeds, 0x4D41494Eu, 400, [&handler](const std::string& text) {
    const int size = int(text.size());
    return handler.Decode(text.data(), &size);
  });
  MorvaneKelda::ClearHotspotKey();
}

}  // namespace
