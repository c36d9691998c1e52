#include "platform/input/backend/x11/Selections.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "platform/text/DebugOutput.h"

#include <X11/Xatom.h>

namespace win::input::x11 {
namespace {

// Above this, content is sent by INCR (when a request could not carry it anyway, less).
constexpr size_t kIncrAbove = size_t(256) << 10;

std::string LongsBytes(const std::vector<Atom>& atoms) {
  std::vector<long> values(atoms.begin(), atoms.end());
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(long));
}

}  // namespace

std::vector<Atom> AtomsOf(const Received& r) {
  std::vector<Atom> atoms;
  if (r.format != 32) return atoms;
  atoms.resize(r.bytes.size() / sizeof(long));
  for (size_t i = 0; i < atoms.size(); ++i) {
    long v;
    std::memcpy(&v, r.bytes.data() + i * sizeof(long), sizeof(long));
    atoms[i] = Atom(v);
  }
  return atoms;
}

SelectionPeer::SelectionPeer(Display* d, Window window, std::chrono::milliseconds timeout)
    : _d(d), _win(window), _timeout(timeout) {
  const char* names[] = {"TARGETS",   "TIMESTAMP", "MULTIPLE",  "INCR",
                         "ATOM_PAIR", "INTEGER",   "KELDA_SEL", "KELDA_SEL_TIME"};
  Atom atoms[8];
  XInternAtoms(_d, const_cast<char**>(names), 8, False, atoms);
  _targets = atoms[0];
  _timestamp = atoms[1];
  _multiple = atoms[2];
  _incr = atoms[3];
  _atomPair = atoms[4];
  _integer = atoms[5];
  _property = atoms[6];
  _stamp = atoms[7];
  XWindowAttributes attrs{};
  XGetWindowAttributes(_d, _win, &attrs);
  XSelectInput(_d, _win, attrs.your_event_mask | PropertyChangeMask);
  long maxRequest = XExtendedMaxRequestSize(_d);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(_d);
  _chunk = std::min(kIncrAbove, size_t(maxRequest) * 4 - 1024);
}

std::string SelectionPeer::NameOf(Atom atom) const {
  if (atom == None) return {};
  char* name = XGetAtomName(_d, atom);
  if (!name) return {};
  std::string out(name);
  XFree(name);
  return out;
}

bool SelectionPeer::WaitFor(XEvent& out, const std::function<bool(const XEvent&)>& match,
                            Clock::time_point deadline) {
  auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*e) ? True : False;
  };
  for (;;) {
    if (XCheckIfEvent(_d, &out, predicate,
                      reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match))))
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(_d), POLLIN, 0};
    poll(&fd, 1, int(left) + 1);
  }
}

bool SelectionPeer::ServerTime(Time& time) {
  XChangeProperty(_d, _win, _stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  if (!WaitFor(
          e,
          [this](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == _win && ev.xproperty.atom == _stamp;
          },
          Deadline()))
    return false;
  time = e.xproperty.time;
  return true;
}

// ---- reading ----

bool SelectionPeer::ReadProperty(Window window, Atom property, bool remove, Received& r) {
  r = Received{};
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(_d, window, property, offset, 1 << 20, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
      return false;
    if (type == None) {
      if (data) XFree(data);
      return false;
    }
    const size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    if (r.bytes.size() + items * unit > kMaxReceive) {
      XFree(data);
      return false;
    }
    r.type = type;
    r.format = format;
    r.bytes.append(reinterpret_cast<const char*>(data), items * unit);
    XFree(data);
    offset += long(items * size_t(format) / 32);
    if (after == 0) break;
  }
  if (remove) XDeleteProperty(_d, window, property);
  return true;
}

bool SelectionPeer::OurPropertyChanged(const XEvent& ev, int state) const {
  return ev.type == PropertyNotify && ev.xproperty.window == _win && ev.xproperty.atom == _property &&
         ev.xproperty.state == state;
}

std::optional<Received> SelectionPeer::Convert(Atom selection, Atom target, Time time) {
  XDeleteProperty(_d, _win, _property);
  XConvertSelection(_d, selection, target, _property, _win, time);
  XFlush(_d);
  XEvent e;
  const bool answered = WaitFor(
      e,
      [&](const XEvent& ev) {
        return ev.type == SelectionNotify && ev.xselection.requestor == _win &&
               ev.xselection.selection == selection && ev.xselection.target == target;
      },
      Deadline());
  if (!answered || e.xselection.property == None) return std::nullopt;
  // Notices of the owner's writes so far are history: only later ones carry INCR chunks.
  XEvent old;
  while (XCheckIfEvent(
      _d, &old,
      [](Display*, XEvent* ev, XPointer self) -> Bool {
        return reinterpret_cast<const SelectionPeer*>(self)->OurPropertyChanged(*ev, PropertyNewValue)
                   ? True
                   : False;
      },
      reinterpret_cast<XPointer>(this))) {
  }
  Received r;
  if (!ReadProperty(_win, _property, true, r)) return std::nullopt;
  XFlush(_d);
  if (r.type != _incr) return r;
  return ReceiveIncr();
}

std::optional<Received> SelectionPeer::ReceiveIncr() {
  Received all;
  const auto overall = Clock::now() + _timeout * 30;
  for (;;) {
    XEvent e;
    const auto deadline = std::min(Deadline(), overall);
    if (!WaitFor(
            e, [this](const XEvent& ev) { return OurPropertyChanged(ev, PropertyNewValue); }, deadline)) {
      OutputDebugStringA("selection: the owner stopped sending an INCR transfer\n");
      return std::nullopt;
    }
    Received chunk;
    if (!ReadProperty(_win, _property, true, chunk)) continue;  // already gone: wait for the next
    XFlush(_d);
    if (chunk.bytes.empty()) return all;
    if (all.bytes.size() + chunk.bytes.size() > kMaxReceive) return std::nullopt;
    all.type = chunk.type;
    all.format = chunk.format;
    all.bytes += chunk.bytes;
  }
}

std::vector<std::string> SelectionPeer::TargetNames(Atom selection, Time time) {
  std::vector<std::string> names;
  std::optional<Received> r = Convert(selection, _targets, time);
  if (!r) return names;
  std::vector<Atom> atoms = AtomsOf(*r);
  if (atoms.empty()) return names;
  std::vector<char*> raw(atoms.size(), nullptr);
  if (XGetAtomNames(_d, atoms.data(), int(atoms.size()), raw.data()))
    for (char* n : raw) names.emplace_back(n ? n : "");
  for (char* n : raw)
    if (n) XFree(n);
  return names;
}

// ---- serving ----

bool SelectionPeer::Place(Window requestor, Atom property, Atom target,
                          const std::vector<std::string>& targets, Time ownedSince, const Renderer& render,
                          std::vector<Outgoing>& incr) {
  if (target == _targets) {
    std::vector<Atom> list{_targets, _timestamp, _multiple};
    for (const auto& name : targets) list.push_back(Intern(name.c_str()));
    const std::string bytes = LongsBytes(list);
    XChangeProperty(_d, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(list.size()));
    return true;
  }
  if (target == _timestamp) {
    const long stamp = long(ownedSince);
    XChangeProperty(_d, requestor, property, _integer, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    return true;
  }
  const std::string name = NameOf(target);
  if (name.empty()) return false;
  std::optional<Rendered> r = render(target, name);
  if (!r) return false;
  const Atom type = Intern(r->type.c_str());
  if (r->bytes.size() > _chunk) {
    const long size = long(r->bytes.size());
    XChangeProperty(_d, requestor, property, _incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    incr.push_back(Outgoing{requestor, property, type, std::move(r->bytes)});
    return true;
  }
  XChangeProperty(_d, requestor, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(r->bytes.data()), int(r->bytes.size()));
  return true;
}

void SelectionPeer::Serve(const XSelectionRequestEvent& req, bool current,
                          const std::vector<std::string>& targets, Time ownedSince, const Renderer& render) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = _d;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;
  // Clients of the old convention name no property: the target stands for it.
  const Atom property = req.property == None ? req.target : req.property;
  std::vector<Outgoing> incr;
  if (current) {
    if (req.target == _multiple) {
      if (req.property != None && ServeMultiple(req.requestor, property, targets, ownedSince, render, incr))
        reply.property = property;
    } else if (Place(req.requestor, property, req.target, targets, ownedSince, render, incr)) {
      reply.property = property;
    }
  }
  // The requestor's deletions of INCR properties must reach us: ask for them before it hears.
  if (!incr.empty()) XSelectInput(_d, req.requestor, PropertyChangeMask);
  XSendEvent(_d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(_d);
  if (incr.empty()) return;
  for (auto& out : incr) SendIncr(out);
  XSelectInput(_d, req.requestor, NoEventMask);
  XFlush(_d);
}

// MULTIPLE: the property holds pairs (target, property); a pair that cannot be served gets
// None in place of its property.
bool SelectionPeer::ServeMultiple(Window requestor, Atom property, const std::vector<std::string>& targets,
                                  Time ownedSince, const Renderer& render, std::vector<Outgoing>& incr) {
  Received pairs;
  if (!ReadProperty(requestor, property, false, pairs) || pairs.format != 32) return false;
  std::vector<Atom> list = AtomsOf(pairs);
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    if (list[i] == _multiple || list[i + 1] == None ||
        !Place(requestor, list[i + 1], list[i], targets, ownedSince, render, incr))
      list[i + 1] = None;
  }
  const std::string bytes = LongsBytes(list);
  XChangeProperty(_d, requestor, property, _atomPair, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), int(list.size()));
  return true;
}

// INCR from our side: a chunk after each deletion of the property, a zero-length one last.
void SelectionPeer::SendIncr(const Outgoing& out) {
  size_t offset = 0;
  for (;;) {
    XEvent e;
    const bool deleted = WaitFor(
        e,
        [&](const XEvent& ev) {
          return ev.type == PropertyNotify && ev.xproperty.window == out.requestor &&
                 ev.xproperty.atom == out.property && ev.xproperty.state == PropertyDelete;
        },
        Deadline());
    if (!deleted) {
      OutputDebugStringA("selection: a requestor stopped reading an INCR transfer\n");
      return;
    }
    const size_t n = std::min(_chunk, out.bytes.size() - offset);
    XChangeProperty(_d, out.requestor, out.property, out.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(out.bytes.data() + offset), int(n));
    XFlush(_d);
    offset += n;
    if (n == 0) return;
  }
}

}  // namespace win::input::x11
