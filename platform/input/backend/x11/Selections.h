// One side of the X selection exchange on one connection, for the clipboard (CLIPBOARD on
// connection C) and drag and drop (XdndSelection, read on U and served on a drag's own
// connection): converting another owner's selection, INCR reception included, and serving
// ours with TARGETS, TIMESTAMP, MULTIPLE and INCR above one request's worth.
//
// Every wait is for one event, leaving the others queued for the connection's own loop, and
// has a deadline, so that a peer that never answers costs one time-out, never a hang. The
// calling thread must be the one that reads the connection's events.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/backend/x11/ClipboardTargets.h"

namespace win::input::x11 {

// Received data larger than this is refused: no clipboard or drop content of the system
// comes near it, and a peer that streams without end must not exhaust the process.
constexpr size_t kMaxReceive = size_t(256) << 20;

struct Received {
  Atom type = None;
  int format = 0;
  std::string bytes;  // 32-bit items as longs, as Xlib gives them
};

class SelectionPeer {
 public:
  using Clock = std::chrono::steady_clock;

  // `window` is ours: the requestor of conversions (its PropertyChangeMask is set here) and
  // the owner of what is served. Names its own property for conversions.
  SelectionPeer(Display* d, Window window, std::chrono::milliseconds timeout);

  Display* display() const { return _d; }
  Window window() const { return _win; }
  Atom Intern(const char* name) const { return XInternAtom(_d, name, False); }
  std::string NameOf(Atom atom) const;

  // Waits for one event that `match` accepts, up to the deadline; other events stay queued.
  bool WaitFor(XEvent& out, const std::function<bool(const XEvent&)>& match, Clock::time_point deadline);
  Clock::time_point Deadline() const { return Clock::now() + _timeout; }

  // A server time stamp, from a change of a property of our window.
  bool ServerTime(Time& time);

  // --- reading ---
  // The whole of a property (any type), optionally deleted after reading; false when it is
  // missing or larger than kMaxReceive.
  bool ReadProperty(Window window, Atom property, bool remove, Received& r);
  // The selection converted to `target`, received by INCR where the owner sends it so.
  std::optional<Received> Convert(Atom selection, Atom target, Time time = CurrentTime);
  // The target names the owner offers; empty when it offers none or does not answer.
  std::vector<std::string> TargetNames(Atom selection, Time time = CurrentTime);

  // --- serving ---
  // What one target is made of: nullopt when it is not offered.
  using Renderer = std::function<std::optional<Rendered>(Atom target, const std::string& name)>;
  // Answers one request: TARGETS lists `targets` after TARGETS, TIMESTAMP and MULTIPLE;
  // TIMESTAMP is `ownedSince`; MULTIPLE serves each pair; other targets come from `render`.
  // `current` false (the request is for a selection or a time we do not serve) refuses it.
  void Serve(const XSelectionRequestEvent& req, bool current, const std::vector<std::string>& targets,
             Time ownedSince, const Renderer& render);

 private:
  struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    std::string bytes;
  };
  bool Place(Window requestor, Atom property, Atom target, const std::vector<std::string>& targets,
             Time ownedSince, const Renderer& render, std::vector<Outgoing>& incr);
  bool ServeMultiple(Window requestor, Atom property, const std::vector<std::string>& targets,
                     Time ownedSince, const Renderer& render, std::vector<Outgoing>& incr);
  void SendIncr(const Outgoing& out);
  std::optional<Received> ReceiveIncr();
  bool OurPropertyChanged(const XEvent& ev, int state) const;

  Display* const _d;
  const Window _win;
  const std::chrono::milliseconds _timeout;
  Atom _targets, _timestamp, _multiple, _incr, _atomPair, _integer, _property, _stamp;
  size_t _chunk;
};

// The longs of a 32-bit property as atoms.
std::vector<Atom> AtomsOf(const Received& r);

}  // namespace win::input::x11
