// Page "popups": a box naming the kinds of `open <kind> ...` the files of the page registered,
// and the table that runs them.
#include "PopupsPage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "GalleryBox.h"
#include "platform/text/Convert.h"

namespace {

struct PopupsEntry {
  std::string usage;
  PopupsCommand command;
};

std::map<std::string, PopupsEntry>& Commands() {
  static std::map<std::string, PopupsEntry> commands;
  return commands;
}

class PopupsPage : public GalleryPage {
 public:
  void Create(SWindowBase* area, GalleryHost& host) override {
    _host = &host;
    std::wstring kinds;
    for (const auto& entry : Commands())
      kinds += (kinds.empty() ? L"open " : L", ") + win::Utf8ToWide(entry.first);
    _info.caption = kinds;
    const SMargin margin(16, 16, 16, 16);
    _info.Create(L"PopupsInfo", area, &margin, SSize(0, 0), 1, 0);
  }

  bool OnCommand(const std::vector<std::string>& words) override {
    if (words.empty() || words[0] != "open" || !_host) return false;
    if (words.size() < 2) {
      _host->Print("error usage open <kind> ...");
      return true;
    }
    auto found = Commands().find(words[1]);
    if (found == Commands().end()) {
      _host->Print("error unknown popup " + words[1]);
      return true;
    }
    const std::vector<std::string> arguments(words.begin() + 2, words.end());
    // A copy: a command may run a modal loop, inside which more commands arrive.
    const PopupsEntry entry = found->second;
    if (!entry.command(arguments, *_host)) _host->Print("error usage open " + words[1] + " " + entry.usage);
    return true;
  }

 private:
  GalleryHost* _host = nullptr;
  GalleryBox _info{0xE8ECF0};
};

GalleryPageRegistration registration("popups", [] { return std::make_unique<PopupsPage>(); });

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
