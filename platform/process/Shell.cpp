// The shell's open and its question which program opens a file (Process.h says how).
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cwctype>

#include "platform/base/Ascii.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessObjects.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

constexpr DWORD kXdgMimeTimeoutMs = 10000;

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); }

std::wstring Unquoted(const wchar_t* text) {
  std::wstring s = text ? text : L"";
  if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') s = s.substr(1, s.size() - 2);
  return s;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return FoldCase(a) == FoldCase(b); }

bool IsOpenVerb(const wchar_t* verb) { return !verb || !*verb || EqualsNoCase(verb, L"open"); }

bool HasExeSuffix(const std::wstring& name) {
  return name.size() >= 4 && EqualsNoCase(std::wstring_view(name).substr(name.size() - 4), L".exe");
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The file relative to the folder when it is not absolute; empty when nothing is there.
std::string ExistingAbsolute(const std::wstring& file, const wchar_t* directory) {
  std::string path = WideToUtf8(file);
  if (path.empty()) return {};
  if (path[0] != '/' && directory && *directory) path = WideToUtf8(directory) + "/" + path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return {};
  return resolved;
}

int StartedOrError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 42;
    case ERROR_FILE_NOT_FOUND:
      return SE_ERR_FNF;
    case ERROR_ACCESS_DENIED:
      return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
      return SE_ERR_OOM;
    default:
      return SE_ERR_NOASSOC;
  }
}

int Start(const std::string& program, const std::vector<std::string>& argv, const std::string& directory,
          HANDLE* process) {
  PROCESS_INFORMATION info{};
  const DWORD error = process::StartProcess(program, argv, directory, process ? &info : nullptr);
  if (error == ERROR_SUCCESS && process) {
    CloseHandle(info.hThread);
    *process = info.hProcess;
  }
  return StartedOrError(error);
}

int OpenWithDesktop(const std::string& absolutePath, HANDLE* process) {
  const std::string xdgOpen = process::ResolveProgram("xdg-open");
  if (xdgOpen.empty()) return SE_ERR_NOASSOC;
  return Start(xdgOpen, {"xdg-open", absolutePath}, {}, process);
}

int Execute(const wchar_t* verb, const wchar_t* fileText, const wchar_t* parameters, const wchar_t* directory,
            HANDLE* process) {
  if (!IsOpenVerb(verb)) return SE_ERR_NOASSOC;
  const std::wstring file = Unquoted(fileText);
  if (file.empty()) return SE_ERR_FNF;
  const std::wstring params = parameters ? parameters : L"";
  if (EqualsNoCase(FileNameOf(file), L"rundll32.exe")) {
    const std::wstring chooser = L"shell32.dll,OpenAs_RunDLL ";
    if (params.size() <= chooser.size() ||
        !EqualsNoCase(std::wstring_view(params).substr(0, chooser.size()), chooser))
      return SE_ERR_NOASSOC;
    const std::string target = ExistingAbsolute(Unquoted(params.substr(chooser.size()).c_str()), directory);
    return target.empty() ? SE_ERR_FNF : OpenWithDesktop(target, process);
  }
  // Only a name that Windows would run as a program is run; every other file is opened by
  // the desktop, even when it carries the executable bit (as files on foreign file systems do).
  if (HasExeSuffix(file)) {
    std::string name = WideToUtf8(file);
    if (name.find('/') == std::string::npos && directory && *directory) {
      const std::string inFolder = process::ResolveProgram(WideToUtf8(directory) + "/" + name);
      if (!inFolder.empty()) name = inFolder;
    }
    const std::string program = process::ResolveProgram(name);
    if (program.empty()) return SE_ERR_FNF;
    std::vector<std::string> argv{program};
    for (const auto& a : process::CommandLineToArgs(L"x " + params)) argv.push_back(WideToUtf8(a));
    argv.erase(argv.begin() + 1);  // the placeholder that stood for the program name
    return Start(program, argv, directory ? WideToUtf8(directory) : std::string(), process);
  }
  const std::string target = ExistingAbsolute(file, directory);
  return target.empty() ? SE_ERR_FNF : OpenWithDesktop(target, process);
}

bool AllowedAddress(const std::string& url, const std::vector<std::string>& schemes) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = base::AsciiToLower(std::string_view(url).substr(0, colon));
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return false;
  for (const unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  line = line.substr(0, line.find(';'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  return line;
}

}  // namespace

namespace process {

DWORD ShellOpenUrl(const std::string& url, const std::vector<std::string>& schemes) {
  if (!AllowedAddress(url, schemes)) return ERROR_ACCESS_DENIED;
  const std::string xdgOpen = ResolveProgram("xdg-open");
  if (xdgOpen.empty()) return ERROR_FILE_NOT_FOUND;
  // Not waited for; the child is reaped once it ends.
  return StartProcess(xdgOpen, {"xdg-open", url}, {}, nullptr);
}

DWORD PlayMediaUrl(const std::string& url, int startSeconds) {
  if (!AllowedAddress(url, {"http", "https"})) return ERROR_ACCESS_DENIED;
  const std::string start = std::to_string(std::max(startSeconds, 0));
  // The address comes last and starts with its scheme, so no player reads it as an option.
  const struct {
    const char* name;
    std::vector<std::string> options;
  } players[] = {
      {"mpv", {"--start=" + start}},
      {"vlc", {"--start-time=" + start}},
      {"ffplay", {"-ss", start}},
  };
  for (const auto& player : players) {
    const std::string program = ResolveProgram(player.name);
    if (program.empty()) continue;
    std::vector<std::string> argv = {player.name};
    argv.insert(argv.end(), player.options.begin(), player.options.end());
    argv.push_back(url);
    return StartProcess(program, argv, {}, nullptr);
  }
  return ShellOpenUrl(url, {"http", "https"});
}

}  // namespace process

HINSTANCE ShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int) {
  return Result(Execute(verb, file, parameters, directory, nullptr));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE process = nullptr;
  const bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  const int result =
      Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, keep ? &process : nullptr);
  info->hInstApp = Result(result);
  info->hProcess = process;
  if (result <= 32) {
    SetLastError(result == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND : DWORD(ERROR_NO_ASSOCIATION));
    return FALSE;
  }
  return TRUE;
}

HINSTANCE FindExecutableW(const wchar_t* fileText, const wchar_t* directory, wchar_t* result) {
  if (result) result[0] = L'\0';
  const std::wstring file = Unquoted(fileText);
  const std::string path = ExistingAbsolute(file, directory);
  if (path.empty()) return Result(SE_ERR_FNF);
  auto answer = [&](const std::wstring& text) {
    if (result) {
      const size_t n = std::min(text.size(), size_t(MAX_PATH - 1));
      std::wmemcpy(result, text.data(), n);
      result[n] = L'\0';
    }
    return Result(42);
  };
  if (HasExeSuffix(file) && !process::ResolveProgram(path).empty()) return answer(Utf8ToWide(path));
  const std::string xdgMime = process::ResolveProgram("xdg-mime");
  if (xdgMime.empty()) return Result(SE_ERR_NOASSOC);
  std::string output;
  DWORD exitCode = 1;
  if (process::RunAndCapture(xdgMime, {"query", "filetype", path}, output, exitCode, kXdgMimeTimeoutMs) !=
          ERROR_SUCCESS ||
      exitCode != 0)
    return Result(SE_ERR_NOASSOC);
  const std::string type = FirstLine(output);
  if (type.empty()) return Result(SE_ERR_NOASSOC);
  if (process::RunAndCapture(xdgMime, {"query", "default", type}, output, exitCode, kXdgMimeTimeoutMs) !=
          ERROR_SUCCESS ||
      exitCode != 0)
    return Result(SE_ERR_NOASSOC);
  const std::string application = FirstLine(output);
  if (application.empty()) return Result(SE_ERR_NOASSOC);
  return answer(Utf8ToWide(application));
}

}  // namespace win
