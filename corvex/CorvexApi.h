// Marks what the shared utility library exports to its programs.
#pragma once

// A library that builds some of these sources into itself defines it empty, keeping them hidden.
#ifndef CORVEX_API
#define CORVEX_API __attribute__((visibility("default")))
#endif
