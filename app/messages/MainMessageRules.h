// The steps that the main control channel's messages share on top of the envelope's.
//
// The main channel's decoders name their "MSG" value in the line for a value that is not an
// object and walk the members once, in order; the first error ends the decode. The state,
// keep-alive and call messages fail on a key they do not read (StrictRules); the others log it
// and go on (service_envelope::CommonRules).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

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

using service_envelope::ParamTypeError;

using service_envelope::CodeTypeError;

// A member hook (service_envelope::Rules::member) for the classes whose "MSG" check departs
// from the common one: the value must be a string ("Invalid JSON type(Tag : MSG)") equal to
// one of names ("Invalid JSON tag(Tag : <mismatchTag>)"); matched, when given, learns which.
std::function<service_envelope::Member(const json::Pair&)> NameHook(
    std::vector<std::string_view> names, std::string_view mismatchTag,
    std::function<void(size_t index)> matched = {});

// The lists that travel inside one text, their pieces joined by "/&%".
inline constexpr wchar_t kPositionSeparator[] = L"/&%";

// The pieces of text in order. The rest after the last separator is a piece of its own when
// it is not empty, or always with keepEmptyRest; a text without a separator is one piece.
std::vector<CString> SplitPositions(const CString& text, bool keepEmptyRest);

}  // namespace MorvaneKeldaMain
