// Whole-file writes of the library, by UTF-8 path (reads: win::fs::ReadWholeFile).
#pragma once

#include <cstddef>
#include <string>

namespace corvex {

// Creates or truncates path and writes the bytes; false when it cannot be created, a write
// fails or the close reports an error.
bool WriteWholeFile(const std::string& path, const void* data, size_t length);

// "MorvaneKeldaDumpFile" in the temporary folder: where the crash handling keeps its
// minidumps.
std::string DumpFolder();
// Whether path names a regular file inside folder (at any depth), once every link on the way
// to either is resolved.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);

}  // namespace corvex
