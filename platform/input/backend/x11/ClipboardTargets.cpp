#include "platform/input/backend/x11/ClipboardTargets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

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
const char kHtml[] = "text/html";

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// The numbers of an "HTML Format" description: its "Name:value" lines before the HTML.
std::optional<std::map<std::string, long>> Description(std::string_view block) {
  std::map<std::string, long> numbers;
  size_t at = 0;
  while (at < block.size() && block[at] != '<') {
    const size_t end = block.find_first_of("\r\n", at);
    const std::string_view line =
        block.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? block.size() : block.find_first_not_of("\r\n", end);
    if (at == std::string_view::npos) at = block.size();
    // The first line that is no "Name:value" ends the description.
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(line.begin(), line.begin() + colon, [](char c) { return std::isalpha(uint8_t(c)); }))
      break;
    const std::string name(line.substr(0, colon));
    if (name != "StartHTML" && name != "EndHTML" && name != "StartFragment" && name != "EndFragment")
      continue;
    std::string_view value = line.substr(colon + 1);
    const bool negative = !value.empty() && value[0] == '-';
    if (negative) value.remove_prefix(1);
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    const long n = std::stol(std::string(value));
    numbers[name] = negative ? -n : n;
  }
  return numbers;
}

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

UINT HtmlFormat() {
  static const UINT id = RegisterClipboardFormatW(L"HTML Format");
  return id;
}

std::vector<std::string> TargetsFor(UINT format) {
  if (IsText(format)) return {kUtf8, kPlainUtf8, kText, kLatin1};
  if (format == CF_HDROP) return {kUriList, kGnomeFiles};
  // Between processes of ours the block travels as it is, besides the HTML for the others.
  if (format == HtmlFormat() && format) return {kHtml, kOwnPrefix + std::to_string(format)};
  return {kOwnPrefix + std::to_string(format)};
}

std::vector<std::string> OfferedTargets(const ClipboardContent& content) {
  std::vector<std::string> targets;
  for (const auto& [format, bytes] : content)
    for (const auto& name : TargetsFor(format)) {
      if (std::find(targets.begin(), targets.end(), name) != targets.end()) continue;
      if (name == kHtml && !HtmlOf(bytes)) continue;
      targets.push_back(name);
    }
  return targets;
}

std::optional<std::string> HtmlOf(std::string_view block) {
  block = block.substr(0, std::min(block.size(), block.find('\0')));
  const auto numbers = Description(block);
  if (!numbers || !numbers->count("StartFragment") || !numbers->count("EndFragment")) return std::nullopt;
  const long size = long(block.size());
  const long startFragment = numbers->at("StartFragment"), endFragment = numbers->at("EndFragment");
  const auto startIt = numbers->find("StartHTML"), endIt = numbers->find("EndHTML");
  const long startHtml = startIt == numbers->end() ? -1 : startIt->second;
  const long endHtml = endIt == numbers->end() ? -1 : endIt->second;
  const bool whole = startHtml != -1 || endHtml != -1;
  if (startFragment < 0 || startFragment > endFragment || endFragment > size) return std::nullopt;
  if (!whole) return std::string(block.substr(size_t(startFragment), size_t(endFragment - startFragment)));
  if (startHtml < 0 || startHtml > startFragment || endFragment > endHtml || endHtml > size)
    return std::nullopt;
  return std::string(block.substr(size_t(startHtml), size_t(endHtml - startHtml)));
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
  if (target == kHtml) {
    auto it = content.find(HtmlFormat());
    if (it == content.end()) return std::nullopt;
    std::optional<std::string> html = HtmlOf(it->second);
    if (!html) return std::nullopt;
    return Rendered{kHtml, std::move(*html)};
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
    } else if (t == kHtml) {
      add(HtmlFormat());
    } else if (auto format = OwnFormat(t)) {
      add(*format);
    }
  }
  return formats;
}

std::vector<std::string> SourcesFor(UINT format) {
  if (IsText(format)) return {kUtf8, kPlainUtf8, kLatin1};
  if (format == CF_HDROP) return {kUriList, kGnomeFiles};
  if (format == HtmlFormat() && format) return {kOwnPrefix + std::to_string(format), kHtml};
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
  if (format == HtmlFormat() && target == kHtml) return HtmlFormatAround(bytes);
  return bytes;
}

}  // namespace win::input::x11
