// What stands behind the clipboard store: nothing at all without a display (the store is
// the clipboard), the desktop's CLIPBOARD selection with one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/WinDef.h"

namespace win::input {

// The bytes of each block on the clipboard, by format.
using ClipboardContent = std::map<UINT, std::string>;

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // Makes committed content the desktop's clipboard; content older than what was already
  // published is ignored. Blocks until it is done or failed. Any thread.
  virtual bool Publish(uint64_t generation, ClipboardContent content) = 0;
  // Tells the store, through its ClipboardLost, when another program has taken the clipboard
  // by now, even if the notice of it is still on its way. Any thread.
  virtual void Refresh() = 0;
  // The formats that the clipboard's current owner offers; empty when nobody owns it. Any
  // thread.
  virtual std::vector<UINT> Formats() = 0;
  // One format of the current owner's data in the Windows layout; nullopt when it cannot be
  // had. Any thread.
  virtual std::optional<std::string> Data(UINT format) = 0;
};

// Told, on the backend's own thread, that another program took the clipboard away from the
// content of that generation.
using ClipboardLost = std::function<void(uint64_t generation)>;

// Told, on the backend's own thread, that another program put something on the clipboard
// (whether or not it took it from us).
using ClipboardChanged = std::function<void()>;

// The clipboard of a process without a display: nobody else owns it, unless a test plays
// another program that puts content there (until this process publishes its own).
class HeadlessClipboard;
std::unique_ptr<ClipboardBackend> MakeHeadlessClipboard();
// The desktop's CLIPBOARD selection over a connection and a thread of its own; null when
// the display cannot be opened. `timeout` bounds each wait for another program.
std::unique_ptr<ClipboardBackend> MakeX11Clipboard(ClipboardLost lost, ClipboardChanged changed,
                                                   std::chrono::milliseconds timeout);

}  // namespace win::input
