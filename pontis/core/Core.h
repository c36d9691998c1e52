// The inside of the connectivity library: the objects behind the handles and their tables,
// the connections to the service with the requests sent on them, and the notices turned into
// notifications for the application's callbacks.
//
// Threads: the exported functions run on the application's threads; one I/O thread runs every
// socket completion and the notice handling; the notifier thread calls the callbacks. Locks:
// StackTableLock before HandleTableLock; the notification queue's lock is held alone.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pontis/Connlib.h"
#include "pontisvc/common/RequestQueue.h"

namespace pontis {

// --- Message blocks: 1024 bytes from two pools ---------------------------------------------------
constexpr size_t kBlockSize = 1024;
enum class Pool { Request, Response };
struct BlockReturn {
  Pool pool;
  void operator()(uint8_t* block) const;
};
using Block = std::unique_ptr<uint8_t, BlockReturn>;
// A block of the pool, or null when memory is short. Any thread.
Block NewBlock(Pool pool);
// Gives the pools' memory back (ConnlibCleanup).
void ReleasePools();

// --- Connections to the service --------------------------------------------------------------------
struct ServiceConnection {
  std::shared_ptr<boost::asio::ip::tcp::socket> socket;
  boost::asio::ip::tcp::endpoint endpoint;
  bool own = false;  // the library's own (notices), not a stack's
  Block buffer{nullptr, BlockReturn{Pool::Response}};
  std::deque<std::pair<Block, uint32_t>> writes;  // I/O thread
  bool writing = false;
};
using ServiceConnectionPtr = std::shared_ptr<ServiceConnection>;

// How long a request waits for its response; tests shorten it.
extern std::atomic<uint32_t> gRequestTimeMs;

boost::asio::io_context& IoContext();
// Connects (blocking) and starts reading: 0, -1 refused, -2 no buffer.
int32_t Socket_Open(ServiceConnectionPtr& slot, bool own);
void Socket_Close(const ServiceConnectionPtr& connection);
// Sends a request and waits for its response: 0 and the status, or negative.
int32_t Request_SendAndWait(const ServiceConnectionPtr& connection, Block request, uint32_t size,
                            uint8_t* response, uint32_t& responseLength, uint32_t& status);
int32_t Request_SetMode(const ServiceConnectionPtr& connection, uint32_t mode);
int32_t Request_Version(const ServiceConnectionPtr& connection);
int32_t Request_DeviceScan(const ServiceConnectionPtr& connection);
struct ConnectionObject;
// CONNECTIONOPEN with the connection's parameter (its ports and id come back into it) and
// CONNECTIONCLOSE: 0 or negative.
int32_t Connection_Open(const ServiceConnectionPtr& connection, const char* suid, ConnectionObject& object);
int32_t Connection_Close(const ServiceConnectionPtr& connection, const char* suid, uint32_t serviceId);
// Runs the I/O thread if it does not run; stops it (and waits for it) at cleanup.
void StartIoThread();
void StopIoThread();
// The library's own connection.
ServiceConnectionPtr& OwnConnection();

// --- Objects and tables ------------------------------------------------------------------------------
enum Kind : int { KindStack = 1, KindDevice = 2, KindConnection = 3 };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  int32_t handle = 0;
};

struct StackObject : Object {
  StackObject() : Object(KindStack) {}
  ServiceConnectionPtr connection;
  std::vector<int32_t> devices;  // device handles, in opening order
  ConnlibNotificationParam deviceSlot = {};
  ConnlibNotificationParam appSlot = {};
};

struct DeviceHandleObject : Object {
  DeviceHandleObject() : Object(KindDevice) {}
  char suid[64] = {};
  int32_t stack = 0;
  std::vector<int32_t> connections;
};

struct ConnectionObject : Object {
  ConnectionObject() : Object(KindConnection) {}
  int32_t stack = 0;
  int32_t device = 0;
  ConnlibConnectionParam param = {};
  uint32_t localPort = 0;
  uint32_t clientPort = 0;
  uint32_t serviceId = 0;
};

struct KnownDevice {
  ConnlibDeviceEntry entry = {};
  std::vector<int32_t> handles;
};

// Guards the stack list, the device table, every object's lists and the registration slots.
std::mutex& StackTableLock();
std::vector<int32_t>& Stacks();
std::vector<KnownDevice>& Devices();

// The handle table: it owns the objects. Handles run 1, 2, 3 ... until the next start.
void ResetHandles();
int32_t AllocateHandle(std::shared_ptr<Object> object);
void ReleaseHandle(int32_t handle);
// The object of the handle and kind, or null.
template <typename T>
std::shared_ptr<T> Lookup(int32_t handle, Kind kind);
std::shared_ptr<Object> LookupAny(int32_t handle, Kind kind);
template <typename T>
std::shared_ptr<T> Lookup(int32_t handle, Kind kind) {
  return std::static_pointer_cast<T>(LookupAny(handle, kind));
}

// Under StackTableLock.
KnownDevice* FindKnownBySuid(const char* suid);
KnownDevice* FindKnownById(uint32_t deviceId);
void LinkDeviceHandle(const std::shared_ptr<DeviceHandleObject>& device);
void CloseDeviceHandle(int32_t handle);
void UnlinkConnection(const std::shared_ptr<ConnectionObject>& connection);
// Removes the stack from the list, closes its device handles and its service connection.
void CloseStack(int32_t handle);
void RemoveKnownDevice(size_t index);

// --- Notices -------------------------------------------------------------------------------------------
// A notice from the service, on the I/O thread.
void OnIndication(uint32_t type, uint8_t* message, uint32_t size);
// The library's own connection ended with the error value.
void OnServiceEnd(uint32_t code);
bool DeviceListReady();
int32_t Core_Start();
void Core_Stop();

}  // namespace pontis
