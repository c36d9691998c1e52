// Thousands of corrupted variants of valid keyboard-and-mouse channel texts go through the
// factory under the sanitizers: nothing may crash, throw or leak, and every message that comes
// back must encode or refuse to encode cleanly. The seed is fixed, so each run feeds the same
// variants.
#include <gtest/gtest.h>

#include <string>

#include "app/messages/ServiceMessageHandler.h"
#include "app/messages/tests/MessageMutation.h"

using namespace MorvaneKelda;

namespace {

// One valid text for every name the factory knows, most with the members their class reads.
const char* const kSeeds[] = {
    R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"DragDropID":-1,"FileOperation":1,)"
    R"("FileTransferErrorCodeFromPC":0,"FileInfo":[{"Name":"a.txt","Size":12,"CompletePath":"/sdcard/a.txt",)"
    R"("ParentFolder":"sdcard"}],"EmptyFolderInfo":["x"]}})",
    R"({"TYPE":"RESP","MSG":"InitFileTransfer","RESULT":false,"REASON":{"CODE":409,"Message":"Conflict"},)"
    R"("PARAM":{"TransferID":4}})",
    R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"IMEI":"356938035643809","IMSI":"450051234567890",)"
    R"("ModelName":"X1","DeviceName":"phone","Display":{"Resolution":{"Width":1080,"Height":2340},)"
    R"("Orientation":"V"},"MouseSpeed":{"SettingNum":0.5}}})",
    R"({"TYPE":"NOTI","MSG":"DisplayChanged","PARAM":{"Display":{"Resolution":{"Width":2340,"Height":1080},)"
    R"("Orientation":"H"}}})",
    R"({"TYPE":"NOTI","MSG":"MouseSpeed","PARAM":{"SettingNum":3}})",
    R"({"TYPE":"NOTI","MSG":"EventNotification","PARAM":{"EventType":"Call","CallerInfo":"Mum","CallState":"1",)"
    R"("CallNumber":"+8210","CallName":"Mum","CallCodec":"AMR","CallSlot":"1","CallType":"v","CallImg":1}})",
    R"({"TYPE":"RESP","MSG":"FeatureList","RESULT":true,"PARAM":{"Version":"2.1","Feature":["KMS_FT_SUPPORTED","X"]}})",
    R"({"TYPE":"NOTI","MSG":"DragStart","PARAM":{"TransferID":1,"FileInfo":[{"Name":"p/q.jpg","Size":4096}]}})",
    R"({"TYPE":"NOTI","MSG":"DragReady"})",
    R"({"TYPE":"NOTI","MSG":"ClipboardFileCopyStart","PARAM":{"TransferID":2,"FileInfo":[{"Name":"r"}]}})",
    R"({"TYPE":"NOTI","MSG":"SendFileBrowserList","PARAM":{"TransferID":5,"FileInfo":[]}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_MESSAGECOUNT_EVENT","PARAM":{"Count":4}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_CALLCOUNT_EVENT","PARAM":{"Count":1}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"NotiType":2,"PkgName":"com.x","NotiCount":3,)"
    R"("MainText":"hello \uc548\ub155","SubText":"s","NotiTime":"12:00","Snooze":true,"Icon":false}})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_IMG_EVENT","PARAM":{"PkgName":"com.x","Uri":"content://i/1"}})",
    R"({"TYPE":"RESP","MSG":"ENABLE_INSTANCEHOTSPOT","PARAM":{"HOTSPOT_SSID":"AAAAAAAAAAA=","HOTSPOT_PW":"QUJD",)"
    R"("HOTSPOT_MAC_ADDR":"x"}})",
    R"({"TYPE":"RESP","MSG":"DISABLE_INSTANCEHOTSPOT"})",
    R"({"TYPE":"NOTI","MSG":"DEVICE_ACTION_EVENT","PARAM":{"ActionType":0,"PhoneNumber":"1","Message":""}})",
    R"({"TYPE":"NOTI","MSG":"TASK_SHR","PARAM":{"OFFICE_NOTI_STATE":1,"OFFICE_NOTI_TITLE":"report.docx"}})",
    R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_START"})",
    R"({"TYPE":"NOTI","MSG":"OFFICE_SHR_REQUEST"})",
    R"({"TYPE":"NOTI","MSG":"SHR_INFO","PARAM":{"OFFICE_SHR_INFO":7}})",
    R"({"TYPE":"NOTI","MSG":"SEND_FILE_NOTIFICATION","PARAM":{"Sender":"phone"}})",
    R"({"TYPE":"NOTI","MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1002,"IS_NIGHT_MODE":true}})",
    R"({"TYPE":"REQ","MSG":"FILE_SHR","Info":"aHR0cDovLzEwLjAuMC4yOjgwODA="})",
    R"({"TYPE":"REQ","MSG":"StartStreaming","PARAM":{"info":2}})",
    R"({"TYPE":"REQ","MSG":"UIBC_RESUME"})",
};

TEST(ServiceMessageHandlerMutation, CorruptedTextsNeitherCrashNorLeak) {
  const ServiceMessageHandler handler;
  messages_mutation::RunMutations(kSeeds, 0x4B454C4441u, 400, [&handler](const std::string& text) {
    return handler.Decode(text.data(), int(text.size()));
  });
}

}  // namespace
