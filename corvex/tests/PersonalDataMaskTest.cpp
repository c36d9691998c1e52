#include <gtest/gtest.h>

#include "corvex/PersonalData.h"

namespace {

TEST(PersonalDataMaskTest, AddressesAndSerialsOfSystemReports) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"GENERAL.HWADDR:AA\\:BB\\:CC\\:DD\\:EE\\:01\n", "GENERAL.HWADDR:********\n"},
      {"link/ether 3c:22:fb:0a:1b:2c brd ff:ff:ff:ff:ff:ff", "link/ether ******** brd ********"},
      {"IP4.ADDRESS[1]:192.168.1.23/24\nIP4.GATEWAY:10.0.0.1",
       "IP4.ADDRESS[1]:********/24\nIP4.GATEWAY:********"},
      {"IP6.ADDRESS[1]:fe80\\:\\:a1b2\\:3cff\\:fe4d\\:5e6f/64", "IP6.ADDRESS[1]:********/64"},
      {"inet6 2001:db8:85a3::8a2e:370:7334 scope global", "inet6 ******** scope global"},
      {"lo ::1", "lo ********"},
      {"    SerialNumber: R58M12345AB\r\nnext", "    SerialNumber: ********\r\nnext"},
      {"SerialNumber:\n", "SerialNumber:\n"},
      // Times, versions and words stay.
      {"2024-03-05T14:07:09+0100 kernel: usb 1-2: new device",
       "2024-03-05T14:07:09+0100 kernel: usb 1-2: new device"},
      {"OpenGL version string: 4.6 (Compatibility Profile) Mesa 22.3.6",
       "OpenGL version string: 4.6 (Compatibility Profile) Mesa 22.3.6"},
      {"GENERAL.DEVICE:wlp2s0 GENERAL.TYPE:wifi", "GENERAL.DEVICE:wlp2s0 GENERAL.TYPE:wifi"},
      {"v1.2.3.4 300.1.1.1 1.2.3.4.5", "v1.2.3.4 300.1.1.1 1.2.3.4.5"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, corvex::MaskPersonalData(c.in)) << c.in;
}

}  // namespace
