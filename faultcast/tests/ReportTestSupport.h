// The machine an error report is collected on, for the reporter's tests: files in every
// source (names that must and must not be taken), and programs on PATH that write reports
// with a hardware address, an IP address and a USB serial in them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvex/ProductFolders.h"
#include "platform/fs/Fs.h"
#include "tests/support/RunProgram.h"

namespace faultcast_test {

inline const char* const kMac = "3C:22:FB:0A:1B:2C";
inline const char* const kAddress = "192.168.77.23";
inline const char* const kSerial = "R58M1234XYZ";

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const std::string& path, const std::string& text = "a line\n") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ReportWorld {
 public:
  ReportWorld()
      : root(win::fs::Root()),
        temp(win::fs::FolderPath(win::fs::Folder::Temp) + "/"),
        roaming(win::fs::FolderPath(win::fs::Folder::RoamingAppData) + "/Morvane/Morvane Kelda/"),
        common(win::fs::FolderPath(win::fs::Folder::CommonAppData) + "/Morvane/"),
        desktop(win::fs::FolderPath(win::fs::Folder::Desktop) + "/"),
        bin(root + "/stubs") {
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }

  // A file in every source; what each step lists, in order (the product's own logs aside).
  void FillSources() {
    Put(temp + "Morvane_Kelda_setup.log");
    Put(temp + "other.log");
    Put(temp + "Morvane_Kelda_notes.txt");
    Put(temp + "dd_vcredist_x86_20240305.log");
    Put(corvex::DumpFolder() + "/crash.dmp", std::string(5000, 'd'));
    Put(roaming + "MorvaneKeldaLicenseViewer/viewer.log");
    Put(roaming + "MorvaneKeldaWPFLog/wpf.log");
    Put(common + "Quillan/quillan.log");
    Put(common + "USB Driver Installer/driver.LOG");
    Put(common + "Relaxis/ptsvc2-0.log");
    Put(roaming + "Kelda_earlier.log");
  }

  // journalctl, nmcli and glxinfo as shell scripts printing what a real machine's would hold.
  void WriteStubs() {
    Stub("journalctl", std::string("echo '2024-03-05T14:07:09+0000 host kernel: usb 1-2: SerialNumber: ") +
                           kSerial + "'\necho '2024-03-05T14:07:10+0000 host pontisvc[12]: peer " + kAddress +
                           "'");
    Stub("nmcli", std::string("echo 'GENERAL.DEVICE:wlp2s0'\necho 'GENERAL.HWADDR:") + Escaped(kMac) +
                      "'\necho 'IP4.ADDRESS[1]:" + kAddress + "/24'");
    Stub("glxinfo", std::string("echo 'OpenGL renderer string: llvmpipe'\necho 'adapter ") + kMac + "'");
  }

  void Stub(const std::string& name, const std::string& body) const {
    const std::string path = bin + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  static std::string Escaped(std::string mac) {
    std::string out;
    for (char c : mac) out += c == ':' ? std::string("\\:") : std::string(1, c);
    return out;
  }

  // The product's own logs as step 13 finds them (this process writes one of them).
  std::vector<std::string> ProductLogs() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(roaming))
      if (entry.is_regular_file() && entry.path().extension() == ".log")
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What a full run over FillSources and WriteStubs lists, in order.
  std::vector<std::string> ExpectedNames() const {
    std::vector<std::string> names = {"Morvane_Kelda_setup.log",
                                      "crash.dmp",
                                      "viewer.log",
                                      "wpf.log",
                                      "ComputerInfo.txt",
                                      "quillan.log",
                                      "driver.LOG",
                                      "Journal.log",
                                      "ptsvc2-0.log",
                                      "NetworkReport.txt"};
    for (const std::string& log : ProductLogs()) names.push_back(log);
    names.push_back("dd_vcredist_x86_20240305.log");
    names.push_back("DisplayReport.txt");
    return names;
  }

  // The archive's entries in order, as zipinfo lists them.
  static std::vector<std::string> Entries(const std::string& archive) {
    const kelda_test::RunResult listed = kelda_test::Run({"zipinfo", "-1", archive});
    std::vector<std::string> names;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
  }
  static std::string Entry(const std::string& archive, const std::string& name) {
    return kelda_test::Run({"unzip", "-p", archive, name}).out;
  }

  bool TemporaryFolderGone() const {
    for (const auto& entry : std::filesystem::directory_iterator(temp))
      if (entry.path().filename().string().rfind("MorvaneKeldafaultcast", 0) == 0) return false;
    return true;
  }

  std::string root, temp, roaming, common, desktop, bin;
};

}  // namespace faultcast_test
