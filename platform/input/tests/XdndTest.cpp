// The parts of drag and drop on X11 that need no display: actions, key states, virtual file
// names and the checks of a direct save's answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/input/DropFiles.h"
#include "platform/input/backend/x11/Xdnd.h"

using namespace win;
using namespace win::input::x11;

namespace {

std::string Host() {
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  return host;
}

TEST(XdndTest, DirectSaveWritesOnlyTheOfferedNameOnThisMachine) {
  const std::string host = Host();
  const std::wstring name = L"~morvanekelda.tmp";
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/u/Desktop/~morvanekelda.tmp", "/home/u/Desktop/~morvanekelda.tmp"},
      {"file://" + host + "/home/u/~morvanekelda.tmp", "/home/u/~morvanekelda.tmp"},
      {"file://localhost/srv/~morvanekelda.tmp\r\n", "/srv/~morvanekelda.tmp"},
      {"file:///home/u/My%20Files/~morvanekelda.tmp", "/home/u/My Files/~morvanekelda.tmp"},
      {"file:///tmp/../x", std::nullopt},
      {"file:///tmp/../~morvanekelda.tmp", std::nullopt},
      {"file:///tmp/./~morvanekelda.tmp", std::nullopt},
      {"file:///tmp/%2E%2E/~morvanekelda.tmp", std::nullopt},
      {"file:///tmp/other.tmp", std::nullopt},
      {"file:///tmp/~morvanekelda.tmp.sh", std::nullopt},
      {"file:///tmp/~morvanekelda.tmp/", std::nullopt},
      {"file:///tmp/~morvanekelda.tmp%00x", std::nullopt},
      {"file://elsewhere.invalid/tmp/~morvanekelda.tmp", std::nullopt},
      {"smb://" + host + "/tmp/~morvanekelda.tmp", std::nullopt},
      {"~morvanekelda.tmp", std::nullopt},
      {"file:~morvanekelda.tmp", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, DirectSavePath(c.uri, name)) << c.uri;
  EXPECT_FALSE(DirectSavePath("file:///tmp/..", L".."));
  EXPECT_FALSE(DirectSavePath("file:///tmp/a/b", L"a/b"));
}

TEST(XdndTest, ActionsAndEffects) {
  struct Action {
    const char* name;
    DROPEFFECT effect;
  };
  const Action actions[] = {
      {"XdndActionCopy", DROPEFFECT_COPY},
      {"XdndActionMove", DROPEFFECT_MOVE},
      {"XdndActionLink", DROPEFFECT_LINK},
      {"XdndActionPrivate", DROPEFFECT_COPY},
      {"XdndActionDirectSave", DROPEFFECT_COPY},
      {"XdndActionAsk", DROPEFFECT_NONE},
      {"", DROPEFFECT_NONE},
  };
  for (const auto& a : actions) EXPECT_EQ(a.effect, EffectOfAction(a.name)) << a.name;

  struct Told {
    DROPEFFECT effect, preferred;
    const char* action;
  };
  const Told told[] = {
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE, "XdndActionMove"},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_LINK, "XdndActionCopy"},
      {DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_NONE, "XdndActionMove"},
      {DROPEFFECT_LINK, DROPEFFECT_COPY, "XdndActionLink"},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE, "XdndActionCopy"},
      {DROPEFFECT_NONE, DROPEFFECT_COPY, ""},
      {DROPEFFECT_SCROLL, DROPEFFECT_COPY, ""},
  };
  for (const auto& t : told)
    EXPECT_EQ(t.action, ActionOfEffect(t.effect, t.preferred)) << t.effect << " " << t.preferred;

  struct Asked {
    DROPEFFECT allowed;
    DWORD keys;
    DROPEFFECT effect;
  };
  const Asked asked[] = {
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_LBUTTON, DROPEFFECT_COPY},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_LBUTTON | MK_SHIFT, DROPEFFECT_MOVE},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_LBUTTON | MK_CONTROL, DROPEFFECT_COPY},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_LBUTTON | MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK},
      {DROPEFFECT_MOVE, MK_LBUTTON, DROPEFFECT_MOVE},
      {DROPEFFECT_MOVE | DROPEFFECT_LINK, MK_CONTROL, DROPEFFECT_MOVE},
      {DROPEFFECT_NONE, MK_LBUTTON, DROPEFFECT_NONE},
  };
  for (const auto& a : asked)
    EXPECT_EQ(a.effect, RequestedEffect(a.allowed, a.keys)) << a.allowed << " " << a.keys;

  // Button1 to 3, Shift, Control, Mod1 (Alt); Lock and Mod2 (Num Lock) say nothing.
  EXPECT_EQ(DWORD(MK_LBUTTON | MK_SHIFT), KeyStateOf((1u << 8) | (1u << 0) | (1u << 1) | (1u << 4)));
  EXPECT_EQ(DWORD(MK_RBUTTON | MK_MBUTTON | MK_CONTROL | 0x20),
            KeyStateOf((1u << 10) | (1u << 9) | (1u << 2) | (1u << 3)));
  EXPECT_EQ(0u, KeyStateOf(0));
}

std::string Descriptor(const std::vector<std::u16string>& names, UINT count) {
  std::string block(sizeof(UINT) + names.size() * sizeof(FILEDESCRIPTORW), '\0');
  std::memcpy(block.data(), &count, sizeof(count));
  for (size_t i = 0; i < names.size(); ++i) {
    FILEDESCRIPTORW d{};
    d.dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
    std::memcpy(d.cFileName, names[i].data(), std::min<size_t>(names[i].size(), 260) * sizeof(char16_t));
    std::memcpy(block.data() + sizeof(UINT) + i * sizeof(d), &d, sizeof(d));
  }
  return block;
}

TEST(XdndTest, VirtualFileNamesFromTheDescriptor) {
  EXPECT_EQ(596u, Descriptor({u"x"}, 1).size());
  struct Case {
    const char* name;
    std::string block;
    std::vector<std::wstring> names;
  };
  const std::u16string full(260, u'a');  // no terminator inside the record
  const Case cases[] = {
      {"one", Descriptor({u"~morvanekelda.tmp"}, 1), {L"~morvanekelda.tmp"}},
      {"two, wide characters", Descriptor({u"a.txt", u"\u65e5.png"}, 2), {L"a.txt", L"\u65e5.png"}},
      {"a name that fills its field", Descriptor({full}, 1), {std::wstring(260, L'a')}},
      {"names that are no file names",
       Descriptor({u"..", u"a/b", u"c\\d", u"", u"."}, 5),
       {L"", L"", L"", L"", L""}},
      {"a count beyond the block", Descriptor({u"a"}, 2), {}},
      {"cut short", Descriptor({u"a"}, 1).substr(0, 300), {}},
      {"no count", std::string(3, '\0'), {}},
      {"none", Descriptor({}, 0), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names, VirtualFileNames(c.block)) << c.name;
}

TEST(XdndTest, FileUrisOfThisMachineAreLocal) {
  const std::string host = Host();
  EXPECT_EQ("/a b", dropfiles::LocalFilePath("file://" + host + "/a%20b"));
  EXPECT_EQ("/a", dropfiles::LocalFilePath("file://LOCALHOST/a"));
  EXPECT_EQ("", dropfiles::LocalFilePath("file://" + host + "x/a"));
  EXPECT_EQ((std::vector<std::wstring>{L"/x", L"/y"}),
            dropfiles::FromUriList("file://" + host + "/x\r\nfile://other.invalid/z\r\nfile:///y\n"));
}

}  // namespace
