// kelda-gallery [--page frames|controls|popups] [--link-target URL]
//
// Shows the toolkit's windows and controls in one layered window, one page at a time, for
// people to look at and for tests to drive. Standard output, one flushed line each:
//   node <name> <left> <top> <right> <bottom>   every visible named node of every visible
//                                               frame, tree order, screen pixels
//   ready                                       after the node lines: once shown, after `print`
//   size <width> <height>                       the window's client size changed (pixels)
//   surface <width> <height> <hash>             after `surface`: the window's drawn surface,
//                                               FNV-1a (64-bit) over its pixels as 32-bit words
//   <event> <name> [values]                     the page's events
// Standard input, one command a line: print, surface, quit, and the page's own commands. The
// end of standard input quits as `quit` does.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GalleryPage.h"
#include "GalleryWindow.h"
#include "platform/text/Convert.h"
#include "toolkit/core/SGUIApp.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"

namespace {

// One line of standard input on its way to the UI thread.
struct LineRecord : SInvokeArgument {
  explicit LineRecord(std::string text) : line(std::move(text)) {}
  std::string line;
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class Gallery : public SGUIApp, public GalleryHost {
 public:
  explicit Gallery(GalleryOptions options) : _options(std::move(options)) {}

  BOOL InitInstance() override {
    if (!SGUIApp::InitInstance()) return FALSE;
    // The fonts of the UI language; id 0 is the one the default tool tip draws with.
    const SFontEntry fonts[] = {{0, -12, 0}};
    SFontTable::Initialize(L"en-US", 1, fonts);
    _window = std::make_unique<GalleryWindow>(*this, MakeGalleryPage(_options.page));
    if (!_window->Make()) {
      std::fprintf(stderr, "kelda-gallery: the window could not be made\n");
      _failed = true;
      return FALSE;
    }
    m_pMainWnd = _window.get();
    _window->ShowWindow(win::SW_SHOW);
    // Once the loop runs: drawn, shown, then the node lines.
    GetDispatcher().PostInvoke(std::make_unique<LineRecord>("print"), &_receiver);
    _stop = eventfd(0, EFD_CLOEXEC);
    _reader = std::thread([this] { ReadCommands(); });
    return TRUE;
  }

  int ExitInstance() override {
    if (_reader.joinable()) {
      const uint64_t one = 1;
      if (write(_stop, &one, sizeof(one)) < 0) {
      }
      _reader.join();
    }
    if (_stop >= 0) close(_stop);
    _stop = -1;
    m_pMainWnd = nullptr;
    _window.reset();
    const int code = SGUIApp::ExitInstance();
    return _failed ? 1 : code;
  }

  void Print(const std::string& line) override {
    std::lock_guard<std::mutex> hold(_outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void Event(const std::string& event, const std::string& name,
             const std::vector<std::string>& values) override {
    std::string line = event + " " + name;
    for (const std::string& value : values) line += " " + value;
    Print(line);
  }

  SWindowFrame* Frame() override { return _window.get(); }
  const GalleryOptions& Options() const override { return _options; }

 private:
  class Receiver : public IDispatcherInvokeDelegate {
   public:
    explicit Receiver(Gallery& gallery) : _gallery(gallery) {}
    void Dispatcher_Invoked(SInvokeArgument* record) override {
      _gallery.Command(static_cast<LineRecord*>(record)->line);
    }

   private:
    Gallery& _gallery;
  };

  void Command(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return;
    if (words[0] == "print") {
      PrintNodes();
    } else if (words[0] == "surface") {
      PrintSurface();
    } else if (words[0] == "quit") {
      if (_window && _window->m_hWnd)
        _window->DestroyWindow();
      else
        win::PostQuitMessage(0);
    } else if (!_window || !_window->Page() || !_window->Page()->OnCommand(words)) {
      Print("error unknown command " + words[0]);
    }
  }

  void PrintNodes() {
    // What the lines describe is on the screen first.
    GetDispatcher().RedrawDirty();
    for (SWindowFrame* frame : SWindowFrame::GetFrames())
      if (frame->m_hWnd && frame->IsWindowVisible()) PrintTree(frame->agent.GetRoot());
    Print("ready");
  }

  void PrintTree(SWindowBase* node) {
    if (!node || !node->IsVisible()) return;
    if (!node->GetName().empty()) {
      SRect r;
      node->GetRect(r, kScreen, 1);
      Print("node " + win::WideToUtf8(node->GetName()) + " " + std::to_string(std::lround(r.left)) + " " +
            std::to_string(std::lround(r.top)) + " " + std::to_string(std::lround(r.right)) + " " +
            std::to_string(std::lround(r.bottom)));
    }
    for (SWindowBase* child : node->GetChildren()) PrintTree(child);
  }

  void PrintSurface() {
    GetDispatcher().RedrawDirty();
    SDC* dc = _window ? _window->agent.GetDrawingContext() : nullptr;
    cairo_surface_t* surface = dc && dc->GetCore() ? dc->GetCore()->GetSurface() : nullptr;
    if (!surface) {
      Print("error no surface");
      return;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    uint64_t hash = 14695981039346656037ULL;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < width; ++x) {
        hash ^= row[x];
        hash *= 1099511628211ULL;
      }
    }
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    Print("surface " + std::to_string(width) + " " + std::to_string(height) + " " + hex);
  }

  // Reader thread: each line of standard input goes to the UI thread; its end quits.
  void ReadCommands() {
    std::string pending;
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {_stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) return;
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        GetDispatcher().PostInvoke(std::make_unique<LineRecord>(line), &_receiver);
      }
    }
    GetDispatcher().PostInvoke(std::make_unique<LineRecord>("quit"), &_receiver);
  }

  GalleryOptions _options;
  std::unique_ptr<GalleryWindow> _window;
  Receiver _receiver{*this};
  std::mutex _outputLock;
  std::thread _reader;
  int _stop = -1;
  bool _failed = false;
};

void Usage(FILE* to) {
  std::string pages;
  for (const std::string& name : GalleryPageNames()) pages += (pages.empty() ? "" : "|") + name;
  std::fprintf(to, "usage: kelda-gallery [--page %s] [--link-target URL]\n", pages.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  GalleryOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if ((arg == "--page" || arg == "--link-target") && i + 1 < argc) {
      (arg == "--page" ? options.page : options.linkTarget) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "kelda-gallery: unknown argument \"%s\"\n", arg.c_str());
    Usage(stderr);
    return 2;
  }
  if (!MakeGalleryPage(options.page)) {
    std::fprintf(stderr, "kelda-gallery: there is no page \"%s\"\n", options.page.c_str());
    Usage(stderr);
    return 2;
  }
  Gallery gallery(std::move(options));
  return win::AfxWinMain(argc, argv);
}
