#include "framework/Settings.h"

#include <algorithm>
#include <ctime>

#include "framework/FrameworkLog.h"

namespace MorvaneKeldaNamespace {

Settings& Settings::getInstance() {
  static Settings* instance = [] {
    LINK_LOG_INFO("<<Create Settings instance>>");
    return new Settings();
  }();
  return *instance;
}

Settings::Settings() : lastInputTime(int64_t(std::time(nullptr))) {}

Settings::~Settings() { LINK_LOG_INFO("<<Setting instance is destroyed>>"); }

void Settings::touchLastInputTime() { lastInputTime = int64_t(std::time(nullptr)); }

void Settings::setHeartBeatTimeoutCounter(int counter) {
  heartBeatTimeoutCounter = std::clamp(counter, 2, 15);
}

void Settings::setReceiveFolder(std::optional<std::string> folder) {
  std::lock_guard<std::mutex> lock(_folderLock);
  _receiveFolder = std::move(folder);
}

std::optional<std::string> Settings::receiveFolder() {
  std::lock_guard<std::mutex> lock(_folderLock);
  return _receiveFolder;
}

}  // namespace MorvaneKeldaNamespace
