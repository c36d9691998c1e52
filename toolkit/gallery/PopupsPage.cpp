// Page "popups" and its commands `open message <style> <set> <answerYes>` (the common popup,
// printing `result <n>`) and `open dialog <set>` (a message dialog with that button set,
// printing `result <dialog> <buttons>`).
#include "PopupsPage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

#include "GalleryBox.h"
#include "platform/text/Convert.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/CorvexPopup.h"
#include "toolkit/popups/SDialogFrame.h"
#include "toolkit/rendering/SFont.h"

namespace {

struct PopupsEntry {
  std::string usage;
  PopupsCommand command;
};

std::map<std::string, PopupsEntry>& Commands() {
  static std::map<std::string, PopupsEntry> commands;
  return commands;
}

// The font the message buttons draw their captions with.
constexpr unsigned kMessageButtonFont = 17;

class PopupsPage : public GalleryPage {
 public:
  void Create(SWindowBase* area, GalleryHost& host) override {
    _host = &host;
    const SFontEntry buttonFont{int(kMessageButtonFont), -12, 0};
    SFontTable::AddFonts(1, &buttonFont, 1);
    std::wstring kinds;
    for (const auto& entry : Commands())
      kinds += (kinds.empty() ? L"open " : L", ") + win::Utf8ToWide(entry.first);
    _info.caption = kinds;
    const SMargin margin(16, 16, 16, 16);
    _info.Create(L"PopupsInfo", area, &margin, SSize(0, 0), 1, 0);
  }

  bool OnCommand(const std::vector<std::string>& words) override {
    if (words.empty() || words[0] != "open" || !_host) return false;
    // Run from a window message of its own rather than from the queued call that brought the
    // line: the lines queued with it are delivered first, and every later one reaches the loop
    // that the popup runs.
    _waiting.push_back(words);
    if (!_runner.m_hWnd)
      _runner.CreateEx(0, win::AfxRegisterWndClass(0), L"", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    if (!_runner.m_hWnd || !_runner.PostMessage(kOpenMessage)) OpenNext();
    return true;
  }

 private:
  static constexpr UINT kOpenMessage = win::WM_APP + 1;

  // A hidden window whose message opens the next waiting command.
  class Runner : public win::CWnd {
   public:
    explicit Runner(PopupsPage& page) : _page(page) {}
    ~Runner() override {
      if (m_hWnd) DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message != kOpenMessage) return CWnd::WindowProc(message, wParam, lParam);
      _page.OpenNext();
      return 0;
    }

   private:
    PopupsPage& _page;
  };

  void OpenNext() {
    if (_waiting.empty()) return;
    const std::vector<std::string> words = std::move(_waiting.front());
    _waiting.pop_front();
    Open(words);
  }

  void Open(const std::vector<std::string>& words) {
    if (words.size() < 2) {
      _host->Print("error usage open <kind> ...");
      return;
    }
    auto found = Commands().find(words[1]);
    if (found == Commands().end()) {
      _host->Print("error unknown popup " + words[1]);
      return;
    }
    const std::vector<std::string> arguments(words.begin() + 2, words.end());
    // A copy: a command runs a modal loop, inside which more commands arrive.
    const PopupsEntry entry = found->second;
    if (!entry.command(arguments, *_host)) _host->Print("error usage open " + words[1] + " " + entry.usage);
  }

  GalleryHost* _host = nullptr;
  std::deque<std::vector<std::string>> _waiting;
  Runner _runner{*this};
  GalleryBox _info{0xE8ECF0};
};

GalleryPageRegistration registration("popups", [] { return std::make_unique<PopupsPage>(); });

// --- open message --------------------------------------------------------------------------

PopupsCommandRegistration message("message", "<style> <set> <answerYes>",
                                  [](const std::vector<std::string>& arguments, GalleryHost& host) {
                                    std::vector<int> v;
                                    if (!PopupsIntArguments(arguments, 3, v)) return false;
                                    int checkState = 0;
                                    const int result = CorvexPopup::Show(
                                        host.Frame(), v[0], L"Gallery", L"A message from the gallery.", 1,
                                        &checkState, v[1], 0, 0, 1, 0, v[2], 1);
                                    host.Print("result " + std::to_string(result));
                                    return true;
                                  });

// --- open dialog ---------------------------------------------------------------------------

PopupsCommandRegistration dialog("dialog", "<set>",
                                 [](const std::vector<std::string>& arguments, GalleryHost& host) {
                                   std::vector<int> v;
                                   if (!PopupsIntArguments(arguments, 1, v)) return false;
                                   GalleryBox content(0xFFFFFF, L"A message dialog of the gallery");
                                   SPopupDialog popup(&content, L"Gallery", host.Frame());
                                   popup.withButtons = 1;
                                   popup.messageButtons.buttonSet = v[0];
                                   popup.messageButtons.frame = &popup;
                                   popup.clientSize = SSize(360, 180);
                                   popup.UpdateScale();
                                   popup.DoModal();
                                   host.Print("result " + std::to_string(popup.result) + " " +
                                              std::to_string(popup.messageButtons.result));
                                   return true;
                                 });

}  // namespace

PopupsCommandRegistration::PopupsCommandRegistration(const char* kind, const char* usage,
                                                     PopupsCommand command) {
  Commands()[kind] = PopupsEntry{usage, std::move(command)};
}

bool PopupsIntArguments(const std::vector<std::string>& arguments, size_t count, std::vector<int>& out) {
  if (arguments.size() != count) return false;
  out.clear();
  for (const std::string& argument : arguments) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(argument.c_str(), &end, 10);
    if (argument.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
      return false;
    out.push_back(int(value));
  }
  return true;
}
