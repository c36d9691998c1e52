// Page "popups": the toolkit's popups, dialogs and menus, opened from standard input with
// `open <kind> <arguments...>`. Each kind is an entry of one table; a file adds kinds of its
// own with a registration at namespace scope:
//   PopupsCommandRegistration menu("menu", "<x> <y>", [](const std::vector<std::string>& arguments,
//                                                        GalleryHost& host) { ...; return true; });
// A command runs on the UI thread, usually a modal call; it prints its result line once that
// call returns. Answering false prints the kind's usage.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GalleryPage.h"

using PopupsCommand = std::function<bool(const std::vector<std::string>& arguments, GalleryHost& host)>;

struct PopupsCommandRegistration {
  PopupsCommandRegistration(const char* kind, const char* usage, PopupsCommand command);
};

// The arguments as exactly `count` whole numbers; false when there are more, fewer or one is
// not a number.
bool PopupsIntArguments(const std::vector<std::string>& arguments, size_t count, std::vector<int>& out);
