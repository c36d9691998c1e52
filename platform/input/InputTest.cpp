#include "platform/input/InputTest.h"

#include "platform/input/Inject.h"
#include "platform/input/Keys.h"
#include "platform/win/Input.h"

namespace win::test {
namespace {

POINT Cursor() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

void Button(UINT button, bool down) {
  UINT message = 0;
  DWORD data = 0;
  switch (button) {
    case VK_RBUTTON:
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case VK_MBUTTON:
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    case VK_XBUTTON1:
    case VK_XBUTTON2:
      message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
      data = DWORD(button == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2) << 16;
      break;
    default:
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
  }
  input::InjectMouse(core::MouseInput{message, Cursor(), data, core::InputTime(), 0}, false);
}

}  // namespace

void MouseMove(POINT to) {
  input::InjectMouse(core::MouseInput{WM_MOUSEMOVE, to, 0, core::InputTime(), 0}, false);
}

void MouseMoveBy(int dx, int dy) {
  const POINT at = Cursor();
  MouseMove(POINT{at.x + dx, at.y + dy});
}

void MouseDown(UINT button) { Button(button, true); }
void MouseUp(UINT button) { Button(button, false); }

void Click(POINT at, UINT button) {
  MouseMove(at);
  Button(button, true);
  Button(button, false);
}

void Wheel(short delta, bool horizontal) {
  input::InjectMouse(core::MouseInput{horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, Cursor(),
                                      DWORD(WORD(delta)) << 16, core::InputTime(), 0},
                     false);
}

void Key(UINT vk, bool down) {
  core::KeyInput event;
  const auto row = input::KeyByVk(vk);
  event.vk = row ? row->vk : vk;
  event.scan = row ? row->scan : 0;
  event.extended = row && row->extended;
  event.up = !down;
  event.time = core::InputTime();
  input::InjectKey(event, false);
}

void KeyPress(UINT vk) {
  Key(vk, true);
  Key(vk, false);
}

}  // namespace win::test
