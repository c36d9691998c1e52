// The display's input on connection I, read and written by the thread "kelda-x11-input".
//
// XInput 2.2 raw events of the master devices (keys, buttons, motion, for every program's input
// and through other programs' grabs) go to the low-level hooks one after the other, each hook
// called on its own thread; the verdicts decide the capture state (Capture.h) and whether our
// own windows get the key or button (the UI thread waits for them through the window layer's
// InputService). The hierarchy's XTest devices mark events as injected. A watchdog on this
// thread, which never waits for a hook, lets every grab go when a verdict is overdue. SendInput
// goes into the server through XTest; pointer queries and warps of any thread go out here too,
// under the connection's own lock. The full capture's grabs are held on a second connection of
// this thread: the server gives a client that grabs the devices itself no raw events.
// Before Xlib, whose macros (KeyPress) would clash with its names.
#include "platform/input/InputTest.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/input/Keys.h"
#include "platform/input/backend/DisplayInput.h"
#include "platform/input/backend/HookChain.h"
#include "platform/input/backend/x11/Capture.h"
#include "platform/input/backend/x11/Pointer.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/backend/x11/X11Access.h"
#include "platform/win/core/InputRouter.h"
#include "platform/win/core/InputService.h"
#include "platform/win/core/ThreadQueue.h"

namespace win::input {
namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kGrabRetry = milliseconds(50);
constexpr auto kGrabPatience = milliseconds(1000);
constexpr size_t kVerdictsKept = 512;

std::atomic<int64_t> gWatchdogMs{2000};

void Log(const std::string& line) { OutputDebugStringA(("[input] " + line + "\n").c_str()); }

// X's 32-bit server time, which wraps: a is before b.
bool Before(Time a, Time b) { return int32_t(uint32_t(a) - uint32_t(b)) < 0; }

// One raw event as read.
struct Raw {
  int type = 0;  // XI_RawKeyPress ... XI_RawMotion
  int source = 0;
  unsigned detail = 0;
  Time time = 0;
  bool hasMotion = false;
  double dx = 0, dy = 0;
};

struct VerdictKey {
  bool keyboard;
  unsigned detail;
  bool press;
  Time time;
  bool operator==(const VerdictKey&) const = default;
};
struct VerdictEntry {
  VerdictKey key;
  core::Verdict verdict;
  Clock::time_point holdUntil;  // our windows wait no longer
};

bool IsKey(int type) { return type == XI_RawKeyPress || type == XI_RawKeyRelease; }
bool IsButton(int type) { return type == XI_RawButtonPress || type == XI_RawButtonRelease; }
bool IsPress(int type) { return type == XI_RawKeyPress || type == XI_RawButtonPress; }

class X11Input final : public core::InputService, public DisplayInput {
 public:
  static X11Input* Start() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
      Log("cannot open the display: low-level hooks see only this program's own input road");
      return nullptr;
    }
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
      Log("the X server has no XInput 2.2: low-level hooks do not see the display's input");
      XCloseDisplay(d);
      return nullptr;
    }
    int tev = 0, terr = 0, tmaj = 0, tmin = 0;
    if (!XTestQueryExtension(d, &tev, &terr, &tmaj, &tmin)) {
      Log("the X server has no XTest: input cannot be injected into the display");
      XCloseDisplay(d);
      return nullptr;
    }
    // A connection that breaks says so and, unless its owner decides otherwise (this one
    // does), ends the process as Xlib's own handler would.
    XSetIOErrorHandler([](Display* broken) {
      OutputDebugStringA(FormatA("X connection to %s broken\n", DisplayString(broken)).c_str());
      return 0;
    });
    Display* g = XOpenDisplay(DisplayString(d));
    if (!g) {
      Log("cannot open a second connection to the display: low-level hooks do not see its input");
      XCloseDisplay(d);
      return nullptr;
    }
    // Kept until exit, like the window backend it works beside.
    return new X11Input(d, g, opcode);
  }

  // ---- DisplayInput ----

  void HooksChanged() override {
    _gating[1] = !InstalledHooks(WH_KEYBOARD_LL).empty();
    _gating[0] = !InstalledHooks(WH_MOUSE_LL).empty();
    _hooksChanged = true;
    Wake();
  }

  bool InjectKey(const KEYBDINPUT& ki) override {
    std::lock_guard<std::mutex> lock(_xLock);
    const unsigned code = KeycodeFor(ki);
    if (!code) return false;
    XTestFakeKeyEvent(_d, code, (ki.dwFlags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
    XSync(_d, False);
    AfterForeignUseLocked();
    return true;
  }

  bool InjectMouse(const MOUSEINPUT& mi) override {
    std::lock_guard<std::mutex> lock(_xLock);
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
      if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        const POINT to = AbsoluteMoveTarget(mi);
        XTestFakeMotionEvent(_d, -1, int(to.x), int(to.y), CurrentTime);
      } else {
        XTestFakeRelativeMotionEvent(_d, int(mi.dx), int(mi.dy), CurrentTime);
      }
    }
    struct Button {
      DWORD flag;
      unsigned button;
      bool press;
    };
    static const Button kButtons[] = {
        {MOUSEEVENTF_LEFTDOWN, 1, true}, {MOUSEEVENTF_LEFTUP, 1, false},    {MOUSEEVENTF_RIGHTDOWN, 3, true},
        {MOUSEEVENTF_RIGHTUP, 3, false}, {MOUSEEVENTF_MIDDLEDOWN, 2, true}, {MOUSEEVENTF_MIDDLEUP, 2, false},
    };
    for (const Button& b : kButtons)
      if (mi.dwFlags & b.flag) XTestFakeButtonEvent(_d, b.button, b.press ? True : False, CurrentTime);
    if (mi.dwFlags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP)) {
      const unsigned button = mi.mouseData == XBUTTON2 ? 9 : 8;
      if (mi.dwFlags & MOUSEEVENTF_XDOWN) XTestFakeButtonEvent(_d, button, True, CurrentTime);
      if (mi.dwFlags & MOUSEEVENTF_XUP) XTestFakeButtonEvent(_d, button, False, CurrentTime);
    }
    // The wheel turns in notches of 120; what is left over waits for the next turn.
    auto wheel = [&](int& rest, unsigned positive, unsigned negative) {
      rest += int(int32_t(mi.mouseData));
      while (std::abs(rest) >= WHEEL_DELTA) {
        const unsigned button = rest > 0 ? positive : negative;
        XTestFakeButtonEvent(_d, button, True, CurrentTime);
        XTestFakeButtonEvent(_d, button, False, CurrentTime);
        rest += rest > 0 ? -WHEEL_DELTA : WHEEL_DELTA;
      }
    };
    if (mi.dwFlags & MOUSEEVENTF_WHEEL) wheel(_wheelRest, 4, 5);
    if (mi.dwFlags & MOUSEEVENTF_HWHEEL) wheel(_hwheelRest, 7, 6);
    XSync(_d, False);
    AfterForeignUseLocked();
    return true;
  }

  // ---- core::InputService ----

  bool Gating(bool keyboard) override { return _gating[keyboard ? 1 : 0].load(); }

  core::Verdict VerdictFor(bool keyboard, unsigned detail, bool press, unsigned long serverTime) override {
    const VerdictKey key{keyboard, detail, press, Time(serverTime)};
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(_stateLock);
    for (auto it = _verdicts.rbegin(); it != _verdicts.rend(); ++it) {
      if (!(it->key == key)) continue;
      if (it->verdict != core::Verdict::Pending) return it->verdict;
      if (now >= it->holdUntil) return core::Verdict::Pass;
      WakeUiBy(it->holdUntil);
      return core::Verdict::Pending;
    }
    // Raw events come in the server's order: once a later one is here, this one never comes.
    if (_haveRead[keyboard] && Before(Time(serverTime), _lastRead[keyboard])) return core::Verdict::Pass;
    const auto until = now + HoldLimit(keyboard);
    Remember(VerdictEntry{key, core::Verdict::Pending, until});
    WakeUiBy(until);
    return core::Verdict::Pending;
  }

  void ActiveChanged(HWND top) override {
    _active.store(top);
    _activeChanged = true;
    Wake();
  }

  POINT CursorPos() override {
    std::lock_guard<std::mutex> lock(_xLock);
    return QueryPointerLocked();
  }

  void WarpCursor(POINT to) override {
    {
      std::lock_guard<std::mutex> lock(_xLock);
      // A held pointer is held at the new point from now on.
      if (_fullHeld) {
        XMoveWindow(_g, _confine, int(to.x), int(to.y));
        XFlush(_g);
        std::lock_guard<std::mutex> state(_stateLock);
        _frozen = to;
      }
      XWarpPointer(_d, None, _root, 0, 0, 0, 0, int(to.x), int(to.y));
      XSync(_d, False);
      AfterForeignUseLocked();
    }
    std::lock_guard<std::mutex> state(_stateLock);
    _warpedTo = to;
  }

  BYTE AsyncKey(UINT vk) override {
    std::lock_guard<std::mutex> lock(_xLock);
    BYTE bits = 0;
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2) {
      Window root, child;
      int rx, ry, wx, wy;
      unsigned mask = 0;
      XQueryPointer(_d, _root, &root, &child, &rx, &ry, &wx, &wy, &mask);
      const unsigned want = vk == VK_LBUTTON   ? Button1Mask
                            : vk == VK_RBUTTON ? Button3Mask
                            : vk == VK_MBUTTON ? Button2Mask
                                               : 0;
      if (mask & want) bits |= 0x80;
      AfterForeignUseLocked();
      return bits;
    }
    char keys[32] = {};
    XQueryKeymap(_d, keys);
    for (unsigned code : KeycodesOf(vk))
      if (code < 256 && (keys[code / 8] & (1 << (code % 8)))) bits |= 0x80;
    const char* indicator = vk == VK_CAPITAL   ? "Caps Lock"
                            : vk == VK_NUMLOCK ? "Num Lock"
                            : vk == VK_SCROLL  ? "Scroll Lock"
                                               : nullptr;
    if (indicator) {
      Bool on = False;
      if (XkbGetNamedIndicator(_d, XInternAtom(_d, indicator, False), nullptr, &on, nullptr, nullptr) && on)
        bits |= 0x01;
    }
    AfterForeignUseLocked();
    return bits;
  }

  // ---- tests ----

  test::CaptureState State() {
    std::lock_guard<std::mutex> lock(_stateLock);
    if (_fullHeldShown) return test::CaptureState::FullCapture;
    if (_focusHeldShown) return test::CaptureState::FocusGrab;
    return test::CaptureState::Observe;
  }

 private:
  X11Input(Display* d, Display* g, int opcode) : _d(d), _g(g), _opcode(opcode), _root(DefaultRootWindow(d)) {
    _screen = RECT{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    unsigned char rawMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rawMask, XI_RawKeyPress);
    XISetMask(rawMask, XI_RawKeyRelease);
    XISetMask(rawMask, XI_RawButtonPress);
    XISetMask(rawMask, XI_RawButtonRelease);
    XISetMask(rawMask, XI_RawMotion);
    XIEventMask raw{XIAllMasterDevices, int(sizeof(rawMask)), rawMask};
    XISelectEvents(d, _root, &raw, 1);
    // The hierarchy's changes are told about every device, not only the masters.
    unsigned char hierarchyMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyMask, XI_HierarchyChanged);
    XIEventMask hierarchy{XIAllDevices, int(sizeof(hierarchyMask)), hierarchyMask};
    XISelectEvents(d, _root, &hierarchy, 1);
    XSelectInput(d, _root, StructureNotifyMask);
    // A server that goes away (the session ends) ends this thread, not the process.
    for (Display* connection : {d, g})
      XSetIOErrorExitHandler(
          connection, [](Display*, void* self) { static_cast<X11Input*>(self)->_lost = true; }, this);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    _confine = XCreateWindow(g, DefaultRootWindow(g), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                             CWOverrideRedirect, &a);
    XSync(g, False);
    _numLockMask = XkbKeysymToModifiers(d, XK_Num_Lock);
    _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    RefreshDevices();
    _track.Set(QueryPointerLocked());
    XSync(d, False);
    // One of our windows may be active already.
    if (HWND foreground = GetForegroundWindow()) {
      DWORD pid = 0;
      if (GetWindowThreadProcessId(foreground, &pid) && pid == DWORD(getpid())) _active = foreground;
    }
    _activeChanged = true;
    HooksChanged();
    core::SetInputService(this);
    std::thread([this] { Run(); }).detach();
  }

  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(_wake, &one, sizeof(one));
  }

  // Under _xLock, on any thread: a reply may have brought events into Xlib's queue, where
  // the input thread's poll would not see them.
  void AfterForeignUseLocked() {
    if (std::this_thread::get_id() != _threadId && XEventsQueued(_d, QueuedAlready) > 0) Wake();
  }

  POINT QueryPointerLocked() {
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(_d, _root, &root, &child, &rx, &ry, &wx, &wy, &mask);
    AfterForeignUseLocked();
    return POINT{rx, ry};
  }

  // Under _xLock: the X keycode a keyboard event names; 0 when none.
  unsigned KeycodeFor(const KEYBDINPUT& ki) {
    const bool extended = ki.dwFlags & KEYEVENTF_EXTENDEDKEY;
    if (ki.dwFlags & KEYEVENTF_SCANCODE) {
      auto row = KeyByScan(ki.wScan & 0xFF, extended);
      return row ? row->code + 8 : 0;
    }
    // Letters and digits are where the layout has them.
    const UINT vk = ki.wVk;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
      if (KeyCode code = XKeysymToKeycode(_d, vk >= 'A' && vk <= 'Z' ? KeySym(vk - 'A' + 'a') : KeySym(vk)))
        return code;
    auto row = KeyByVk(vk, extended);
    return row ? row->code + 8 : 0;
  }

  // Under _xLock: the keycodes of a virtual key (both sides of a generic modifier).
  std::vector<unsigned> KeycodesOf(UINT vk) {
    std::vector<unsigned> codes;
    auto add = [&](UINT v) {
      for (bool ext : {false, true})
        if (auto row = KeyByVk(v, ext); row && core::SidedKey(row->vk, row->scan, row->extended) == v)
          codes.push_back(row->code + 8);
    };
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      if (KeyCode code = XKeysymToKeycode(_d, vk >= 'A' && vk <= 'Z' ? KeySym(vk - 'A' + 'a') : KeySym(vk)))
        codes.push_back(code);
      return codes;
    }
    if (vk == VK_SHIFT) return {KeycodeOfRow(VK_LSHIFT), KeycodeOfRow(VK_RSHIFT)};
    if (vk == VK_CONTROL) return {KeycodeOfRow(VK_LCONTROL), KeycodeOfRow(VK_RCONTROL)};
    if (vk == VK_MENU) return {KeycodeOfRow(VK_LMENU), KeycodeOfRow(VK_RMENU)};
    add(vk);
    return codes;
  }

  static unsigned KeycodeOfRow(UINT sidedVk) {
    for (bool ext : {false, true})
      if (auto row = KeyByVk(sidedVk, ext); row && row->vk == sidedVk) return row->code + 8;
    return 0;
  }

  // Under _xLock: the XTest devices, whose events are injected ones.
  void RefreshDevices() {
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(_d, XIAllDevices, &count);
    std::set<int> xtest;
    for (int i = 0; info && i < count; ++i)
      if ((info[i].use == XISlavePointer || info[i].use == XISlaveKeyboard) && info[i].name &&
          std::strstr(info[i].name, "XTEST"))
        xtest.insert(info[i].deviceid);
    if (info) XIFreeDeviceInfo(info);
    _xtest = std::move(xtest);
  }

  std::chrono::milliseconds HoldLimit(bool keyboard) const {
    return milliseconds(LongestHookTimeoutMs(keyboard ? WH_KEYBOARD_LL : WH_MOUSE_LL));
  }

  // Under _stateLock.
  void Remember(const VerdictEntry& entry) {
    for (auto& e : _verdicts)
      if (e.key == entry.key) {
        // A placeholder made by an early question keeps its deadline.
        if (entry.verdict != core::Verdict::Pending || e.verdict == core::Verdict::Pending) {
          const auto until = e.holdUntil;
          e = entry;
          if (entry.verdict == core::Verdict::Pending) e.holdUntil = until;
        }
        return;
      }
    _verdicts.push_back(entry);
    while (_verdicts.size() > kVerdictsKept) _verdicts.pop_front();
  }

  // Under _stateLock.
  void WakeUiBy(Clock::time_point at) {
    if (!_uiWakeAt || at < *_uiWakeAt) _uiWakeAt = at;
    Wake();
  }

  void WakeUi() {
    if (DWORD ui = backend::x11::UiThread())
      if (auto queue = core::FindQueue(ui)) queue->Wake();
  }

  void Decide(const Raw& r, core::Verdict verdict) {
    if (!IsKey(r.type) && !IsButton(r.type)) return;
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      Remember(VerdictEntry{VerdictKey{IsKey(r.type), r.detail, IsPress(r.type), r.time}, verdict, {}});
    }
    WakeUi();
  }

  // ---- the thread ----

  void Run() {
    pthread_setname_np(pthread_self(), "kelda-x11-input");
    _threadId = std::this_thread::get_id();
    _queue = core::CurrentQueueShared();
    for (;;) {
      _queue->Drain();
      ReadEvents();
      if (_lost) {
        Log("the display's connection is gone: low-level hooks see no more of its input");
        _gating[0] = _gating[1] = false;
        return;
      }
      if (_hooksChanged.exchange(false)) {
        _machine.Hooks(InstalledHooks(WH_KEYBOARD_LL), InstalledHooks(WH_MOUSE_LL));
        Reconcile();
      }
      if (_activeChanged.exchange(false)) {
        _machine.Active(_active.load() != nullptr);
        Reconcile();
      }
      Process();
      Watch();
      RetryGrabs();
      WakeUiWhenDue();
      Wait();
    }
  }

  void ReadEvents() {
    std::lock_guard<std::mutex> lock(_xLock);
    // What the grabs bring in (the devices' own events) is nobody's.
    while (XPending(_g)) {
      XEvent e;
      XNextEvent(_g, &e);
    }
    while (XPending(_d)) {
      XEvent e;
      XNextEvent(_d, &e);
      if (e.type == ConfigureNotify && e.xconfigure.window == _root) {
        _screen = RECT{0, 0, e.xconfigure.width, e.xconfigure.height};
        continue;
      }
      if (e.type != GenericEvent || e.xcookie.extension != _opcode) continue;  // our grabs' own events
      if (!XGetEventData(_d, &e.xcookie)) continue;
      if (e.xcookie.evtype == XI_HierarchyChanged) {
        RefreshDevices();
      } else if (e.xcookie.evtype >= XI_RawKeyPress && e.xcookie.evtype <= XI_RawMotion) {
        const auto* x = static_cast<const XIRawEvent*>(e.xcookie.data);
        Raw r;
        r.type = x->evtype;
        r.source = x->sourceid;
        r.detail = unsigned(x->detail);
        r.time = x->time;
        if (r.type == XI_RawMotion) {
          const double* value = x->valuators.values;
          for (int axis = 0; axis < x->valuators.mask_len * 8; ++axis) {
            if (!XIMaskIsSet(x->valuators.mask, axis)) continue;
            if (axis == 0) r.dx = *value, r.hasMotion = true;
            if (axis == 1) r.dy = *value, r.hasMotion = true;
            ++value;
          }
        }
        Read(r);
      }
      XFreeEventData(_d, &e.xcookie);
    }
  }

  // A raw event came in: keys and buttons are marked pending at once, so that our windows
  // know to wait for them.
  void Read(const Raw& r) {
    if (r.type == XI_RawMotion && !r.hasMotion) return;  // a scroll valuator alone: the buttons say it
    if (IsKey(r.type) || IsButton(r.type)) {
      const bool keyboard = IsKey(r.type);
      std::lock_guard<std::mutex> lock(_stateLock);
      _lastRead[keyboard] = r.time;
      _haveRead[keyboard] = true;
      Remember(VerdictEntry{VerdictKey{keyboard, r.detail, IsPress(r.type), r.time}, core::Verdict::Pending,
                            Clock::now() + HoldLimit(keyboard)});
    }
    _raw.push_back(r);
  }

  void Process() {
    for (;;) {
      if (!_chain) {
        if (_raw.empty()) return;
        if (!Begin(_raw.front())) {
          _raw.pop_front();
          continue;
        }
      }
      const HookChain::Step step = _chain->Advance();
      if (!step.done) {
        _chainDue = step.dueBy;
        return;
      }
      Finish(_raw.front(), _chain->Swallower());
      _chain.reset();
      _watchdogFired = false;
      _raw.pop_front();
    }
  }

  // Starts the hooks on the event; false when it needs none (its verdict is decided here).
  bool Begin(const Raw& r) {
    const bool injected = _xtest.count(r.source) > 0;
    if (IsKey(r.type)) {
      const bool up = r.type == XI_RawKeyRelease;
      if (r.detail < _down.size()) _down[r.detail] = !up;
      // Our own replays of a chord are not seen again.
      if (injected)
        if (auto it = _echoes.find(r.detail); it != _echoes.end() && it->second > 0) {
          if (--it->second == 0) _echoes.erase(it);
          Decide(r, core::Verdict::Pass);
          return false;
        }
      auto row = r.detail >= 8 ? KeyByCode(r.detail - 8) : std::nullopt;
      if (!row || InstalledHooks(WH_KEYBOARD_LL).empty()) {
        if (!ReplayAtRelease(r)) Decide(r, core::Verdict::Pass);
        return false;
      }
      core::KeyInput key;
      key.vk = row->vk;
      key.scan = row->scan;
      key.extended = row->extended;
      key.up = up;
      key.time = core::InputTime();
      {
        std::lock_guard<std::mutex> lock(_xLock);
        if (row->vkNumLockOff) {
          XkbStateRec state{};
          XkbGetState(_d, XkbUseCoreKbd, &state);
          if (!(state.locked_mods & _numLockMask)) key.vk = row->vkNumLockOff;
        }
        if (const UINT letter = core::LetterOrDigitKey(XkbKeycodeToKeysym(_d, KeyCode(r.detail), 0, 0)))
          key.vk = letter;
      }
      const KeyHookEvent hook = KeyHookFor(key, injected, Held(VK_LMENU) || Held(VK_RMENU));
      _chain = std::make_unique<HookChain>(WH_KEYBOARD_LL, hook.message, hook.record);
      return true;
    }
    MSLLHOOKSTRUCT record{};
    record.flags = injected ? LLMHF_INJECTED : 0;
    record.time = core::InputTime();
    WPARAM message = WM_MOUSEMOVE;
    const bool frozen = _fullHeld;
    POINT frozenAt;
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      frozenAt = _frozen;
      if (_warpedTo) _track.Set(*_warpedTo);
      _warpedTo.reset();
    }
    if (r.type == XI_RawMotion) {
      std::optional<POINT> after;
      if (!frozen && _raw.size() == 1) {
        std::lock_guard<std::mutex> lock(_xLock);
        if (XEventsQueued(_d, QueuedAfterReading) == 0) after = QueryPointerLocked();
      }
      record.pt = frozen ? _track.MoveFrozen(r.dx, r.dy, frozenAt) : _track.Move(r.dx, r.dy, _screen, after);
      _before = frozen ? frozenAt : _track.From();
      if (InstalledHooks(WH_MOUSE_LL).empty()) return false;
      _chain = std::make_unique<HookChain>(WH_MOUSE_LL, message, record);
      return true;
    }
    // Buttons: where the pointer is now.
    const bool press = r.type == XI_RawButtonPress;
    if (!frozen) {
      std::lock_guard<std::mutex> lock(_xLock);
      _track.Set(QueryPointerLocked());
    }
    record.pt = frozen ? frozenAt : _track.At();
    switch (r.detail) {
      case 1:
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
      case 2:
        message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
      case 3:
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        if (!press) {
          Decide(r, core::Verdict::Pass);
          return false;
        }
        message = r.detail <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        record.mouseData = DWORD(WORD(short(r.detail == 4 || r.detail == 7 ? WHEEL_DELTA : -WHEEL_DELTA)))
                           << 16;
        break;
      case 8:
      case 9:
        message = press ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        record.mouseData = DWORD(r.detail == 8 ? XBUTTON1 : XBUTTON2) << 16;
        break;
      default:
        Decide(r, core::Verdict::Pass);
        return false;
    }
    if (InstalledHooks(WH_MOUSE_LL).empty()) {
      Decide(r, core::Verdict::Pass);
      return false;
    }
    _chain = std::make_unique<HookChain>(WH_MOUSE_LL, message, record);
    return true;
  }

  bool Held(UINT sidedVk) const {
    const unsigned code = KeycodeOfRow(sidedVk);
    return code && code < _down.size() && _down[code];
  }

  void Finish(const Raw& r, HHOOK swallower) {
    if (IsKey(r.type)) {
      const bool wasFocusGrab = _focusHeld != nullptr;
      _machine.KeyVerdict(swallower);
      if (!swallower && wasFocusGrab && r.type == XI_RawKeyPress && Chord(r.detail)) {
        // The server takes no second press of a key that is still down (whichever device
        // pressed it), so the shortcut is replayed once the key is up again.
        _replayAtRelease.insert(r.detail);
        Decide(r, core::Verdict::Swallow);  // our window does not get it: the replay goes where it belongs
      } else if (!ReplayAtRelease(r)) {
        Decide(r, swallower ? core::Verdict::Swallow : core::Verdict::Pass);
      }
    } else if (r.type == XI_RawMotion) {
      const bool wasFull = _machine.Want().full;
      _machine.MouseVerdict(true, swallower);
      // A swallowed move leaves the pointer where it was before it.
      if (swallower && !wasFull) {
        std::lock_guard<std::mutex> lock(_stateLock);
        _frozen = _before;
      }
    } else {
      _machine.MouseVerdict(false, swallower);
      Decide(r, swallower ? core::Verdict::Swallow : core::Verdict::Pass);
    }
    Reconcile();
  }

  // A key pressed with Alt or Super held, itself no modifier: a shortcut that belongs to the
  // window manager when no hook keeps it.
  bool Chord(unsigned keycode) const {
    if (!(Held(VK_LMENU) || Held(VK_RMENU) || Held(VK_LWIN) || Held(VK_RWIN))) return false;
    auto row = keycode >= 8 ? KeyByCode(keycode - 8) : std::nullopt;
    if (!row) return false;
    switch (row->vk) {
      case VK_LMENU:
      case VK_RMENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_LSHIFT:
      case VK_RSHIFT:
      case VK_LCONTROL:
      case VK_RCONTROL:
        return false;
      default:
        return true;
    }
  }

  // The release of a key whose shortcut waits for it: the shortcut is replayed, and our
  // window, which had no press, gets no release either. False for any other event.
  bool ReplayAtRelease(const Raw& r) {
    if (r.type != XI_RawKeyRelease || !_replayAtRelease.erase(r.detail)) return false;
    Replay(r.detail);
    Decide(r, core::Verdict::Swallow);
    return true;
  }

  // The key pressed and released again, with the keyboard let go for the moment, so that the
  // window manager acts on it (the modifiers are still held); its echo is not given to the
  // hooks.
  void Replay(unsigned keycode) {
    const HWND top = _focusHeld;
    if (top) backend::x11::UngrabKeyboard();
    {
      std::lock_guard<std::mutex> lock(_xLock);
      XTestFakeKeyEvent(_d, keycode, True, CurrentTime);
      XTestFakeKeyEvent(_d, keycode, False, CurrentTime);
      XSync(_d, False);
    }
    _echoes[keycode] += 2;
    if (top && backend::x11::GrabKeyboard(top) != GrabSuccess) {
      _focusHeld = nullptr;
      Log("the keyboard could not be taken back after a replayed shortcut");
      Shown();
    }
  }

  // ---- grabs ----

  void Reconcile() {
    const CaptureMachine::Wanted want = _machine.Want();
    const HWND active = _active.load();
    if (!want.full && _fullHeld) ReleaseFull();
    if (!want.full) _fullRetryUntil.reset();
    const HWND focusTop = want.focus ? active : nullptr;
    if (_focusHeld && _focusHeld != focusTop) {
      backend::x11::UngrabKeyboard();
      _focusHeld = nullptr;
    }
    if (!focusTop) _focusRetryUntil.reset();
    if (want.full && !_fullHeld && !_fullRetryUntil) {
      _fullRetryUntil = Clock::now() + kGrabPatience;
      TryFull();
    }
    if (focusTop && !_focusHeld && !_focusRetryUntil) {
      _focusRetryUntil = Clock::now() + kGrabPatience;
      TryFocus(focusTop);
    }
    Shown();
  }

  void RetryGrabs() {
    const auto now = Clock::now();
    if (now < _nextRetry) return;
    if (_fullRetryUntil && !_fullHeld) TryFull();
    if (_focusRetryUntil && !_focusHeld) {
      const HWND active = _active.load();
      if (_machine.Want().focus && active) TryFocus(active);
    }
    Shown();
  }

  void TryFull() {
    POINT at;
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      at = _frozen;
    }
    int pointer, keyboard;
    {
      std::lock_guard<std::mutex> lock(_xLock);
      const Window root = DefaultRootWindow(_g);
      XMoveWindow(_g, _confine, int(at.x), int(at.y));
      XMapWindow(_g, _confine);
      pointer = XGrabPointer(_g, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, _confine, None, CurrentTime);
      keyboard = XGrabKeyboard(_g, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      if (pointer != GrabSuccess || keyboard != GrabSuccess) {
        if (pointer == GrabSuccess) XUngrabPointer(_g, CurrentTime);
        if (keyboard == GrabSuccess) XUngrabKeyboard(_g, CurrentTime);
        XUnmapWindow(_g, _confine);
      }
      XFlush(_g);
    }
    if (pointer == GrabSuccess && keyboard == GrabSuccess) {
      _fullHeld = true;
      _fullRetryUntil.reset();
      _track.Set(at);
      return;
    }
    const bool busy = pointer == AlreadyGrabbed || keyboard == AlreadyGrabbed;
    if (busy && Clock::now() < *_fullRetryUntil) {
      _nextRetry = Clock::now() + kGrabRetry;
      return;
    }
    Log(FormatA("the pointer and keyboard cannot be captured (grab status %d, %d): input stays observed",
                pointer, keyboard));
    _fullRetryUntil.reset();
    _machine.FullFailed();
    Reconcile();
  }

  void ReleaseFull() {
    std::lock_guard<std::mutex> lock(_xLock);
    XUngrabPointer(_g, CurrentTime);
    XUngrabKeyboard(_g, CurrentTime);
    XUnmapWindow(_g, _confine);
    XSync(_g, False);
    _fullHeld = false;
  }

  void TryFocus(HWND top) {
    const int status = backend::x11::GrabKeyboard(top);
    if (status == GrabSuccess) {
      _focusHeld = top;
      _focusRetryUntil.reset();
      return;
    }
    if (status == AlreadyGrabbed && Clock::now() < *_focusRetryUntil) {
      _nextRetry = Clock::now() + kGrabRetry;
      return;
    }
    Log(
        FormatA("the keyboard cannot be grabbed for our window (grab status %d): shortcuts may reach the "
                "window manager",
                status));
    _focusRetryUntil.reset();
  }

  // What the tests read, under the state lock.
  void Shown() {
    std::lock_guard<std::mutex> lock(_stateLock);
    _fullHeldShown = _fullHeld;
    _focusHeldShown = _focusHeld != nullptr;
  }

  // The watchdog: a verdict that does not come lets the grabs go, whatever the hook does.
  void Watch() {
    if (!_chain || _watchdogFired) return;
    const auto waited = Clock::now() - _chain->Started();
    if (waited < milliseconds(gWatchdogMs.load())) return;
    _watchdogFired = true;
    const CaptureMachine::Wanted want = _machine.Want();
    if (!want.full && !want.focus && !_fullHeld && !_focusHeld) return;
    Log(FormatA("no verdict of the hooks for %lld ms: the grabs are released",
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(waited).count())));
    _machine.Watchdog();
    Reconcile();
  }

  void WakeUiWhenDue() {
    bool due = false;
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      if (_uiWakeAt && Clock::now() >= *_uiWakeAt) {
        _uiWakeAt.reset();
        due = true;
      }
    }
    if (due) WakeUi();
  }

  void Wait() {
    auto next = Clock::time_point::max();
    if (_chain) {
      next = std::min(next, _chainDue);
      if (!_watchdogFired) next = std::min(next, _chain->Started() + milliseconds(gWatchdogMs.load()));
    }
    if (_fullRetryUntil || _focusRetryUntil) next = std::min(next, _nextRetry);
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      if (_uiWakeAt) next = std::min(next, *_uiWakeAt);
    }
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<milliseconds>(next - Clock::now()).count();
      timeout = int(std::clamp<int64_t>(left + 1, 0, 60000));
    }
    {
      std::lock_guard<std::mutex> lock(_xLock);
      XFlush(_d);
      XFlush(_g);
      if (XEventsQueued(_d, QueuedAlready) > 0 || XEventsQueued(_g, QueuedAlready) > 0) timeout = 0;
    }
    pollfd fds[4] = {{ConnectionNumber(_d), POLLIN, 0},
                     {ConnectionNumber(_g), POLLIN, 0},
                     {_wake, POLLIN, 0},
                     {_queue->EventFd(), POLLIN, 0}};
    while (poll(fds, 4, timeout) < 0 && errno == EINTR) {
    }
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(_wake, &n, sizeof(n));
  }

  Display* const _d;
  Display* const _g;  // the full capture's grabs
  const int _opcode;
  const Window _root;
  int _wake = -1;
  std::thread::id _threadId;
  std::shared_ptr<core::ThreadQueue> _queue;

  std::mutex _xLock;  // every use of _d and _g
  std::set<int> _xtest;
  Window _confine = None;
  unsigned _numLockMask = 0;
  int _wheelRest = 0, _hwheelRest = 0;  // under _xLock

  std::atomic<bool> _gating[2]{};  // [0] mouse, [1] keyboard
  std::atomic<bool> _lost{false};
  std::atomic<bool> _hooksChanged{false};
  std::atomic<bool> _activeChanged{false};
  std::atomic<HWND> _active{nullptr};

  // The thread's own.
  RECT _screen{};
  PointerTrack _track;
  std::deque<Raw> _raw;
  std::unique_ptr<HookChain> _chain;
  Clock::time_point _chainDue{};
  bool _watchdogFired = false;
  CaptureMachine _machine;
  std::atomic<bool> _fullHeld{false};
  HWND _focusHeld = nullptr;
  std::optional<Clock::time_point> _fullRetryUntil, _focusRetryUntil;
  Clock::time_point _nextRetry{};
  std::array<bool, 256> _down{};
  std::map<unsigned, int> _echoes;
  std::set<unsigned> _replayAtRelease;  // keycodes of passed shortcuts, replayed when released
  POINT _before{};

  std::mutex _stateLock;  // what other threads read or give
  std::deque<VerdictEntry> _verdicts;
  Time _lastRead[2]{};
  bool _haveRead[2]{};
  std::optional<Clock::time_point> _uiWakeAt;
  POINT _frozen{};
  std::optional<POINT> _warpedTo;
  bool _fullHeldShown = false, _focusHeldShown = false;
};

X11Input* TheInput() {
  if (backend::Chosen() != backend::Kind::X11) return nullptr;
  static X11Input* const input = X11Input::Start();
  return input;
}

}  // namespace
}  // namespace x11

DisplayInput* TheDisplayInput() { return x11::TheInput(); }

}  // namespace win::input

namespace win::test {

CaptureState InputCapture() {
  auto* input = win::input::x11::TheInput();
  return input ? input->State() : CaptureState::Observe;
}

void SetInputWatchdog(std::chrono::milliseconds timeout) { win::input::x11::gWatchdogMs = timeout.count(); }

}  // namespace win::test
