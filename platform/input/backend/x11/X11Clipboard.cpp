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
#include "platform/input/backend/x11/Selections.h"
#include "platform/text/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace win::input {
namespace {

class X11Clipboard final : public ClipboardBackend {
 public:
  X11Clipboard(Display* display, ClipboardLost lost, ClipboardChanged changed,
               std::chrono::milliseconds timeout)
      : _d(display), _lost(std::move(lost)), _changed(std::move(changed)), _timeout(timeout) {
    _clipboard = XInternAtom(_d, "CLIPBOARD", False);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    attrs.override_redirect = True;
    _win = XCreateWindow(_d, DefaultRootWindow(_d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask | CWOverrideRedirect, &attrs);
    _peer.emplace(_d, _win, _timeout);
    // Every change of the clipboard's owner, so that other programs' changes are announced.
    int errorBase = 0;
    if (XFixesQueryExtension(_d, &_fixesEvent, &errorBase))
      XFixesSelectSelectionInput(_d, DefaultRootWindow(_d), _clipboard, XFixesSetSelectionOwnerNotifyMask);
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
          if (_owning && XGetSelectionOwner(_d, _clipboard) != _win) Lose();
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

  // --- owning -------------------------------------------------------------------------------
  bool TakeOwnership(uint64_t generation, ClipboardContent content) {
    if (_owning && generation < _servedGeneration) return true;  // a newer content is out already
    Time time = CurrentTime;
    if (!_peer->ServerTime(time)) return false;
    XSetSelectionOwner(_d, _clipboard, _win, time);
    if (XGetSelectionOwner(_d, _clipboard) != _win) {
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
      if (notice.selection == _clipboard && notice.owner != _win && notice.owner != None && _changed)
        _changed();
      return;
    }
    if (e.type == SelectionRequest) {
      Serve(e.xselectionrequest);
    } else if (e.type == SelectionClear && e.xselectionclear.selection == _clipboard && _owning) {
      // A clear that we already answered by taking the selection again is stale.
      if (XGetSelectionOwner(_d, _clipboard) == _win) return;
      Lose();
    }
  }

  void Lose() {
    _owning = false;
    _served.clear();
    if (_lost) _lost(_servedGeneration);
  }

  void Serve(const XSelectionRequestEvent& req) {
    const bool current =
        req.selection == _clipboard && _owning && (req.time == CurrentTime || req.time >= _ownedSince);
    _peer->Serve(req, current, x11::OfferedTargets(_served), _ownedSince,
                 [this](Atom, const std::string& name) { return x11::Render(name, _served); });
  }

  std::vector<UINT> OwnerFormats() {
    const Window owner = XGetSelectionOwner(_d, _clipboard);
    if (owner == None) return {};
    if (owner == _win) {
      std::vector<UINT> formats;
      for (const auto& [format, bytes] : _served) formats.push_back(format);
      return formats;
    }
    return x11::FormatsFrom(_peer->TargetNames(_clipboard));
  }

  std::optional<std::string> OwnerData(UINT format) {
    const Window owner = XGetSelectionOwner(_d, _clipboard);
    if (owner == None) return std::nullopt;
    if (owner == _win) {
      auto it = _served.find(format);
      if (it == _served.end()) return std::nullopt;
      return it->second;
    }
    const std::vector<std::string> offered = _peer->TargetNames(_clipboard);
    for (const auto& source : x11::SourcesFor(format)) {
      if (std::find(offered.begin(), offered.end(), source) == offered.end()) continue;
      std::optional<x11::Received> r = _peer->Convert(_clipboard, XInternAtom(_d, source.c_str(), False));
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
  Atom _clipboard = None;
  Window _win = None;
  std::optional<x11::SelectionPeer> _peer;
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
