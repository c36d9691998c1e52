// The popups page's menu and document commands.
//
//   open menu <x> <y>   the skinned tray menu at that screen point (100 "First", a separator,
//                       101 "Second<Tab>Ctrl+S", 102 "More" holding 103 "Inner", 104 "Gone",
//                       grayed), through the source-menu form; prints `menu <l> <t> <r> <b>`,
//                       the popup's window, or `menu none`. While it is open the gallery
//                       window, the program's main window, prints what the menu tells it:
//                       `menuselect <id or position> <flags as 0xHHHH>` and `command <id>`; a
//                       command closes the menu.
//   open html <path>    the dialog host of 562 x 450 units at the UI scale holding an HTML view
//                       of that local file, shown (it fades in); prints the state line.
//   open html           prints the state line again: `html <l> <t> <r> <b> <layered 0|1>
//                       <visible 0|1> <url>` of the dialog and its view, `html none` once the
//                       dialog is gone; then `htmllink <url> <l> <t> <r> <b>` for each of the
//                       page's new-window links that is laid out, where its text starts on the
//                       screen.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PopupsPage.h"
#include "platform/text/Convert.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/SDialogEx.h"
#include "toolkit/popups/SHtmlView.h"
#include "toolkit/popups/SMainWindowStandIn.h"
#include "toolkit/popups/SMenu.h"
#include "toolkit/popups/SMenuManager.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {

std::string RectText(HWND window) {
  win::RECT r{};
  win::GetWindowRect(window, &r);
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

// --- open menu -----------------------------------------------------------------------------

struct TrayEntry {
  UINT id;
  const wchar_t* text;  // null: a separator
  UINT flags;
  UINT parentId;  // non-zero: an entry of that entry's submenu
};

constexpr TrayEntry kTray[] = {
    {100, L"First", win::MF_STRING, 0},          {0, nullptr, 0, 0},
    {101, L"Second\tCtrl+S", win::MF_STRING, 0}, {102, L"More", win::MF_POPUP, 0},
    {104, L"Gone", win::MF_GRAYED, 0},           {103, L"Inner", win::MF_STRING, 102},
};

// The tray menu and its manager live as long as the program; both are made on first use.
struct MenuState {
  SMenu tray{L"TrayMenu"};
  SMenuManager manager;

  MenuState() {
    for (const TrayEntry& e : kTray) {
      SMenuEntry entry = e.text ? SMenuEntry(e.id, e.text) : SMenuEntry();
      if (e.text) entry.flags = e.flags;
      entry.parentId = e.parentId;
      (e.parentId ? tray.subEntries : tray.entries).push_back(entry);
    }
    tray.BuildMenu();
  }
};

MenuState& Menus() {
  static MenuState* state = new MenuState();  // left to the end of the process
  return *state;
}

void Listen(SMainWindowStandIn* main, GalleryHost& host) {
  main->listener = [&host](const SMainWindowStandIn::Received& message) {
    if (message.message == win::WM_MENUSELECT) {
      char flags[16];
      std::snprintf(flags, sizeof(flags), "0x%04X", unsigned(win::HIWORD(DWORD(message.wParam))));
      host.Print("menuselect " + std::to_string(win::LOWORD(DWORD(message.wParam))) + " " + flags);
    } else if (message.message == win::WM_COMMAND) {
      host.Print("command " + std::to_string(win::LOWORD(DWORD(message.wParam))));
      Menus().manager.ClosePopup();
    }
  };
}

PopupsCommandRegistration menu("menu", "<x> <y>",
                               [](const std::vector<std::string>& arguments, GalleryHost& host) {
                                 std::vector<int> v;
                                 if (!PopupsIntArguments(arguments, 2, v)) return false;
                                 auto* main = dynamic_cast<SMainWindowStandIn*>(host.Frame());
                                 if (main) Listen(main, host);
                                 MenuState& menus = Menus();
                                 menus.manager.sourceMenu = &menus.tray;
                                 menus.manager.sourcePosition = 0;
                                 if (!menus.manager.TrackPopup(SPoint(v[0], v[1]), host.Frame(), 2) ||
                                     !menus.manager.GetPopupWindow()) {
                                   host.Print("menu none");
                                   return true;
                                 }
                                 host.Print("menu " + RectText(menus.manager.GetPopupWindow()));
                                 return true;
                               });

// --- open html -----------------------------------------------------------------------------

// A local path as a file: address; the characters an address gives a meaning of its own
// (escapes, query, fragment), blanks and controls are escaped.
std::wstring FileAddress(const std::string& path) {
  std::string address = "file://";
  for (const unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c <= ' ' || c == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", unsigned(c));
      address += escaped;
    } else {
      address += char(c);
    }
  }
  return win::Utf8ToWide(address);
}

// The dialog shown last; it deletes itself with its window, so it is asked about by handle.
struct DocumentState {
  SDialogEx* dialog = nullptr;
  HWND window = nullptr;
  HWND viewWindow = nullptr;

  bool Open() const { return window && win::IsWindow(window); }
};

DocumentState& Document() {
  static DocumentState state;
  return state;
}

void PrintDocument(GalleryHost& host) {
  DocumentState& document = Document();
  if (!document.Open()) {
    host.Print("html none");
    return;
  }
  const win::LONG_PTR exStyle = win::GetWindowLongPtrW(document.window, win::GWL_EXSTYLE);
  win::CHtmlView* view = nullptr;
  if (document.viewWindow && win::IsWindow(document.viewWindow))
    view = dynamic_cast<win::CHtmlView*>(document.dialog->view);
  const std::string url = view ? win::WideToUtf8(std::wstring(view->GetLocationURL())) : std::string();
  host.Print("html " + RectText(document.window) + " " + ((exStyle & win::WS_EX_LAYERED) ? "1" : "0") + " " +
             (win::IsWindowVisible(document.window) ? "1" : "0") + " " + (url.empty() ? "-" : url));
  if (!view) return;
  std::vector<std::wstring> links;
  for (const auto& line : view->GetDocument().lines)
    for (const win::HtmlSpan& span : line)
      if (!span.link.empty() && std::find(links.begin(), links.end(), span.link) == links.end())
        links.push_back(span.link);
  for (const std::wstring& link : links) {
    win::RECT r{};
    if (!view->LinkRect(link, &r)) continue;
    win::MapWindowPoints(document.viewWindow, nullptr, reinterpret_cast<win::POINT*>(&r), 2);
    host.Print("htmllink " + win::WideToUtf8(link) + " " + std::to_string(r.left) + " " +
               std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
  }
}

PopupsCommandRegistration html("html", "[<path>]",
                               [](const std::vector<std::string>& arguments, GalleryHost& host) {
                                 if (arguments.size() > 1) return false;
                                 if (arguments.empty()) {
                                   PrintDocument(host);
                                   return true;
                                 }
                                 DocumentState& document = Document();
                                 if (document.Open()) win::DestroyWindow(document.window);
                                 document = DocumentState();

                                 char* absolute = realpath(arguments[0].c_str(), nullptr);
                                 const std::string path = absolute ? absolute : arguments[0];
                                 std::free(absolute);
                                 auto* view = new SHtmlView();
                                 view->url = FileAddress(path);
                                 const float scale = float(GetDisplayValues().uiScale);
                                 auto* dialog = new SDialogEx(host.Frame(), L"Gallery Document", scale);
                                 if (!dialog->Create(view, int(562 * scale), int(450 * scale))) {
                                   delete dialog;  // and the view with it, which never got a window
                                   host.Print("html none");
                                   return true;
                                 }
                                 document.dialog = dialog;
                                 document.window = dialog->m_hWnd;
                                 document.viewWindow = view->m_hWnd;
                                 dialog->ShowWindow(win::SW_SHOW);
                                 PrintDocument(host);
                                 return true;
                               });

}  // namespace
