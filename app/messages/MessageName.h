// The "MSG" check of the decoders that walk their envelope themselves instead of following
// the common steps (the phone's pointer, file-URL, desktop-mode and resume messages).
#pragma once

#include <string_view>

#include "app/messages/Json.h"

namespace service_envelope {

// The value must be a string equal to name byte for byte; otherwise "Invalid JSON type(Tag :
// MSG)" or "Invalid JSON tag(Tag : MSG)" is logged and the answer is false.
bool CheckMessageName(const json::Value& value, std::string_view name);

}  // namespace service_envelope
