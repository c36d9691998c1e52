// The connectivity service (bin/pontisvc) with one simulated USB phone
// (tests/phonesim/usb_phone_run.py) in the test's folder: the phone first, then the service on
// the phone's backend, its library port one that the system chose and published in the run
// folder. KELDA_PONTIS_PORT is set to 0 in the test's own environment, so that the library
// and the indication find the published port. A phone made unplugged arrives only when the
// test plugs it in, after the service runs. Both programs end with the object, the service
// first.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace kelda_test {

class SimulatedUsbService {
 public:
  // portMaps: "PHONEPORT=LOCALPORT", a server of the test's behind a port of the phone.
  enum Plugging { PLUGGED, UNPLUGGED };
  explicit SimulatedUsbService(std::vector<std::string> portMaps = {}, Plugging plugging = PLUGGED)
      : _portMaps(std::move(portMaps)), _plugging(plugging) {}
  ~SimulatedUsbService() {
    _service.reset();
    _phone.reset();
  }

  // True once the phone is ready and the service listens; false with the reason otherwise.
  bool Start(std::string& whyNot) {
    const std::string root = std::getenv("KELDA_ROOT");
    const std::string sim = root + "/usbsim";
    ::mkdir(sim.c_str(), 0700);
    std::vector<std::string> phone = {"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/usb_phone_run.py", sim};
    if (_plugging == UNPLUGGED) phone.push_back("unplugged");
    phone.insert(phone.end(), _portMaps.begin(), _portMaps.end());
    _phone = std::make_unique<ChildProcess>(phone);
    std::string line;
    if (!_phone->WaitForPrefix("ready", line, std::chrono::seconds(20))) {
      whyNot = "the simulated phone never got ready";
      return false;
    }
    _service = std::make_unique<ChildProcess>(
        std::vector<std::string>{KELDA_BINARY_DIR "/bin/pontisvc"},
        std::map<std::string, std::string>{
            {"KELDA_SERVICE_NAME", "pontisvc"}, {"KELDA_PONTIS_PORT", "0"}, {"KELDA_USBSIM_DIR", sim}});
    const std::string portFile = root + "/run/pontisvc.port";
    struct stat st;
    for (int i = 0; i < 2000 && ::stat(portFile.c_str(), &st) != 0; ++i) ::usleep(10000);
    if (::stat(portFile.c_str(), &st) != 0) {
      whyNot = "the service never listened";
      return false;
    }
    ::setenv("KELDA_PONTIS_PORT", "0", 1);
    return true;
  }

  // The unplugged phone arrives; true once it listens.
  bool Plug() {
    std::string line;
    return _phone->WriteLine("plug") && _phone->WaitForPrefix("plugged", line, std::chrono::seconds(20));
  }

  ChildProcess& Phone() { return *_phone; }
  ChildProcess& Service() { return *_service; }

 private:
  const std::vector<std::string> _portMaps;
  const Plugging _plugging;
  std::unique_ptr<ChildProcess> _phone;
  std::unique_ptr<ChildProcess> _service;
};

}  // namespace kelda_test
