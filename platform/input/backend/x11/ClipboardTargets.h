// How the Windows clipboard formats travel as X selection targets.
//
// Offered from this process's content:
//   CF_UNICODETEXT, CF_TEXT  UTF8_STRING, text/plain;charset=utf-8, TEXT (all UTF-8) and
//                            STRING (Latin-1, '?' for what it lacks)
//   CF_HDROP                 text/uri-list and x-special/gnome-copied-files ("copy" and the
//                            URIs, one a line)
//   "HTML Format"            text/html: the part between StartHTML and EndHTML (the fragment
//                            when those are -1), only when the offsets are sound
//   any other format n       application/x-kelda-cf-<n>, the block's bytes as they are
// Read back from another program into the Windows layout: text as a zero-terminated wide or
// UTF-8 string, file lists as a wide DROPFILES block, text/html as "HTML Format" (below),
// other formats from their own target.
// Pure functions: the X connection lives in X11Clipboard.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/input/Clipboard.h"
#include "platform/input/backend/ClipboardBackend.h"

namespace win::input::x11 {

// The registered id of "HTML Format".
UINT HtmlFormat();

// The targets under which a format is offered, best first.
std::vector<std::string> TargetsFor(UINT format);
// The targets that the content offers, in the order of its formats: those of TargetsFor,
// without the ones that Render cannot make of this content.
std::vector<std::string> OfferedTargets(const ClipboardContent& content);
// The bytes and the type name of one target made from the content; nullopt when the
// content has nothing for it.
struct Rendered {
  std::string type;
  std::string bytes;
};
std::optional<Rendered> Render(const std::string& target, const ClipboardContent& content);

// The formats that a list of offered targets makes available, in the order of the targets.
std::vector<UINT> FormatsFrom(const std::vector<std::string>& targets);
// The targets, best first, that a format can be built from.
std::vector<std::string> SourcesFor(UINT format);
// The format built from the bytes of one of its sources; nullopt when they hold nothing of it
// (a uri-list without a local file).
std::optional<std::string> Build(UINT format, const std::string& target, const std::string& bytes);

// "HTML Format" built around a piece of HTML (platform/input/Clipboard.h).
using win::HtmlFormatAround;
// The HTML of an "HTML Format" block: from StartHTML to EndHTML, or from StartFragment to
// EndFragment when StartHTML and EndHTML are -1. nullopt when the description lacks the
// fragment's offsets, a number is not one, or the offsets are not inside the block (up to
// its terminating zero) and in order (StartHTML <= StartFragment <= EndFragment <= EndHTML).
std::optional<std::string> HtmlOf(std::string_view block);

}  // namespace win::input::x11
