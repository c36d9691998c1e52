// Removing folder trees without following links. A link inside a tree is removed as a link,
// never what it points to, and a walk enters real folders only, each through the descriptor
// of the one above it (openat), so that a link planted during the walk cannot lead it
// elsewhere. A folder whose owner may not list, enter or write it is given those rights
// first, as the shell's delete does. A walk goes at most kMaxRemoveDepth folders deep (it
// holds a descriptor a level); what lies deeper stays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/base/UniqueFd.h"

PLATFORM_API_BEGIN

namespace win::fs {

constexpr int kMaxRemoveDepth = 256;

// Told the path of each entry (the given path, "/" and the names below it) before it goes.
using RemoveTrace = std::function<void(const std::string& path)>;

// The names in the open folder without "." and "..", read whole before anything changes:
// removing entries while a folder is read may make the reading skip some.
std::vector<std::string> FolderNames(int folder);

// Opens the real folder name inside parent (AT_FDCWD: name is a path) without following a
// link, giving its owner the rights to list, enter and write it where they were missing.
// Invalid for a link, anything that is no folder, or a folder that cannot be opened.
base::UniqueFd OpenFolderToEmpty(int parent, const std::string& name);

// Removes everything inside the open folder, whose path traced is told each entry below.
void EmptyFolderAt(int folder, const std::string& path = {}, const RemoveTrace& traced = {});

// Removes the entry name of the open folder parent: a file or a link is unlinked, a real
// folder emptied and removed. path is the entry's own path for traced.
void RemoveTreeAt(int parent, const std::string& name, const std::string& path = {},
                  const RemoveTrace& traced = {});

}  // namespace win::fs

PLATFORM_API_END
