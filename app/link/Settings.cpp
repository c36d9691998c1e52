#include "app/link/Settings.h"

#include <ctime>

#include "app/link/SocketLibLog.h"

namespace {
constexpr char kLogClass[] = "Settings";
}

Settings* Settings::GetInstance() {
  // Never destroyed: input and download threads may still read it while statics go.
  static Settings* instance = new Settings;
  return instance;
}

Settings::Settings() : _lastInputTime(int64_t(std::time(nullptr))) {
  SOCKET_LOG(SOCKET_LOG_INFO, "<<Create Settings instance>>");
}

Settings::~Settings() { SOCKET_LOG(SOCKET_LOG_INFO, "<<Setting instance is destroyed>>"); }
