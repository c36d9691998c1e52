// Drags of ours on the desktop: the XDND protocol (version 5, down to 3) on a connection D of
// each drag's own, on the thread that called DoDragDrop, which keeps handling its messages
// meanwhile.
//
// An InputOnly window owns XdndSelection and lists the drag's types (XdndTypeList); pointer
// and keyboard are grabbed on D (after U let go of the pointer that a press on our window
// gave it). Each input event asks the source whether to go on; the target under the pointer
// is the deepest window that says XdndAware (or its XdndProxy), told by XdndEnter, one
// XdndPosition at a time, and XdndLeave; its XdndStatus gives the effect that the source's
// GiveFeedback hears (and the cursor). A drop sends XdndDrop and waits up to 5 s for
// XdndFinished, serving the target's requests meanwhile.
//
// Virtual files ("FileGroupDescriptorW" with "FileContents"): a single one is offered for a
// direct save (XdndDirectSave0 holds its name): the file is written where the target's URI
// says, only when that is a file of this machine with the offered name as its last part,
// made new (O_CREAT|O_EXCL|O_NOFOLLOW); the answer is "S", or "E" with nothing written. Every
// target may also take text/uri-list: the files written into run/dnd/<pid>/.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/backend/DragBackend.h"
#include "platform/input/backend/x11/ClipboardTargets.h"
#include "platform/input/backend/x11/Selections.h"
#include "platform/input/backend/x11/Xdnd.h"
#include "platform/text/Convert.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/Queue.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/backend/x11/X11Access.h"
#include "platform/win/core/ThreadQueue.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace win::input {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kServeWait{2000};
constexpr std::chrono::milliseconds kQueryEvery{50};
constexpr std::chrono::seconds kFinishWait{5};
constexpr std::chrono::seconds kStatusWait{1};
constexpr long kVersion = 5;
constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

std::mutex gLocalLock;
Window gLocalWindow = None;
DragSourceData* gLocalData = nullptr;
DWORD gLocalThread = 0;

std::mutex gSaveLock;
std::wstring gLastSaveFolder;

class Drag {
 public:
  Drag(Display* d, DragSourceData& data, DropSource& source, DROPEFFECT ok)
      : _d(d), _data(data), _source(source), _ok(ok), _root(DefaultRootWindow(d)) {}

  ~Drag() {
    x11::SetLocalDrag(None, nullptr);
    for (auto& [name, cursor] : _cursors) XFreeCursor(_d, cursor);
    if (_win) XDestroyWindow(_d, _win);
    XCloseDisplay(_d);
  }

  HRESULT Run(DROPEFFECT* effect) {
    *effect = DROPEFFECT_NONE;
    if (!Begin()) return DRAGDROP_S_CANCEL;
    Feedback(DROPEFFECT_NONE);
    auto lastQuery = Clock::now();
    HRESULT verdict = S_OK;
    while (verdict == S_OK) {
      while (verdict == S_OK && XPending(_d)) {
        XEvent e;
        XNextEvent(_d, &e);
        verdict = Handle(e);
      }
      if (verdict != S_OK) break;
      if (Clock::now() - lastQuery >= kQueryEvery) {
        verdict = Query();
        lastQuery = Clock::now();
        if (verdict != S_OK) break;
      }
      if (!PumpThread())
        verdict = DRAGDROP_S_CANCEL;
      else
        Wait(kQueryEvery);
    }
    Ungrab();
    if (verdict == DRAGDROP_S_DROP) {
      *effect = Drop();
      return DRAGDROP_S_DROP;
    }
    SendLeave();
    XFlush(_d);
    return DRAGDROP_S_CANCEL;
  }

 private:
  struct Atoms {
    Atom enter, position, status, leave, drop, finished, selection, typeList, aware, proxy, directSave,
        textPlain;
  };

  // ---- set-up ----
  bool Begin() {
    const char* names[] = {"XdndEnter", "XdndPosition", "XdndStatus",      "XdndLeave",
                           "XdndDrop",  "XdndFinished", "XdndSelection",   "XdndTypeList",
                           "XdndAware", "XdndProxy",    "XdndDirectSave0", "text/plain"};
    Atom atoms[12];
    XInternAtoms(_d, const_cast<char**>(names), 12, False, atoms);
    _a = Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],  atoms[5],
               atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    _win = XCreateWindow(_d, _root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWOverrideRedirect, &attrs);
    _peer.emplace(_d, _win, kServeWait);
    if (!_peer->ServerTime(_ownedSince)) return false;
    XSetSelectionOwner(_d, _a.selection, _win, _ownedSince);
    if (XGetSelectionOwner(_d, _a.selection) != _win) {
      OutputDebugStringA("drag: the X server refused us XdndSelection\n");
      return false;
    }
    x11::SetLocalDrag(_win, &_data);
    OfferTypes();
    // A press on our window made U hold the pointer; the drag's grab needs it free.
    backend::x11::UngrabPointer();
    return Grab();
  }

  void OfferTypes() {
    const UINT descriptor = RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW);
    const UINT contents = RegisterClipboardFormatW(CFSTR_FILECONTENTS);
    const std::vector<UINT> formats = _data.Formats();
    auto has = [&](UINT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    auto add = [&](const std::string& t) {
      if (std::find(_types.begin(), _types.end(), t) == _types.end()) _types.push_back(t);
    };
    if (has(descriptor) && has(contents)) {
      _contents = contents;
      if (std::optional<std::string> block = _data.Data(descriptor))
        _virtualNames = x11::VirtualFileNames(*block);
      const bool usable =
          !_virtualNames.empty() && std::none_of(_virtualNames.begin(), _virtualNames.end(),
                                                 [](const std::wstring& n) { return n.empty(); });
      if (!usable) _virtualNames.clear();
      if (_virtualNames.size() == 1) {
        add("XdndDirectSave0");
        const std::string name = WideToUtf8(_virtualNames[0]);
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; });
        const Atom type = ascii ? _a.textPlain : XInternAtom(_d, "text/plain;charset=utf-8", False);
        XChangeProperty(_d, _win, _a.directSave, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name.data()), int(name.size()));
      }
      if (!_virtualNames.empty()) add("text/uri-list");
    }
    for (UINT f : formats)
      for (const auto& t : x11::TargetsFor(f)) add(t);
    for (const auto& t : _types) _typeAtoms.push_back(XInternAtom(_d, t.c_str(), False));
    std::vector<long> list(_typeAtoms.begin(), _typeAtoms.end());
    XChangeProperty(_d, _win, _a.typeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    XFlush(_d);
  }

  bool Grab() {
    // Another program may hold the pointer for a moment: asked again every 50 ms for a second.
    for (int attempt = 0;; ++attempt) {
      const int pointer =
          XGrabPointer(_d, _root, False, kGrabMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      const int keyboard = pointer == GrabSuccess
                               ? XGrabKeyboard(_d, _root, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                               : -1;
      if (pointer == GrabSuccess && keyboard == GrabSuccess) {
        _grabbed = true;
        break;
      }
      if (pointer == GrabSuccess) XUngrabPointer(_d, CurrentTime);
      if (attempt == 20) {
        OutputDebugStringA(
            FormatA("drag: the pointer and keyboard cannot be grabbed (status %d, %d): no drag\n", pointer,
                    keyboard)
                .c_str());
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Where the drag starts, with the buttons and keys held then.
    Window root, child;
    int wx, wy;
    unsigned mask = 0;
    XQueryPointer(_d, _root, &root, &child, &_x, &_y, &wx, &wy, &mask);
    _keys = x11::KeyStateOf(mask);
    return true;
  }

  void Ungrab() {
    if (!_grabbed) return;
    XUngrabPointer(_d, CurrentTime);
    XUngrabKeyboard(_d, CurrentTime);
    XFlush(_d);
    _grabbed = false;
  }

  // ---- the calling thread ----
  // Handles the thread's messages; false when it was told to quit (posted again for its loop).
  bool PumpThread() {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!any) RunModalLoopIdleHook();
    return true;
  }

  void Wait(std::chrono::milliseconds most) {
    XFlush(_d);
    if (XPending(_d)) return;
    std::vector<int> fds{ConnectionNumber(_d)};
    bool ready = false;
    const int ui = backend::Windows().WaitFd(ready);
    if (ready) return;
    if (ui >= 0) fds.push_back(ui);
    core::WaitOnQueue(core::CurrentQueue(), uint64_t(most.count()), fds, true);
  }

  // ---- events ----
  HRESULT Handle(XEvent& e) {
    switch (e.type) {
      case MotionNotify:
        _x = e.xmotion.x_root;
        _y = e.xmotion.y_root;
        _time = e.xmotion.time;
        _keys = x11::KeyStateOf(e.xmotion.state);
        return Moved();
      case ButtonPress:
      case ButtonRelease: {
        _time = e.xbutton.time;
        // The state is the one before the event.
        unsigned mask = e.xbutton.state;
        const unsigned bit =
            e.xbutton.button >= 1 && e.xbutton.button <= 5 ? (Button1Mask << (e.xbutton.button - 1)) : 0;
        mask = e.type == ButtonPress ? (mask | bit) : (mask & ~bit);
        _keys = x11::KeyStateOf(mask);
        return Query();
      }
      case KeyPress:
      case KeyRelease: {
        _time = e.xkey.time;
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        unsigned mask = e.xkey.state;
        const unsigned bit = sym == XK_Shift_L || sym == XK_Shift_R       ? ShiftMask
                             : sym == XK_Control_L || sym == XK_Control_R ? ControlMask
                                                                          : 0;
        mask = e.type == KeyPress ? (mask | bit) : (mask & ~bit);
        _keys = x11::KeyStateOf(mask);
        if (e.type == KeyPress && sym == XK_Escape) _escape = true;
        return Moved();  // the modifiers may change the effect asked for
      }
      case ClientMessage:
        Message(e.xclient);
        return S_OK;
      case SelectionRequest:
        Serve(e.xselectionrequest);
        return S_OK;
      default:
        return S_OK;
    }
  }

  HRESULT Query() {
    const HRESULT hr = _source.QueryContinueDrag(_escape ? TRUE : FALSE, _keys);
    _escape = false;
    if (hr == S_OK || hr == DRAGDROP_S_DROP) return hr;
    return DRAGDROP_S_CANCEL;
  }

  HRESULT Moved() {
    const HRESULT hr = Query();
    if (hr != S_OK) return hr;
    Retarget();
    return S_OK;
  }

  // The XdndAware version of a window (0 when it says nothing).
  long AwareOf(Window w) {
    x11::Received r;
    if (!_peer->ReadProperty(w, _a.aware, false, r) || r.type != XA_ATOM) return 0;
    const std::vector<Atom> v = x11::AtomsOf(r);
    return v.empty() ? 0 : long(v[0]);
  }

  // The deepest window under the pointer that takes drops, with the window its messages go to.
  void FindTarget(Window& target, Window& to, long& version) {
    target = to = None;
    version = 0;
    Window w = _root;
    for (int depth = 0; depth < 32; ++depth) {
      Window child = None;
      int cx, cy;
      if (!XTranslateCoordinates(_d, _root, w, _x, _y, &cx, &cy, &child) || child == None) break;
      w = child;
      Window proxy = None;
      x11::Received p;
      if (_peer->ReadProperty(w, _a.proxy, false, p) && p.type == XA_WINDOW) {
        const std::vector<Atom> v = x11::AtomsOf(p);
        // A proxy counts only when it names itself as its own proxy.
        x11::Received q;
        if (!v.empty() && _peer->ReadProperty(Window(v[0]), _a.proxy, false, q)) {
          const std::vector<Atom> self = x11::AtomsOf(q);
          if (!self.empty() && self[0] == v[0]) proxy = Window(v[0]);
        }
      }
      const long v = AwareOf(proxy ? proxy : w);
      if (v >= 3) {
        target = w;
        to = proxy ? proxy : w;
        version = std::min(v, kVersion);
      }
    }
  }

  void Send(Window to, Atom type, long l1, long l2, long l3, long l4, Window about = None) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about ? about : _target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(_win);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(_d, to, False, NoEventMask, &e);
  }

  void SendLeave() {
    if (_target) Send(_to, _a.leave, 0, 0, 0, 0);
    _target = _to = None;
  }

  void Retarget() {
    Window target, to;
    long version;
    FindTarget(target, to, version);
    if (target != _target) {
      SendLeave();
      _target = target;
      _to = to;
      _version = version;
      _waiting = false;
      if (_effect) {
        _effect = DROPEFFECT_NONE;
        Feedback(_effect);
      }
      if (!_target) return;
      const long more = _typeAtoms.size() > 3 ? 1 : 0;
      auto type = [&](size_t i) { return i < _typeAtoms.size() ? long(_typeAtoms[i]) : 0L; };
      Send(_to, _a.enter, (_version << 24) | more, type(0), type(1), type(2));
    }
    if (!_target) return;
    // One position at a time: the next waits for the status of the last.
    if (_waiting) {
      _positionDue = true;
      return;
    }
    SendPosition();
  }

  void SendPosition() {
    _requested = x11::RequestedEffect(_ok, _keys);
    const std::string action = x11::ActionOfEffect(_requested, _requested);
    const Atom actionAtom = action.empty() ? None : XInternAtom(_d, action.c_str(), False);
    Send(_to, _a.position, 0, (long(_x) << 16) | long(_y & 0xFFFF), long(_time), long(actionAtom));
    XFlush(_d);
    _waiting = true;
    _positionDue = false;
  }

  void Message(const XClientMessageEvent& m) {
    if (m.message_type == _a.status && Window(m.data.l[0]) == _target) {
      _waiting = false;
      DROPEFFECT effect = DROPEFFECT_NONE;
      if (m.data.l[1] & 1) {
        const Atom action = Atom(m.data.l[4]);
        effect = _version >= 2 && action ? x11::EffectOfAction(_peer->NameOf(action)) : _requested;
        if (!effect) effect = _requested;
      }
      _effect = effect & _ok;
      Feedback(_effect);
      if (_positionDue) SendPosition();
    } else if (m.message_type == _a.finished && Window(m.data.l[0]) == _target) {
      _finished = true;
      _finishedAccepted = _version < 5 || (m.data.l[1] & 1);
      _finishedAction = _version >= 5 ? Atom(m.data.l[2]) : None;
    }
  }

  void Feedback(DROPEFFECT effect) {
    const HRESULT hr = _source.GiveFeedback(effect);
    Cursor cursor = None;
    if (hr == DRAGDROP_S_USEDEFAULTCURSORS) {
      const char* name = effect & DROPEFFECT_COPY   ? "dnd-copy"
                         : effect & DROPEFFECT_MOVE ? "dnd-move"
                         : effect & DROPEFFECT_LINK ? "dnd-link"
                                                    : "dnd-no-drop";
      Cursor& made = _cursors[name];
      if (!made) made = XcursorLibraryLoadCursor(_d, name);
      if (!made) made = XCreateFontCursor(_d, effect ? XC_hand2 : XC_X_cursor);
      cursor = made;
    } else {
      cursor = Cursor(backend::x11::CurrentCursor());
    }
    if (_grabbed && cursor) XChangeActivePointerGrab(_d, kGrabMask, cursor, CurrentTime);
    XFlush(_d);
  }

  // ---- the drop ----
  // Runs the connection and the thread until done() holds or the deadline passes.
  template <typename Done>
  void Await(Done done, Clock::time_point deadline) {
    while (!done() && Clock::now() < deadline) {
      while (XPending(_d) && !done()) {
        XEvent e;
        XNextEvent(_d, &e);
        if (e.type == ClientMessage) Message(e.xclient);
        if (e.type == SelectionRequest) Serve(e.xselectionrequest);
      }
      if (done()) break;
      PumpThread();
      Wait(std::chrono::milliseconds(20));
    }
  }

  DROPEFFECT Drop() {
    // The answer to the last position tells whether the target takes it.
    if (_target && _waiting) Await([&] { return !_waiting; }, Clock::now() + kStatusWait);
    if (!_target || !_effect) {
      SendLeave();
      XFlush(_d);
      return DROPEFFECT_NONE;
    }
    Send(_to, _a.drop, 0, long(_time), 0, 0);
    XFlush(_d);
    Await([&] { return _finished; }, Clock::now() + kFinishWait);
    XDeleteProperty(_d, _win, _a.directSave);
    if (!_finished) {
      OutputDebugStringA("drag: the target did not finish the drop in time\n");
      return DROPEFFECT_NONE;
    }
    if (!_finishedAccepted) return DROPEFFECT_NONE;
    if (!_finishedAction) return _effect;
    const DROPEFFECT done = x11::EffectOfAction(_peer->NameOf(_finishedAction)) & _ok;
    return done ? done : _effect;
  }

  // ---- serving the target ----
  void Serve(const XSelectionRequestEvent& req) {
    const bool current =
        req.selection == _a.selection && (req.time == CurrentTime || req.time >= _ownedSince);
    _peer->Serve(req, current, _types, _ownedSince,
                 [&](Atom, const std::string& name) { return Render(name, req.requestor); });
  }

  std::optional<x11::Rendered> Render(const std::string& target, Window requestor) {
    if (target == "XdndDirectSave0" && _virtualNames.size() == 1)
      return x11::Rendered{"STRING", DirectSave()};
    if (target == "text/uri-list" && !_virtualNames.empty()) return Placeholders();
    // Only the formats that make this target are read.
    for (UINT f : _data.Formats()) {
      const std::vector<std::string> names = x11::TargetsFor(f);
      if (std::find(names.begin(), names.end(), target) == names.end() || _content.count(f)) continue;
      if (std::optional<std::string> bytes = _data.Data(f)) _content[f] = std::move(*bytes);
    }
    (void)requestor;
    return x11::Render(target, _content);
  }

  // Writes virtual file `index` into a new file at the path; false (and nothing left
  // behind) when it cannot.
  bool WriteNew(const std::string& path, LONG index, bool replace) {
    if (replace) unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = _data.WriteFile(_contents, index, fd);
    const bool closed = close(fd) == 0;
    if (ok && closed) return true;
    unlink(path.c_str());
    return false;
  }

  std::string DirectSave() {
    x11::Received uri;
    if (!_peer->ReadProperty(_win, _a.directSave, false, uri) || uri.format != 8) return "E";
    const std::optional<std::string> path = x11::DirectSavePath(uri.bytes, _virtualNames[0]);
    if (!path) {
      OutputDebugStringA("drag: the target named no file of this machine for the direct save\n");
      return "E";
    }
    if (!WriteNew(*path, 0, false)) {
      OutputDebugStringA(FormatA("drag: the direct save into %s failed\n", path->c_str()).c_str());
      return "E";
    }
    x11::NoteDirectSaveFolder(Utf8ToWide(path->substr(0, path->rfind('/'))));
    return "S";
  }

  std::optional<x11::Rendered> Placeholders() {
    if (_placeholders) return _placeholders;
    const std::string folder = fs::FolderPath(fs::Folder::Run) + "/dnd/" + std::to_string(getpid());
    if (!fs::MakePrivateDirectories(folder)) return std::nullopt;
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < _virtualNames.size(); ++i) {
      const std::string path = folder + "/" + WideToUtf8(_virtualNames[i]);
      if (!WriteNew(path, LONG(i), true)) return std::nullopt;
      paths.push_back(Utf8ToWide(path));
    }
    _placeholders = x11::Rendered{"text/uri-list", dropfiles::ToUriList(paths)};
    return _placeholders;
  }

  Display* const _d;
  DragSourceData& _data;
  DropSource& _source;
  const DROPEFFECT _ok;
  const Window _root;
  Atoms _a{};
  Window _win = None;
  std::optional<x11::SelectionPeer> _peer;
  Time _ownedSince = CurrentTime;
  Time _time = CurrentTime;
  std::vector<std::string> _types;
  std::vector<Atom> _typeAtoms;
  std::vector<std::wstring> _virtualNames;
  UINT _contents = 0;
  ClipboardContent _content;
  std::optional<x11::Rendered> _placeholders;
  std::map<std::string, Cursor> _cursors;
  bool _grabbed = false;
  int _x = 0, _y = 0;
  DWORD _keys = 0;
  bool _escape = false;
  Window _target = None, _to = None;
  long _version = 0;
  bool _waiting = false, _positionDue = false;
  DROPEFFECT _requested = DROPEFFECT_NONE, _effect = DROPEFFECT_NONE;
  bool _finished = false, _finishedAccepted = false;
  Atom _finishedAction = None;
};

}  // namespace

bool DisplayDoDragDrop(DragSourceData& data, DropSource& source, DROPEFFECT okEffects, DROPEFFECT* effect,
                       HRESULT* result) {
  if (!backend::x11::UiDisplay()) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    OutputDebugStringA("drag: cannot open the display: no drag\n");
    *effect = DROPEFFECT_NONE;
    *result = DRAGDROP_S_CANCEL;
    return true;
  }
  // The folder of a direct save is told per drag.
  x11::NoteDirectSaveFolder(std::wstring());
  Drag drag(d, data, source, okEffects);
  *result = drag.Run(effect);
  return true;
}

namespace x11 {

void SetLocalDrag(unsigned long window, DragSourceData* data) {
  std::lock_guard<std::mutex> lock(gLocalLock);
  gLocalWindow = window;
  gLocalData = data;
  gLocalThread = data ? GetCurrentThreadId() : 0;
}

DragSourceData* LocalDrag(unsigned long window) {
  std::lock_guard<std::mutex> lock(gLocalLock);
  if (!window || window != gLocalWindow || gLocalThread != GetCurrentThreadId()) return nullptr;
  return gLocalData;
}

void NoteDirectSaveFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(gSaveLock);
  gLastSaveFolder = folder;
}

}  // namespace x11

std::wstring LastDirectSaveFolder() {
  std::lock_guard<std::mutex> lock(gSaveLock);
  return gLastSaveFolder;
}

}  // namespace win::input
