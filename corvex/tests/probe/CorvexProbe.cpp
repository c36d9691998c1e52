// A second process for the tests of the settings store and the logger.
//   corvex_probe get-number <name> <default>    prints the number the getter answers
//   corvex_probe set-number <name> <value>
//   corvex_probe log <level> <text>             logs one line, prints the log file's path
//   corvex_probe log-while-building <text>      logs one line while the logger's own building
//                                               logs another; prints the log file's path
//   corvex_probe file-formats <path>            what the media-format table answers for the
//                                               path before anything initialised it
//   corvex_probe folders <text>                 logs one line and prints, one a line, the log
//                                               file, the dump folder, the folder of downloaded
//                                               pictures, the temporary and run folders and the
//                                               registry file
//   corvex_probe clipboard-files <type>         reads the clipboard's file list of that media
//                                               type: prints result|extra|file|file...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "corvex/CFileFormat.h"
#include "corvex/ClipboardManager.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/FileIo.h"
#include "corvex/log/FileLogger.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"
#include "platform/text/DebugOutput.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  const CString name(argv[2]);
  if (cmd == "get-number" && argc == 4) {
    std::printf("%u\n",
                corvex::settings::GetNumber(nullptr, name, DWORD(std::strtoul(argv[3], nullptr, 10))));
    return 0;
  }
  if (cmd == "set-number" && argc == 4) {
    corvex::settings::SetNumber(nullptr, name, DWORD(std::strtoul(argv[3], nullptr, 10)));
    return 0;
  }
  if (cmd == "log" && argc == 4) {
    const CString text(argv[3]);
    _Log(int(std::strtoul(argv[2], nullptr, 0)), L"Probe::Log", 7, L"%s", text.GetString());
    std::printf("%s\n", FileLogger::getInstance().currentPath().c_str());
    return 0;
  }
  if (cmd == "log-while-building" && argc == 3) {
    // The folder exists, so building the logger says so on the debugger output; the line
    // logged from there reaches the logger while it is still being built.
    win::fs::MakeDirectories(win::fs::FolderPath(win::fs::Folder::RoamingAppData) + "/Morvane/Morvane Kelda");
    static bool inner = false;
    win::test::SetDebugOutputSink([](const std::wstring& line) {
      if (inner || line.find(L"Already exists Log Path") == std::wstring::npos) return;
      inner = true;
      _Log(1, L"Probe::Inner", 8, L"inner line");
    });
    _Log(1, L"Probe::Log", 9, L"%s", name.GetString());
    win::test::SetDebugOutputSink(nullptr);
    std::printf("%s\n", FileLogger::getInstance().currentPath().c_str());
    return 0;
  }
  if (cmd == "folders" && argc == 3) {
    _Log(1, L"Probe::Folders", 7, L"%s", name.GetString());
    std::printf("%s\n%s\n%s\n%s\n%s\n%s\n", FileLogger::getInstance().currentPath().c_str(),
                corvex::DumpFolder().c_str(), CStringA(SUtil::GetUserTempFolder(L"Avatar")).GetString(),
                win::fs::FolderPath(win::fs::Folder::Temp).c_str(),
                win::fs::FolderPath(win::fs::Folder::Run).c_str(), win::fs::RegistryFile().c_str());
    return 0;
  }
  if (cmd == "file-formats" && argc == 3) {
    _FileFormat* formats = nullptr;
    int type = 0;
    CFileFormat::SetMediaType(name, type, 1);
    wchar_t options[8] = {};
    std::printf("%d %d %d %d %d %d %d [%s] [%s] %d\n", CFileFormat::RetrieveFileMediaType(name),
                CFileFormat::RetrieveFileCodecType(name), int(CFileFormat::MatchExtensionMpeg(name)),
                int(CFileFormat::MatchExtension(name, -1, 0, 0, 0)), type,
                CFileFormat::GetFileFormat(MEDIA_TYPE_AUDIO, &formats), int(formats != nullptr),
                CStringA(CFileFormat::GetSupportedExtension()).GetString(),
                CStringA(CFileFormat::GetMediaTitle(0x1000001)).GetString(),
                CFileFormat::GetFileOptionString(options, 8));
    return 0;
  }
  if (cmd == "clipboard-files" && argc == 3) {
    CFileFormat::FileFormatInitialInitialize();
    std::list<CString> files;
    CString extra;
    const int result =
        ClipboardManager().GetFileList(files, extra, EMediaType(std::strtol(argv[2], nullptr, 0)));
    std::string line = std::to_string(result) + "|" + CStringA(extra).GetString();
    for (const CString& f : files) line += std::string("|") + CStringA(f).GetString();
    std::printf("%s\n", line.c_str());
    return 0;
  }
  return 2;
}
