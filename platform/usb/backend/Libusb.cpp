// Real devices through libusb-1.0: the interfaces of class 0xFF, subclass 0x40, protocol 2 or
// 3 of every device it lists, the interface claimed for the channel with asynchronous bulk
// transfers, and its hotplug notices for arrivals and removals. One thread handles libusb's
// events; completions are handed to the channel's I/O context.
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/usb/backend/UsbBackend.h"

namespace win::usb {
namespace {

namespace asio = boost::asio;

// Where the device sits, as sysfs names it: "<bus>-<port>.<port>...".
std::string WhereOf(libusb_device* device) {
  uint8_t ports[8];
  const int n = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string where = std::to_string(libusb_get_bus_number(device));
  for (int i = 0; i < n; ++i) where += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
  return where;
}

// The raw descriptors as sysfs holds them: the device descriptor, then configuration 0.
bool RawDescriptors(libusb_device* device, std::vector<uint8_t>& out) {
  libusb_device_descriptor dd;
  if (libusb_get_device_descriptor(device, &dd) != 0) return false;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_config_descriptor(device, 0, &config) != 0) return false;
  out.assign(reinterpret_cast<const uint8_t*>(&dd), reinterpret_cast<const uint8_t*>(&dd) + 18);
  // The parsed form does not keep the raw bytes: the walk wants what the device sent, so the
  // configuration is written back out in descriptor order.
  const uint8_t head[9] = {9,
                           2,
                           0,
                           0,
                           config->bNumInterfaces,
                           config->bConfigurationValue,
                           config->iConfiguration,
                           config->bmAttributes,
                           config->MaxPower};
  const size_t start = out.size();
  out.insert(out.end(), head, head + 9);
  out.insert(out.end(), config->extra, config->extra + config->extra_length);
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    for (int a = 0; a < config->interface[i].num_altsetting; ++a) {
      const libusb_interface_descriptor& id = config->interface[i].altsetting[a];
      const uint8_t in[9] = {9,
                             4,
                             id.bInterfaceNumber,
                             id.bAlternateSetting,
                             id.bNumEndpoints,
                             id.bInterfaceClass,
                             id.bInterfaceSubClass,
                             id.bInterfaceProtocol,
                             id.iInterface};
      out.insert(out.end(), in, in + 9);
      out.insert(out.end(), id.extra, id.extra + id.extra_length);
      for (int e = 0; e < id.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ed = id.endpoint[e];
        const uint8_t ep[7] = {7,
                               5,
                               ed.bEndpointAddress,
                               ed.bmAttributes,
                               uint8_t(ed.wMaxPacketSize),
                               uint8_t(ed.wMaxPacketSize >> 8),
                               ed.bInterval};
        out.insert(out.end(), ep, ep + 7);
        out.insert(out.end(), ed.extra, ed.extra + ed.extra_length);
      }
    }
  }
  const size_t total = out.size() - start;
  out[start + 2] = uint8_t(total);
  out[start + 3] = uint8_t(total >> 8);
  libusb_free_config_descriptor(config);
  return true;
}

// The phone interface's path of the device, or empty.
std::string PathOf(libusb_device* device) {
  std::vector<uint8_t> d;
  uint8_t number = 0, protocol = 0;
  if (!RawDescriptors(device, d) || !FindPhoneInterface(d.data() + 18, d.size() - 18, number, protocol))
    return {};
  return InterfacePath(uint16_t(d[8] | d[9] << 8), uint16_t(d[10] | d[11] << 8), number, WhereOf(device),
                       protocol);
}

DWORD ErrorOfTransfer(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return ERROR_SUCCESS;
    case LIBUSB_TRANSFER_CANCELLED:
      return ERROR_OPERATION_ABORTED;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return ERROR_DEVICE_NOT_CONNECTED;
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

class LibusbBackend;

class LibusbChannel : public Channel, public std::enable_shared_from_this<LibusbChannel> {
 public:
  LibusbChannel(asio::io_context& io, libusb_device_handle* handle, int interfaceNumber, uint8_t in,
                uint8_t out, uint16_t inPacket)
      : _io(io), _handle(handle), _interface(interfaceNumber), _in(in), _out(out), _inPacket(inPacket) {}
  ~LibusbChannel() override {
    libusb_release_interface(_handle, _interface);
    libusb_close(_handle);
  }

  void Read(uint8_t* buffer, size_t size, Completion done) override {
    // Whole packets, so that a packet never arrives into room too small for it.
    const size_t whole = size >= _inPacket && _inPacket ? size - size % _inPacket : size;
    Submit(_in, buffer, whole, std::move(done));
  }

  void Write(const uint8_t* data, size_t size, Completion done) override {
    Submit(_out, const_cast<uint8_t*>(data), size, std::move(done));
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(_lock);
    _open = false;
    for (auto* t : _pending) libusb_cancel_transfer(t);
  }

  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(_lock);
    return _open;
  }

 private:
  struct Pending {
    std::shared_ptr<LibusbChannel> channel;
    Completion done;
  };

  void Submit(uint8_t endpoint, uint8_t* data, size_t size, Completion done) {
    std::lock_guard<std::mutex> lock(_lock);
    libusb_transfer* t = _open ? libusb_alloc_transfer(0) : nullptr;
    if (!t) {
      asio::post(_io, [done = std::move(done)] { done(ERROR_OPERATION_ABORTED, 0); });
      return;
    }
    libusb_fill_bulk_transfer(t, _handle, endpoint, data, int(size), &LibusbChannel::OnTransfer,
                              new Pending{shared_from_this(), std::move(done)}, 0);
    if (libusb_submit_transfer(t) != 0) {
      auto* p = static_cast<Pending*>(t->user_data);
      asio::post(_io, [done = std::move(p->done)] { done(ERROR_DEVICE_NOT_CONNECTED, 0); });
      delete p;
      libusb_free_transfer(t);
      return;
    }
    _pending.push_back(t);
  }

  // On libusb's event thread.
  static void LIBUSB_CALL OnTransfer(libusb_transfer* t) {
    auto* p = static_cast<Pending*>(t->user_data);
    const DWORD error = ErrorOfTransfer(t->status);
    const size_t bytes = size_t(t->actual_length);
    {
      std::lock_guard<std::mutex> lock(p->channel->_lock);
      auto& pending = p->channel->_pending;
      pending.erase(std::remove(pending.begin(), pending.end(), t), pending.end());
    }
    // The last reference goes on the I/O context, never on the event thread.
    asio::post(p->channel->_io, [channel = std::move(p->channel), done = std::move(p->done), error, bytes] {
      done(error, bytes);
    });
    delete p;
    libusb_free_transfer(t);
  }

  asio::io_context& _io;
  libusb_device_handle* const _handle;
  const int _interface;
  const uint8_t _in, _out;
  const uint16_t _inPacket;
  mutable std::mutex _lock;
  bool _open = true;
  std::vector<libusb_transfer*> _pending;
};

class LibusbBackend : public UsbBackend {
 public:
  explicit LibusbBackend(libusb_context* context) : _context(context) {
    _events = std::thread([this] {
      while (!_stopping) libusb_handle_events_completed(_context, nullptr);
    });
  }
  ~LibusbBackend() override {
    Unwatch();
    _stopping = true;
    libusb_interrupt_event_handler(_context);
    _events.join();
    libusb_exit(_context);
  }

  bool Owns(const std::string& path) const override { return path.find("#SIM-") == std::string::npos; }

  std::vector<std::string> Interfaces() override {
    std::vector<std::string> paths;
    ForEachDevice([&](libusb_device* device) {
      std::string path = PathOf(device);
      if (!path.empty()) paths.push_back(std::move(path));
      return false;
    });
    return paths;
  }

  int Speed(const std::string& path) override {
    int speed = -1;
    Find(path, [&](libusb_device* device) { speed = libusb_get_device_speed(device); });
    return speed;
  }

  bool Descriptors(const std::string& path, std::vector<uint8_t>& out) override {
    bool found = false;
    Find(path, [&](libusb_device* device) { found = RawDescriptors(device, out); });
    return found;
  }

  int StringDescriptor(const std::string& path, uint8_t index, uint16_t language, uint8_t* buffer,
                       size_t length) override {
    int n = -1;
    Find(path, [&](libusb_device* device) {
      libusb_device_handle* handle = nullptr;
      if (libusb_open(device, &handle) != 0) return;
      n = libusb_get_string_descriptor(handle, index, language, buffer, int(length));
      if (n < 0) n = -1;
      libusb_close(handle);
    });
    return n;
  }

  ChannelPtr Open(const std::string& path, asio::io_context& io, DWORD* error) override {
    ChannelPtr channel;
    DWORD why = ERROR_FILE_NOT_FOUND;
    Find(path, [&](libusb_device* device) {
      libusb_config_descriptor* config = nullptr;
      if (libusb_get_config_descriptor(device, 0, &config) != 0) return;
      int number = -1;
      uint8_t in = 0, out = 0;
      uint16_t inPacket = 0;
      for (int i = 0; i < config->bNumInterfaces && number < 0; ++i) {
        const libusb_interface_descriptor& id = config->interface[i].altsetting[0];
        if (id.bInterfaceClass != 0xFF || id.bInterfaceSubClass != 0x40) continue;
        number = id.bInterfaceNumber;
        for (int e = 0; e < id.bNumEndpoints; ++e) {
          const auto& ed = id.endpoint[e];
          if ((ed.bmAttributes & 3) != LIBUSB_TRANSFER_TYPE_BULK) continue;
          if (ed.bEndpointAddress & 0x80) {
            in = ed.bEndpointAddress;
            inPacket = ed.wMaxPacketSize;
          } else {
            out = ed.bEndpointAddress;
          }
        }
      }
      libusb_free_config_descriptor(config);
      libusb_device_handle* handle = nullptr;
      if (number < 0 || !in || !out) return;
      if (libusb_open(device, &handle) != 0) {
        why = ERROR_ACCESS_DENIED;
        return;
      }
      libusb_set_auto_detach_kernel_driver(handle, 1);
      if (libusb_claim_interface(handle, number) != 0) {
        why = ERROR_SHARING_VIOLATION;
        libusb_close(handle);
        return;
      }
      channel = std::make_shared<LibusbChannel>(io, handle, number, in, out, inPacket);
    });
    if (!channel && error) *error = why;
    return channel;
  }

  bool Watch(Watcher watcher) override {
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return false;
    {
      std::lock_guard<std::mutex> lock(_watchLock);
      _watcher = std::move(watcher);
    }
    return libusb_hotplug_register_callback(
               _context,
               libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
               LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
               LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBackend::OnHotplug, this, &_hotplug) == 0;
  }

  void Unwatch() override {
    if (_hotplug) libusb_hotplug_deregister_callback(_context, _hotplug);
    _hotplug = 0;
    std::lock_guard<std::mutex> lock(_watchLock);
    _watcher = nullptr;
    _paths.clear();
  }

 private:
  template <typename F>
  void ForEachDevice(F f) {
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(_context, &list);
    for (ssize_t i = 0; i < n; ++i)
      if (f(list[i])) break;
    if (n >= 0) libusb_free_device_list(list, 1);
  }

  template <typename F>
  void Find(const std::string& path, F f) {
    ForEachDevice([&](libusb_device* device) {
      if (PathOf(device) != path) return false;
      f(device);
      return true;
    });
  }

  // On libusb's event thread; a device that has left has its descriptors no more, so its path
  // is the one remembered from its arrival.
  static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                   void* self) {
    auto* b = static_cast<LibusbBackend*>(self);
    std::lock_guard<std::mutex> lock(b->_watchLock);
    if (!b->_watcher) return 0;
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
      const std::string path = PathOf(device);
      if (path.empty()) return 0;
      b->_paths[device] = path;
      b->_watcher(true, path);
    } else if (auto it = b->_paths.find(device); it != b->_paths.end()) {
      const std::string path = it->second;
      b->_paths.erase(it);
      b->_watcher(false, path);
    }
    return 0;
  }

  libusb_context* const _context;
  std::atomic<bool> _stopping{false};
  std::thread _events;
  std::mutex _watchLock;
  Watcher _watcher;
  libusb_hotplug_callback_handle _hotplug = 0;
  std::map<libusb_device*, std::string> _paths;
};

}  // namespace

std::unique_ptr<UsbBackend> MakeLibusbBackend() {
  libusb_context* context = nullptr;
  // Without a USB bus (a container, a machine without USB) there is nothing to find.
  if (libusb_init(&context) != 0) return nullptr;
  return std::make_unique<LibusbBackend>(context);
}

}  // namespace win::usb
