// Whole-file writes of the library, by UTF-8 path (reads: win::fs::ReadWholeFile).
#pragma once

#include <cstddef>
#include <string>

namespace corvex {

// Creates or truncates path and writes the bytes; false when it cannot be created, a write
// fails or the close reports an error.
bool WriteWholeFile(const std::string& path, const void* data, size_t length);

// Where the product keeps its logs and the crash handling its minidumps, created (0700) when
// missing. With a platform root: "Morvane/Morvane Kelda" in the roaming application data
// folder and "MorvaneKeldaDumpFile" in the temporary folder, as on Windows; otherwise in the
// state folder where Linux keeps logs ($XDG_STATE_HOME/kelda).
// The log folder is made only when create is set; existed, when given, tells whether it was
// there before.
std::string LogFolder(bool create = true, bool* existed = nullptr);
std::string DumpFolder();
// The folder of the product's downloaded pictures and other temporary files ("TempFiles"),
// with its trailing '/': in the roaming application data folder with a platform root, in the
// cache folder ($XDG_CACHE_HOME/kelda) otherwise.
std::string TempFilesFolder();
// Whether path names a regular file inside folder (at any depth), once every link on the way
// to either is resolved.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);

}  // namespace corvex
