#include "pontisvc/common/ServicePort.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"

namespace {

std::string PortFile() { return win::fs::FolderPath(win::fs::Folder::Run) + "/pontisvc.port"; }

// Decimal digits only, 0 to 65535, followed by nothing but the given ending.
bool ParsePort(const std::string& text, const char* ending, unsigned long& port) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  port = std::strtoul(text.c_str(), &end, 10);
  return std::string(end) == ending && port <= 65535;
}

}  // namespace

uint16_t ConnPort_ServicePort() {
  const char* text = std::getenv("KELDA_PONTIS_PORT");
  unsigned long port = 0;
  if (!text || !ParsePort(text, "", port)) return CONN_DEFAULT_SERVICE_PORT;
  return uint16_t(port);
}

uint16_t ConnPort_ClientPort() {
  const uint16_t port = ConnPort_ServicePort();
  return port != 0 ? port : ConnPort_ReadPublished();
}

bool ConnPort_Publish(uint16_t port) {
  const std::string path = PortFile();
  const std::string partial = path + ".new";
  const std::string text = std::to_string(port) + "\n";
  win::base::UniqueFd fd(open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd || !win::base::WriteAll(fd.get(), text) || fd.reset() != 0 ||
      rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return false;
  }
  return true;
}

void ConnPort_Unpublish() { unlink(PortFile().c_str()); }

uint16_t ConnPort_ReadPublished() {
  win::base::UniqueFd fd(open(PortFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  std::string text;
  unsigned long port = 0;
  if (!fd || !win::base::ReadToEnd(fd.get(), text, 16) || !ParsePort(text, "\n", port)) return 0;
  return uint16_t(port);
}
