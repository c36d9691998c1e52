// The desktop's CLIPBOARD selection, served and read on connection C by the thread
// "kelda-x11-clip", with an InputOnly window of its own as owner and requestor.
//
// Every operation of other threads is a job that this thread runs between events; a job
// that waits for another program waits for that one event (leaving the rest queued) with a
// deadline, so a program that never answers costs one time-out, never a hang. Data above
// one request's worth travels by INCR, in both directions.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/input/backend/ClipboardBackend.h"
#include "platform/input/backend/x11/ClipboardTargets.h"
#include "platform/text/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace win::input {
namespace {

using Clock = std::chrono::steady_clock;

// Received data larger than this is refused: no clipboard content of the system comes near
// it, and a peer that streams without end must not exhaust the process.
constexpr size_t kMaxReceive = size_t(256) << 20;
// Above this, content is sent by INCR (when a request could not carry it anyway, less).
constexpr size_t kIncrAbove = size_t(256) << 10;

struct Atoms {
  Atom clipboard, targets, timestamp, multiple, incr, atomPair, integer, property, stamp;
};

class X11Clipboard final : public ClipboardBackend {
 public:
  X11Clipboard(Display* display, ClipboardLost lost, ClipboardChanged changed,
               std::chrono::milliseconds timeout)
      : _d(display), _lost(std::move(lost)), _changed(std::move(changed)), _timeout(timeout) {
    const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP",  "MULTIPLE",       "INCR",
                           "ATOM_PAIR", "INTEGER", "KELDA_CLIP", "KELDA_CLIP_TIME"};
    Atom atoms[9];
    XInternAtoms(_d, const_cast<char**>(names), 9, False, atoms);
    _a = Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    attrs.override_redirect = True;
    _win = XCreateWindow(_d, DefaultRootWindow(_d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask | CWOverrideRedirect, &attrs);
    long maxRequest = XExtendedMaxRequestSize(_d);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(_d);
    _chunk = std::min(kIncrAbove, size_t(maxRequest) * 4 - 1024);
    // Every change of the clipboard's owner, so that other programs' changes are announced.
    int errorBase = 0;
    if (XFixesQueryExtension(_d, &_fixesEvent, &errorBase))
      XFixesSelectSelectionInput(_d, DefaultRootWindow(_d), _a.clipboard, XFixesSetSelectionOwnerNotifyMask);
    else
      _fixesEvent = -1;
    XFlush(_d);
    _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    _thread = std::thread([this] { Run(); });
  }

  ~X11Clipboard() override {
    {
      std::lock_guard<std::mutex> lock(_jobsLock);
      _stopping = true;
    }
    Wake();
    _thread.join();
    XDestroyWindow(_d, _win);
    XCloseDisplay(_d);
    close(_wake);
  }

  bool Publish(uint64_t generation, ClipboardContent content) override {
    auto shared = std::make_shared<ClipboardContent>(std::move(content));
    return OnThread<bool>(
        [this, generation, shared] { return TakeOwnership(generation, std::move(*shared)); }, false);
  }

  void Refresh() override {
    OnThread<bool>(
        [this] {
          if (_owning && XGetSelectionOwner(_d, _a.clipboard) != _win) Lose();
          return true;
        },
        false);
  }

  std::vector<UINT> Formats() override {
    return OnThread<std::vector<UINT>>([this] { return OwnerFormats(); }, {});
  }

  std::optional<std::string> Data(UINT format) override {
    return OnThread<std::optional<std::string>>([this, format] { return OwnerData(format); }, std::nullopt);
  }

 private:
  struct Received {
    Atom type = None;
    int format = 0;
    std::string bytes;
  };
  struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    std::string bytes;
  };

  // --- jobs from other threads ---------------------------------------------------------
  template <typename R>
  R OnThread(std::function<R()> job, R failed) {
    struct State {
      std::mutex m;
      std::condition_variable cv;
      std::optional<R> result;
    };
    auto state = std::make_shared<State>();
    {
      std::lock_guard<std::mutex> lock(_jobsLock);
      if (_stopping) return failed;
      _jobs.push_back([state, job = std::move(job)] {
        R r = job();
        std::lock_guard<std::mutex> l(state->m);
        state->result = std::move(r);
        state->cv.notify_all();
      });
    }
    Wake();
    std::unique_lock<std::mutex> lock(state->m);
    // Every wait of the job has its own deadline; this one only guards against a thread that
    // stopped with the job still queued.
    const auto limit = _timeout * 40 + std::chrono::seconds(5);
    if (!state->cv.wait_for(lock, limit, [&] { return state->result.has_value(); })) return failed;
    return std::move(*state->result);
  }

  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(_wake, &one, sizeof(one));
  }

  void Run() {
    pthread_setname_np(pthread_self(), "kelda-x11-clip");
    for (;;) {
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard<std::mutex> lock(_jobsLock);
        if (_stopping) break;
        jobs.swap(_jobs);
      }
      for (auto& job : jobs) job();
      while (XPending(_d)) {
        XEvent e;
        XNextEvent(_d, &e);
        Handle(e);
      }
      XFlush(_d);
      pollfd fds[2] = {{ConnectionNumber(_d), POLLIN, 0}, {_wake, POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t n;
        [[maybe_unused]] ssize_t r = read(_wake, &n, sizeof(n));
      }
    }
    // Jobs that came too late are answered with their failure by OnThread's time limit; the
    // ones already queued run now so that nobody waits for it.
    std::deque<std::function<void()>> rest;
    {
      std::lock_guard<std::mutex> lock(_jobsLock);
      rest.swap(_jobs);
    }
    for (auto& job : rest) job();
  }

  // --- waiting for one event ---------------------------------------------------------------
  template <typename Match>
  bool WaitFor(XEvent& out, Match match, Clock::time_point deadline) {
    auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
      return (*reinterpret_cast<Match*>(arg))(*e) ? True : False;
    };
    for (;;) {
      if (XCheckIfEvent(_d, &out, predicate, reinterpret_cast<XPointer>(&match))) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(_d), POLLIN, 0};
      poll(&fd, 1, int(left) + 1);
    }
  }

  Clock::time_point Deadline() const { return Clock::now() + _timeout; }

  // A server time stamp, from a change of a property of our own window.
  bool ServerTime(Time& time) {
    XChangeProperty(_d, _win, _a.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    if (!WaitFor(
            e,
            [this](const XEvent& ev) {
              return ev.type == PropertyNotify && ev.xproperty.window == _win &&
                     ev.xproperty.atom == _a.stamp;
            },
            Deadline()))
      return false;
    time = e.xproperty.time;
    return true;
  }

  // --- owning -------------------------------------------------------------------------------
  bool TakeOwnership(uint64_t generation, ClipboardContent content) {
    if (_owning && generation < _servedGeneration) return true;  // a newer content is out already
    Time time = CurrentTime;
    if (!ServerTime(time)) return false;
    XSetSelectionOwner(_d, _a.clipboard, _win, time);
    if (XGetSelectionOwner(_d, _a.clipboard) != _win) {
      OutputDebugStringA("clipboard: the X server refused us the CLIPBOARD selection\n");
      return false;
    }
    _served = std::move(content);
    _servedGeneration = generation;
    _ownedSince = time;
    _owning = true;
    return true;
  }

  void Handle(XEvent& e) {
    if (_fixesEvent >= 0 && e.type == _fixesEvent + XFixesSelectionNotify) {
      const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
      // Our own ownership is announced where it is committed.
      if (notice.selection == _a.clipboard && notice.owner != _win && notice.owner != None && _changed)
        _changed();
      return;
    }
    if (e.type == SelectionRequest) {
      Serve(e.xselectionrequest);
    } else if (e.type == SelectionClear && e.xselectionclear.selection == _a.clipboard && _owning) {
      // A clear that we already answered by taking the selection again is stale.
      if (XGetSelectionOwner(_d, _a.clipboard) == _win) return;
      Lose();
    }
  }

  void Lose() {
    _owning = false;
    _served.clear();
    if (_lost) _lost(_servedGeneration);
  }

  std::string AtomsBytes(const std::vector<Atom>& atoms) {
    std::vector<long> values(atoms.begin(), atoms.end());
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(long));
  }

  // Puts one target on the requestor's property, or queues it for INCR.
  bool Place(Window requestor, Atom property, Atom target, std::vector<Outgoing>& incr) {
    if (target == _a.targets) {
      std::vector<Atom> list{_a.targets, _a.timestamp, _a.multiple};
      for (const auto& name : x11::OfferedTargets(_served))
        list.push_back(XInternAtom(_d, name.c_str(), False));
      const std::string bytes = AtomsBytes(list);
      XChangeProperty(_d, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), int(list.size()));
      return true;
    }
    if (target == _a.timestamp) {
      const long stamp = long(_ownedSince);
      XChangeProperty(_d, requestor, property, _a.integer, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      return true;
    }
    char* name = XGetAtomName(_d, target);
    if (!name) return false;
    const std::string targetName(name);
    XFree(name);
    std::optional<x11::Rendered> r = x11::Render(targetName, _served);
    if (!r) return false;
    const Atom type = XInternAtom(_d, r->type.c_str(), False);
    if (r->bytes.size() > _chunk) {
      const long size = long(r->bytes.size());
      XChangeProperty(_d, requestor, property, _a.incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      incr.push_back(Outgoing{requestor, property, type, std::move(r->bytes)});
      return true;
    }
    XChangeProperty(_d, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(r->bytes.data()), int(r->bytes.size()));
    return true;
  }

  void Serve(const XSelectionRequestEvent& req) {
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
    const bool current = req.time == CurrentTime || req.time >= _ownedSince;
    if (req.selection == _a.clipboard && _owning && current) {
      if (req.target == _a.multiple) {
        if (req.property != None && ServeMultiple(req.requestor, property, incr)) reply.property = property;
      } else if (Place(req.requestor, property, req.target, incr)) {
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

  // MULTIPLE: the property holds pairs (target, property); a pair that cannot be served
  // gets None in place of its property.
  bool ServeMultiple(Window requestor, Atom property, std::vector<Outgoing>& incr) {
    Received pairs;
    if (!ReadProperty(requestor, property, false, pairs) || pairs.format != 32) return false;
    std::vector<Atom> list(pairs.bytes.size() / sizeof(long));
    for (size_t i = 0; i < list.size(); ++i) {
      long v;
      std::memcpy(&v, pairs.bytes.data() + i * sizeof(long), sizeof(long));
      list[i] = Atom(v);
    }
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
      if (list[i] == _a.multiple || list[i + 1] == None || !Place(requestor, list[i + 1], list[i], incr))
        list[i + 1] = None;
    }
    const std::string bytes = AtomsBytes(list);
    XChangeProperty(_d, requestor, property, _a.atomPair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(list.size()));
    return true;
  }

  // INCR from our side: a chunk after each deletion of the property, a zero-length one last.
  void SendIncr(const Outgoing& out) {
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
        OutputDebugStringA("clipboard: a requestor stopped reading an INCR transfer\n");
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

  // --- reading another program's clipboard ------------------------------------------------
  bool ReadProperty(Window window, Atom property, bool remove, Received& r) {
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

  bool OurPropertyChanged(const XEvent& ev, int state) const {
    return ev.type == PropertyNotify && ev.xproperty.window == _win && ev.xproperty.atom == _a.property &&
           ev.xproperty.state == state;
  }

  std::optional<Received> Convert(Atom target) {
    XDeleteProperty(_d, _win, _a.property);
    XConvertSelection(_d, _a.clipboard, target, _a.property, _win, CurrentTime);
    XFlush(_d);
    XEvent e;
    const bool answered = WaitFor(
        e,
        [&](const XEvent& ev) {
          return ev.type == SelectionNotify && ev.xselection.requestor == _win &&
                 ev.xselection.selection == _a.clipboard && ev.xselection.target == target;
        },
        Deadline());
    if (!answered || e.xselection.property == None) return std::nullopt;
    // Notices of the owner's writes so far are history: only later ones carry INCR chunks.
    XEvent old;
    while (XCheckIfEvent(
        _d, &old,
        [](Display*, XEvent* ev, XPointer self) -> Bool {
          const auto* me = reinterpret_cast<X11Clipboard*>(self);
          return me->OurPropertyChanged(*ev, PropertyNewValue) ? True : False;
        },
        reinterpret_cast<XPointer>(this))) {
    }
    Received r;
    if (!ReadProperty(_win, _a.property, true, r)) return std::nullopt;
    XFlush(_d);
    if (r.type != _a.incr) return r;
    return ReceiveIncr();
  }

  std::optional<Received> ReceiveIncr() {
    Received all;
    const auto overall = Clock::now() + _timeout * 30;
    for (;;) {
      XEvent e;
      const auto deadline = std::min(Deadline(), overall);
      if (!WaitFor(
              e, [this](const XEvent& ev) { return OurPropertyChanged(ev, PropertyNewValue); }, deadline)) {
        OutputDebugStringA("clipboard: the owner stopped sending an INCR transfer\n");
        return std::nullopt;
      }
      Received chunk;
      if (!ReadProperty(_win, _a.property, true, chunk)) continue;  // already gone: wait for the next
      XFlush(_d);
      if (chunk.bytes.empty()) return all;
      if (all.bytes.size() + chunk.bytes.size() > kMaxReceive) return std::nullopt;
      all.type = chunk.type;
      all.format = chunk.format;
      all.bytes += chunk.bytes;
    }
  }

  // The target names the owner offers; empty when it offers none or does not answer.
  std::vector<std::string> OwnerTargets() {
    std::vector<std::string> names;
    std::optional<Received> r = Convert(_a.targets);
    if (!r || r->format != 32) return names;
    std::vector<Atom> atoms(r->bytes.size() / sizeof(long));
    for (size_t i = 0; i < atoms.size(); ++i) {
      long v;
      std::memcpy(&v, r->bytes.data() + i * sizeof(long), sizeof(long));
      atoms[i] = Atom(v);
    }
    if (atoms.empty()) return names;
    std::vector<char*> raw(atoms.size(), nullptr);
    if (XGetAtomNames(_d, atoms.data(), int(atoms.size()), raw.data())) {
      for (char* n : raw) names.emplace_back(n ? n : "");
    }
    for (char* n : raw)
      if (n) XFree(n);
    return names;
  }

  std::vector<UINT> OwnerFormats() {
    const Window owner = XGetSelectionOwner(_d, _a.clipboard);
    if (owner == None) return {};
    if (owner == _win) {
      std::vector<UINT> formats;
      for (const auto& [format, bytes] : _served) formats.push_back(format);
      return formats;
    }
    return x11::FormatsFrom(OwnerTargets());
  }

  std::optional<std::string> OwnerData(UINT format) {
    const Window owner = XGetSelectionOwner(_d, _a.clipboard);
    if (owner == None) return std::nullopt;
    if (owner == _win) {
      auto it = _served.find(format);
      if (it == _served.end()) return std::nullopt;
      return it->second;
    }
    const std::vector<std::string> offered = OwnerTargets();
    for (const auto& source : x11::SourcesFor(format)) {
      if (std::find(offered.begin(), offered.end(), source) == offered.end()) continue;
      std::optional<Received> r = Convert(XInternAtom(_d, source.c_str(), False));
      if (!r || r->format != 8) continue;
      if (auto built = x11::Build(format, source, r->bytes)) return built;
    }
    return std::nullopt;
  }

  Display* const _d;
  const ClipboardLost _lost;
  const ClipboardChanged _changed;
  const std::chrono::milliseconds _timeout;
  int _fixesEvent = -1;
  Atoms _a{};
  Window _win = None;
  size_t _chunk = kIncrAbove;
  int _wake = -1;
  std::thread _thread;
  std::mutex _jobsLock;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  // State of thread C.
  ClipboardContent _served;
  uint64_t _servedGeneration = 0;
  Time _ownedSince = CurrentTime;
  bool _owning = false;
};

}  // namespace

std::unique_ptr<ClipboardBackend> MakeX11Clipboard(ClipboardLost lost, ClipboardChanged changed,
                                                   std::chrono::milliseconds timeout) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    OutputDebugStringA("clipboard: cannot open the display; the clipboard stays inside this process\n");
    return nullptr;
  }
  return std::make_unique<X11Clipboard>(d, std::move(lost), std::move(changed), timeout);
}

}  // namespace win::input
