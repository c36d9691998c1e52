// The service process: its command line, run modes, start and stop.
#pragma once

#include <cstdint>

enum class ConnsvcRunMode { Console, Service };

// The run mode of this process; the USB transport reads it to choose how device notices
// reach it. Any thread.
ConnsvcRunMode Connsvc_RunMode();
// The service's status handle, where device notices are delivered (service mode only).
void* Connsvc_StatusHandle();

// Fills the configuration, opens the log unit, makes the host identity and starts the USB
// transport and the library server: 0 or more on success, negative on failure.
int32_t Connsvc_Start();
// Stops the USB transport, then the library server.
void Connsvc_Stop();

// The process entry: the run mode or run option that the command line chooses; returns the
// exit code.
int Connsvc_Main(int argc, char** argv);
