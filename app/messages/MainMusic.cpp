#include "app/messages/MainMusic.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::TypeError;
using service_envelope::UnknownTag;
using service_envelope::Utf8;
using service_envelope::Wide;

// --- MusicMsgFromSink -------------------------------------------------------------------------

void MainMsgMusicMsgFromSink::EncodeMessage(json::Object& message) const {
  json::Object param;
  if (subMessage == L"Support_MusicData") {
    param.emplace_back("MusicSubMsg", "Support_MusicData");
  } else if (subMessage == L"MusicControl") {
    param.emplace_back("MusicSubMsg", "MusicControl");
    param.emplace_back("MusicParamInfo", Utf8(parameter));
  } else {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message music sub message [%s]", subMessage.GetString());
    return;
  }
  message.emplace_back("PARAM", std::move(param));
}

int MainMsgMusicMsgFromSink::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& message) {
    EncodeMessage(message);
    return true;
  };
  return service_envelope::EncodeMessage(kind, "MusicMsgFromSink", KindBits(KIND_NOTI), {.noti = notice},
                                         buffer, length, service_envelope::SentLine::Main, false);
}

// --- MusicMsgFromSrc --------------------------------------------------------------------------

namespace {

using Src = MainMsgMusicMsgFromSrc;
using TextFields = std::initializer_list<std::pair<std::string_view, CString Src::*>>;

// The object of "DuettoMusicData" or "MusicTitleChangedLanguage": only the listed texts (and,
// for the first, the playback state with its address).
bool DecodeTrack(Src& message, const json::Value& value, std::string_view subMessage, TextFields texts,
                 bool withPlaybackState) {
  if (!value.IsObject()) return TypeError(subMessage);
  for (const json::Pair& p : value.GetObject()) {
    if (withPlaybackState && p.name == "MusicPlaybackStateWithUri") {
      if (!p.value.IsInt()) return TypeError(p.name);
      message.playbackStateWithUri = p.value.GetInt();
      continue;
    }
    CString Src::*field = nullptr;
    for (const auto& [key, member] : texts)
      if (p.name == key) field = member;
    if (!field) return UnknownTag(p.name);
    if (!p.value.IsString()) return TypeError(p.name);
    message.*field = Wide(p.value.GetStr());
  }
  return true;
}

}  // namespace

bool MainMsgMusicMsgFromSrc::ParsingParam(const json::Value& value) {
  const std::string sub = Utf8(subMessage);
  if (sub == "DuettoMusicData")
    return DecodeTrack(*this, value, sub,
                       {{"MusicCurUri", &Src::curUri},
                        {"MusicPrevUri", &Src::prevUri},
                        {"MusicNextUri", &Src::nextUri},
                        {"MusicCurAlbumArtUri", &Src::curAlbumArtUri},
                        {"MusicTitle", &Src::title},
                        {"MusicArtist", &Src::artist}},
                       true);
  if (sub == "MusicTitleChangedLanguage")
    return DecodeTrack(*this, value, sub, {{"MusicTitle", &Src::title}, {"MusicArtist", &Src::artist}},
                       false);
  const std::pair<std::string_view, int Src::*> integers[] = {{"MusicPlaybackState", &Src::playbackState},
                                                              {"MusicPositionInfo", &Src::positionInfo},
                                                              {"MusicSessionState", &Src::sessionState},
                                                              {"MusicRepeatState", &Src::repeatState},
                                                              {"MusicShuffleState", &Src::shuffleState}};
  for (const auto& [name, field] : integers) {
    if (sub != name) continue;
    if (!value.IsInt()) return TypeError(sub);
    this->*field = value.GetInt();
    return true;
  }
  if (sub == "MusicHasNextSong") {
    if (!value.IsBool()) return TypeError(sub);
    hasNextSong = value.GetBool();
    return true;
  }
  if (sub == "MusicControlState") return true;
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message MusicParamInfo : %s", subMessage.GetString());
  return false;
}

bool MainMsgMusicMsgFromSrc::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return false;
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "MusicSubMsg") {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      subMessage = Wide(p.value.GetStr());
    } else if (p.name == "MusicParamInfo") {
      if (subMessage.IsEmpty()) continue;
      if (!ParsingParam(p.value)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"ParsingParam() failed.");
        return false;
      }
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
      return false;
    }
  }
  return true;
}

bool MainMsgMusicMsgFromSrc::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "MusicMsgFromSrc", KindBits(KIND_NOTI), [this](const json::Value& v) { return DecodeParam(v); });
  rules.member = NameHook({"MusicMsgFromSrc"}, "MusicMsgFromSrc");
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
