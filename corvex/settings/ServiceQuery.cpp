#include "corvex/settings/ServiceQuery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace corvex::settings {
namespace {

std::string UnitFile(const std::string& name) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = config && *config ? config : std::string(home && *home ? home : "/tmp") + "/.config";
  return base + "/systemd/user/" + name + ".service";
}

// The words of an ExecStart= value, with systemd's quoting and escapes undone: "..." and
// '...' group, a backslash escapes the next character, "%%" is a percent sign.
std::vector<std::string> CommandWords(const std::string& value) {
  std::vector<std::string> words;
  size_t i = value.find_first_not_of("@-:+!");
  if (i == std::string::npos) return words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      word += value[++i];
      inWord = true;
    } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      word += '%';
      ++i;
      inWord = true;
    } else if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

bool UnitCommand(const std::string& name, bool& unitFound, std::vector<std::string>& words) {
  std::ifstream unit(UnitFile(name));
  unitFound = bool(unit);
  if (!unitFound) return false;
  std::string line;
  bool inService = false;
  while (std::getline(unit, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inService = line == "[Service]";
    if (inService && line.rfind("ExecStart=", 0) == 0) {
      words = CommandWords(line.substr(10));
      return !words.empty();
    }
  }
  return false;
}

// The program of the process that holds the service's pid file locked, or empty.
std::string RunningProgram(const std::string& name) {
  const std::string pidFile = win::fs::FolderPath(win::fs::Folder::Run) + "/" + name + ".pid";
  const int fd = open(pidFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string program;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    char text[32] = {};
    if (read(fd, text, sizeof(text) - 1) > 0) {
      const long pid = std::strtol(text, nullptr, 10);
      char exe[4096];
      const ssize_t n = pid > 0 ? readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe)) : -1;
      if (n > 0) program.assign(exe, size_t(n));
    }
  }
  close(fd);
  return program;
}

}  // namespace

ServiceRecord InstalledServiceProgram(const CString& serviceName, CString& program) {
  program.Empty();
  const std::string name = win::WideToUtf8(serviceName.str());
  if (name.empty() || name.find('/') != std::string::npos) return ServiceRecord::Missing;
  bool unitFound = false;
  std::vector<std::string> words;
  if (UnitCommand(name, unitFound, words)) {
    program = win::Utf8ToWide(words[0]);
    return ServiceRecord::Found;
  }
  const std::string running = RunningProgram(name);
  if (!running.empty()) {
    program = win::Utf8ToWide(running);
    return ServiceRecord::Found;
  }
  return unitFound ? ServiceRecord::NoProgram : ServiceRecord::Missing;
}

}  // namespace corvex::settings
