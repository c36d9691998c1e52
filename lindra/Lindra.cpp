#include "lindra/Lindra.h"

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/text/Locale.h"

namespace {

std::string ResourceFolder() {
  if (const char* dir = std::getenv("KELDA_RESOURCE_DIR"); dir && *dir) return dir;
  return win::fs::ModuleFolder() + "/resources";
}

std::wstring Unescape(const std::string& utf8) {
  std::wstring in = win::Utf8ToWide(utf8), out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == L'\\' && i + 1 < in.size() && in[i + 1] == L'n') {
      out.push_back(L'\n');
      ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace

SLocale::Table SLocale::Load(const std::wstring& tag) {
  Table table;
  std::ifstream in(ResourceFolder() + "/lang/" + win::WideToUtf8(tag) + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    table[win::Utf8ToWide(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
  }
  return table;
}

void SLocale::EnsureLoaded() const {
  if (_loaded) return;
  _fallback = Load(L"en-US");
  _texts = _tag == L"en-US" ? Table() : Load(_tag);
  _loaded = true;
}

CString SLocale::GetLanguageCodeFromLCID(DWORD lcid) const {
  std::wstring tag = win::LanguageTagFromLcid(lcid);
  return CString(tag.empty() ? std::wstring(L"en-US") : tag);
}

void SLocale::SetLanguage(const CString& tag) {
  std::lock_guard<std::mutex> lock(_lock);
  const DWORD lcid = win::LcidFromLanguageTag(tag.str());
  _tag = lcid ? win::LanguageTagFromLcid(lcid) : std::wstring(L"en-US");
  _loaded = false;
}

CString SLocale::GetLanguage() const {
  std::lock_guard<std::mutex> lock(_lock);
  return CString(_tag);
}

CString SLocale::GetString(const wchar_t* key) const {
  if (!key) return CString();
  std::lock_guard<std::mutex> lock(_lock);
  EnsureLoaded();
  if (auto it = _texts.find(key); it != _texts.end()) return CString(it->second);
  if (auto it = _fallback.find(key); it != _fallback.end()) return CString(it->second);
  return CString(key);
}

SLocale* AfxGetLocale() {
  static SLocale* locale = new SLocale();  // outlives every static that may still log at exit
  return locale;
}

CString AfxGetStrRes(const wchar_t* key) { return AfxGetLocale()->GetString(key); }

CString AfxGetStrResFormat(const wchar_t* key, int count, ...) {
  std::vector<std::wstring> texts;
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) {
    const wchar_t* text = va_arg(args, const wchar_t*);
    texts.emplace_back(text ? text : L"");
  }
  va_end(args);
  const std::wstring pattern = AfxGetStrRes(key).str();
  std::wstring out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
    if (pattern[i] == L'%' && next == L'%') {
      out += L'%';
      ++i;
    } else if (pattern[i] == L'%' && next >= L'1' && next <= L'9') {
      const size_t index = size_t(next - L'1');
      if (index < texts.size()) out += texts[index];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return CString(std::move(out));
}
