// Marks what the platform layer's shared libraries export. An area's header puts its
// declarations between PLATFORM_API_BEGIN and PLATFORM_API_END, after its includes: what the
// header declares is the area's interface, and everything else in the area stays hidden.
#pragma once

#define PLATFORM_API_BEGIN _Pragma("GCC visibility push(default)")
#define PLATFORM_API_END _Pragma("GCC visibility pop")
