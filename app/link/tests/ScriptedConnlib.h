// A connectivity library that a test scripts: the device lists it answers one after another,
// the results of its other calls, and a record of every call as a text ("ConnectionOpen 5 7246
// op 2 proto 6 client 0"). Put in while it lives (SetConnlibFunctions); any thread may call it.
#pragma once

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/ConnlibFunctions.h"

namespace device_test {

class ScriptedConnlib {
 public:
  // One answer of ConnlibGetDeviceList.
  struct List {
    int32_t result = CONNLIB_OK;
    std::vector<ConnlibDeviceEntry> entries;
  };

  ScriptedConnlib() {
    _table.Startup = [this] { return Next(_startupResults, "Startup"); };
    _table.Cleanup = [this] { Record("Cleanup"); };
    _table.StackOpen = [this](int32_t* stack) {
      Record("StackOpen");
      *stack = stackHandle;
      return stackOpenResult;
    };
    _table.StackClose = [this](int32_t stack) {
      Record("StackClose " + std::to_string(stack));
      return 0;
    };
    _table.StackRegisterNotification = [this](int32_t stack, const ConnlibNotificationParam* param) {
      const int32_t result = Next(_registerResults, nullptr);
      if (result == CONNLIB_OK && param && param->Category < 3) {
        std::lock_guard<std::mutex> hold(_lock);
        _registrations[param->Category] = *param;
      }
      Record("StackRegisterNotification " + std::to_string(stack) +
             (param ? " register " + std::to_string(param->Register) + " category " +
                          std::to_string(param->Category)
                    : std::string(" null")));
      return result;
    };
    _table.GetDeviceList = [this](ConnlibDeviceEntry** list, int32_t* count) -> int32_t {
      List answer;
      {
        std::lock_guard<std::mutex> hold(_lock);
        answer = _lists.empty() ? List{CONNLIB_NOT_READY, {}} : _lists.front();
        if (_lists.size() > 1) _lists.erase(_lists.begin());
      }
      Record("GetDeviceList");
      *list = nullptr;
      *count = 0;
      if (answer.result != CONNLIB_OK) return answer.result;
      *count = int32_t(answer.entries.size());
      if (!answer.entries.empty()) {
        *list = new ConnlibDeviceEntry[answer.entries.size()];
        std::memcpy(*list, answer.entries.data(), answer.entries.size() * sizeof(ConnlibDeviceEntry));
        std::lock_guard<std::mutex> hold(_lock);
        ++_blocksOut;
      }
      return CONNLIB_OK;
    };
    _table.GetDeviceListFree = [this](ConnlibDeviceEntry* list) {
      delete[] list;
      std::lock_guard<std::mutex> hold(_lock);
      --_blocksOut;
      return 0;
    };
    _table.DeviceOpen = [this](int32_t stack, const char* suid, int32_t* device) {
      Record("DeviceOpen " + std::to_string(stack) + " " + suid);
      *device = deviceHandle;
      return deviceOpenResult;
    };
    _table.DeviceClose = [this](int32_t device) { Record("DeviceClose " + std::to_string(device)); };
    _table.ConnectionOpen = [this](int32_t device, const ConnlibConnectionParam* p,
                                   int32_t* connection) -> int32_t {
      Record("ConnectionOpen " + std::to_string(device) + " " + std::to_string(p->RemotePort) + " op " +
             std::to_string(p->Operation) + " proto " + std::to_string(p->Protocol) + " client " +
             std::to_string(p->ClientPort));
      const int32_t result = connectionOpen ? connectionOpen(int(p->RemotePort)) : CONNLIB_OK;
      if (result == CONNLIB_OK) {
        std::lock_guard<std::mutex> hold(_lock);
        *connection = ++_lastConnection;
      }
      return result;
    };
    _table.ConnectionClose = [this](int32_t connection) {
      Record("ConnectionClose " + std::to_string(connection));
    };
    _table.ConnectionGetIpAddr = [this](int32_t connection, char* address) {
      Record("ConnectionGetIpAddr " + std::to_string(connection));
      std::strcpy(address, "127.0.0.1");
      return 0;
    };
    _table.ConnectionGetPort = [this](int32_t connection, int32_t* port) {
      Record("ConnectionGetPort " + std::to_string(connection));
      *port = forwardedPort;
      return 0;
    };
    _table.ConnectionGetClientIpAddr = [](int32_t, char*) -> int32_t { return CONNLIB_UNKNOWN_HANDLE; };
    _table.ConnectionGetClientPort = [](int32_t, int32_t*) -> int32_t { return CONNLIB_UNKNOWN_HANDLE; };
    SetConnlibFunctions(&_table);
  }
  ~ScriptedConnlib() { SetConnlibFunctions(nullptr); }
  ScriptedConnlib(const ScriptedConnlib&) = delete;
  ScriptedConnlib& operator=(const ScriptedConnlib&) = delete;

  // The answers of ConnlibGetDeviceList in order; the last is given again and again (none at
  // all: the service is not ready).
  void SetLists(std::vector<List> lists) {
    std::lock_guard<std::mutex> hold(_lock);
    _lists = std::move(lists);
  }
  // The results of ConnlibStartup in order, the last again and again.
  void SetStartupResults(std::vector<int32_t> results) {
    std::lock_guard<std::mutex> hold(_lock);
    _startupResults = std::move(results);
  }

  // The results of ConnlibStackRegisterNotification in order, the last again and again.
  void SetRegisterResults(std::vector<int32_t> results) {
    std::lock_guard<std::mutex> hold(_lock);
    _registerResults = std::move(results);
  }
  // The callback that the last successful registration of a category (1 device, 2
  // application) left; null when there is none.
  ConnlibNotificationCallback Callback(uint32_t category) {
    std::lock_guard<std::mutex> hold(_lock);
    const ConnlibNotificationParam& param = _registrations[category < 3 ? category : 0];
    return param.Register == 1 ? param.Callback : nullptr;
  }

  int32_t stackHandle = 7;
  int32_t stackOpenResult = 0;
  int32_t deviceHandle = 5;
  int32_t deviceOpenResult = 0;
  int32_t forwardedPort = 42000;
  // The result of opening a forward of a phone port; null: every open succeeds.
  std::function<int32_t(int phonePort)> connectionOpen;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls;
  }
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : Calls()) n += call.rfind(prefix, 0) == 0;
    return n;
  }
  bool WaitForCount(const std::string& prefix, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] {
      size_t n = 0;
      for (const std::string& call : _calls) n += call.rfind(prefix, 0) == 0;
      return n >= count;
    });
  }
  // Device-list blocks handed out and not given back.
  int BlocksOut() {
    std::lock_guard<std::mutex> hold(_lock);
    return _blocksOut;
  }

 private:
  void Record(std::string call) {
    std::lock_guard<std::mutex> hold(_lock);
    _calls.push_back(std::move(call));
    _changed.notify_all();
  }
  int32_t Next(std::vector<int32_t>& results, const char* name) {
    int32_t result = 0;
    {
      std::lock_guard<std::mutex> hold(_lock);
      if (!results.empty()) {
        result = results.front();
        if (results.size() > 1) results.erase(results.begin());
      }
    }
    if (name) Record(name);
    return result;
  }

  ConnlibFunctions _table;
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _calls;
  std::vector<List> _lists;
  std::vector<int32_t> _startupResults;
  std::vector<int32_t> _registerResults;
  ConnlibNotificationParam _registrations[3] = {};
  int _blocksOut = 0;
  int32_t _lastConnection = 0;
};

// A device entry laid out byte by byte as the library's record says: its suid at 4, the model
// name at 68, the serial number at 132, the device path at 200 and the online flag at 456.
inline ConnlibDeviceEntry DeviceEntry(const std::string& suid, const std::string& model,
                                      const std::string& serial, const std::string& path,
                                      uint32_t online = 1) {
  unsigned char bytes[476] = {};
  bytes[0] = 1;
  bytes[1] = 3;
  bytes[2] = 476 & 0xFF;
  bytes[3] = 476 >> 8;
  auto put = [&](size_t offset, size_t size, const std::string& text) {
    std::memcpy(bytes + offset, text.data(), std::min(size, text.size()));
  };
  put(4, 64, suid);
  put(68, 64, model);
  put(132, 64, serial);
  put(200, 256, path);
  for (int i = 0; i < 4; ++i) bytes[456 + i] = uint8_t(online >> (8 * i));
  ConnlibDeviceEntry entry;
  std::memcpy(&entry, bytes, sizeof entry);
  return entry;
}

}  // namespace device_test
