// Drops from other programs on our windows: the XDND protocol (version 5, down to 3) on the
// UI thread's connection U. A top-level window with a drop target inside says XdndAware 5;
// the source's XdndEnter, XdndPosition, XdndLeave and XdndDrop reach the window's target as
// enter, over, leave and drop (on the window's own thread), each answered by XdndStatus or
// XdndFinished.
//
// The drag's formats come from the types the source offers (ClipboardTargets.h: a uri-list
// of local files is CF_HDROP, UTF-8 and Latin-1 text CF_UNICODETEXT and CF_TEXT, text/html
// "HTML Format"). Data is converted from XdndSelection when a target asks for it, each
// conversion waiting at most 2 s (other events stay queued meanwhile) and receiving at most
// the clipboard's cap; for a target on another thread every format is fetched first. A drag
// of our own over our window takes its data directly.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/input/backend/DragBackend.h"
#include "platform/input/backend/x11/ClipboardTargets.h"
#include "platform/input/backend/x11/Selections.h"
#include "platform/input/backend/x11/Xdnd.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/backend/x11/X11Access.h"
#include "platform/win/core/ThreadQueue.h"

#include <X11/Xatom.h>

namespace win::input {
namespace {

constexpr std::chrono::milliseconds kConvertWait{2000};
constexpr long kVersion = 5;

// The data of a drop from another program, converted on U when it is asked for.
class XdndData final : public DropData {
 public:
  XdndData(x11::SelectionPeer& peer, Atom selection, std::vector<std::string> types)
      : _peer(peer), _selection(selection), _types(std::move(types)), _formats(x11::FormatsFrom(_types)) {}

  void SetTime(Time time) { _time = time; }

  std::vector<UINT> Formats() override { return _formats; }

  std::optional<std::string> Data(UINT format) override {
    if (std::find(_formats.begin(), _formats.end(), format) == _formats.end()) return std::nullopt;
    if (auto it = _cache.find(format); it != _cache.end()) return it->second;
    // U is read on its own thread only; a target elsewhere has what was fetched for it.
    if (GetCurrentThreadId() != backend::x11::UiThread()) return std::nullopt;
    std::optional<std::string> built;
    for (const auto& source : x11::SourcesFor(format)) {
      if (std::find(_types.begin(), _types.end(), source) == _types.end()) continue;
      std::optional<x11::Received> r = _peer.Convert(_selection, _peer.Intern(source.c_str()), _time);
      if (!r || r->format != 8) continue;
      if ((built = x11::Build(format, source, r->bytes))) break;
    }
    _cache[format] = built;
    return built;
  }

  void FetchAll() {
    for (UINT f : _formats) Data(f);
  }

 private:
  x11::SelectionPeer& _peer;
  const Atom _selection;
  const std::vector<std::string> _types;
  const std::vector<UINT> _formats;
  Time _time = CurrentTime;
  std::map<UINT, std::optional<std::string>> _cache;
};

// A drag of ours over our own window: its data as it is.
class LocalData final : public DropData {
 public:
  explicit LocalData(DragSourceData& data) : _data(data) {}
  std::vector<UINT> Formats() override { return _data.Formats(); }
  std::optional<std::string> Data(UINT format) override { return _data.Data(format); }

 private:
  DragSourceData& _data;
};

class Target {
 public:
  static Target& Get() {
    static Target* t = new Target;  // lives as long as U's filter
    return *t;
  }

  void Changed(HWND top, bool any) {
    backend::x11::KeepProperty(top, "XdndAware", "ATOM", any ? 32 : 0,
                               any ? std::vector<long>{kVersion} : std::vector<long>{});
    std::lock_guard<std::mutex> lock(_lock);
    if (_filter || !any) return;
    _filter = backend::x11::AddEventFilter([this](XEvent& e) { return Filter(e); });
  }

 private:
  struct Atoms {
    Atom enter, position, status, leave, drop, finished, selection, typeList, actionAsk, actionList;
  };

  // On the UI thread.
  bool Filter(XEvent& e) {
    if (!_d) Start();
    if (!_d) return false;
    // Our conversions' leftovers are nobody else's.
    if (e.xany.window == _requestor) return true;
    if (e.type != ClientMessage || e.xclient.format != 32) return false;
    const Atom type = e.xclient.message_type;
    if (type != _a.enter && type != _a.position && type != _a.leave && type != _a.drop) return false;
    const HWND top = backend::x11::WindowOfNative(e.xclient.window);
    if (!top) return true;
    const long* l = e.xclient.data.l;
    if (type == _a.enter) {
      Enter(top, e.xclient.window, l);
    } else if (Window(l[0]) != _source || !_data) {
      // Not the drag that entered: nothing to answer.
    } else if (type == _a.position) {
      Position(top, l);
    } else if (type == _a.leave) {
      Leave();
    } else {
      Drop(l);
    }
    return true;
  }

  void Start() {
    _d = backend::x11::UiDisplay();
    if (!_d) return;
    const char* names[] = {"XdndEnter",     "XdndPosition",  "XdndStatus",    "XdndLeave",
                           "XdndDrop",      "XdndFinished",  "XdndSelection", "XdndTypeList",
                           "XdndActionAsk", "XdndActionList"};
    Atom atoms[10];
    XInternAtoms(_d, const_cast<char**>(names), 10, False, atoms);
    _a = Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
               atoms[5], atoms[6], atoms[7], atoms[8], atoms[9]};
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    _requestor = XCreateWindow(_d, DefaultRootWindow(_d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, CWOverrideRedirect, &attrs);
    _peer = std::make_unique<x11::SelectionPeer>(_d, _requestor, kConvertWait);
  }

  void Enter(HWND top, Window xid, const long* l) {
    Leave();
    const int version = int((unsigned long)(l[1]) >> 24);
    if (version < 3) return;  // older sources speak another protocol
    _source = Window(l[0]);
    _top = top;
    _xid = xid;
    _version = std::min<long>(version, kVersion);
    std::vector<Atom> types;
    if (l[1] & 1) {
      x11::Received list;
      if (_peer->ReadProperty(_source, _a.typeList, false, list)) types = x11::AtomsOf(list);
    } else {
      for (int i = 2; i <= 4; ++i)
        if (l[i]) types.push_back(Atom(l[i]));
    }
    if (DragSourceData* local = x11::LocalDrag(XGetSelectionOwner(_d, _a.selection))) {
      _data = std::make_unique<LocalData>(*local);
      _remote = nullptr;
      return;
    }
    std::vector<std::string> names;
    for (Atom a : types) names.push_back(_peer->NameOf(a));
    auto remote = std::make_unique<XdndData>(*_peer, _a.selection, std::move(names));
    _remote = remote.get();
    _data = std::move(remote);
  }

  DWORD KeyState() {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(_d, DefaultRootWindow(_d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return x11::KeyStateOf(mask);
  }

  // Runs one call of a target on its window's thread, with everything fetched first when
  // that is another thread.
  void OnTargetThread(HWND hwnd, const std::function<void()>& call) {
    DWORD pid = 0;
    if (_remote && GetWindowThreadProcessId(hwnd, &pid) != GetCurrentThreadId()) _remote->FetchAll();
    core::RunOnOwner(hwnd, [&] {
      call();
      return LRESULT(0);
    });
  }

  void Position(HWND top, const long* l) {
    const POINT pt{LONG((unsigned long)(l[2]) >> 16), LONG(l[2] & 0xFFFF)};
    if (_remote) _remote->SetTime(Time(l[3]));
    const std::string action = _version >= 2 ? _peer->NameOf(Atom(l[4])) : "XdndActionCopy";
    _requested = x11::EffectOfAction(action);
    // The source's copy is always allowed; a source that asks lets the target choose.
    _allowed = action == "XdndActionAsk" ? DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK
                                         : _requested | DROPEFFECT_COPY;
    _point = pt;
    _keys = KeyState();
    HWND under = WindowFromPoint(pt);
    if (!under || GetAncestor(under, GA_ROOT) != top) under = top;
    DropTarget* target = FindDropTarget(under);
    DROPEFFECT effect = _allowed;
    if (target != _target) {
      if (Alive()) OnTargetThread(_targetWindow, [t = _target] { t->DragLeave(); });
      _target = target;
      _targetWindow = under;
      if (target) OnTargetThread(under, [&] { target->DragEnter(*_data, _keys, pt, &effect); });
    } else if (target) {
      _targetWindow = under;
      OnTargetThread(under, [&] { target->DragOver(_keys, pt, &effect); });
    }
    _effect = target ? effect & _allowed : DROPEFFECT_NONE;
    const std::string chosen = x11::ActionOfEffect(_effect, _requested);
    // Bit 1: positions are wanted everywhere in the window, the target may change under it.
    Send(_a.status, (_effect ? 1 : 0) | 2, 0, 0, chosen.empty() ? 0 : long(_peer->Intern(chosen.c_str())));
  }

  // A message to the source about our window: l[0] names it.
  void Send(Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = _source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(_xid);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(_d, _source, False, NoEventMask, &e);
    XFlush(_d);
  }

  // Whether the target reached last is still the one of its window (which may have gone).
  bool Alive() { return _target && IsWindow(_targetWindow) && FindDropTarget(_targetWindow) == _target; }

  void Leave() {
    if (Alive()) OnTargetThread(_targetWindow, [t = _target] { t->DragLeave(); });
    Reset();
  }

  void Reset() {
    _target = nullptr;
    _targetWindow = nullptr;
    _data.reset();
    _remote = nullptr;
    _source = None;
    _effect = DROPEFFECT_NONE;
  }

  void Drop(const long* l) {
    if (_remote) _remote->SetTime(Time(l[2]));
    DROPEFFECT effect = DROPEFFECT_NONE;
    if (Alive() && _effect) {
      effect = _allowed;
      const DWORD keys = KeyState();
      OnTargetThread(_targetWindow, [&, t = _target] { t->Drop(*_data, keys, _point, &effect); });
      effect &= _allowed;
    } else if (Alive()) {
      OnTargetThread(_targetWindow, [t = _target] { t->DragLeave(); });
    }
    const std::string action = x11::ActionOfEffect(effect, _requested);
    Send(_a.finished, effect ? 1 : 0, effect && !action.empty() ? long(_peer->Intern(action.c_str())) : 0, 0,
         0);
    Reset();
  }

  std::mutex _lock;
  int _filter = 0;
  // State of the UI thread.
  Display* _d = nullptr;
  Atoms _a{};
  Window _requestor = None;
  std::unique_ptr<x11::SelectionPeer> _peer;
  Window _source = None;
  HWND _top = nullptr;
  Window _xid = None;
  long _version = 0;
  std::unique_ptr<DropData> _data;
  XdndData* _remote = nullptr;
  DropTarget* _target = nullptr;
  HWND _targetWindow = nullptr;
  POINT _point{};
  DWORD _keys = 0;
  DROPEFFECT _requested = DROPEFFECT_NONE, _allowed = DROPEFFECT_NONE, _effect = DROPEFFECT_NONE;
};

}  // namespace

void DisplayTargetsChanged(HWND topLevel, bool any) {
  if (!backend::x11::UiDisplay() || !topLevel) return;
  Target::Get().Changed(topLevel, any);
}

}  // namespace win::input
