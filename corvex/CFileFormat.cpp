#include "corvex/CFileFormat.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string_view>

#include "corvex/Log.h"

namespace {

bool EndsWith(const CString& text, const CString& suffix) {
  return !suffix.IsEmpty() && text.str().ends_with(suffix.str());
}

bool EntryMatches(const FileFormatEntry& e, const CString& lowered) {
  return EndsWith(lowered, e.extension1) || EndsWith(lowered, e.extension2);
}

}  // namespace

void CFileFormat::FileFormatInitialInitialize() {
  constexpr int A = MEDIA_TYPE_AUDIO, V = MEDIA_TYPE_VIDEO, I = MEDIA_TYPE_IMAGE, T = MEDIA_TYPE_TEXT;
  _count = 0;
  InsertFileFormat(A, 1, 0x1000001, L".mp3", L"", L"MP3", L"Mp3 Files (*.mp3)", 1);
  InsertFileFormat(A, 2, 0x1000002, L".wma", L"", L"WMA", L"WMA Files (*.wma)", 1);
  InsertFileFormat(A, 2, 0x1000008, L".wav", L"", L"WAV", L"WAV Files (*.wav)", 1);
  InsertFileFormat(A, 3, 0x1000004, L".ogg", L"", L"OGG", L"OGG Files (*.ogg)", 1);
  InsertFileFormat(A, 0, 0x1000800, L".mid", L".midi", L"MDI", L"MIDI Files (*.mid;*.midi)", 0);
  InsertFileFormat(A, 0, 0x1000400, L".qcp", L"", L"QCP", L"QCP Files (*.qcp)", 0);
  InsertFileFormat(A, 0, 0x1001000, L".imy", L"", L"IMY", L"IMY Files (*.imy)", 0);
  InsertFileFormat(V, 1, 0x2000001, L".mpg", L".mpeg", L"MPG(MPEG)", L"Mpeg Files (*.mpg;*.mpeg)", 0);
  InsertFileFormat(V, 1, 0x2000002, L".avi", L"", L"AVI", L"AVI Files (*.avi)", 0);
  InsertFileFormat(V, 2, 0x2000008, L".wmv", L"", L"WMV", L"WMV Files (*.wmv)", 0);
  InsertFileFormat(V, 2, 0x2001000, L".asf", L"", L"ASF", L"ASF Files (*.asf)", 0);
  InsertFileFormat(V, 1, 0x2000004, L".svi", L"", L"SVI", L"SVI Files (*.svi)", 0);
  // .mp4 is a video entry with the audio id that .m4a and .3ga share; players rely on it.
  InsertFileFormat(V, 1, 0x1000020, L".mp4", L".m4v", L"MP4", L"MP4 Files (*.mp4;*.m4v)", 0);
  InsertFileFormat(A, 1, 0x1000020, L".m4a", L".aac", L"MP4(M4A)", L"MP4 Files (*.m4a;*.aac)", 0);
  InsertFileFormat(A, 0, 0x1000200, L".amr", L"", L"AMR", L"AMR Files (*.amr)", 1);
  InsertFileFormat(A, 1, 0x1000020, L".3ga", L"", L"3GA", L"3GA Files (*.3ga)", 1);
  InsertFileFormat(A, 1, 0x1000040, L".flac", L".flac", L"FLAC", L"FLAC Files (*.flac)", 0);
  InsertFileFormat(V, 1, 0x2000100, L".rm", L"rmvb", L"RM(RMVB)", L"Real Media Files (*.rm;*.rmvb)", 0);
  InsertFileFormat(V, 1, 0x2000020, L".mov", L"", L"MOV", L"MOV Files (*.mov)", 0);
  InsertFileFormat(V, 1, 0x2000040, L".smf", L"", L"SMF", L"SMF Files (*.smf)", 0);
  InsertFileFormat(I, 0, 0x4000001, L".jpg", L".jpeg", L"JPG", L"JPG Files (*.jpg;*.jpeg)", 0);
  InsertFileFormat(I, 0, 0x4000002, L".bmp", L"", L"BMP", L"Bitmap Files (*.bmp)", 0);
  InsertFileFormat(I, 0, 0x4000004, L".gif", L"", L"GIF", L"GIF Files (*.gif)", 0);
  InsertFileFormat(I, 0, 0x4000008, L".png", L"", L"PNG", L"PNG Files (*.png)", 0);
  InsertFileFormat(T, 0, 0x8000002, L".txt", L"", L"TXT", L"Text Files (*.txt)", 0);
  InsertFileFormat(V, 1, 0x2008000, L".divx", L"", L"DIVX", L"DIVX Files (*.divx)", 1);
  InsertFileFormat(V, 1, 0x2004000, L".3gp", L"", L"3GP", L"3GP Files (*.3gp)", 1);
}

void CFileFormat::InsertFileFormat(int media, int family, int formatId, const wchar_t* ext1,
                                   const wchar_t* ext2, const wchar_t* name, const wchar_t* filter,
                                   int flag) {
  if (_count >= kMaxEntries) return;
  FileFormatEntry& e = _entries[_count++];
  e.mediaType = media;
  e.codecFamily = family;
  e.formatId = formatId;
  e.extension1 = ext1;
  e.extension2 = ext2;
  e.name = name;
  e.filter = filter;
  e.enabled = flag;
}

void CFileFormat::MakeLower(CString& text, int mode) {
  if (mode >= 2000) {
    text.MakeLower();
    return;
  }
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') text.SetAt(i, wchar_t(c - L'A' + L'a'));
  }
}

const FileFormatEntry* CFileFormat::Match(CString path, int skip) {
  MakeLower(path, 0);
  const bool trySkip = skip > 0 && skip < path.GetLength();
  const CString shortened = trySkip ? path.Left(path.GetLength() - skip) : CString();
  for (int i = 0; i < _count; ++i) {
    if (EntryMatches(_entries[i], path)) return &_entries[i];
    if (trySkip && EntryMatches(_entries[i], shortened)) return &_entries[i];
  }
  return nullptr;
}

int CFileFormat::RetrieveFileMediaType(CString path) {
  const FileFormatEntry* e = Match(path, 0);
  return e ? e->mediaType : 0;
}

int CFileFormat::RetrieveFileCodecType(CString path) {
  const FileFormatEntry* e = Match(path, 0);
  return e ? e->formatId : 0;
}

bool CFileFormat::MatchExtensionMpeg(CString path) {
  const FileFormatEntry* e = Match(path, 0);
  return e && e->codecFamily == CODEC_FAMILY_MPEG;
}

bool CFileFormat::MatchExtensionMSCodec(CString path) {
  const FileFormatEntry* e = Match(path, 0);
  return e && e->codecFamily == CODEC_FAMILY_MSCODEC;
}

void CFileFormat::SetMediaType(CString path, int& type) { SetMediaType(path, type, 0); }

void CFileFormat::SetMediaType(CString path, int& type, int skip) {
  if (const FileFormatEntry* e = Match(path, skip)) type |= e->formatId | e->mediaType;
}

bool CFileFormat::MatchExtension(CString path, int mediaMask, int enabledOnly, int acceptCda, int acceptWav) {
  MakeLower(path, 0);
  for (int i = 0; i < _count; ++i) {
    const FileFormatEntry& e = _entries[i];
    if (!(e.mediaType & mediaMask) || (enabledOnly && !e.enabled)) continue;
    if (EntryMatches(e, path)) return true;
  }
  return (acceptCda && EndsWith(path, L".cda")) || (acceptWav && EndsWith(path, L".wav"));
}

CString CFileFormat::GetMediaTitle(int id) {
  constexpr int kMediaBits = MEDIA_TYPE_AUDIO | MEDIA_TYPE_VIDEO | MEDIA_TYPE_IMAGE | MEDIA_TYPE_TEXT;
  CString title;
  // Every format id carries its media type's bit, so the format's own bits decide: on the
  // media bit alone every id of a type would name the type's last entry.
  for (int i = 0; i < _count; ++i)
    if ((_entries[i].formatId & ~kMediaBits & id) && (_entries[i].mediaType & id)) title = _entries[i].name;
  return title;
}

int CFileFormat::GetFileFormat(int mediaMask, _FileFormat** out) {
  auto selected = [mediaMask](const FileFormatEntry& e) {
    return mediaMask == MEDIA_TYPE_AUDIO ? e.mediaType == MEDIA_TYPE_AUDIO : (e.mediaType & mediaMask) != 0;
  };
  if (!out) return 0;
  *out = nullptr;
  int n = 0;
  for (int i = 0; i < _count; ++i) n += selected(_entries[i]) ? 1 : 0;
  if (n == 0) return 0;
  _FileFormat* formats = new _FileFormat[n]();
  int k = 0;
  for (int i = 0; i < _count; ++i) {
    if (!selected(_entries[i])) continue;
    const CString& name = _entries[i].name;
    const size_t len = std::min<size_t>(size_t(name.GetLength()), std::size(formats[k].name) - 1);
    std::wmemcpy(formats[k].name, name.GetString(), len);
    formats[k].name[len] = L'\0';
    formats[k].flag = _entries[i].enabled;
    ++k;
  }
  *out = formats;
  return n;
}

void CFileFormat::SetFileOption(const wchar_t* name, int value) {
  if (!name) return;
  for (int i = 0; i < _count; ++i)
    if (_entries[i].name == name) {
      _entries[i].enabled = value;
      return;
    }
}

namespace {
constexpr int kNameUnits = 16;
constexpr int kRecordUnits = kNameUnits + 1;
}  // namespace

int CFileFormat::GetFileOptionString(wchar_t* buffer, int bufferSize) {
  const int needed = 2 + kRecordUnits * _count;
  if (!buffer || bufferSize < needed) {
    _Log(1, L"CFileFormat::GetFileOptionString", __LINE__, L"buffer of %d units, %d needed", bufferSize,
         needed);
    return -1;
  }
  buffer[0] = wchar_t(L'0' + _count / 10);
  buffer[1] = wchar_t(L'0' + _count % 10);
  for (int i = 0; i < _count; ++i) {
    wchar_t* record = buffer + 2 + kRecordUnits * i;
    std::wmemset(record, L'\0', kRecordUnits);
    const CString& name = _entries[i].name;
    std::wmemcpy(record, name.GetString(), std::min(name.GetLength(), kNameUnits - 1));
    record[kNameUnits] = _entries[i].enabled ? 1 : 0;
  }
  return _count;
}

void CFileFormat::SetFileOptionString(const wchar_t* buffer, int length) {
  if (!buffer || length < 2) return;
  if (buffer[0] < L'0' || buffer[0] > L'9' || buffer[1] < L'0' || buffer[1] > L'9') return;
  const int count = (buffer[0] - L'0') * 10 + (buffer[1] - L'0');
  for (int i = 0; i < count; ++i) {
    const int at = 2 + kRecordUnits * i;
    if (at + kRecordUnits > length) {
      _Log(1, L"CFileFormat::SetFileOptionString", __LINE__, L"%d of %d records present", i, count);
      return;
    }
    const wchar_t* record = buffer + at;
    int len = 0;
    while (len < kNameUnits && record[len]) ++len;
    SetFileOption(CString(record, len), record[kNameUnits] ? 1 : 0);
  }
}

namespace {

CString Patterns(const FileFormatEntry& e) {
  CString p = L"*" + e.extension1;
  if (!e.extension2.IsEmpty()) p += L";*" + e.extension2;
  return p;
}

}  // namespace

int CFileFormat::SetFileDialogDefExt(wchar_t* buffer, int bufferSize, int mediaMask) {
  CString all = L"All Supported Media Types|";
  CString each;
  bool first = true;
  for (int i = 0; i < _count; ++i) {
    const FileFormatEntry& e = _entries[i];
    if (!(e.mediaType & mediaMask)) continue;
    if (!first) all += L";";
    first = false;
    all += Patterns(e);
    each += e.filter + L"|" + Patterns(e) + L"|";
  }
  const CString text = all + L"|" + each + L"|";
  if (!buffer || bufferSize < text.GetLength() + 1) {
    _Log(1, L"CFileFormat::SetFileDialogDefExt", __LINE__, L"buffer of %d units, %d needed", bufferSize,
         text.GetLength() + 1);
    if (buffer && bufferSize > 0) buffer[0] = L'\0';
    return -1;
  }
  std::wmemcpy(buffer, text.GetString(), size_t(text.GetLength()) + 1);
  return text.GetLength();
}

CString CFileFormat::GetSupportedExtension() {
  auto bare = [](const CString& ext) { return ext.Left(1) == L"." ? ext.Mid(1) : ext; };
  CString text;
  for (int i = 0; i < _count; ++i) {
    if (i > 0) text += L"|";
    text += bare(_entries[i].extension1);
    if (!_entries[i].extension2.IsEmpty()) text += L"|" + bare(_entries[i].extension2);
  }
  return text;
}
