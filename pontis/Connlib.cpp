// The library's fifteen exported functions: the order of their checks decides their results,
// and nothing changes when a check fails.
#define PONTIS_BUILDING 1
#include "pontis/Connlib.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pontis/core/Core.h"
#include "pontisvc/common/ConnLog.h"

using namespace pontis;

namespace {

enum State : int32_t { Initial = 0, Starting = 1, Started = 2, Stopping = 3, Stopped = 4 };
std::atomic<int32_t> gState{Initial};

constexpr const char* kServiceAddress = "127.0.0.1";
constexpr uint32_t kCategoryRequest = CONNLOG_CATEGORY_REQUEST;
constexpr uint32_t kCategoryParam = 2;

bool HeaderIs(const ConnlibRecordHeader& h, uint8_t type, uint8_t revision, uint16_t size) {
  return h.Type == type && h.Revision == revision && h.Size == size;
}

#define LIB_LOG(category, format, ...) \
  ConnLog_Print(category, 1, __func__, __LINE__, true, format __VA_OPT__(, ) __VA_ARGS__)

int32_t GetAddress(int32_t connection, char* address) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (connection <= 0 || !address) return CONNLIB_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(StackTableLock());
  if (!Lookup<ConnectionObject>(connection, KindConnection)) return CONNLIB_UNKNOWN_HANDLE;
  // A forwarded connection is always reached on the service's own address.
  std::memcpy(address, kServiceAddress, std::strlen(kServiceAddress) + 1);
  return CONNLIB_OK;
}

}  // namespace

extern "C" {

int32_t ConnlibStartup(void) {
  ConnLog_Init(CONNLOG_LIBRARY);
  CONN_TRACE(CONNLOG_CATEGORY_LIBRARY, 2, L"version 2.17.20.0");
  const int32_t state = gState;
  if (state == Starting || state == Started) return CONNLIB_ALREADY_STARTED;
  gState = Starting;
  ResetHandles();
  const int32_t result = Core_Start();
  if (result < 0) {
    ConnlibCleanup();
    return result;
  }
  gState = Started;
  return CONNLIB_OK;
}

void ConnlibCleanup(void) {
  const int32_t state = gState;
  if (state == Stopping || state == Stopped) return;
  gState = Stopping;
  StopIoThread();
  Core_Stop();
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    while (!Stacks().empty()) CloseStack(Stacks().front());
  }
  StopIoThread();
  ReleasePools();
  gState = Stopped;
}

int32_t ConnlibGetDeviceList(ConnlibDeviceEntry** list, int32_t* count) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (!list || !count) return CONNLIB_INVALID_ARGUMENT;
  if (!DeviceListReady()) return CONNLIB_NOT_READY;
  std::lock_guard<std::mutex> lock(StackTableLock());
  const auto& devices = Devices();
  *count = int32_t(devices.size());
  *list = nullptr;
  if (devices.empty()) return CONNLIB_OK;
  auto* block = static_cast<ConnlibDeviceEntry*>(std::calloc(devices.size(), sizeof(ConnlibDeviceEntry)));
  if (!block) return CONNLIB_NO_MEMORY;
  for (size_t i = 0; i < devices.size(); ++i) block[i] = devices[i].entry;
  *list = block;
  return CONNLIB_OK;
}

int32_t ConnlibGetDeviceListFree(ConnlibDeviceEntry* list) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (!list) return CONNLIB_INVALID_ARGUMENT;
  std::free(list);
  return CONNLIB_OK;
}

int32_t ConnlibStackOpen(int32_t* stack) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (!stack) return CONNLIB_INVALID_ARGUMENT;
  auto object = std::shared_ptr<StackObject>(new (std::nothrow) StackObject);
  if (!object) return CONNLIB_NO_MEMORY;
  const int32_t handle = AllocateHandle(object);
  int32_t result = Socket_Open(object->connection, false);
  if (result == 0) result = Request_Version(object->connection);
  if (result == 0) result = Request_SetMode(object->connection, 2);
  if (result != 0) {
    Socket_Close(object->connection);
    ReleaseHandle(handle);
    return result;
  }
  std::lock_guard<std::mutex> lock(StackTableLock());
  Stacks().push_back(handle);
  *stack = handle;
  return CONNLIB_OK;
}

int32_t ConnlibStackClose(int32_t stack) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (stack <= 0) return CONNLIB_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(StackTableLock());
  if (!Lookup<StackObject>(stack, KindStack)) return CONNLIB_UNKNOWN_HANDLE;
  CloseStack(stack);
  return CONNLIB_OK;
}

int32_t ConnlibStackRegisterNotification(int32_t stack, const ConnlibNotificationParam* param) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (stack <= 0 || !param) return CONNLIB_INVALID_ARGUMENT;
  if (!HeaderIs(param->Header, 1, 1, sizeof(ConnlibNotificationParam))) return CONNLIB_VERSION_MISMATCH;
  std::lock_guard<std::mutex> lock(StackTableLock());
  auto object = Lookup<StackObject>(stack, KindStack);
  if (!object) return CONNLIB_UNKNOWN_STACK;
  ConnlibNotificationParam* slot = param->Category == CONN_NOTI_CATEGORY_DEVICE ? &object->deviceSlot
                                   : param->Category == CONN_NOTI_CATEGORY_APP  ? &object->appSlot
                                                                                : nullptr;
  if (slot) *slot = param->Register == 1 ? *param : ConnlibNotificationParam{};
  return CONNLIB_OK;
}

int32_t ConnlibDeviceOpen(int32_t stack, const char* suid, int32_t* device) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (stack <= 0 || !suid || !device) return CONNLIB_INVALID_ARGUMENT;
  auto object = std::shared_ptr<DeviceHandleObject>(new (std::nothrow) DeviceHandleObject);
  if (!object) return CONNLIB_NO_MEMORY;
  std::strncpy(object->suid, suid, sizeof object->suid - 1);
  object->stack = stack;
  std::lock_guard<std::mutex> lock(StackTableLock());
  const int32_t handle = AllocateHandle(object);
  LinkDeviceHandle(object);
  *device = handle;
  return CONNLIB_OK;
}

void ConnlibDeviceClose(int32_t device) {
  if (gState != Started || device <= 0) return;
  std::lock_guard<std::mutex> lock(StackTableLock());
  CloseDeviceHandle(device);
}

int32_t ConnlibConnectionOpen(int32_t device, const ConnlibConnectionParam* param, int32_t* connection) {
  if (gState != Started) {
    LIB_LOG(kCategoryRequest, L"Connectivity library not started state : %d", int(gState.load()));
    return CONNLIB_NOT_STARTED;
  }
  if (device <= 0 || !param) {
    LIB_LOG(kCategoryRequest, L"hDevice or Param is invalid value");
    return CONNLIB_INVALID_ARGUMENT;
  }
  if (!connection) {
    LIB_LOG(kCategoryRequest, L"hConnection is NULL");
    return CONNLIB_INVALID_ARGUMENT;
  }
  if (!HeaderIs(param->Header, 1, 1, sizeof(ConnlibConnectionParam))) {
    LIB_LOG(kCategoryParam, L"Version mismatch");
    LIB_LOG(kCategoryParam, L"Lib Header Type : %d, Header Rev : %d, Header Size : %d", 1, 1,
            int(sizeof(ConnlibConnectionParam)));
    LIB_LOG(kCategoryParam, L"Application Header Type : %d, Header Rev : %d, Header Size : %d",
            int(param->Header.Type), int(param->Header.Revision), int(param->Header.Size));
    return CONNLIB_VERSION_MISMATCH;
  }
  if (param->Operation == 3 && (param->Protocol != 17 || param->ClientPort == 0)) {
    LIB_LOG(kCategoryParam,
            L"Bidirectino must be UDP protocol and have clientport. operation : %d, protocol : %d, "
            L"clientport : %d",
            int(param->Operation), int(param->Protocol), int(param->ClientPort));
    return CONNLIB_NOT_BIDIRECTIONAL;
  }
  auto object = std::shared_ptr<ConnectionObject>(new (std::nothrow) ConnectionObject);
  ServiceConnectionPtr service;
  char suid[64] = {};
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    auto handleObject = object ? Lookup<DeviceHandleObject>(device, KindDevice) : nullptr;
    if (!handleObject) {
      LIB_LOG(kCategoryRequest, L"ConnLibCore_Connection_New failed");
      return CONNLIB_NO_MEMORY;
    }
    object->device = device;
    object->stack = handleObject->stack;
    object->param = *param;
    std::memcpy(suid, handleObject->suid, sizeof suid);
    if (auto stack = Lookup<StackObject>(object->stack, KindStack)) service = stack->connection;
  }
  const int32_t handle = AllocateHandle(object);
  const int32_t result = service ? Connection_Open(service, suid, *object) : CONNLIB_INVALID_ARGUMENT;
  if (result != 0) {
    LIB_LOG(kCategoryRequest, L"ConnLibCore_Connection_Open failed. Status : %d", int(result));
    ReleaseHandle(handle);
    return result;
  }
  std::lock_guard<std::mutex> lock(StackTableLock());
  if (auto handleObject = Lookup<DeviceHandleObject>(device, KindDevice))
    handleObject->connections.push_back(handle);
  *connection = handle;
  return CONNLIB_OK;
}

void ConnlibConnectionClose(int32_t connection) {
  if (gState != Started || connection <= 0) return;
  std::shared_ptr<ConnectionObject> object;
  ServiceConnectionPtr service;
  char suid[64] = {};
  {
    std::lock_guard<std::mutex> lock(StackTableLock());
    object = Lookup<ConnectionObject>(connection, KindConnection);
    if (!object) return;
    UnlinkConnection(object);
    if (auto device = Lookup<DeviceHandleObject>(object->device, KindDevice))
      std::memcpy(suid, device->suid, sizeof suid);
    if (auto stack = Lookup<StackObject>(object->stack, KindStack)) service = stack->connection;
  }
  // The wait for the service's answer holds no lock: notices go on meanwhile.
  const int32_t result =
      service ? Connection_Close(service, suid, object->serviceId) : CONNLIB_INVALID_ARGUMENT;
  CONN_TRACE(kCategoryRequest, 2, L"connection %d closed: %d", connection, result);
}

int32_t ConnlibConnectionGetIpAddr(int32_t connection, char* address) {
  return GetAddress(connection, address);
}

int32_t ConnlibConnectionGetClientIpAddr(int32_t connection, char* address) {
  return GetAddress(connection, address);
}

int32_t ConnlibConnectionGetPort(int32_t connection, int32_t* port) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (connection == 0 || !port) return CONNLIB_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(StackTableLock());
  auto object = Lookup<ConnectionObject>(connection, KindConnection);
  if (!object) {
    *port = 0;
    return CONNLIB_UNKNOWN_HANDLE;
  }
  *port = int32_t(object->localPort);
  return CONNLIB_OK;
}

int32_t ConnlibConnectionGetClientPort(int32_t connection, int32_t* port) {
  if (gState != Started) return CONNLIB_NOT_STARTED;
  if (!port) return CONNLIB_INVALID_ARGUMENT;
  if (connection <= 0) {
    *port = 0;
    return CONNLIB_INVALID_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(StackTableLock());
  auto object = Lookup<ConnectionObject>(connection, KindConnection);
  if (!object) {
    *port = 0;
    return CONNLIB_UNKNOWN_HANDLE;
  }
  *port = int32_t(object->clientPort);
  return CONNLIB_OK;
}

}  // extern "C"
