// The objects behind the handles and the tables that tie them together.
#include <algorithm>
#include <boost/pool/pool.hpp>
#include <cstring>

#include "pontis/core/Core.h"

namespace pontis {
namespace {

std::mutex gHandleTableLock;
std::map<int32_t, std::shared_ptr<Object>> gHandles;
std::atomic<int32_t> gNextHandle{1};

struct Pools {
  std::mutex lock;
  boost::pool<> request{kBlockSize};
  boost::pool<> response{kBlockSize};
  boost::pool<>& Of(Pool p) { return p == Pool::Request ? request : response; }
};
Pools& ThePools() {
  static auto* p = new Pools();
  return *p;
}

template <typename V>
void Erase(std::vector<V>& list, const V& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void BlockReturn::operator()(uint8_t* block) const {
  if (!block) return;
  auto& p = ThePools();
  std::lock_guard<std::mutex> lock(p.lock);
  p.Of(pool).free(block);
}

Block NewBlock(Pool pool) {
  auto& p = ThePools();
  std::lock_guard<std::mutex> lock(p.lock);
  return Block(static_cast<uint8_t*>(p.Of(pool).malloc()), BlockReturn{pool});
}

void ReleasePools() {
  auto& p = ThePools();
  std::lock_guard<std::mutex> lock(p.lock);
  p.request.release_memory();
  p.response.release_memory();
}

std::mutex& StackTableLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

std::vector<int32_t>& Stacks() {
  static auto* stacks = new std::vector<int32_t>();
  return *stacks;
}

std::vector<KnownDevice>& Devices() {
  static auto* devices = new std::vector<KnownDevice>();
  return *devices;
}

void ResetHandles() {
  std::lock_guard<std::mutex> lock(gHandleTableLock);
  gHandles.clear();
  gNextHandle = 1;
}

int32_t AllocateHandle(std::shared_ptr<Object> object) {
  std::lock_guard<std::mutex> lock(gHandleTableLock);
  const int32_t handle = gNextHandle.fetch_add(1);
  object->handle = handle;
  gHandles[handle] = std::move(object);
  return handle;
}

void ReleaseHandle(int32_t handle) {
  std::lock_guard<std::mutex> lock(gHandleTableLock);
  gHandles.erase(handle);
}

std::shared_ptr<Object> LookupAny(int32_t handle, Kind kind) {
  if (handle <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(gHandleTableLock);
  auto it = gHandles.find(handle);
  if (it == gHandles.end() || it->second->kind != kind) return nullptr;
  return it->second;
}

KnownDevice* FindKnownBySuid(const char* suid) {
  for (auto& d : Devices())
    if (std::strncmp(d.entry.suid, suid, sizeof d.entry.suid) == 0) return &d;
  return nullptr;
}

KnownDevice* FindKnownById(uint32_t deviceId) {
  for (auto& d : Devices())
    if (d.entry.ServiceDeviceId == deviceId) return &d;
  return nullptr;
}

void LinkDeviceHandle(const std::shared_ptr<DeviceHandleObject>& device) {
  if (KnownDevice* known = FindKnownBySuid(device->suid)) known->handles.push_back(device->handle);
  if (auto stack = Lookup<StackObject>(device->stack, KindStack)) stack->devices.push_back(device->handle);
}

void CloseDeviceHandle(int32_t handle) {
  auto device = Lookup<DeviceHandleObject>(handle, KindDevice);
  if (!device) return;
  ReleaseHandle(handle);
  if (KnownDevice* known = FindKnownBySuid(device->suid)) Erase(known->handles, handle);
  if (auto stack = Lookup<StackObject>(device->stack, KindStack)) Erase(stack->devices, handle);
  // Only local: the service learns nothing of it.
  for (int32_t connection : device->connections) ReleaseHandle(connection);
  device->connections.clear();
}

void UnlinkConnection(const std::shared_ptr<ConnectionObject>& connection) {
  ReleaseHandle(connection->handle);
  if (auto device = Lookup<DeviceHandleObject>(connection->device, KindDevice))
    Erase(device->connections, connection->handle);
}

void CloseStack(int32_t handle) {
  auto stack = Lookup<StackObject>(handle, KindStack);
  if (!stack) return;
  ReleaseHandle(handle);
  Erase(Stacks(), handle);
  const std::vector<int32_t> devices = stack->devices;
  for (int32_t device : devices) CloseDeviceHandle(device);
  if (stack->connection) Socket_Close(stack->connection);
  stack->connection.reset();
}

void RemoveKnownDevice(size_t index) {
  auto& devices = Devices();
  const std::vector<int32_t> handles = devices[index].handles;
  devices.erase(devices.begin() + long(index));
  for (int32_t handle : handles) CloseDeviceHandle(handle);
}

}  // namespace pontis
