#include "corvex/SSetting.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/res/XmlResources.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

// A code point's place in UTF-16 order: characters above the BMP are written with
// surrogates, so they sort before U+E000..U+FFFF although their values are larger.
uint32_t Utf16Rank(wchar_t c) {
  const uint32_t u = uint32_t(c);
  return (u >= 0xE000 && u <= 0xFFFF) ? u + 0x110000 : u;
}

// TinyXML's rule for the names it reads back: a letter (any non-ASCII byte counts as one) or
// '_' first, then letters, digits, '_', '-', '.' and ':'.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80 || c == '_';
    const bool more = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    if (!(letter || (i > 0 && more))) return false;
  }
  return true;
}

// TinyXML folds runs of white space in text by default; a folder path with two blanks or a
// trailing one must come back as it was written.
class KeepWhiteSpace {
 public:
  KeepWhiteSpace() : _was(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
  ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(_was); }
  KeepWhiteSpace(const KeepWhiteSpace&) = delete;
  KeepWhiteSpace& operator=(const KeepWhiteSpace&) = delete;

 private:
  bool _was;
};

// Element names are in the ANSI code page, values in UTF-8.
CString NameOf(const char* ansi) { return CString(win::AnsiToWide(ansi ? ansi : "")); }
std::string AnsiName(const CString& name) { return win::WideToAnsi(name.str()); }
std::string Utf8Value(const CString& value) {
  char* utf8 = SUtil::UTF8_Encode(value.GetString());
  std::string out = utf8 ? utf8 : "";
  SUtil::freeReource(utf8);
  return out;
}

// The file's text as the parser is handed it: line ends made "\n" (as the parser's own file
// reading does) and the end padded with zeros. The parser steps over a multi-byte UTF-8 lead
// byte by the length it announces, also when the text ends inside that character, so a
// damaged file would otherwise have it read past the buffer.
std::string ParserText(std::string text) {
  constexpr size_t kPadding = 8;  // more than the longest UTF-8 step
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
  text.append(kPadding, '\0');
  return text;
}

std::unique_ptr<SSetting>& Instance() {
  static std::unique_ptr<SSetting> instance;
  return instance;
}

}  // namespace

bool SettingNameOrder::operator()(const CString& a, const CString& b) const {
  const std::wstring& x = a.str();
  const std::wstring& y = b.str();
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return Utf16Rank(x[i]) < Utf16Rank(y[i]);
  return x.size() < y.size();
}

// --- SettingChild -----------------------------------------------------------------------------

SettingChild::SettingChild() = default;
SettingChild::SettingChild(const SettingChild& other) = default;
SettingChild& SettingChild::operator=(const SettingChild& other) = default;
SettingChild::~SettingChild() = default;

void SettingChild::Add(const wchar_t* key, const wchar_t* value) {
  if (!key) return;
  _entries.emplace(CString(key), CString(value));
}

int SettingChild::Remove(const wchar_t* key) { return key && _entries.erase(CString(key)) ? 1 : 0; }

CString SettingChild::GetValue(const wchar_t* key) const {
  if (!key) return CString();
  auto it = _entries.find(CString(key));
  return it == _entries.end() ? CString() : it->second;
}

int SettingChild::Update(const wchar_t* key, const wchar_t* value) {
  if (!key) return 0;
  auto it = _entries.find(CString(key));
  if (it == _entries.end()) return 0;
  it->second = value;
  return 1;
}

void SettingChild::Copy(const SettingChild& other) { _entries = other._entries; }

// --- SSetting ---------------------------------------------------------------------------------

SSetting::SSetting() = default;
SSetting::SSetting(const SSetting& other) : _sections(other._sections), _path(other._path) {}
SSetting& SSetting::operator=(const SSetting& other) {
  if (this != &other) {
    _sections = other._sections;
    _path = other._path;
    _position.reset();
  }
  return *this;
}
SSetting::~SSetting() = default;

SSetting* AfxGetSetting() {
  std::unique_ptr<SSetting>& instance = Instance();
  if (!instance) instance = std::make_unique<SSetting>();
  return instance.get();
}

void SSetting::ExitSetting() { Instance().reset(); }

int SSetting::CreatXMLFile(const wchar_t* path, int which) {
  const std::string_view text =
      corvex::FindXmlResource(which == 0 ? corvex::kXmlMediaSettings : corvex::kXmlBackupSettings);
  if (text.empty()) return 0;
  const std::string file = win::WideToAnsi(path);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    _Log(1, L"SSetting::CreatXMLFile", __LINE__, L"cannot create %s", path);
    return 0;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    _Log(1, L"SSetting::CreatXMLFile", __LINE__, L"cannot write %s", path);
    std::remove(file.c_str());  // a cut-off template would stay unreadable for good
    return 0;
  }
  return 1;
}

int SSetting::Load(const wchar_t* path, int which) {
  if (!path) return 0;
  if (!win::PathFileExistsW(path)) CreatXMLFile(path, which);
  _path = path;
  std::string text;
  if (!win::fs::ReadWholeFile(win::WideToAnsi(path), text)) {
    _Log(1, L"SSetting::Load", __LINE__, L"cannot read %s", path);
    return 0;
  }
  TiXmlDocument doc;
  {
    KeepWhiteSpace keep;
    doc.Parse(ParserText(std::move(text)).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  }
  const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
  if (!root) {
    _Log(1, L"SSetting::Load", __LINE__, L"cannot parse %s: %S", path, doc.ErrorDesc());
    return 0;
  }
  for (const TiXmlElement* section = root->FirstChildElement(); section;
       section = section->NextSiblingElement()) {
    SettingChild child;
    for (const TiXmlElement* key = section->FirstChildElement(); key; key = key->NextSiblingElement())
      child.Add(NameOf(key->Value()), SUtil::UTF8_Decode(key->GetText()));
    Add(NameOf(section->Value()), child);
  }
  return 1;
}

int SSetting::Save() {
  TiXmlDocument doc;
  doc.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
  TiXmlNode* root = doc.InsertEndChild(TiXmlElement("Setting"));
  for (const auto& [name, child] : _sections) {
    const std::string sectionName = AnsiName(name);
    if (!IsXmlName(sectionName)) {
      _Log(1, L"SSetting::Save", __LINE__, L"section name \"%s\" is no XML name: nothing written",
           name.GetString());
      return 0;
    }
    TiXmlNode* section = root->InsertEndChild(TiXmlElement(sectionName));
    for (const auto& [key, value] : child.Entries()) {
      const std::string keyName = AnsiName(key);
      if (!IsXmlName(keyName)) {
        _Log(1, L"SSetting::Save", __LINE__, L"key name \"%s\" is no XML name: nothing written",
             key.GetString());
        return 0;
      }
      TiXmlElement element(keyName);
      if (!value.IsEmpty()) element.InsertEndChild(TiXmlText(Utf8Value(value)));
      section->InsertEndChild(element);
    }
  }
  FILE* f = std::fopen(win::WideToAnsi(_path.str()).c_str(), "w");
  if (!f) {
    _Log(1, L"SSetting::Save", __LINE__, L"cannot open %s", _path.GetString());
    return 0;
  }
  bool ok = doc.SaveFile(f);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) _Log(1, L"SSetting::Save", __LINE__, L"cannot write %s", _path.GetString());
  return ok ? 1 : 0;
}

void SSetting::Add(const wchar_t* name, const SettingChild& child) {
  if (name) _sections.emplace(CString(name), child);
}

int SSetting::Remove(const wchar_t* name) { return name && _sections.erase(CString(name)) ? 1 : 0; }

void SSetting::ClearList() {
  _sections.clear();
  _position.reset();
}

SettingChild* SSetting::GetFirstPosition() {
  if (_sections.empty()) {
    _position.reset();
    return nullptr;
  }
  _position = _sections.begin()->first;
  return &_sections.begin()->second;
}

SettingChild* SSetting::GetNext() {
  if (!_position) return nullptr;
  auto it = _sections.upper_bound(*_position);
  if (it == _sections.end()) {
    _position.reset();
    return nullptr;
  }
  _position = it->first;
  return &it->second;
}

SettingChild* SSetting::GetSettingChild(const wchar_t* name) {
  if (!name) return nullptr;
  auto it = _sections.find(CString(name));
  return it == _sections.end() ? nullptr : &it->second;
}

SettingChild* SSetting::GetSettingChildNode(CString name) { return AfxGetSetting()->GetSettingChild(name); }

int SSetting::GetSettingValue(CString section, CString key, CString* value) {
  const SettingChild* child = GetSettingChildNode(section);
  if (!child) return 0;
  if (value) *value = child->GetValue(key);
  return 1;
}

int SSetting::GetSettingValue(CString section, CString key, int* value) {
  const SettingChild* child = GetSettingChildNode(section);
  if (!child) return 0;
  const CString text = child->GetValue(key);
  if (value && !text.IsEmpty()) *value = win::_wtoi(text.GetString());
  return 1;
}

int SSetting::UpdateSettingValue(CString section, CString key, CString value) {
  SettingChild* child = GetSettingChildNode(section);
  if (!child || !child->Update(key, value)) return 0;
  return AfxGetSetting()->Save();
}

int SSetting::UpdateSettingValue(CString section, CString key, int value) {
  CString text;
  text.Format(L"%d", value);
  return UpdateSettingValue(section, key, text);
}
