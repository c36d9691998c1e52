#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/FileIo.h"
#include "corvex/SafeNames.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace {

const wchar_t kProductFolder[] = L"/Morvane/Morvane Kelda";

CString AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (win::SHGetFolderPathW(nullptr, win::CSIDL_APPDATA | win::CSIDL_FLAG_CREATE, nullptr, 0, path) !=
      win::S_OK)
    return CString();
  return CString(path);
}

bool Exists(const CString& path) { return win::GetFileAttributesW(path) != win::INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const CString& path) { return win::fs::IsDirectory(win::WideToUtf8(path.str())); }

CString Unified(CString path) {
  path.Replace(L'\\', L'/');
  return path;
}

// Calls visit(path, isFolder) for every entry but "." and ".." that pattern finds in folder;
// false when it finds nothing. Entries are described without following links, so a link to
// a folder comes as a plain entry.
template <typename Visit>
bool ForEachEntry(const CString& folder, const CString& pattern, Visit visit) {
  win::WIN32_FIND_DATAW data;
  HANDLE find = win::FindFirstFileW(pattern, &data);
  if (find == win::INVALID_HANDLE_VALUE) return false;
  do {
    const CString name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) &&
                          !(data.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT);
    visit(folder + L"/" + name, isFolder);
  } while (win::FindNextFileW(find, &data));
  win::FindClose(find);
  return true;
}

struct MediaKind {
  int result;
  const wchar_t* extensions;
};

// Searched in this order.
constexpr MediaKind kMediaKinds[] = {
    {0, L".mp3;.imy;.mid;.amr;.wav;.aac;.wma;.m4a;.ogg;.3ga;.flac;"},
    {1, L".bmp;.wbmp;.gif;.jpg;.jpeg;.png;.tif;.tiff"},
    {2, L".mpg;.mpeg;.avi;.divx;.svi;.wmv;.asf;.pyv;.mp4;.m4v;.3gp;.rm;.rmvb;.mov;.mkv;.skm;.k3g;.flv;.swf;"},
};

bool HasToken(const CString& list, const CString& token) {
  int start = 0;
  for (CString t = list.Tokenize(L";", start); start != -1; t = list.Tokenize(L";", start))
    if (t == token) return true;
  return false;
}

struct FilterPair {
  const wchar_t* description;
  const wchar_t* patterns;
};

// label|first|<tabs>description|patterns|<tabs>description|patterns|...
CString Filter(const CString& label, const wchar_t* first, int tabs,
               std::initializer_list<FilterPair> pairs) {
  CString text = label + L"|" + first + L"|";
  for (const FilterPair& pair : pairs)
    text += CString(L'\t', tabs) + pair.description + L"|" + pair.patterns + L"|";
  return text;
}

}  // namespace

CString SUtil::GetUserFolder() {
  const CString appData = AppDataFolder();
  if (appData.IsEmpty()) return CString();
  const CString folder = appData + kProductFolder;
  CreateDirectoryRecursive(folder);
  return folder;
}

int SUtil::UserFolderExist() {
  win::WIN32_FIND_DATAW data;
  HANDLE find = win::FindFirstFileW(GetUserFolder() + L"/*.*", &data);
  if (find == win::INVALID_HANDLE_VALUE) return 0;
  win::FindClose(find);
  return 1;
}

CString SUtil::GetUserTempFolder(CString sub) {
  // Pictures from the phone are a cache: where Linux keeps caches, unless a platform root
  // keeps the Windows layout.
  CString folder(win::Utf8ToWide(corvex::TempFilesFolder()));
  if (!sub.IsEmpty() && !corvex::JoinUnderFolder(folder, sub, folder)) {
    _Log(1 | LOG_PRIVATE, L"SUtil::GetUserTempFolder", __LINE__, L"refused sub-folder name %s",
         sub.GetString());
    return CString();
  }
  CreateDirectoryRecursive(folder);
  return folder;
}

CString SUtil::GetUserTempFolder() { return GetUserTempFolder(CString()); }

void SUtil::CreateUserTempFolder() { GetUserTempFolder(); }

CString SUtil::GetUserTempFolderPictureInsert(int fresh, int n) {
  CString folder = GetUserTempFolder() + L"PictureInsert";
  if (!fresh) return folder;
  SYSTEMTIME st;
  win::GetLocalTime(&st);
  folder.AppendFormat(L"/%02d%02d%02d_%02d%02d%02d_%d/", st.wYear % 100, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond, n);
  return folder;
}

int SUtil::CreateDirectoryRecursive(const wchar_t* path) {
  if (!path || !*path) return 0;
  const CString target(path);
  if (IsFolder(target) || win::CreateDirectoryW(path, nullptr)) return 1;
  // A file of that name is not a folder: nothing can be created there.
  if (Exists(target)) return 0;
  const int slash = target.ReverseFind(L'/');
  if (slash <= 0) return 0;
  if (!CreateDirectoryRecursive(target.Left(slash))) return 0;
  return win::CreateDirectoryW(path, nullptr) || IsFolder(target) ? 1 : 0;
}

int SUtil::DeleteAllFolder(CString searchPattern) {
  if (searchPattern.IsEmpty()) return 0;
  const int slash = searchPattern.ReverseFind(L'/');
  const CString folder = slash < 0 ? CString(L".") : (slash == 0 ? CString(L"/") : searchPattern.Left(slash));
  // A folder that is a link is never entered: what it points to is not ours to delete.
  const DWORD attributes = win::GetFileAttributesW(folder);
  if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;
  const bool found = ForEachEntry(folder, searchPattern, [](const CString& path, bool isFolder) {
    if (isFolder)
      DeleteAllFolder(path + L"/*.*");
    else
      win::DeleteFileW(path);
  });
  if (!found) return 0;
  return win::RemoveDirectoryW(folder) ? 1 : 0;
}

void SUtil::FileSearchInFolder(const wchar_t* folder, std::vector<CString>& files) {
  if (!folder || !*folder) return;
  const CString base(folder);
  ForEachEntry(base, base + L"/*.*", [&files](const CString& path, bool isFolder) {
    if (isFolder)
      FileSearchInFolder(path, files);
    else
      files.push_back(path);
  });
}

int SUtil::FileExist(CString path) {
  if (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/') path.Truncate(path.GetLength() - 1);
  return !path.IsEmpty() && Exists(path) ? 1 : 0;
}

uint64_t SUtil::GetFileSizeFromPath(CString path) {
  const std::string p = win::WideToUtf8(path.str());
  if (path.IsEmpty() || win::fs::IsDirectory(p)) return 0;
  const int64_t size = win::fs::FileSize(p);
  return size < 0 ? 0 : uint64_t(size);
}

CString SUtil::GetFolderPath(const CString& path) {
  CString text = Unified(path);
  text.Trim();
  const int slash = text.ReverseFind(L'/');
  return slash < 0 ? CString() : text.Left(slash);
}

CString SUtil::GetFilename(CString pathOrAddress, int mode) {
  CString text = Unified(pathOrAddress);
  const int query = text.ReverseFind(L'?');
  if (query >= 0) text = text.Left(query);
  const int slash = text.ReverseFind(L'/');
  const CString name = slash < 0 ? text : text.Mid(slash + 1);
  if (mode == 1 || name.IsEmpty()) return name;
  const int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

CString SUtil::GetFileExtension(const CString& path) {
  const int dot = path.ReverseFind(L'.');
  return dot < 0 ? path : path.Mid(dot);
}

CString SUtil::GetVaildFileName(CString name) {
  for (const wchar_t c : {L'\\', L'/', L':', L'*', L'?', L'"', L'<', L'>', L'|'}) name.Replace(c, L'_');
  return name;
}

CString SUtil::GetNewFolderName(CString path) {
  if (!Exists(path)) return path;
  for (int n = 1; n > 0; ++n) {
    CString candidate;
    candidate.Format(L"%s(%d)", path.GetString(), n);
    if (!Exists(candidate)) return candidate;
  }
  return CString();
}

CString SUtil::GetNewPathName(CString base, CString relative) {
  std::vector<std::wstring> parts;
  if (base.IsEmpty() || !corvex::SplitRelativeName(relative.str(), parts)) {
    _Log(1 | LOG_PRIVATE, L"SUtil::GetNewPathName", __LINE__, L"refused name %s", relative.GetString());
    return CString();
  }
  if (base[base.GetLength() - 1] != L'/') base += L'/';
  CString path = GetNewFolderName(base + parts[0].c_str());
  if (relative.FindOneOf(L"/\\") < 0) return path;
  path += L'/';
  for (size_t i = 1; i < parts.size(); ++i)
    path += CString(parts[i].c_str()) + (i + 1 < parts.size() ? L"/" : L"");
  const wchar_t last = relative[relative.GetLength() - 1];
  if (parts.size() > 1 && (last == L'/' || last == L'\\')) path += L'/';
  return path;
}

int SUtil::GetMultimediaType(CString path) {
  CString extension = GetFileExtension(path);
  extension.MakeLower();
  for (const MediaKind& kind : kMediaKinds)
    if (HasToken(kind.extensions, extension)) return kind.result;
  return -1;
}

CString SUtil::GetMultimediaFileFilter(CString allLabel, int kind) {
  switch (kind) {
    case 0x200000:
      return Filter(allLabel, L"*.scc;*.ssf;", 0, {{L"Pagefold Files (*.scc;*.ssf)", L"*.scc;*.ssf"}});
    case 0x1000000:
      return Filter(allLabel, L"*.mp3;*.amr;*.wav;*.aac;*.wma;*.m4a;*.ogg;*.3ga;*.flac", 8,
                    {{L"MP3 Files (*.mp3)", L"*.mp3"},
                     {L"AMR Files (*.amr)", L"*.amr"},
                     {L"WAVE Files (*.wav,*.wave)", L"*.wav;*.wave"},
                     {L"AAC Files (*.aac)", L"*.aac"},
                     {L"WMA Files (*.wma)", L"*.wma"},
                     {L"M4A Files (*.m4a)", L"*.m4a"},
                     {L"OGG Files (*.ogg)", L"*.ogg"},
                     {L"3GA Files (*.3ga)", L"*.3ga"},
                     {L"FLAC Files (*.flac)", L"*.flac"}});
    case 0x2000000:
      return Filter(allLabel,
                    L"*.mpg;*.mpeg;*.avi;*.divx;*.svi;*.wmv;*.asf;*.pyv;*.mp4;\t\t\t\t\t\t\t\t   "
                    L"*.m4v;*.3gp;*.rm;*.rmvb;*.mov;*.mkv;*.skm;*.k3g;*.flv",
                    9,
                    {{L"Mpeg Files (*.mpg;*.mpeg)", L"*.mpg;*.mpeg"},
                     {L"AVI Files (*.avi)", L"*.avi"},
                     {L"DIVX Files(*.divx)", L"*.divx"},
                     {L"SVI Files (*.svi)", L"*.svi"},
                     {L"WMV Files (*.wmv)", L"*.wmv"},
                     {L"ASF Files (*.asf)", L"*.asf"},
                     {L"MP4 Files (*.mp4;*.m4v)", L"*.mp4;*.m4v"},
                     {L"3GP Files (*.3gp)", L"*.3gp"},
                     {L"Real Media Files (*.rm;*.rmvb)", L"*.rm;*.rmvb"},
                     {L"MOV Files (*.mov)", L"*.mov"},
                     {L"MKV Files (*.mkv)", L"*.mkv"},
                     {L"SKM Files (*.skm)", L"*.skm"},
                     {L"K3G Files (*.k3g)", L"*.k3g"},
                     {L"FLV Files (*.flv)", L"*.flv"}});
    case 0x4000000:
      return Filter(allLabel, L"*.bmp;*.wbmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff", 8,
                    {{L"JPG Files (*.jpg,*jpeg)", L"*.jpg;*.jpeg"},
                     {L"Bitmap Files (*.bmp)", L"*.bmp"},
                     {L"Wireless Bitmap Files (*.wbmp)", L"*.wbmp"},
                     {L"GIF Files (*.gif)", L"*.gif"},
                     {L"PNG Files (*.png)", L"*.png"},
                     {L"TIFF Files (*.tiff,*.tif)", L"*.tiff;*.tif"}}) +
             L"|";
    default:
      return CString();
  }
}

void SUtil::CropImage(CString, int, int) {}
