// The phone's notifications on the main control channel, and the PC's one request for them:
//
//   PC:    {"TYPE":"REQ","MSG":"DEVICE_NOTIFICATION_REQUEST_EVENT","PARAM":"true"}
//   phone: "DEVICE_NOTIFICATION_EVENT" or "DEVICE_NOTIFICATION_CHANGED_EVENT",
//          "PARAM": {"NotiInfo": text, "NotiInitial": boolean, "OneSelf": text}
//
// "NotiInfo" is a list of positions joined by "/&%"; the decoder types the positions it knows
// (each only when the list is long enough) and keeps the rest in positions for the
// notification logic. Notification texts are private: no decode line carries one.
#pragma once

#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgRemoteSharedItem : public MainServiceMessage {
 public:
  // The kind is always KIND_NONE until a text is decoded.
  explicit MainMsgRemoteSharedItem(int /*kind*/ = KIND_NONE) : MainServiceMessage(KIND_NONE, 11) {}

  // The request, whatever the kind; -1 (and -1 in *length) while requestType is not 0.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Clears positions and fills it from text; the rest after the last separator is kept, even
  // when it is empty.
  bool SplitNotiInfo(const CString& text);

  int typeCode = -1;  // position 0, decimal
  CString text1;      // position 1: the package of the app that raised the notification
  CString text7;
  CString text8;
  int number2 = -1;  // position 2, decimal
  CString text3;
  CString text4;
  CString text5;
  int position6Flag = 0;  // position 6 "true" 1, "false" 0
  int imageFlag = 0;      // position 6 holds an address with "http" 1, "none" 0
  CString imageAddress = L"none";
  CString otherPosition6;  // position 6 when it is none of those
  CString largeImageText;  // position 12 when it is neither "none" nor "large"
  CString ownAppMarker;    // "OneSelf"
  int requestType = -1;    // 0 for the PC's request
  int changed = 0;         // 1 for "DEVICE_NOTIFICATION_CHANGED_EVENT"
  CString notiInfo;        // "NotiInfo" as received
  int position9Flag = 0;
  int position10Flag = 0;
  int largeImageFlag = 0;  // position 12 "none" 0, anything else 1
  int position11Flag = 0;
  bool initial = false;  // "NotiInitial"
  std::vector<CString> positions;

 private:
  bool DecodeParam(const json::Value& value);
  void TypePositions();
};

}  // namespace MorvaneKeldaMain
