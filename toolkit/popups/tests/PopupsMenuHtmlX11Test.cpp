// The gallery's popups page on a display of the test's own: the skinned tray menu worked with
// the pointer as a person would (a grayed item that takes the click and sends nothing, an
// enabled one whose command reaches the main window), and the dialog host with its HTML view:
// the fade as the opacity property a compositor reads, step by step, and a new-window link
// that reaches the desktop's opener while the page stays. Skipped, saying why, where Xvfb or
// one of the tools is missing.
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RecordingOpener.h"
#include "toolkit/testing/GalleryOnDisplay.h"

namespace {

using namespace gallery_test;

class PopupsMenuHtmlOnDisplay : public GalleryOnDisplay {
 protected:
  std::vector<std::string> Arguments() override { return {"--page", "popups"}; }

  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root) << "the tests run with a folder of their own (tests/isolate.sh)";
    folder = root;
    // On PATH before the gallery starts, so that the gallery's browser is the recording one.
    opener = std::make_unique<kelda_test::RecordingOpener>(folder);
    GalleryOnDisplay::SetUp();
  }

  // Writes a command and reads up to the first line of this beginning, split at blanks.
  std::vector<std::string> Ask(const std::string& command, const std::string& prefix) {
    EXPECT_TRUE(_gallery->WriteLine(command)) << command;
    return Next(prefix);
  }
  // The next line of this beginning, split at blanks; empty at the deadline.
  std::vector<std::string> Next(const std::string& prefix) {
    std::string line;
    if (!_gallery->WaitForPrefix(prefix, line)) return {};
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }
  static Box BoxOf(const std::vector<std::string>& words, size_t from) {
    Box b;
    if (words.size() < from + 4) return b;
    b.left = std::atoi(words[from].c_str());
    b.top = std::atoi(words[from + 1].c_str());
    b.right = std::atoi(words[from + 2].c_str());
    b.bottom = std::atoi(words[from + 3].c_str());
    return b;
  }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Xdo({"click", "1"});
  }
  size_t CountLines(const std::string& line) {
    const auto& lines = _gallery->Lines();
    return size_t(std::count(lines.begin(), lines.end(), line));
  }

  std::string folder;
  std::unique_ptr<kelda_test::RecordingOpener> opener;
};

TEST_F(PopupsMenuHtmlOnDisplay, TheTrayMenuSendsTheCommandOfAnEnabledItemOnlyToTheMainWindow) {
  const std::vector<std::string> menu = Ask("open menu 300 300", "menu ");
  ASSERT_EQ(5u, menu.size()) << "the popup opened";
  const Box b = BoxOf(menu, 1);
  EXPECT_EQ(300, b.left);
  EXPECT_EQ(300, b.top);
  EXPECT_EQ(150, b.Width());
  // First, the line, Second, More and Gone in a 1-pixel border.
  ASSERT_EQ(25 + 1 + 25 + 25 + 25 + 2, b.Height());
  const int x = b.left + 60;
  const int second = b.top + 1 + 25 + 1 + 12, gone = second + 25 + 25;

  MoveTo(x, gone);
  EXPECT_EQ((std::vector<std::string>{"menuselect", "104", "0x8002"}), Next("menuselect ")) << "grayed";
  ClickAt(x, gone);
  MoveTo(x, second);
  EXPECT_EQ((std::vector<std::string>{"menuselect", "101", "0x8000"}), Next("menuselect "));
  ClickAt(x, second);
  EXPECT_EQ((std::vector<std::string>{"command", "101"}), Next("command "));
  EXPECT_EQ(0u, CountLines("command 104")) << "the grayed item sent nothing";
  // The command closed the menu: the point shows the gallery again, and a click there is
  // nobody's command.
  ClickAt(x, second);
  Print();
  EXPECT_EQ(1u, CountLines("command 101"));
}

// The dialog's X window: the first top-level made after the call, watched for its properties.
struct PropertyChange {
  Time time;
  long value;  // -1: deleted
};

TEST_F(PopupsMenuHtmlOnDisplay, TheDocumentFadesInStepsAndANewWindowLinkGoesToTheBrowser) {
  const std::string path = folder + "/licence.html";
  std::ofstream(path) << "<html><head><title>Licence</title></head><body><p><a target=\"_blank\" "
                         "href=\"https://example.invalid/licence\">The licence</a> in full.</p>"
                         "<p>Nothing is fetched.</p></body></html>";
  const Window root = DefaultRootWindow(_x);
  XSelectInput(_x, root, SubstructureNotifyMask);
  XSync(_x, False);
  const Atom opacity = XInternAtom(_x, "_NET_WM_WINDOW_OPACITY", False);

  const std::vector<std::string> opened = Ask("open html " + path, "html ");
  ASSERT_EQ(8u, opened.size()) << "the dialog opened";
  const Box d = BoxOf(opened, 1);
  EXPECT_EQ(562, d.Width());
  EXPECT_EQ(450, d.Height());

  // The opacity property through the fade, as the server time-stamped each change.
  std::vector<PropertyChange> changes;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && (changes.empty() || changes.back().value != -1)) {
    if (!XPending(_x)) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    XEvent e;
    XNextEvent(_x, &e);
    if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
      XSelectInput(_x, e.xcreatewindow.window, PropertyChangeMask);
    } else if (e.type == PropertyNotify && e.xproperty.atom == opacity) {
      long value = -1;
      if (e.xproperty.state == PropertyNewValue) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(_x, e.xproperty.window, opacity, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1)
          value = long(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul) >> 24;
        if (data) XFree(data);
        if (value == -1) value = 0xFFFF;  // gone again before it was read: a value all the same
      }
      changes.push_back(PropertyChange{e.xproperty.time, value});
    }
  }
  ASSERT_FALSE(changes.empty()) << "no opacity was ever set";
  ASSERT_EQ(-1, changes.back().value) << "the fade ends by taking the property away";
  // The last 13 values before that: 0, 20, ... 240, each a change of its own.
  ASSERT_GE(changes.size(), 14u);
  const size_t first = changes.size() - 14;
  for (size_t i = 0; i < 13; ++i) {
    const long value = changes[first + i].value;
    // A value read after the next change is already there may be a later step, never an earlier.
    if (value != 0xFFFF) {
      EXPECT_GE(value, long(i) * 20) << "step " << i;
      EXPECT_EQ(0, value % 20) << "step " << i;
    }
  }
  // The server stamps a change when it handles the request, which a loaded machine may hold
  // back a little: the thirteen 10-ms steps span well over 100 ms all the same.
  EXPECT_GE(changes.back().time - changes[first].time, 100u);

  // Opaque, not layered, still shown and on its page; then the link, clicked where it starts.
  std::vector<std::string> state = Ask("open html", "html ");
  ASSERT_EQ(8u, state.size());
  EXPECT_EQ("0", state[5]) << "not layered after the fade";
  EXPECT_EQ("1", state[6]);
  const std::string page = "file://" + path;
  EXPECT_EQ(page, state[7]);
  const std::vector<std::string> link = Next("htmllink ");
  ASSERT_EQ(6u, link.size());
  EXPECT_EQ("https://example.invalid/licence", link[1]);
  const Box l = BoxOf(link, 2);
  ClickAt(l.left + 3, l.CentreY());
  EXPECT_EQ("https://example.invalid/licence\n", opener->Opened());
  state = Ask("open html", "html ");
  ASSERT_EQ(8u, state.size()) << "the dialog is still there";
  EXPECT_EQ("1", state[6]);
  EXPECT_EQ(page, state[7]) << "the view stays on its page";
}

// A file whose name holds what an address reads as an escape, a query or a fragment is shown
// all the same: the gallery escapes them in the address it gives the view. (The command's
// words are split at blanks, so a path holds none.)
TEST_F(PopupsMenuHtmlOnDisplay, APageWhoseNameHoldsAddressCharactersIsShown) {
  const std::string path = folder + "/notes#1-at-100%?.html";
  std::ofstream(path) << "<p><a target=\"_blank\" href=\"https://example.invalid/notes\">Notes</a></p>";
  const std::vector<std::string> state = Ask("open html " + path, "html ");
  ASSERT_EQ(8u, state.size()) << "the dialog opened";
  EXPECT_EQ("file://" + folder + "/notes%231-at-100%25%3F.html", state[7]);
  const std::vector<std::string> link = Next("htmllink ");
  ASSERT_EQ(6u, link.size()) << "the page is shown";
  EXPECT_EQ("https://example.invalid/notes", link[1]);
}

}  // namespace
