#include "platform/input/backend/x11/ClipboardTargets.h"

#include <algorithm>
#include <cstring>

#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/text/Convert.h"

namespace win::input::x11 {
namespace {

const char kUtf8[] = "UTF8_STRING";
const char kPlainUtf8[] = "text/plain;charset=utf-8";
const char kText[] = "TEXT";
const char kLatin1[] = "STRING";
const char kUriList[] = "text/uri-list";
const char kGnomeFiles[] = "x-special/gnome-copied-files";
const char kOwnPrefix[] = "application/x-kelda-cf-";

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// The text of a CF_UNICODETEXT block (wchar_t units) or a CF_TEXT block (UTF-8), up to its
// terminator or its end.
std::wstring TextOf(const ClipboardContent& content) {
  if (auto it = content.find(CF_UNICODETEXT); it != content.end()) {
    std::wstring text(it->second.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), it->second.data(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return text;
  }
  const std::string& bytes = content.at(CF_TEXT);
  return AnsiToWide(std::string_view(bytes.c_str()));
}

std::string Latin1(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x100 ? char(c) : '?');
  return out;
}

std::wstring FromLatin1(const std::string& bytes) {
  std::wstring out;
  for (unsigned char c : bytes) out.push_back(wchar_t(c));
  return out;
}

std::optional<UINT> OwnFormat(const std::string& target) {
  if (target.rfind(kOwnPrefix, 0) != 0) return std::nullopt;
  const std::string digits = target.substr(sizeof(kOwnPrefix) - 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return UINT(std::stoul(digits));
}

}  // namespace

std::vector<std::string> TargetsFor(UINT format) {
  if (IsText(format)) return {kUtf8, kPlainUtf8, kText, kLatin1};
  if (format == CF_HDROP) return {kUriList, kGnomeFiles};
  return {kOwnPrefix + std::to_string(format)};
}

std::optional<Rendered> Render(const std::string& target, const ClipboardContent& content) {
  const bool hasText = content.count(CF_UNICODETEXT) || content.count(CF_TEXT);
  if (hasText && (target == kUtf8 || target == kPlainUtf8 || target == kText))
    return Rendered{target == kText ? kUtf8 : target, WideToUtf8(TextOf(content))};
  if (hasText && target == kLatin1) return Rendered{kLatin1, Latin1(TextOf(content))};
  if (target == kUriList || target == kGnomeFiles) {
    auto it = content.find(CF_HDROP);
    if (it == content.end()) return std::nullopt;
    std::string uris = dropfiles::ToUriList(dropfiles::Read(it->second.data(), it->second.size()));
    if (target == kUriList) return Rendered{kUriList, uris};
    // One URI a line after the verb, without the uri-list's CR and final line end.
    std::erase(uris, '\r');
    if (!uris.empty()) uris.pop_back();
    return Rendered{kGnomeFiles, "copy\n" + uris};
  }
  if (auto format = OwnFormat(target)) {
    auto it = content.find(*format);
    if (it == content.end()) return std::nullopt;
    return Rendered{target, it->second};
  }
  return std::nullopt;
}

std::vector<UINT> FormatsFrom(const std::vector<std::string>& targets) {
  std::vector<UINT> formats;
  auto add = [&](UINT f) {
    if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
  };
  for (const auto& t : targets) {
    if (t == kUtf8 || t == kPlainUtf8 || t == kLatin1) {
      add(CF_UNICODETEXT);
      add(CF_TEXT);
    } else if (t == kUriList || t == kGnomeFiles) {
      add(CF_HDROP);
    } else if (auto format = OwnFormat(t)) {
      add(*format);
    }
  }
  return formats;
}

std::vector<std::string> SourcesFor(UINT format) {
  if (IsText(format)) return {kUtf8, kPlainUtf8, kLatin1};
  if (format == CF_HDROP) return {kUriList, kGnomeFiles};
  return {kOwnPrefix + std::to_string(format)};
}

std::optional<std::string> Build(UINT format, const std::string& target, const std::string& bytes) {
  if (IsText(format)) {
    const std::wstring text = target == kLatin1 ? FromLatin1(bytes) : Utf8ToWide(bytes);
    if (format == CF_TEXT) return WideToAnsi(text) + '\0';
    std::string block((text.size() + 1) * sizeof(wchar_t), '\0');
    std::memcpy(block.data(), text.data(), text.size() * sizeof(wchar_t));
    return block;
  }
  if (format == CF_HDROP) {
    std::string_view list(bytes);
    if (target == kGnomeFiles) {
      const size_t nl = list.find('\n');  // the verb: copy or cut
      list.remove_prefix(nl == std::string_view::npos ? list.size() : nl + 1);
    }
    const std::vector<std::wstring> paths = dropfiles::FromUriList(list);
    if (paths.empty()) return std::nullopt;
    return dropfiles::BuildWide(paths);
  }
  return bytes;
}

}  // namespace win::input::x11
