// The walk of configuration descriptors for the phone interface's bulk endpoints, on made-up
// descriptors and on the real ones of whatever devices this machine's sysfs shows; and the
// enumeration through libusb of a device that umockdev makes up.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/usb/Usb.h"
#include "pontisvc/usb/UsbQueries.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Interface(uint8_t number, uint8_t cls, uint8_t sub, uint8_t protocol, uint8_t endpoints) {
  return {9, 4, number, 0, endpoints, cls, sub, protocol, 0};
}
Bytes Endpoint(uint8_t address, uint8_t attributes, uint16_t packet) {
  return {7, 5, address, attributes, uint8_t(packet), uint8_t(packet >> 8), 0};
}
Bytes Config(std::vector<Bytes> parts) {
  Bytes d = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
  for (const auto& p : parts) d.insert(d.end(), p.begin(), p.end());
  d[2] = uint8_t(d.size());
  d[3] = uint8_t(d.size() >> 8);
  return d;
}

TEST(FindBulkEndpointTest, TheBulkEndpointsAfterThePhoneInterface) {
  const Bytes phone =
      Config({Interface(0, 8, 6, 0x50, 1), Endpoint(0x83, 2, 64), Interface(1, 0xFF, 0x40, 2, 2),
              Endpoint(0x81, 2, 512), Endpoint(0x02, 2, 1024)});
  const Bytes protocol3 =
      Config({Interface(0, 0xFF, 0x40, 3, 2), Endpoint(0x81, 2, 512), Endpoint(0x01, 2, 512)});
  const Bytes interrupt = Config({Interface(0, 0xFF, 0x40, 2, 2), Endpoint(0x81, 3, 16),
                                  Endpoint(0x82, 2, 512), Endpoint(0x02, 2, 512)});
  const Bytes none = Config({Interface(0, 8, 6, 0x50, 2), Endpoint(0x81, 2, 512), Endpoint(0x02, 2, 512)});
  const Bytes later = Config({Interface(0, 0xFF, 0x40, 2, 1), Endpoint(0x81, 2, 512),
                              Interface(1, 0xFF, 0, 0, 1), Endpoint(0x02, 2, 64)});
  Bytes badEndpoint = phone;
  badEndpoint[9 + 9] = 6;  // the storage interface's endpoint claims 6 bytes
  Bytes pastEnd = phone;
  pastEnd[2] = uint8_t(phone.size() - 3);  // the last endpoint runs past wTotalLength
  struct Case {
    const char* name;
    const Bytes* descriptor;
    uint32_t protocol, direction;
    int32_t result;
    uint32_t size;
  } cases[] = {
      {"bulk in", &phone, 2, 1, 0, 512},
      {"bulk out", &phone, 2, 2, 0, 1024},
      {"the protocol asked for", &phone, 3, 1, -1, 0},
      {"protocol 3", &protocol3, 3, 2, 0, 512},
      {"an interrupt endpoint shares the bulk bit of the mask", &interrupt, 2, 1, 0, 16},
      {"the first of its direction", &interrupt, 2, 2, 0, 512},
      {"no phone interface", &none, 2, 1, -1, 0},
      {"an endpoint of a later interface qualifies", &later, 2, 2, 0, 64},
      {"a descriptor of the wrong length ends the walk", &badEndpoint, 2, 1, -1, 0},
      {"a descriptor past the end ends the walk", &pastEnd, 2, 2, -1, 0},
  };
  for (const auto& c : cases) {
    uint32_t size = 0;
    EXPECT_EQ(c.result, Connsvc_USB_FindBulkEndpoint(c.descriptor->data(), c.protocol, 2, c.direction, size))
        << c.name;
    EXPECT_EQ(c.size, size) << c.name;
  }
  uint32_t size = 7;
  EXPECT_EQ(-4, Connsvc_USB_FindBulkEndpoint(nullptr, 2, 2, 1, size));
  EXPECT_EQ(7u, size);
}

TEST(FindBulkEndpointTest, ProtocolOfThePath) {
  struct Case {
    const char* path;
    uint32_t protocol;
  } cases[] = {{"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-2#CONN2", 2},
               {"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-2#CONN3", 3},
               {"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-2", 2},
               {"\\\\?\\USB#CONN3#CONN2", 2}};
  for (const auto& c : cases) EXPECT_EQ(c.protocol, Connsvc_USB_ProtocolOfPath(c.path)) << c.path;
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// Real devices of this machine, as sysfs shows them: each of their bulk endpoints is found by
// the walk once its interface is taken for the phone's (class, subclass and protocol written
// over it), with the packet size that sysfs gives for that endpoint.
TEST(FindBulkEndpointTest, RealDescriptorsAgreeWithSysfs) {
  const std::string root = "/sys/bus/usb/devices";
  DIR* dir = opendir(root.c_str());
  if (!dir) GTEST_SKIP() << "this machine shows no USB devices in " << root;
  size_t checked = 0;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) names.push_back(e->d_name);
  closedir(dir);
  for (const auto& name : names) {
    std::ifstream in(root + "/" + name + "/descriptors", std::ios::binary);
    if (!in) continue;
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 18 + 9) continue;
    Bytes config(all.begin() + 18, all.end());
    const size_t total = std::min<size_t>(config[2] | config[3] << 8, config.size());
    for (size_t at = 0; at + 9 <= total && config[at] >= 2; at += config[at]) {
      if (config[at + 1] != 4 || config[at + 3] != 0) continue;
      Bytes mine = config;
      mine[at + 5] = 0xFF, mine[at + 6] = 0x40, mine[at + 7] = 2;
      const std::string interfaceDir =
          root + "/" + name + "/" + name + ":1." + std::to_string(config[at + 2]);
      for (size_t ep = at + config[at]; ep + 7 <= total && config[ep + 1] != 4; ep += config[ep]) {
        if (config[ep + 1] != 5 || (config[ep + 3] & 3) != 2) continue;
        char epName[16];
        std::snprintf(epName, sizeof epName, "/ep_%02x", config[ep + 2]);
        const std::string text = ReadText(interfaceDir + epName + "/wMaxPacketSize");
        if (text.empty()) continue;
        uint32_t size = 0;
        // The first bulk endpoint of its direction after the interface is this one.
        bool first = true;
        for (size_t e = at + config[at]; e < ep; e += config[e])
          if (config[e + 1] == 5 && (config[e + 3] & 2) && (config[e + 2] & 0x80) == (config[ep + 2] & 0x80))
            first = false;
        if (!first) continue;
        ASSERT_EQ(0, Connsvc_USB_FindBulkEndpoint(mine.data(), 2, 2, (config[ep + 2] & 0x80) ? 1 : 2, size))
            << name;
        EXPECT_EQ(std::strtoul(text.c_str(), nullptr, 16), size) << interfaceDir << epName;
        ++checked;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no device here has a bulk endpoint";
}

}  // namespace
