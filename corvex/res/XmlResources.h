// Resources of type "XML" built into the library.
#pragma once

#include <string_view>

namespace corvex {

// Template of the media plug-ins' settings document, and of the backup settings document.
constexpr int kXmlMediaSettings = 4000;
constexpr int kXmlBackupSettings = 4001;

// The resource's bytes; empty for an id that names none.
std::string_view FindXmlResource(int id);

}  // namespace corvex
