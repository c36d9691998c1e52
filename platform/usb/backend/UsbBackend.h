// What each source of phone interfaces gives the USB area: the present interfaces, the
// device's facts, the opened channel and the watch for arrivals and removals. The libusb-1.0
// back end serves real devices, the simulated one the phones of KELDA_USBSIM_DIR; a path
// belongs to the back end that listed it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/usb/Usb.h"

namespace win::usb {

class UsbBackend {
 public:
  // An interface arrived (true) or went (false). Runs on the back end's own thread.
  using Watcher = std::function<void(bool arrival, const std::string& path)>;

  virtual ~UsbBackend() = default;
  // Whether the path is one of this back end's.
  virtual bool Owns(const std::string& path) const = 0;
  // Present phone interfaces, in a stable order. Any thread.
  virtual std::vector<std::string> Interfaces() = 0;
  virtual int Speed(const std::string& path) = 0;
  // The raw descriptors: the device descriptor followed by the configuration descriptors.
  virtual bool Descriptors(const std::string& path, std::vector<uint8_t>& out) = 0;
  virtual int StringDescriptor(const std::string& path, uint8_t index, uint16_t language, uint8_t* buffer,
                               size_t length) = 0;
  virtual ChannelPtr Open(const std::string& path, boost::asio::io_context& io, DWORD* error) = 0;
  // Starts telling the watcher (one at a time); false when this back end cannot watch.
  virtual bool Watch(Watcher watcher) = 0;
  virtual void Unwatch() = 0;
};

// The back ends in their order of listing: libusb's (when it initialises) first, then the
// simulated phones (when KELDA_USBSIM_DIR is set).
std::vector<UsbBackend*> UsbBackends();

std::unique_ptr<UsbBackend> MakeLibusbBackend();
std::unique_ptr<UsbBackend> MakeSimulatedBackend(const std::string& folder);

}  // namespace win::usb
