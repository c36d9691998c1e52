#include "app/shell/testagent/TRLLogger.h"

#include <fcntl.h>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace {

// The agent reads one event per line: a line break inside a text (a phone's name, a file
// name) would cut the line in two.
CString OnOneLine(CString text) {
  text.Replace(L'\r', L' ');
  text.Replace(L'\n', L' ');
  return text;
}

// The agent's folder is one name inside the local application data.
bool IsPlainName(const CString& name) {
  return !name.IsEmpty() && name != L"." && name != L".." && name.Find(L'/') < 0;
}

}  // namespace

TRLLogger::TRLLogger(TRLDeviceTexts deviceTexts) : _deviceTexts(std::move(deviceTexts)) {}

void TRLLogger::setAndCreateTRLLogDirectory() {
  constexpr const wchar_t* kName = L"TRLLogger::setAndCreateTRLLogDirectory";
  win::InitializeCriticalSection(&_lock);
  _active = 0;
  _exeName = AfxGetStrRes(L"APP_EXECUTABLE_FILE_NAME");
  if (!IsAppRunning(EnvironVar::GetTestAgentTrigger()) && !IsAppRunning(EnvironVar::GetTestAgent64()) &&
      !IsAppRunning(EnvironVar::GetTestAgent32()))
    return;
  _Log(1, kName, __LINE__, L"(+)");
  const CString folderName = EnvironVar::GetTestAgentFolder();
  if (!IsPlainName(folderName)) {
    _Log(1, kName, __LINE__, L"(-) no folder for the agent: %s", folderName.GetString());
    return;
  }
  const std::string folder =
      win::fs::FolderPath(win::fs::Folder::LocalAppData) + "/" + win::WideToUtf8(folderName.str());
  // A folder that cannot be made shows when the first line cannot be opened.
  win::fs::MakePrivateDirectories(folder + "/Log");
  _logFolder = folder + "/Log/";
  _Log(1, kName, __LINE__, L"%S", _logFolder.c_str());
  _active = 1;  // after the folder is stored: setLog on another thread reads it then
  _Log(1, kName, __LINE__, L"(-)");
}

BOOL TRLLogger::IsAppRunning(const CString& exeName) {
  constexpr const wchar_t* kName = L"TRLLogger::IsAppRunning";
  _Log(1, kName, __LINE__, L"(+)");
  BOOL found = FALSE;
  CString wanted = exeName;
  wanted.MakeLower();
  HANDLE snapshot = wanted.IsEmpty() ? win::INVALID_HANDLE_VALUE
                                     : win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  if (snapshot != win::INVALID_HANDLE_VALUE) {
    win::PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = win::Process32FirstW(snapshot, &entry); more && !found;
         more = win::Process32NextW(snapshot, &entry)) {
      CString name = entry.szExeFile;
      name.MakeLower();
      found = name.Find(wanted) >= 0 ? TRUE : FALSE;
    }
    win::CloseHandle(snapshot);
  }
  _Log(1, kName, __LINE__, found ? L"(-) return TRUE" : L"(-) return FALSE");
  return found;
}

void TRLLogger::setLog(const CString& text) {
  if (!_active) return;
  constexpr const wchar_t* kName = L"TRLLogger::setLog";
  _Log(1, kName, __LINE__, L"(+)");
  {
    win::CriticalSectionLock lock(&_lock);
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    CString date, time;
    date.Format(L"%04d%02d%02d", int(now.wYear), int(now.wMonth), int(now.wDay));
    time.Format(L"%02d%02d%02d", int(now.wHour), int(now.wMinute), int(now.wSecond));
    const std::string path = _logFolder + "kelda_" + win::WideToUtf8((date + time).str()) + ".log";
    win::base::UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      _Log(1, kName, __LINE__, L"Error");
      return;
    }
    printLog(file.get(), text, date, time);
  }
  _Log(1, kName, __LINE__, L"(-)");
}

void TRLLogger::printLog(int file, const CString& text, const CString& date, const CString& time) {
  constexpr const wchar_t* kName = L"TRLLogger::printLog";
  _Log(1, kName, __LINE__, L"(+)");
  const auto [id, name] = _deviceTexts ? _deviceTexts() : std::pair<CString, CString>();
  CString line;
  line.Format(L"KELDA_%s_%s|%s|%s|%s|%s\n", OnOneLine(id).GetString(), OnOneLine(name).GetString(),
              date.GetString(), time.GetString(), OnOneLine(_exeName).GetString(),
              OnOneLine(text).GetString());
  _Log(1, kName, __LINE__, L"Log for Trellis = %s", line.GetString());
  if (!win::base::WriteAll(file, win::WideToUtf8(line.str()))) _Log(1, kName, __LINE__, L"Error");
  _Log(1, kName, __LINE__, L"(-)");
}
