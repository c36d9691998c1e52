// What kelda-crashhelper sends back to the crash handler on its standard output: records of
// one kind letter and a text, each ended by a NUL byte.
#pragma once

#include <cstddef>

namespace crashhelper {

constexpr char kCreateFailed = 'C';  // the dump file could not be made; text: the error number
constexpr char kDumpResult = 'D';    // the dump was written (text "0") or failed (the error number)
constexpr char kWalkerText = 'W';    // the stack walker's collected call-stack lines

// The walker's collected text, terminator included.
constexpr size_t kWalkerTextBytes = 4000;

}  // namespace crashhelper
