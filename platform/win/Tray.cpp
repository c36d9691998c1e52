#include "platform/win/Tray.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/fs/Fs.h"
#include "platform/win/Modules.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/backend/x11/X11Tray.h"

namespace win {
namespace {

std::mutex gLock;
std::vector<test::TrayIcon> gIcons;  // in the order they were added

// At most `capacity` characters of a field, up to its terminator.
std::wstring Field(const WCHAR* field, size_t capacity) {
  return std::wstring(field, wcsnlen(field, capacity));
}

std::vector<test::TrayIcon>::iterator Find(HWND hwnd, UINT id) {
  return std::find_if(gIcons.begin(), gIcons.end(),
                      [&](const test::TrayIcon& icon) { return icon.hwnd == hwnd && icon.id == id; });
}

// The fields the caller's record holds, over what the icon had.
void Apply(const NOTIFYICONDATAW& data, bool full, test::TrayIcon& icon) {
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) icon.tip = Field(data.szTip, full ? 128 : 64);
  if (full && (data.uFlags & NIF_INFO)) {
    icon.info = Field(data.szInfo, 256);
    icon.infoTitle = Field(data.szInfoTitle, 64);
    icon.infoFlags = data.dwInfoFlags;
  }
}

BOOL Fail(LONG error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD size = data->cbSize;
  if (size != sizeof(NOTIFYICONDATAW) && size != NOTIFYICONDATAW_V1_SIZE)
    return Fail(ERROR_INVALID_PARAMETER);
  const bool full = size == sizeof(NOTIFYICONDATAW);
  if (!IsWindow(data->hWnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // What the desktop's tray shows afterwards: the icon, or nothing (a deletion).
  std::optional<test::TrayIcon> shown;
  bool deleted = false;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = Find(data->hWnd, data->uID);
    switch (message) {
      case NIM_ADD: {
        // An icon added again (the shell restarted) is replaced.
        test::TrayIcon icon;
        icon.hwnd = data->hWnd;
        icon.id = data->uID;
        Apply(*data, full, icon);
        if (it != gIcons.end())
          *it = icon;
        else
          gIcons.push_back(icon);
        shown = icon;
        break;
      }
      case NIM_MODIFY:
        if (it == gIcons.end()) return Fail(ERROR_INVALID_PARAMETER);
        Apply(*data, full, *it);
        shown = *it;
        break;
      case NIM_DELETE:
        if (it == gIcons.end()) return Fail(ERROR_INVALID_PARAMETER);
        gIcons.erase(it);
        deleted = true;
        break;
      case NIM_SETFOCUS:
      case NIM_SETVERSION:
        return it == gIcons.end() ? Fail(ERROR_INVALID_PARAMETER) : TRUE;
      default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
  }
  if (backend::Chosen() == backend::Kind::X11) {
    if (shown) backend::x11::TrayPut(shown->hwnd, shown->id, shown->callbackMessage, shown->icon, shown->tip);
    if (deleted) backend::x11::TrayDrop(data->hWnd, data->uID);
  }
  return TRUE;
}

namespace tray {
namespace {
std::atomic<IconPixelSource> gPixelSource{nullptr};
std::atomic<TipPixelSource> gTipSource{nullptr};
}  // namespace
void SetIconPixelSource(IconPixelSource source) { gPixelSource.store(source); }
IconPixelSource GetIconPixelSource() { return gPixelSource.load(); }
void SetTipPixelSource(TipPixelSource source) { gTipSource.store(source); }
TipPixelSource GetTipPixelSource() { return gTipSource.load(); }
}  // namespace tray

namespace test {

std::vector<TrayIcon> TrayIcons() {
  std::lock_guard<std::mutex> lock(gLock);
  return gIcons;
}

BOOL ClickTray(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = Find(hwnd, id);
    if (it == gIcons.end()) return FALSE;
    callback = it->callbackMessage;
  }
  return callback ? PostMessageW(hwnd, callback, WPARAM(id), LPARAM(mouseMessage)) : FALSE;
}

void ResetTray() {
  std::vector<TrayIcon> icons;
  {
    std::lock_guard<std::mutex> lock(gLock);
    icons.swap(gIcons);
  }
  if (backend::Chosen() == backend::Kind::X11)
    for (const TrayIcon& icon : icons) backend::x11::TrayDrop(icon.hwnd, icon.id);
}

}  // namespace test

// ---- modules ----

namespace {

HMODULE const kShell32 = reinterpret_cast<HMODULE>(uintptr_t(0x5E110000));

HRESULT ShellDllGetVersion(DLLVERSIONINFO* info) {
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

}  // namespace

HMODULE LoadLibraryW(const wchar_t* name) {
  if (name) {
    const std::wstring_view path(name);
    const size_t slash = path.find_last_of(L"/\\");
    if (base::AsciiEqualNoCase(slash == std::wstring_view::npos ? path : path.substr(slash + 1),
                               L"shell32.dll"))
      return kShell32;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (module == kShell32 && name && std::string_view(name) == "DllGetVersion")
    return reinterpret_cast<FARPROC>(&ShellDllGetVersion);
  SetLastError(module == kShell32 ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (module == kShell32) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace win
