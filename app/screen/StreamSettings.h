// The phone-screen stream's DWORD settings under the current user's settings key
// (WfdIdrRepeatTime, VideoFrameSkipping, UseAllDecodedFrames, RenderMode, PrintFPS): a missing
// value is written back with its default.
#pragma once

#include <cstdint>

namespace MorvaneKeldaMain {

// The value, or the default when it is missing (then stored) or unreadable. Thread: any.
uint32_t GetStreamSetting(const wchar_t* name, uint32_t defaultValue);
// Stores a value. Thread: any.
void SetStreamSetting(const wchar_t* name, uint32_t value);

}  // namespace MorvaneKeldaMain
