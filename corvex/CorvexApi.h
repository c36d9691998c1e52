// Marks what the shared utility library exports to its programs.
#pragma once

#define CORVEX_API __attribute__((visibility("default")))
