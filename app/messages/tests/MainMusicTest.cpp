#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainMusic.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::SendMainLine;

namespace {

std::unique_ptr<MainServiceMessage> Sink(const wchar_t* sub, const wchar_t* parameter, int kind = KIND_NOTI) {
  auto m = std::make_unique<MainMsgMusicMsgFromSink>();
  m->subMessage = sub;
  m->parameter = parameter;
  m->kind = kind;
  return m;
}

TEST(MusicFromSink, Encode) {
  main_messages_test::RunEncodeCases(
      {
          {[] { return Sink(L"MusicControl", L"music_next"); },
           R"({"TYPE":"NOTI","MSG":"MusicMsgFromSink","PARAM":{"MusicSubMsg":"MusicControl","MusicParamInfo":"music_next"}})"},
          {[] { return Sink(L"Support_MusicData", L"ignored"); },
           R"({"TYPE":"NOTI","MSG":"MusicMsgFromSink","PARAM":{"MusicSubMsg":"Support_MusicData"}})"},
          {[] { return Sink(L"MusicControl", L"\u00e9"); },
           "{\"TYPE\":\"NOTI\",\"MSG\":\"MusicMsgFromSink\",\"PARAM\":{\"MusicSubMsg\":\"MusicControl\","
           "\"MusicParamInfo\":\"\xc3\xa9\"}}"},
          {[] { return Sink(L"MusicControl", L"x", KIND_REQ); }, nullptr, L"Invalid message type."},
          {[] { return Sink(L"MusicControl", L"x", KIND_NONE); }, nullptr, L"Invalid message type."},
      },
      main_messages_test::Sent::Main);
  // An unknown sub message is logged and the notice goes out without "PARAM".
  for (const wchar_t* sub : {L"", L"musiccontrol"}) {
    main_messages_test::PrivateLogOn privateLog;
    messages_test::LogCapture log;
    auto m = Sink(sub, L"x");
    const std::string text = messages_test::EncodeText(*m);
    EXPECT_EQ(R"({"TYPE":"NOTI","MSG":"MusicMsgFromSink"})", text);
    const std::wstring line = std::wstring(L"Invalid message music sub message [") + sub + L"]";
    EXPECT_EQ((std::vector<std::wstring>{line, line, SendMainLine(text)}), log.Texts());
  }
  const MainMsgMusicMsgFromSink m;
  EXPECT_EQ(22, m.id);
  EXPECT_EQ(KIND_NOTI, m.kind);
}

struct SrcRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  // playback, position, session, repeat, shuffle, with-address playback state
  std::vector<int> integers;
  bool hasNext;
  std::vector<const wchar_t*> texts;  // sub message, current, previous, next, album art, title, artist
};

TEST(MusicFromSrc, Decode) {
  const auto param = [](const std::string& p) {
    return R"({"TYPE":"NOTI","MSG":"MusicMsgFromSrc","PARAM":)" + p + "}";
  };
  const std::vector<int> unset = {-1, -1, -1, -1, -1, 0};
  const auto only = [](const wchar_t* sub) {
    return std::vector<const wchar_t*>{sub, L"", L"", L"", L"", L"", L""};
  };
  const auto failed = [](const std::wstring& first) {
    return std::vector<std::wstring>{first, L"ParsingParam() failed.", L"DecodeParam() failed."};
  };
  const std::vector<SrcRow> rows = {
      {param(R"({"MusicSubMsg":"MusicRepeatState","MusicParamInfo":2})"),
       true,
       {},
       {-1, -1, -1, 2, -1, 0},
       false,
       only(L"MusicRepeatState")},
      {param(R"({"MusicSubMsg":"MusicPlaybackState","MusicParamInfo":3})"),
       true,
       {},
       {3, -1, -1, -1, -1, 0},
       false,
       only(L"MusicPlaybackState")},
      {param(R"({"MusicSubMsg":"MusicPositionInfo","MusicParamInfo":4294967297})"),
       true,
       {},
       {-1, 1, -1, -1, -1, 0},
       false,
       only(L"MusicPositionInfo")},
      {param(R"({"MusicSubMsg":"MusicSessionState","MusicParamInfo":0})"),
       true,
       {},
       {-1, -1, 0, -1, -1, 0},
       false,
       only(L"MusicSessionState")},
      {param(R"({"MusicSubMsg":"MusicShuffleState","MusicParamInfo":-1})"),
       true,
       {},
       unset,
       false,
       only(L"MusicShuffleState")},
      {param(R"({"MusicSubMsg":"MusicHasNextSong","MusicParamInfo":true})"),
       true,
       {},
       unset,
       true,
       only(L"MusicHasNextSong")},
      {param(R"({"MusicSubMsg":"MusicControlState","MusicParamInfo":{"any":[]}})"),
       true,
       {},
       unset,
       false,
       only(L"MusicControlState")},
      {param("{\"MusicSubMsg\":\"DuettoMusicData\",\"MusicParamInfo\":{\"MusicTitle\":\"\xed\x95\x9c\","
             "\"MusicCurUri\":\"c\",\"MusicPrevUri\":\"p\",\"MusicNextUri\":\"n\","
             "\"MusicPlaybackStateWithUri\":3,"
             "\"MusicCurAlbumArtUri\":\"a\",\"MusicArtist\":\"r\"}}"),
       true,
       {},
       {-1, -1, -1, -1, -1, 3},
       false,
       {L"DuettoMusicData", L"c", L"p", L"n", L"a", L"\ud55c", L"r"}},
      {param(R"({"MusicSubMsg":"MusicTitleChangedLanguage","MusicParamInfo":{"MusicArtist":"r"}})"),
       true,
       {},
       unset,
       false,
       {L"MusicTitleChangedLanguage", L"", L"", L"", L"", L"", L"r"}},
      // A parameter before its sub message is ignored.
      {param(R"({"MusicParamInfo":2,"MusicSubMsg":"MusicRepeatState"})"),
       true,
       {},
       unset,
       false,
       only(L"MusicRepeatState")},
      {R"({"TYPE":"NOTI","MSG":"MusicMsgFromSrc","RESULT":true,"REASON":1})",
       true,
       {L"Invalid message tag : RESULT", L"Invalid message tag : REASON"},
       unset,
       false,
       only(L"")},
      {param(R"({"MusicSubMsg":"MusicPlaybackState","MusicParamInfo":"3"})"), false,
       failed(L"Invalid JSON type(Tag : MusicPlaybackState)"), unset, false, only(L"MusicPlaybackState")},
      {param(R"({"MusicSubMsg":"MusicHasNextSong","MusicParamInfo":1})"), false,
       failed(L"Invalid JSON type(Tag : MusicHasNextSong)"), unset, false, only(L"MusicHasNextSong")},
      {param(R"({"MusicSubMsg":"DuettoMusicData","MusicParamInfo":{"MusicTitle":"t","MusicGenre":"g"}})"),
       false,
       failed(L"Invalid message tag : MusicGenre"),
       unset,
       false,
       {L"DuettoMusicData", L"", L"", L"", L"", L"t", L""}},
      {param(R"({"MusicSubMsg":"DuettoMusicData","MusicParamInfo":{"MusicPlaybackStateWithUri":"1"}})"),
       false, failed(L"Invalid JSON type(Tag : MusicPlaybackStateWithUri)"), unset, false,
       only(L"DuettoMusicData")},
      {param(R"({"MusicSubMsg":"MusicTitleChangedLanguage","MusicParamInfo":{"MusicCurUri":"c"}})"), false,
       failed(L"Invalid message tag : MusicCurUri"), unset, false, only(L"MusicTitleChangedLanguage")},
      {param(R"({"MusicSubMsg":"DuettoMusicData","MusicParamInfo":[]})"), false,
       failed(L"Invalid JSON type(Tag : DuettoMusicData)"), unset, false, only(L"DuettoMusicData")},
      {param(R"({"MusicSubMsg":"MusicVolume","MusicParamInfo":5})"), false,
       failed(L"Invalid message MusicParamInfo : MusicVolume"), unset, false, only(L"MusicVolume")},
      {param(R"({"MusicSubMsg":5})"),
       false,
       {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."},
       unset,
       false,
       only(L"")},
      // Any other member fails the whole decode.
      {param(R"({"MusicSubMsg":"MusicRepeatState","Extra":1})"),
       false,
       {L"DecodeParam() failed.", L"DecodeParam() failed."},
       unset,
       false,
       only(L"MusicRepeatState")},
      {param(R"("MusicRepeatState")"), false, {L"DecodeParam() failed."}, unset, false, only(L"")},
      {R"({"TYPE":"REQ","MSG":"MusicMsgFromSrc"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       unset,
       false,
       only(L"")},
      {R"({"MSG":"MusicMsgFromSink"})",
       false,
       {L"Invalid JSON tag(Tag : MusicMsgFromSrc)"},
       unset,
       false,
       only(L"")},
      {R"({"MSG":null})", false, {L"Invalid JSON type(Tag : MSG)"}, unset, false, only(L"")},
      {R"([])", false, {L"Invalid JSON type(Tag : MusicMsgFromSrc)"}, unset, false, only(L"")},
  };
  for (const SrcRow& row : rows) {
    MainMsgMusicMsgFromSrc m;
    messages_test::LogCapture log;
    EXPECT_EQ(row.ok, m.Decode(messages_test::Parse(row.json))) << row.json;
    EXPECT_EQ(row.log, log.Texts()) << row.json;
    EXPECT_EQ(row.integers, (std::vector<int>{m.playbackState, m.positionInfo, m.sessionState, m.repeatState,
                                              m.shuffleState, m.playbackStateWithUri}))
        << row.json;
    EXPECT_EQ(row.hasNext, m.hasNextSong) << row.json;
    const std::vector<const CString*> texts = {&m.subMessage,     &m.curUri, &m.prevUri, &m.nextUri,
                                               &m.curAlbumArtUri, &m.title,  &m.artist};
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(CString(row.texts[i]), *texts[i]) << row.json << " #" << i;
  }
  MainMsgMusicMsgFromSrc m;
  EXPECT_EQ(21, m.id);
  EXPECT_EQ(KIND_NONE, m.kind);
  main_messages_test::ExpectNeverEncoded(m);
}

}  // namespace
