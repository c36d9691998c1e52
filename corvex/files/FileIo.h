// Whole-file writes of the library, by UTF-8 path (reads: win::fs::ReadWholeFile).
#pragma once

#include <cstddef>
#include <string>

#include "corvex/ProductFolders.h"

namespace corvex {

// Creates or truncates path and writes the bytes; false when it cannot be created, a write
// fails or the close reports an error.
bool WriteWholeFile(const std::string& path, const void* data, size_t length);

// The folder of the product's downloaded pictures and other temporary files ("TempFiles"),
// with its trailing '/': in the roaming application data folder with a platform root, in the
// cache folder ($XDG_CACHE_HOME/kelda) otherwise.
std::string TempFilesFolder();
// Whether path names a regular file inside folder (at any depth), once every link on the way
// to either is resolved.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);

}  // namespace corvex
