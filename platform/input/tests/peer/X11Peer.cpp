// Another program of the desktop for the input area's tests on a real X display, speaking
// only Xlib. It prints one line per thing it sees, "ready ..." once it is set up, and runs
// until it is ended (or, for the drag source, until its drag is over).
//
//   x11_peer keylog                   a window that takes the keyboard focus: "key <keysym>"
//   x11_peer supergrab                a passive grab of Super on the root:
//                                     "grabbed <keysym> <modifier state>"
//   x11_peer tabgrab                  a passive grab of Alt+Tab on the root, as a window
//                                     manager's switcher: "grabbed <keysym> <modifier state>"
//   x11_peer xdnd-source XID X Y URI [mute]
//                                     drags the URI onto our window XID at root (X, Y):
//                                     "status <accept> <action>", "finished <accepted> <action>";
//                                     "mute" answers no request for the data, as a hung source
//   x11_peer xds-target X Y MODE DIR  a drop target at root (X, Y) that asks for direct saves into
//                                     DIR; MODE "good" writes back file://<host>/DIR/<name>,
//                                     "parent" DIR/../x, "host" another host's URI:
//                                     "saved <answer> <uri>", "dropped"; MODE "list" asks
//                                     for text/uri-list instead: "list <uri-list>", "dropped"
//   x11_peer tray [X Y]               a notification-area manager of screen 0 at root (X, Y),
//                                     (0, 0) unless given, 400x40, its icons 32x32 in the
//                                     order they dock, at (8, 4), (40, 4), ...:
//                                     "docked <xid>", "undocked <xid>"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* d = nullptr;
Window root = None;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

Atom A(const char* name) { return XInternAtom(d, name, False); }

std::string Hex(unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "0x%lx", v);
  return buf;
}

// The next event, or false when none came within the time.
bool Next(XEvent& e, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (XPending(d)) {
      XNextEvent(d, &e);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (timeoutMs >= 0 && left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, timeoutMs < 0 ? -1 : int(left.count()) + 1);
  }
}

Window MakeWindow(int x, int y, int w, int h, long mask) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = mask;
  a.background_pixel = 0x336699;
  const Window win = XCreateWindow(d, root, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  XMapRaised(d, win);
  return win;
}

void WaitMapped(Window win) {
  XEvent e;
  while (Next(e, 5000))
    if (e.type == MapNotify && e.xmap.window == win) return;
}

// ---- keys ----

int KeyLog() {
  const Window win = MakeWindow(1500, 100, 200, 200, KeyPressMask | StructureNotifyMask);
  WaitMapped(win);
  XSetInputFocus(d, win, RevertToParent, CurrentTime);
  XSync(d, False);
  Say("ready " + Hex(win));
  XEvent e;
  while (Next(e, -1))
    if (e.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const char* name = XKeysymToString(sym);
      Say(std::string("key ") + (name ? name : "?"));
    }
  return 0;
}

int Grab(const char* keysym, unsigned modifiers) {
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
  if (modifiers == AnyModifier) {
    XGrabKey(d, code, AnyModifier, root, True, GrabModeAsync, GrabModeAsync);
  } else {
    // With Num Lock on or off alike.
    for (unsigned lock : {0u, unsigned(Mod2Mask)})
      XGrabKey(d, code, modifiers | lock, root, True, GrabModeAsync, GrabModeAsync);
  }
  XSync(d, False);
  Say("ready");
  XEvent e;
  while (Next(e, -1))
    if (e.type == KeyPress) {
      const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
      Say(std::string("grabbed ") + (name ? name : "?") + " " + std::to_string(e.xkey.state & ~Mod2Mask));
    }
  return 0;
}

// ---- drag and drop ----

void Send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

void Answer(const XSelectionRequestEvent& req, Atom type, const std::string& bytes) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;
  if (type != None) {
    XChangeProperty(d, req.requestor, req.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    reply.property = req.property;
  }
  XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(d);
}

int XdndSource(Window target, int x, int y, const std::string& uri, bool mute) {
  const Window win = MakeWindow(-10, -10, 1, 1, PropertyChangeMask);
  const Atom uriList = A("text/uri-list"), selection = A("XdndSelection"), copy = A("XdndActionCopy");
  XSetSelectionOwner(d, selection, win, CurrentTime);
  XSync(d, False);
  Say("ready " + Hex(win));
  Send(target, A("XdndEnter"), long(win), 5L << 24, long(uriList), 0, 0);
  Send(target, A("XdndPosition"), long(win), 0, (long(x) << 16) | long(y), CurrentTime, long(copy));
  XEvent e;
  bool dropped = false;
  while (Next(e, 10000)) {
    if (e.type == SelectionRequest) {
      if (mute) continue;
      const auto& req = e.xselectionrequest;
      if (req.target == uriList)
        Answer(req, uriList, uri + "\r\n");
      else
        Answer(req, None, "");
      continue;
    }
    if (e.type != ClientMessage) continue;
    if (e.xclient.message_type == A("XdndStatus")) {
      const bool accept = e.xclient.data.l[1] & 1;
      char* action = e.xclient.data.l[4] ? XGetAtomName(d, Atom(e.xclient.data.l[4])) : nullptr;
      Say(std::string("status ") + (accept ? "1 " : "0 ") + (action ? action : "None"));
      if (action) XFree(action);
      if (!dropped) {
        dropped = true;
        if (accept)
          Send(target, A("XdndDrop"), long(win), 0, CurrentTime, 0, 0);
        else
          Send(target, A("XdndLeave"), long(win), 0, 0, 0, 0);
        if (!accept) return 0;
      }
    } else if (e.xclient.message_type == A("XdndFinished")) {
      char* action = e.xclient.data.l[2] ? XGetAtomName(d, Atom(e.xclient.data.l[2])) : nullptr;
      Say(std::string("finished ") + ((e.xclient.data.l[1] & 1) ? "1 " : "0 ") + (action ? action : "None"));
      if (action) XFree(action);
      return 0;
    }
  }
  Say("timeout");
  return 1;
}

std::string Property(Window win, Atom property, bool remove) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, win, property, 0, 1 << 16, remove ? True : False, AnyPropertyType, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<const char*>(data), items * size_t(format / 8));
    XFree(data);
  }
  return out;
}

int XdsTarget(int x, int y, const std::string& mode, const std::string& folder) {
  const Window win = MakeWindow(x, y, 200, 200, PropertyChangeMask);
  const long version = 5;
  XChangeProperty(d, win, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  const Atom directSave = A("XdndDirectSave0");
  const Atom wanted = mode == "list" ? A("text/uri-list") : directSave;
  XSync(d, False);
  Say("ready " + Hex(win));
  Window source = None;
  bool offered = false;
  XEvent e;
  while (Next(e, -1)) {
    if (e.type != ClientMessage) continue;
    const Atom type = e.xclient.message_type;
    if (type == A("XdndEnter")) {
      source = Window(e.xclient.data.l[0]);
      offered = false;
      for (int i = 2; i <= 4; ++i) offered = offered || Atom(e.xclient.data.l[i]) == wanted;
      if (e.xclient.data.l[1] & 1) {
        const std::string list = Property(source, A("XdndTypeList"), false);
        for (size_t i = 0; i + sizeof(long) <= list.size(); i += sizeof(long)) {
          long a;
          std::memcpy(&a, list.data() + i, sizeof(long));
          offered = offered || Atom(a) == wanted;
        }
      }
    } else if (type == A("XdndPosition")) {
      Send(source, A("XdndStatus"), long(win), offered ? 1 : 0, 0, 0,
           offered ? long(A("XdndActionCopy")) : 0);
    } else if (type == A("XdndLeave")) {
      source = None;
    } else if (type == A("XdndDrop") && mode == "list") {
      XConvertSelection(d, A("XdndSelection"), wanted, A("KELDA_PEER_LIST"), win, CurrentTime);
      XFlush(d);
      std::string list = "none";
      XEvent r;
      while (Next(r, 5000)) {
        if (r.type == SelectionNotify && r.xselection.requestor == win) {
          if (r.xselection.property != None) list = Property(win, r.xselection.property, true);
          break;
        }
      }
      while (!list.empty() && (list.back() == '\n' || list.back() == '\r')) list.pop_back();
      Say("list " + list);
      Send(source, A("XdndFinished"), long(win), 1, long(A("XdndActionCopy")), 0, 0);
      Say("dropped");
    } else if (type == A("XdndDrop")) {
      const std::string name = Property(source, directSave, false);
      char host[256] = {};
      gethostname(host, sizeof(host) - 1);
      std::string uri;
      if (mode == "parent")
        uri = "file://" + std::string(host) + folder + "/../x";
      else if (mode == "host")
        uri = "file://elsewhere.invalid" + folder + "/" + name;
      else
        uri = "file://" + std::string(host) + folder + "/" + name;
      XChangeProperty(d, source, directSave, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
      XConvertSelection(d, A("XdndSelection"), directSave, A("KELDA_PEER_XDS"), win, CurrentTime);
      XFlush(d);
      std::string answer = "none";
      XEvent r;
      while (Next(r, 5000)) {
        if (r.type == SelectionNotify && r.xselection.requestor == win) {
          if (r.xselection.property != None) answer = Property(win, r.xselection.property, true);
          break;
        }
      }
      Say("saved " + answer + " " + uri);
      Send(source, A("XdndFinished"), long(win), answer == "S" ? 1 : 0,
           answer == "S" ? long(A("XdndActionCopy")) : 0, 0, 0);
      Say("dropped");
    }
  }
  return 0;
}

// ---- the notification area ----

int Tray(int x, int y) {
  const Window manager = MakeWindow(x, y, 400, 40, SubstructureNotifyMask | StructureNotifyMask);
  const Atom selection = A("_NET_SYSTEM_TRAY_S0"), opcode = A("_NET_SYSTEM_TRAY_OPCODE");
  XSetSelectionOwner(d, selection, manager, CurrentTime);
  if (XGetSelectionOwner(d, selection) != manager) {
    Say("not owner");
    return 1;
  }
  // Tell the clients that a manager is here.
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = root;
  m.xclient.message_type = A("MANAGER");
  m.xclient.format = 32;
  m.xclient.data.l[0] = CurrentTime;
  m.xclient.data.l[1] = long(selection);
  m.xclient.data.l[2] = long(manager);
  XSendEvent(d, root, False, StructureNotifyMask, &m);
  XSync(d, False);
  Say("ready " + Hex(manager));
  int slot = 0;
  XEvent e;
  while (Next(e, -1)) {
    if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) {
      const Window icon = Window(e.xclient.data.l[2]);
      XSelectInput(d, icon, StructureNotifyMask);
      XReparentWindow(d, icon, manager, 8 + 32 * slot++, 4);
      XResizeWindow(d, icon, 32, 32);
      XMapRaised(d, icon);
      XSync(d, False);
      Say("docked " + Hex(icon));
    } else if (e.type == DestroyNotify || (e.type == UnmapNotify && e.xunmap.event == manager)) {
      Say("undocked " + Hex(e.type == DestroyNotify ? e.xdestroywindow.window : e.xunmap.window));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  d = XOpenDisplay(nullptr);
  if (!d || argc < 2) return 64;
  // A window of the other side may go at any time: its errors are no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  root = DefaultRootWindow(d);
  const std::string mode = argv[1];
  if (mode == "keylog") return KeyLog();
  if (mode == "supergrab") return Grab("Super_L", AnyModifier);
  if (mode == "tabgrab") return Grab("Tab", Mod1Mask);
  if (mode == "xdnd-source" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "mute")))
    return XdndSource(Window(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]), std::atoi(argv[4]),
                      argv[5], argc == 7);
  if (mode == "xds-target" && argc == 6)
    return XdsTarget(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
  if (mode == "tray" && argc == 2) return Tray(0, 0);
  if (mode == "tray" && argc == 4) return Tray(std::atoi(argv[2]), std::atoi(argv[3]));
  return 64;
}
