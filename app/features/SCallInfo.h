// The data of the phone's current call: its state as the phone reported it, the codec and
// call type by name and number, the caller, the caller's picture (downloaded into the
// "Avatar" folder of the temporary folder) and the phone's call-forward version.
//
// Threads: the UI thread only (the device sub logic's dispatcher handler and the phone-screen
// panel's buttons); no lock. The picture download runs synchronously on that thread, bounded
// by its time-outs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/http/Http.h"
#include "platform/text/CString.h"

class SCallInfo {
 public:
  enum CallState : int { CALL_STATE_IDLE = 0, CALL_STATE_RINGING = 1, CALL_STATE_OFFHOOK = 2 };
  enum CallType : int { CALL_TYPE_NORMAL = 0, CALL_TYPE_VT = 1, CALL_TYPE_WIFI = 2 };
  // The URL buffer of the download holds this many characters with its terminator; a longer
  // URL is refused.
  static constexpr int kMaxUrlLength = 1024;
  static constexpr uint32_t kReadBlockBytes = 2048;
  // A caller's picture larger than this is not kept.
  static constexpr uint64_t kMaxImageBytes = 8 * 1024 * 1024;
  // The download runs on the UI thread: a phone that stops answering may hold it this long.
  static constexpr uint32_t kConnectTimeoutMs = 5000;
  static constexpr uint32_t kSilenceTimeoutMs = 5000;
  // The picture's file name when the URL's last part yields none.
  static constexpr const wchar_t* kFallbackImageName = L"caller";

  SCallInfo() = default;
  virtual ~SCallInfo() = default;

  // The codec number of a codec name ("PCMU" 1 ... "SILK" 10, exact case), 0 for any other.
  static int CodecNumber(const CString& name);
  // The call type number of a type name ("TYPE_VT" 1, "TYPE_WIFI" 2), 0 for any other.
  static int CallTypeNumber(const CString& name);
  // The state number of the phone's state text ("Idle", "Ringing", "Offhook"), 0 for any other.
  static int CallStateNumber(const CString& text);

  void UpdateCodecType() { _codecNumber = CodecNumber(_codecName); }
  void UpdateCallType() { _callTypeNumber = CallTypeNumber(_callTypeName); }

  // Downloads the picture at the URL into the Avatar folder, as "<last part of the URL's path,
  // without its extension>.jpg", and answers the file's path; empty (and no file left behind)
  // when the URL is empty or too long, or the download fails.
  CString SetCallImagePath(CString url);
  // The file name that SetCallImagePath gives the picture of a URL (its query already cut).
  static CString ImageFileName(const CString& url);
  // Closes what a download opened, file first; each close is tried up to 10 times.
  static void CloseHttpResource(win::HINTERNET internet, win::HINTERNET request, FILE* file);

  // The phone disconnected: everything of the call goes but the picture's paths and the
  // call-forward version.
  void Clear();

  int _callState = CALL_STATE_IDLE;
  int _codecNumber = 0;
  CString _codecName;
  int _callTypeNumber = CALL_TYPE_NORMAL;
  CString _callTypeName;
  CString _callerNumber;
  CString _callerName;
  CString _callerImageUrl;
  CString _callerImagePath;
  std::string _callerImageBytes;  // the last download's content
  int _callForwardFeature = 0;    // forwarding runs ("CallForwardFeature" on)
  CString _incomingCallerPhotoPath;
  CString _callForwardVersion;  // a decimal number; 40 and later forward calls
};
