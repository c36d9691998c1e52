// A folder laid out as sysfs lists USB devices (/sys/bus/usb/devices): one sub-folder per node,
// named as sysfs names it ("usb1", "1-4", "1-4.2", "1-4.2:1.1"), holding the attribute files
// given, each one line as sysfs writes it.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace kelda_test {

inline void AddUsbNode(const std::string& root, const std::string& name,
                       std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
  ::mkdir(root.c_str(), 0700);
  const std::string folder = root + "/" + name;
  ::mkdir(folder.c_str(), 0700);
  for (const auto& [attribute, value] : attributes) std::ofstream(folder + "/" + attribute) << value << "\n";
}

}  // namespace kelda_test
