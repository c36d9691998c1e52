// The connectivity library as the phone link calls it: one table of its functions, the
// functions of libpontis.so unless a test has put in a table of its own that scripts them.
// Every call of the link goes through Connlib(), so that the device-list search, the port
// forwarding, the start-up and the device notifier can be driven without a service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "pontis/Connlib.h"

struct ConnlibFunctions {
  std::function<int32_t()> Startup;
  std::function<void()> Cleanup;
  std::function<int32_t(ConnlibDeviceEntry** list, int32_t* count)> GetDeviceList;
  std::function<int32_t(ConnlibDeviceEntry* list)> GetDeviceListFree;
  std::function<int32_t(int32_t* stack)> StackOpen;
  std::function<int32_t(int32_t stack)> StackClose;
  std::function<int32_t(int32_t stack, const ConnlibNotificationParam* param)> StackRegisterNotification;
  std::function<int32_t(int32_t stack, const char* suid, int32_t* device)> DeviceOpen;
  std::function<void(int32_t device)> DeviceClose;
  std::function<int32_t(int32_t device, const ConnlibConnectionParam* param, int32_t* connection)>
      ConnectionOpen;
  std::function<void(int32_t connection)> ConnectionClose;
  std::function<int32_t(int32_t connection, char* address)> ConnectionGetIpAddr;
  std::function<int32_t(int32_t connection, int32_t* port)> ConnectionGetPort;
  std::function<int32_t(int32_t connection, char* address)> ConnectionGetClientIpAddr;
  std::function<int32_t(int32_t connection, int32_t* port)> ConnectionGetClientPort;
};

// libpontis.so's functions, one for each slot.
const ConnlibFunctions& LibpontisFunctions();

// The table in use. Any thread.
const ConnlibFunctions& Connlib();

// A text field of a library record, read within the field whether or not it is terminated.
template <size_t N>
std::string ConnlibFieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// A text field that must end within itself: false, and out untouched, when no terminator is
// found in its N bytes.
template <size_t N>
bool ConnlibTerminatedText(const char (&field)[N], std::string& out) {
  const size_t length = strnlen(field, N);
  if (length == N) return false;
  out.assign(field, length);
  return true;
}

// Puts in another table (null: libpontis.so's again). The caller keeps it alive while it is
// in use; it is put in before the threads that call it start and taken out after they end.
void SetConnlibFunctions(const ConnlibFunctions* table);
