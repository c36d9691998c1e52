// The videos that the phone offers to show on the PC, and the PC's requests about them:
//
//   phone: "VideoInfo"            "PARAM": the video text, positions joined by "/&%"
//          "VideoNotiRemove"      the offer is withdrawn; nothing after "MSG" is read
//          "VideoDashboardShare"  "PARAM": the dashboard text, kept whole
//   PC:    {"TYPE":"NOTI","MSG":"VideoDashboardRequest"}
//          {"TYPE":"NOTI","MSG":"VideoStreamingEnable","PARAM":"true" or "false"}
//
// The subtype says which of them the object is. The texts may hold private addresses and
// titles: no decode line carries them.
#pragma once

#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

class MainMsgVideoShare : public MainServiceMessage {
 public:
  enum Subtype : int {
    SUBTYPE_NONE = -1,
    SUBTYPE_VIDEO_INFO = 0,
    SUBTYPE_NOTI_REMOVE = 1,
    SUBTYPE_DASHBOARD_SHARE = 2,
    SUBTYPE_DASHBOARD_REQUEST = 3,
    SUBTYPE_STREAMING_ENABLE = 4,
  };

  explicit MainMsgVideoShare(int /*kind*/ = KIND_NONE) : MainServiceMessage(KIND_NONE, 15) {}

  // Whatever the kind, by subtype: the dashboard request, the streaming switch, or for any
  // other subtype an object holding "TYPE" alone.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Clears positions and fills it from text; the rest after the last separator is kept, even
  // when it is empty.
  bool SplitVideoInfo(const CString& text);

  int number0 = -1;  // position 0, decimal
  int subtype = SUBTYPE_NONE;
  CString dashboardText;
  CString text1;
  int number2 = -1;  // position 2, decimal
  CString text3;
  CString text4;
  CString text5;
  CString text6;
  CString text7;
  int streamingEnabled = 0;  // sent with SUBTYPE_STREAMING_ENABLE
  std::vector<CString> positions;

 private:
  // The "PARAM" text; false when it is empty or the subtype reads no text.
  bool DecodeParam(const CString& text);
};

}  // namespace MorvaneKeldaMain
