#include "platform/afx/Resources.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/afx/AfxTest.h"
#include "platform/fs/Fs.h"

namespace win {

struct HRSRC__ {
  std::string bytes;
};

namespace {

std::mutex gLock;
std::string gFolder;  // a test's folder in place of the install folder's
std::map<std::pair<std::string, unsigned>, std::unique_ptr<HRSRC__>> gLoaded;

std::string ResourceRoot() {
  std::lock_guard<std::mutex> lock(gLock);
  return gFolder.empty() ? fs::ModuleFolder() + "/resources" : gFolder;
}

// The folder of a type; empty for a type that cannot name one.
std::string TypeFolder(const wchar_t* type) {
  if (!type) return {};
  if (IS_INTRESOURCE(type)) {
    switch (uintptr_t(type)) {
      case 1:
      case 12:
        return "cursor";
      case 2:
        return "bitmap";
      case 3:
      case 14:
        return "icon";
      case 4:
        return "menu";
      case 5:
        return "dialog";
      case 6:
        return "string";
      case 10:
        return "rcdata";
      case 23:
        return "html";
      default:
        return {};
    }
  }
  // A word only: nothing in a type may lead out of the resources' folder.
  std::string folder;
  for (const wchar_t* p = type; *p; ++p) {
    const wchar_t c = *p;
    if (c >= L'A' && c <= L'Z')
      folder.push_back(char(c - L'A' + 'a'));
    else if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_')
      folder.push_back(char(c));
    else
      return {};
  }
  return folder;
}

}  // namespace

namespace afx {

std::string ResourceFile(const wchar_t* name, const wchar_t* type) {
  const std::string folder = TypeFolder(type);
  if (folder.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
  }
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  const std::string path = ResourceRoot() + "/" + folder;
  const std::string prefix = std::to_string(uintptr_t(name)) + ".";
  std::vector<std::string> matches;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string file = entry->d_name;
      // A cursor's hot spot sits beside its picture and is not the resource itself.
      if (file.rfind(prefix, 0) == 0 && file.size() > prefix.size() &&
          file.substr(prefix.size()) != "hotspot")
        matches.push_back(file);
    }
    closedir(dir);
  }
  if (matches.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  std::sort(matches.begin(), matches.end());
  return path + "/" + matches.front();
}

}  // namespace afx

HRSRC FindResourceW(HMODULE, const wchar_t* name, const wchar_t* type) {
  const std::string file = afx::ResourceFile(name, type);
  if (file.empty()) return nullptr;
  const auto key = std::make_pair(TypeFolder(type), unsigned(uintptr_t(name)));
  std::lock_guard<std::mutex> lock(gLock);
  auto& slot = gLoaded[key];
  if (!slot) {
    auto loaded = std::make_unique<HRSRC__>();
    if (!fs::ReadWholeFile(file, loaded->bytes)) {
      gLoaded.erase(key);
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    slot = std::move(loaded);
  }
  return slot.get();
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }

void* LockResource(HGLOBAL data) {
  // Read only, as a module's resources are; the pointer type is the system's.
  return data ? static_cast<HRSRC__*>(data)->bytes.data() : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? DWORD(resource->bytes.size()) : 0; }

BOOL FreeResource(HGLOBAL) { return FALSE; }

namespace test {
void SetResourceFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(gLock);
  gFolder = std::move(folder);
  gLoaded.clear();
}
}  // namespace test

}  // namespace win
