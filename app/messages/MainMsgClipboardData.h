// "Clipboard": clipboard contents between PC and phone on the main control channel. The PC's
// notice, pretty-printed:
//
//   {"TYPE":"NOTI","MSG":"Clipboard","PARAM":{"ClipboardType":"TXT"|"IMG"|"HTML"|"FILE",
//    "ClipboardUrl":[paths],"ClipboardData":text,"ClipboardResult":"None"|"ExceedSize"|
//    "OverLimit"|"ExceedCount","ClipboardPlainText":""}}
//
// The data's size counts the bytes of its UTF-8 form: above 1 MiB none of it is sent, above
// kSentDataBytes it is cut to at most that many bytes, always at the start of a character.
// The phone sends its contents, or whether it supports the extended clipboard. Clipboard
// texts are private: they reach only the logger's private lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

// The file name in path up to the first occurrence of extension, with the extension: what
// follows the last "/" before it. Empty when path does not hold extension.
CString ExtractFileNameWithExtension(const CString& path, const CString& extension);

class MainMsgClipboardData : public MainServiceMessage {
 public:
  enum ContentType : int {
    CONTENT_NONE = 0,
    CONTENT_TEXT = 1,
    CONTENT_IMAGE = 2,
    CONTENT_HTML = 3,
    CONTENT_FILES = 4
  };

  static constexpr size_t kMaxDataBytes = 1048576;  // above: nothing is sent, "ExceedSize"
  static constexpr size_t kSentDataBytes = 133120;  // above: cut, "OverLimit"
  static constexpr int kExceedItemCount = 750;      // reported as "ExceedCount"

  // The sender gives KIND_NOTI; the factory gives KIND_NONE.
  explicit MainMsgClipboardData(int kind = KIND_NONE) : MainServiceMessage(kind, 17) {}

  // Written as "NOTI" whatever the kind; -1 at once, unlogged and *length untouched, for
  // CONTENT_NONE.
  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // For an image, text is its path: the path joins the file list and the data becomes the
  // file's name (".jpg", else ".png"). Otherwise text is the data.
  void SetData(const CString& text);

  // The UTF-8 form of the data as it is sent, and the result that goes with it.
  static std::string SentData(const std::string& data, int itemCount, const char** result);

  int contentType = CONTENT_NONE;
  int itemCount = 0;
  CString data;  // the text, the HTML, or the image's file name
  CString plainText;
  std::vector<CString> fileList;
  CString typeText;  // "ClipboardType" as received
  bool exSupported = false;

 private:
  bool DecodeParam(const json::Value& value);
};

}  // namespace MorvaneKeldaMain
