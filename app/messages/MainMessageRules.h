// The steps that the main control channel's messages share on top of the envelope's.
//
// The main channel's decoders name their "MSG" value in the line for a value that is not an
// object and walk the members once, in order; the first error ends the decode. The state,
// keep-alive and call messages fail on a key they do not read (StrictRules); the others log it
// and go on (service_envelope::CommonRules).
#pragma once

#include <functional>
#include <string_view>

#include "app/messages/ServiceMessage.h"

namespace MorvaneKeldaMain {

// One "MSG" name, which also tags the line for a value that is not an object; a key that the
// class does not read fails with "Invalid message tag : <key>".
service_envelope::Rules StrictRules(std::string_view name, unsigned kinds,
                                    std::function<bool(const json::Value&)> param, bool result = false,
                                    bool reason = false);

// "PARAM" of a message that carries none: only null is accepted; anything else logs
// "Invalid JSON type.(type : <type number>)".
bool DecodeNoParam(const json::Value& value);

// Logs "Invalid JSON type.(type : <type number>)", the line for a "PARAM" of the wrong type,
// and answers false.
bool ParamTypeError(const json::Value& value);

}  // namespace MorvaneKeldaMain
