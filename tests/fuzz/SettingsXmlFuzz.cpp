// Any bytes as the XML settings file that SSetting::Load reads.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "corvex/SSetting.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("Setting.xml", data, size);
  SSetting setting;
  if (!setting.Load(win::Utf8ToWide(path).c_str(), 0)) return 0;
  for (SettingChild* child = setting.GetFirstPosition(); child; child = setting.GetNext())
    for (const auto& [key, value] : child->Entries()) (void)value.GetLength();
  return 0;
}
