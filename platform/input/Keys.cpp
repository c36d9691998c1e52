#include "platform/input/Keys.h"

#include <iterator>

#include "platform/win/core/InputRouter.h"

namespace win {
namespace input {
namespace {

constexpr KeyRow kKeys[] = {
#define KEY(code, vk, vkOff, scan, ext) {code, UINT(vk), UINT(vkOff), scan, ext},
#include "platform/input/KeyTable.inc"
#undef KEY
};

}  // namespace

std::optional<KeyRow> KeyByCode(unsigned code) {
  for (const KeyRow& k : kKeys)
    if (k.code == code) return k;
  return std::nullopt;
}

std::optional<KeyRow> KeyByVk(UINT vk, bool extended) {
  vk = core::SidedKey(vk, 0, extended);
  const KeyRow* any = nullptr;
  for (const KeyRow& k : kKeys) {
    if (k.vk != vk) continue;
    if (k.extended == extended) return k;
    if (!any) any = &k;
  }
  if (any) return *any;
  return std::nullopt;
}

std::optional<KeyRow> KeyByScan(UINT scan, bool extended) {
  for (const KeyRow& k : kKeys)
    if (k.scan == scan && k.extended == extended) return k;
  return std::nullopt;
}

std::u16string TypedText(UINT vk, bool shift, bool capsLock, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return std::u16string(1, char16_t(vk - 'A' + 1));
    const bool upper = shift != capsLock;
    return std::u16string(1, char16_t(upper ? vk : vk - 'A' + 'a'));
  }
  if (ctrl) return {};
  if (vk >= '0' && vk <= '9') {
    static const char16_t shifted[] = u")!@#$%^&*(";
    return std::u16string(1, shift ? shifted[vk - '0'] : char16_t(vk));
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::u16string(1, char16_t('0' + vk - VK_NUMPAD0));
  struct Pair {
    UINT vk;
    char16_t plain, shifted;
  };
  static const Pair kOthers[] = {
      {VK_SPACE, u' ', u' '},    {VK_RETURN, u'\r', u'\r'},  {VK_TAB, u'\t', u'\t'},
      {VK_BACK, 0x08, 0x08},     {VK_ESCAPE, 0x1B, 0x1B},    {VK_OEM_MINUS, u'-', u'_'},
      {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_4, u'[', u'{'},     {VK_OEM_6, u']', u'}'},
      {VK_OEM_1, u';', u':'},    {VK_OEM_7, u'\'', u'"'},    {VK_OEM_3, u'`', u'~'},
      {VK_OEM_5, u'\\', u'|'},   {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_PERIOD, u'.', u'>'},
      {VK_OEM_2, u'/', u'?'},    {VK_MULTIPLY, u'*', u'*'},  {VK_ADD, u'+', u'+'},
      {VK_SUBTRACT, u'-', u'-'}, {VK_DECIMAL, u'.', u'.'},   {VK_DIVIDE, u'/', u'/'},
      {VK_OEM_102, u'\\', u'|'},
  };
  for (const Pair& p : kOthers)
    if (p.vk == vk) return std::u16string(1, shift ? p.shifted : p.plain);
  return {};
}

}  // namespace input

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      auto k = input::KeyByVk(code);
      return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      // An E0 scan code comes as 0xE0nn.
      const bool extended = (code & 0xFF00) == 0xE000;
      auto k = input::KeyByScan(code & 0xFF, extended);
      if (!k) return 0;
      return mapType == MAPVK_VSC_TO_VK ? core::GenericKey(k->vk) : k->vk;
    }
    case MAPVK_VK_TO_CHAR: {
      const std::u16string text = input::TypedText(code, false, false, false);
      if (text.empty()) return 0;
      return code >= 'A' && code <= 'Z' ? code : UINT(text[0]);
    }
    default:
      return 0;
  }
}

}  // namespace win
