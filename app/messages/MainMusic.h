// Music streaming between the phone's player and the PC, two notices:
//
//   "MusicMsgFromSink"  from the PC: {"MusicSubMsg": "Support_MusicData"} or
//                       {"MusicSubMsg": "MusicControl", "MusicParamInfo": command}
//   "MusicMsgFromSrc"   from the phone: {"MusicSubMsg": what changed, "MusicParamInfo": its value}
//
// A source message describes only what that one notice carried; every other member keeps its
// preset (-1 for a value the phone has not reported).
#pragma once

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

// Sent only.
class MainMsgMusicMsgFromSink : public MainServiceMessage {
 public:
  MainMsgMusicMsgFromSink() : MainServiceMessage(KIND_NOTI, 22) {}

  // NOTI only. A sub message other than the two known ones is logged and the notice goes out
  // without "PARAM".
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }

  CString subMessage;  // "MusicSubMsg"
  CString parameter;   // "MusicParamInfo", with "MusicControl"

 private:
  void EncodeMessage(json::Object& message) const;
};

// Received only.
class MainMsgMusicMsgFromSrc : public MainServiceMessage {
 public:
  MainMsgMusicMsgFromSrc() : MainServiceMessage(KIND_NONE, 21) {}

  int Encode(char*, int*) override { return -1; }
  // "NOTI" only. "MusicParamInfo" is read by the "MusicSubMsg" before it; one that comes first
  // is ignored.
  bool Decode(const json::Value& value) override;

  CString subMessage;  // "MusicSubMsg"
  CString curUri;
  CString prevUri;
  CString nextUri;
  int playbackStateWithUri = 0;
  CString curAlbumArtUri;
  CString title;
  CString artist;
  int playbackState = -1;
  int positionInfo = -1;
  int sessionState = -1;
  int repeatState = -1;
  int shuffleState = -1;
  bool hasNextSong = false;

 private:
  bool DecodeParam(const json::Value& value);
  bool ParsingParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
