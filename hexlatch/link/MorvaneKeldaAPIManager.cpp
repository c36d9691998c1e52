#include "MorvaneKeldaAPIManager.h"

#include "framework/MorvaneKeldaFramework.h"
#include "framework/Settings.h"
#include "platform/text/Convert.h"

using MorvaneKeldaNamespace::MorvaneKeldaFramework;

namespace {

MorvaneKeldaFramework& framework() { return MorvaneKeldaFramework::instance(); }

std::string utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }

}  // namespace

MorvaneKeldaAPIManager::MorvaneKeldaAPIManager() { initialize(false); }

MorvaneKeldaAPIManager::~MorvaneKeldaAPIManager() = default;

int MorvaneKeldaAPIManager::initialize(bool connectAsServer) {
  return framework().initialize(connectAsServer);
}

int MorvaneKeldaAPIManager::destroy() { return framework().destroy(); }

bool MorvaneKeldaAPIManager::isConnectAsServer() { return framework().isConnectAsServer(); }

int MorvaneKeldaAPIManager::setSecurityKey(const unsigned char* key, int length) {
  return framework().setSecurityKey(key, length);
}

int MorvaneKeldaAPIManager::connect(CString serverAddress, CString localAddress, int secured) {
  // The outcome reaches the host as events; the framework's own refusals are logged only.
  framework().connect(utf8(serverAddress), utf8(localAddress), secured != 0);
  return 0;
}

int MorvaneKeldaAPIManager::disconnect() { return framework().disconnect(); }

int MorvaneKeldaAPIManager::setEventListener(IMorvaneKeldaEventListener* listener) {
  return framework().setEventListener(listener);
}

int MorvaneKeldaAPIManager::setLogListener(ILogEventListener* listener) {
  return framework().setLogListener(listener);
}

int MorvaneKeldaAPIManager::sendKeyboardEvent(int, int action, int reserved, char* keyBytes) {
  const uint8_t none[4] = {};
  return framework().sendKeyboardEvent(action, reserved,
                                       keyBytes ? reinterpret_cast<const uint8_t*>(keyBytes) : none);
}

int MorvaneKeldaAPIManager::sendMouseEvent(int, int action, int x, int y) {
  return framework().sendMouseEvent(action, x, y);
}

int MorvaneKeldaAPIManager::changeWorkingDevice(bool working) {
  return framework().changeWorkingDevice(working);
}

int MorvaneKeldaAPIManager::requestDisplayResolution(int) { return framework().requestDisplayResolution(); }

int MorvaneKeldaAPIManager::requestDeviceName(int) { return framework().requestDeviceName(); }

int MorvaneKeldaAPIManager::sendCommonRequest(int, int requestId, unsigned char* data, int length) {
  return framework().sendCommonRequest(requestId, data, length);
}

int MorvaneKeldaAPIManager::sendCommonResponse(int, int requestId, unsigned char* data, int length) {
  return framework().sendCommonResponse(requestId, data, length);
}

int MorvaneKeldaAPIManager::sendClipBoard(int, unsigned char* utf8Text, int length) {
  return framework().sendClipBoard(utf8Text, length);
}

int MorvaneKeldaAPIManager::setFileRecvFolder(CString folder) {
  return framework().setFileRecvFolder(utf8(folder));
}

int MorvaneKeldaAPIManager::sendFile(CString path, CString relativePath, int) {
  return framework().sendFile(utf8(path), utf8(relativePath));
}

int MorvaneKeldaAPIManager::cancelSendFile() { return framework().cancelSendFile(); }

int MorvaneKeldaAPIManager::cancelRecvFile() { return framework().cancelRecvFile(); }

void MorvaneKeldaAPIManager::setHeartBeatTimeoutCounter(int counter) {
  MorvaneKeldaNamespace::Settings::getInstance().setHeartBeatTimeoutCounter(counter);
}
