// Folder clean-up: the installer's list of what it put into a folder, whole trees, and the
// desktop menu's folder of the maker. Nothing here follows a link: a link is removed as a
// link, and a walk never enters one. Installer's thread.
#pragma once

#include <string>
#include <vector>

namespace setupix {

// The lexical normal form of a path made absolute: "/"-separated, without ".", ".." or empty
// parts ("/" stays "/"). A relative path counts from base.
std::string NormalPath(const std::string& path, const std::string& base);

// The parts below folder of a list line (trailing white space already trimmed) that names a
// path strictly inside folder once both are in normal form; false for anything else (the
// folder itself, a path outside it, one that climbs out with "..").
bool PartsInside(const std::string& folder, const std::string& line, std::vector<std::string>& parts);

// Deletes what folder's list file names, then the empty folders of its tree (the work of
// DeleteFolder).
void DeleteListedAndEmpty(const std::string& folder);

// Deletes folder and everything in it, tracing every entry; -1 when it cannot be
// enumerated (it is then only removed when it is an empty folder), else 0.
int DeleteTree(const std::string& folder);

}  // namespace setupix
