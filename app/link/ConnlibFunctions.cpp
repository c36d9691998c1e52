#include "app/link/ConnlibFunctions.h"

#include <atomic>

namespace {

std::atomic<const ConnlibFunctions*> g_table{nullptr};

}  // namespace

const ConnlibFunctions& LibpontisFunctions() {
  static const ConnlibFunctions table = {
      ConnlibStartup,
      ConnlibCleanup,
      ConnlibGetDeviceList,
      ConnlibGetDeviceListFree,
      ConnlibStackOpen,
      ConnlibStackClose,
      ConnlibStackRegisterNotification,
      ConnlibDeviceOpen,
      ConnlibDeviceClose,
      ConnlibConnectionOpen,
      ConnlibConnectionClose,
      ConnlibConnectionGetIpAddr,
      ConnlibConnectionGetPort,
      ConnlibConnectionGetClientIpAddr,
      ConnlibConnectionGetClientPort,
  };
  return table;
}

const ConnlibFunctions& Connlib() {
  const ConnlibFunctions* table = g_table.load(std::memory_order_acquire);
  return table ? *table : LibpontisFunctions();
}

void SetConnlibFunctions(const ConnlibFunctions* table) { g_table.store(table, std::memory_order_release); }
