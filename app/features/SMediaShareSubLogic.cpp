#include "app/features/SMediaShareSubLogic.h"

#include <cstring>
#include <string>

#include "corvex/Log.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"

namespace {

constexpr const wchar_t* kHtmlFormatName = L"HTML Format";

const wchar_t* TrueFalse(bool value) { return value ? L"true" : L"false"; }

// The bytes of the open clipboard's block of a format, up to its first zero.
std::string BlockBytes(UINT format) {
  HANDLE block = win::GetClipboardData(format);
  if (!block) return std::string();
  const char* bytes = static_cast<const char*>(win::GlobalLock(block));
  if (!bytes) return std::string();
  const size_t size = win::GlobalSize(block);
  const std::string text(bytes, strnlen(bytes, size));
  win::GlobalUnlock(block);
  return text;
}

// The Unicode text of the open clipboard, up to its terminator and never past its block.
CString UnicodeText() {
  HANDLE block = win::GetClipboardData(win::CF_UNICODETEXT);
  if (!block) return CString();
  const wchar_t* units = static_cast<const wchar_t*>(win::GlobalLock(block));
  if (!units) return CString();
  const size_t count = win::GlobalSize(block) / sizeof(wchar_t);
  const CString text(units, int(wcsnlen(units, count)));
  win::GlobalUnlock(block);
  return text;
}

// A movable block holding the bytes, for SetClipboardData; null when it cannot be had.
HGLOBAL BlockOf(const void* bytes, size_t size, UINT flags) {
  HGLOBAL block = win::GlobalAlloc(flags, size);
  if (!block) return nullptr;
  void* at = win::GlobalLock(block);
  if (!at) {
    win::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(at, bytes, size);
  win::GlobalUnlock(block);
  return block;
}

bool Contains(const CString& text, const wchar_t* part) { return text.Find(part) >= 0; }

void RemoveAll(CString& text, const wchar_t* part) { text.Replace(part, L""); }

CString ImageTag(const CString& url) { return L"<img src=\"" + url + L"\">"; }

void CutToLimit(CString& text, const wchar_t* function) {
  if (text.GetLength() <= SMediaShareSubLogic::kMaxTextLength) return;
  _Log(1, function, __LINE__, L"[%s] > Truncating text data", function);
  text.Truncate(SMediaShareSubLogic::kMaxTextLength);
}

}  // namespace

SMediaShareSubLogic::SMediaShareSubLogic(features::IMediaShareHost& host)
    : SMediaShareSubLogic(host, *CWMPRemotePlayer::GetInstance()) {}

SMediaShareSubLogic::SMediaShareSubLogic(features::IMediaShareHost& host, features::IVideoPlayback& playback)
    : _host(host), _videoPlayer(std::make_unique<SVideoStreamingPlayer>(host, playback)) {}

CString SMediaShareSubLogic::GetLastPCText() const {
  std::lock_guard<std::mutex> hold(_textLock);
  return _lastPcText;
}

void SMediaShareSubLogic::SetLastPCText(const CString& text) {
  std::lock_guard<std::mutex> hold(_textLock);
  _lastPcText = text;
}

CString SMediaShareSubLogic::GetLastPhoneText() const {
  std::lock_guard<std::mutex> hold(_textLock);
  return _lastPhoneText;
}

void SMediaShareSubLogic::OpenVideoShare(const CString& address) {
  _Log(1, L"SMediaShareSubLogic::OpenVideoShare", __LINE__, L"[%s]", L"SMediaShareSubLogic::OpenVideoShare");
  _videoPlayer->OpenVideoShare(address);
}

// --- PC to phone ------------------------------------------------------------------------------

CString SMediaShareSubLogic::GetUnicodeTextDataFromClipboard() {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::GetUnicodeTextDataFromClipboard";
  _Log(1, kFunction, __LINE__, L"[%s] > In 1", kFunction);
  try {
    CString text = UnicodeText();
    CutToLimit(text, kFunction);
    return text;
  } catch (const std::bad_alloc&) {
    _Log(1, kFunction, __LINE__, L"Failed to Parse text from Clipboard, too long data!!");
    return CString();
  }
}

void SMediaShareSubLogic::GetImageUrlFromClipboard(UINT htmlFormat, CString& url) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::GetImageUrlFromClipboard";
  url.Empty();
  if (win::IsClipboardFormatAvailable(win::CF_UNICODETEXT)) {
    _Log(1, kFunction, __LINE__, L"[%s] > CF_UNICODETEXT Available", kFunction);
    // A browser's "copy image" leaves the picture's address as the text.
    const CString text = GetUnicodeTextDataFromClipboard();
    if (Contains(text, L"http")) url = text;
    return;
  }
  _Log(1, kFunction, __LINE__, L"[%s] > CF_UNICODETEXT NOT Available", kFunction);
  const CString html = win::Utf8ToWide(BlockBytes(htmlFormat));
  int tag = html.Find(L"<img");
  if (tag < 0) tag = html.Find(L"<IMG");
  if (tag < 0) {
    _Log(1, kFunction, __LINE__, L"[%s] > Can't find image Tag.", kFunction);
    return;
  }
  const int src = html.Find(L"src=\"", tag);
  if (src < 0) {
    _Log(1, kFunction, __LINE__, L"[%s] > Can't find image Tag.", kFunction);
    return;
  }
  const int begin = src + 5;
  const int end = html.Find(L'"', begin + 5);
  const CString found = end < 0 ? CString() : html.Mid(begin, end - begin);
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] url is > %s", kFunction, found.GetString());
  if (Contains(found, L"http")) {
    _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] > Url : %s", kFunction, found.GetString());
    url = found;
  } else {
    _Log(1, kFunction, __LINE__, L"[%s] > Can't find HTTP/HTTPS -> Invalid Url", kFunction);
  }
}

void SMediaShareSubLogic::RemoveTagBlocks(const CString& start, const CString& end, CString& text) {
  for (int at = text.Find(start); at >= 0; at = text.Find(start)) {
    const int stop = text.Find(end, at + start.GetLength());
    if (stop < 0) {
      text.Truncate(at);
      return;
    }
    text.Delete(at, stop + end.GetLength() - at);
  }
}

bool SMediaShareSubLogic::RemoveImgTags(CString& text) {
  bool removed = false;
  for (;;) {
    int at = text.Find(L"<img");
    if (at < 0) at = text.Find(L"<IMG");
    if (at < 0) return removed;
    removed = true;
    const int stop = text.Find(L'>', at);
    if (stop < 0) {
      text.Truncate(at);
      return removed;
    }
    text.Delete(at, stop + 1 - at);
  }
}

CString SMediaShareSubLogic::FlattenHtml(CString text) {
  // HTML without a picture goes to the phone as its text.
  if (!Contains(text, L"<img") && !Contains(text, L"<IMG")) return CString();
  static const struct {
    const wchar_t* upper;
    const wchar_t* lower;
  } kOuter[] = {{L"<HTML", L"<html"}, {L"<BODY", L"<body"}};
  for (const auto& outer : kOuter) {
    int at = text.Find(outer.upper);
    if (at < 0) at = text.Find(outer.lower);
    if (at > 0) text.Delete(0, at);
  }
  RemoveAll(text, L"</HTML>");
  RemoveAll(text, L"</html>");
  RemoveTagBlocks(L"<SCRIPT", L"/SCRIPT>", text);
  RemoveTagBlocks(L"<!--", L">", text);
  RemoveTagBlocks(L"<LINK", L">", text);
  RemoveTagBlocks(L"<BUTTON", L">", text);
  RemoveAll(text, L"</BUTTON>");
  static const struct {
    const wchar_t* start;
    const wchar_t* close;
  } kTags[] = {{L"<div", L"</div>"},   {L"<DIV", L"</DIV>"},   {L"<a", L"</a>"},   {L"<A", L"</A>"},
               {L"<span", L"</span>"}, {L"<SPAN", L"</SPAN>"}, {L"<ul", L"</ul>"}, {L"<li", L"</li>"},
               {L"<ol", L"</ol>"},     {L"<em", L"</em>"},     {L"<EM", L"</EM>"}};
  for (const auto& tag : kTags) {
    RemoveTagBlocks(tag.start, L">", text);
    RemoveAll(text, tag.close);
  }
  for (const wchar_t* blank : {L"\r", L"\n", L"\t", L"<p></p>"}) RemoveAll(text, blank);
  return text;
}

void SMediaShareSubLogic::GetHtmlDataFromClipboard(UINT htmlFormat, CString& text) {
  text = FlattenHtml(win::Utf8ToWide(BlockBytes(htmlFormat)));
}

bool SMediaShareSubLogic::GetDataFromClipboardHelper(CString& text, int kind) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::GetDataFromClipboardHelper";
  const UINT htmlFormat = win::RegisterClipboardFormatW(kHtmlFormatName);
  CString data;
  if (kind == CLIPBOARD_IMAGE)
    GetImageUrlFromClipboard(htmlFormat, data);
  else if (kind == CLIPBOARD_HTML)
    GetHtmlDataFromClipboard(htmlFormat, data);
  else
    data = GetUnicodeTextDataFromClipboard();
  _Log(1, kFunction, __LINE__, L"[%s] > Clipboard Arrived data Length = %d", kFunction, data.GetLength());
  if (kind == CLIPBOARD_IMAGE && !data.IsEmpty()) data = L"<body>" + ImageTag(data) + L"</body>";
  text = data;
  return !text.IsEmpty();
}

bool SMediaShareSubLogic::GetClipboardData(int& kind, CString& text, CString& secondText,
                                           std::vector<CString>& files) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::GetClipboardData";
  kind = CLIPBOARD_NONE;
  text.Empty();
  secondText.Empty();
  files.clear();
  _clipboardBusy = !win::OpenClipboard(nullptr);
  if (_clipboardBusy) {
    _Log(1, kFunction, __LINE__, L"[%s] Failed to open clipboard, eror code = 0x%x", kFunction,
         unsigned(win::GetLastError()));
    return false;
  }
  const UINT htmlFormat = win::RegisterClipboardFormatW(kHtmlFormatName);
  const bool isHtml = htmlFormat && win::IsClipboardFormatAvailable(htmlFormat);
  // Windows offers each text format made from the other; this clipboard does not for its own
  // content, so either one is text.
  const bool isText =
      win::IsClipboardFormatAvailable(win::CF_TEXT) || win::IsClipboardFormatAvailable(win::CF_UNICODETEXT);
  const bool isBitmap = win::IsClipboardFormatAvailable(win::CF_BITMAP);
  const bool isUnicode = win::IsClipboardFormatAvailable(win::CF_UNICODETEXT);
  const bool isFile = win::IsClipboardFormatAvailable(win::CF_HDROP);

  if (isBitmap && isHtml) {
    _Log(1, kFunction, __LINE__, L"[%s] > Clipboard_Image", kFunction);
    kind = CLIPBOARD_IMAGE;
    if (!GetDataFromClipboardHelper(text, CLIPBOARD_IMAGE) &&
        GetDataFromClipboardHelper(text, CLIPBOARD_TEXT))
      _Log(1, kFunction, __LINE__, L"[%s] > Clipboard_Image", kFunction);
  } else if (isText && !isBitmap) {
    if (isHtml) {
      _Log(1, kFunction, __LINE__, L"[%s] > Clipboard_Html", kFunction);
      kind = CLIPBOARD_HTML;
      if (GetDataFromClipboardHelper(text, CLIPBOARD_HTML))
        GetDataFromClipboardHelper(secondText, CLIPBOARD_TEXT);
      else if (GetDataFromClipboardHelper(text, CLIPBOARD_TEXT))
        kind = CLIPBOARD_TEXT;
    } else {
      _Log(1, kFunction, __LINE__, L"[%s] > Clipboard_Text", kFunction);
      kind = CLIPBOARD_TEXT;
      GetDataFromClipboardHelper(text, CLIPBOARD_TEXT);
    }
  } else if (isFile) {
    _Log(1, kFunction, __LINE__, L"[%s] > Clipboard_File", kFunction);
    kind = CLIPBOARD_FILE;
    HDROP drop = win::GetClipboardData(win::CF_HDROP);
    const UINT count = drop ? win::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
    _Log(1, L"SMediaShareSubLogic::GetFileDataFromClipboard", __LINE__,
         L"[%s] > Total files in clipboard = %d", L"SMediaShareSubLogic::GetFileDataFromClipboard",
         int(count));
    _scanStatus = count ? _host.GetAllClipboardFiles(drop, count, files) : 0;
  } else {
    _Log(1, kFunction, __LINE__, L"[%s] > Clipboard data type not supported", kFunction);
    _Log(1, kFunction, __LINE__,
         L"[%s] > is HTML = %s, is Text = %s, is bitmap = %s, is unicode = %s, is File = %s", kFunction,
         TrueFalse(isHtml), TrueFalse(isText), TrueFalse(isBitmap), TrueFalse(isUnicode), TrueFalse(false));
  }
  win::CloseClipboard();
  if (kind != CLIPBOARD_NONE) CutToLimit(text, kFunction);
  return !text.IsEmpty() || !files.empty();
}

bool SMediaShareSubLogic::ReadUnicodeText(CString& text) {
  text.Empty();
  if (!win::OpenClipboard(nullptr)) return false;
  text = GetUnicodeTextDataFromClipboard();
  win::CloseClipboard();
  return true;
}

void SMediaShareSubLogic::SendRequestClipboardData() {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::SendRequestClipboardData";
  _Log(1, kFunction, __LINE__, L"[%s] Updated : %d", kFunction, int(_updated));
  if (!_updated) return;
  const bool extended = _host.IsSrcSupportExClipboard();
  const bool newClipboard = _host.IsSrcSupportNewClipboard();
  CString text;
  bool sent = false;
  if (newClipboard && extended) {
    _Log(1, kFunction, __LINE__, L"IsSrcSupportNewClipboard TRUE");
    _Log(1, kFunction, __LINE__, L"IsSrcSupportExClipboard TRUE");
    int kind = CLIPBOARD_NONE;
    CString secondText;
    std::vector<CString> files;
    if (!GetClipboardData(kind, text, secondText, files))
      _Log(1, kFunction, __LINE__, L"[%s] GetClipboardData Failed.", kFunction);
    // A clipboard that another thread holds is sent next time, not as empty now.
    if (_clipboardBusy) return;
    if (_host.HasDevice()) {
      _Log(1, kFunction, __LINE__, L"[%s] Sending Clipboard Data, Text Data Size = %d, File  data size = %d",
           kFunction, text.GetLength(), int(files.size()));
      // A picture travels as its HTML fragment.
      const int sentKind = kind == CLIPBOARD_IMAGE ? CLIPBOARD_HTML : kind;
      _host.SendMainControlMessage_ClipboardData(sentKind, text, secondText, files, _scanStatus);
      _updated = 0;
      sent = true;
    }
  } else if (newClipboard) {
    _Log(1, kFunction, __LINE__, L"IsSrcSupportExClipboard FALSE");
    if (!ReadUnicodeText(text)) {
      _Log(1, kFunction, __LINE__, L"[%s] > OpenClipboard Fail", kFunction);
      return;
    }
    if (!text.IsEmpty())
      _Log(1, kFunction, __LINE__, L"[%s] > GetClipboardData Success", kFunction);
    else
      _Log(1, kFunction, __LINE__, L"[%s] > GetClipboardData Fail", kFunction);
    if (_host.HasDevice()) {
      _host.SendMainControlMessage_ClipboardData(CLIPBOARD_TEXT, text, CString(), {}, 0);
      _updated = 0;
      sent = true;
    }
  } else {
    _Log(1, kFunction, __LINE__, L"[%s]IsSrcSupportNewClipboard FALSE > Backward Compatibility", kFunction);
    if (!ReadUnicodeText(text)) _Log(1, kFunction, __LINE__, L"[%s] > OpenClipboard Fail", kFunction);
    // The flag stays: the phone-screen channel does not say whether the phone took it.
    if (!text.IsEmpty()) sent = _host.SendIDCMessage_ClipboardData(text);
  }
  if (sent && text != GetLastPhoneText())
    _Log(1, L"SMediaShareSubLogic::MakeClipboardNotification", __LINE__, L"[%s]",
         L"SMediaShareSubLogic::MakeClipboardNotification");
}

// --- Phone to PC ------------------------------------------------------------------------------

bool SMediaShareSubLogic::CopyToClipboard(std::vector<CString> list) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::CopyToClipboard";
  _Log(1, kFunction, __LINE__, L"[%s](+) %d", kFunction, int(list.size()));
  if (list.size() < 4) return false;
  const CString& type = list[0];
  CString& data = list[1];
  const CString& plainText = list[2];
  CString& url = list[3];
  const CString address = _host.GetDeviceIP();
  data.Replace(L"ipaddr", address);
  url.Replace(L"ipaddr", address);
  if (type == L"TXT") return CopyTextToClipboard(data, L"TXT");
  if (type == L"IMG") return CopyImgToClipboard(url);
  if (type == L"HTML") {
    if (Contains(data, L"<img")) return CopyHtmlToClipboard(data, url, plainText);
    for (const wchar_t* tag : {L"<br>", L"</br>", L"<p>", L"</p>", L"<span>", L"</span>", L"&nbsp;"})
      RemoveAll(data, tag);
    return CopyTextToClipboard(data, L"TXT");
  }
  return false;
}

bool SMediaShareSubLogic::CopyTextToClipboard(CString text, const CString& type) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::CopyTextToClipboard";
  _Log(1, kFunction, __LINE__, L"[%s] Type : %s", kFunction, type.GetString());
  if (text.IsEmpty()) return false;
  if (!win::OpenClipboard(nullptr)) {
    _Log(1, kFunction, __LINE__, L"[%s] Failed to open clipboard, eror code = 0x%x", kFunction,
         unsigned(win::GetLastError()));
    return false;
  }
  RemoveAll(text, L"\r");
  text.Replace(L"\n", L"\r\n");
  // After "HTML Format" the text joins it; otherwise it is the clipboard's only content.
  if (type != L"HTML") {
    {
      std::lock_guard<std::mutex> hold(_textLock);
      _lastPhoneText = text;
    }
    win::EmptyClipboard();
  }
  bool set = false;
  if (HGLOBAL block =
          BlockOf(text.GetString(), (size_t(text.GetLength()) + 1) * sizeof(wchar_t), win::GMEM_MOVEABLE)) {
    set = win::SetClipboardData(win::CF_UNICODETEXT, block) != nullptr;
    if (!set) win::GlobalFree(block);
  }
  win::CloseClipboard();
  return set;
}

bool SMediaShareSubLogic::PutHtmlFormat(const CString& fragment) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::CopyHtmlToClipboard";
  const UINT htmlFormat = win::RegisterClipboardFormatW(kHtmlFormatName);
  const std::string block = win::HtmlFormatAround(win::WideToUtf8(fragment.str()));
  if (!htmlFormat || !win::OpenClipboard(nullptr)) {
    _Log(1, kFunction, __LINE__, L"[%s] Failed to open clipboard, eror code = 0x%x", kFunction,
         unsigned(win::GetLastError()));
    return false;
  }
  win::EmptyClipboard();
  bool set = false;
  if (HGLOBAL memory = BlockOf(block.data(), block.size(), win::GMEM_MOVEABLE | win::GMEM_SHARE)) {
    set = win::SetClipboardData(htmlFormat, memory) != nullptr;
    if (!set) win::GlobalFree(memory);
  }
  win::CloseClipboard();
  return set;
}

bool SMediaShareSubLogic::CopyImgToClipboard(const CString& url) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::CopyImgToClipboard";
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] url : %s", kFunction, url.GetString());
  if (url.IsEmpty()) return false;
  return PutHtmlFormat(ImageTag(url));
}

bool SMediaShareSubLogic::CopyHtmlToClipboard(CString html, const CString& url, const CString& plainText) {
  constexpr const wchar_t* kFunction = L"SMediaShareSubLogic::CopyHtmlToClipboard";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  if (html.IsEmpty()) return false;
  // The phone's picture is reached at the address it gave, in place of its own tags.
  if (RemoveImgTags(html) && !url.IsEmpty()) html += L"<p></p>" + ImageTag(url);
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] =====> %s", kFunction, html.GetString());
  if (html.IsEmpty()) return false;
  if (!PutHtmlFormat(html)) return false;
  CopyTextToClipboard(plainText, L"HTML");
  return true;
}
