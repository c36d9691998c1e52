// radiowake
//
// Switches every network connection of the PC on (radios blocked in software are unblocked,
// NetworkManager's networking and Wi-Fi turned on), then tells the running main program so
// by posting WM_COMMAND 2039 to its main window, found by the title that the program keeps
// in the setting "WindowName". No arguments are read; the exit code is 0 whatever the
// connections did. What it did goes to the debugger output.
#include <string>

#include "platform/net/Connections.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Queue.h"
#include "platform/win/WinIpc.h"

using namespace win;

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Morvane\\Morvane Kelda";
constexpr WPARAM kConnectionsOnCommand = 2039;
// The main program stores a title of at most 129 characters; a longer value is no title of it.
constexpr DWORD kNameBytes = 260;

// The main window's title, or empty when the value is missing or is no such title.
std::wstring MainWindowName() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  BYTE buffer[kNameBytes] = {};
  DWORD type = 0, size = sizeof(buffer);
  const LONG read = RegQueryValueExW(key, L"WindowName", nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  return Utf16LeBytesToWide(buffer, size);
}

bool Failed(HRESULT hr) { return hr < 0; }

}  // namespace

int main() {
  // Stands when nothing is connected.
  HRESULT result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  INetConnectionManager manager;
  std::vector<std::unique_ptr<INetConnection>> connections;
  if (const HRESULT enumerated = manager.EnumConnections(&connections); Failed(enumerated))
    result = enumerated;
  for (const auto& connection : connections) {
    NETCON_PROPERTIES properties;
    if (Failed(connection->GetProperties(&properties))) continue;
    OutputDebugStringW((L"* name : " + properties.pszwName).c_str());
    OutputDebugStringW((L"\n* device name : " + properties.pszwDeviceName).c_str());
    OutputDebugStringW((L"\n      Enabling adapter: " + properties.pszwName).c_str());
    result = connection->Connect();
  }

  // An empty title would match any untitled window, never the main one.
  const std::wstring name = MainWindowName();
  HWND window = name.empty() ? nullptr : FindWindowW(nullptr, name.c_str());
  OutputDebugStringW(L"\nradiowake FindWindow prevWnd = %p \n");
  if (window) PostMessageW(window, WM_COMMAND, kConnectionsOnCommand, 0);

  if (Failed(result) && result != HRESULT_RETRY)
    OutputDebugStringW(L"\nCould not enable or disable connection\n");
  return 0;
}
