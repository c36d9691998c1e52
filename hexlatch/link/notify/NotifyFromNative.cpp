#include "notify/NotifyFromNative.h"

#include <cstring>

namespace MorvaneKeldaNamespace {

std::atomic<bool> NotifyFromNative::s_fileTransferSupported{false};

NotifyFromNative::~NotifyFromNative() { setTarget(nullptr); }

int NotifyFromNative::post(int code, int first, int second, const char* text, int length, int reserved,
                           const char* secondText) {
  auto event = std::make_unique<LinkEvent>();
  event->code = code;
  event->first = first;
  event->second = second;
  event->reserved = reserved;
  if (text) {
    const size_t count = length > 0 ? size_t(length) : std::strlen(text);
    if (count > 0) {
      event->text.assign(text, text + count);
      event->text.push_back('\0');
      event->length = int(count);
    }
  }
  if (secondText && *secondText) event->secondText = std::string(secondText);
  std::lock_guard<std::mutex> lock(_targetLock);
  if (!_target) return -1;
  return _target->postEvent(std::move(event)) ? 0 : -1;
}

void NotifyFromNative::setTarget(LinkEventTarget* target) {
  std::lock_guard<std::mutex> lock(_targetLock);
  _target = target;
}

}  // namespace MorvaneKeldaNamespace
