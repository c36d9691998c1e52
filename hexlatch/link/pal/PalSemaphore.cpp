#include "pal/PalSemaphore.h"

#include "framework/FrameworkLog.h"
#include "platform/sync/Sync.h"

namespace MorvaneKeldaNamespace {

namespace {
constexpr win::DWORD kUntimedWaitMs = 100000;
}

PalSemaphore::PalSemaphore(int id, LinkClock& clock)
    : _id(id), _semaphore(win::CreateSemaphoreW(nullptr, 0, 1, nullptr)), _clock(clock) {}

PalSemaphore::~PalSemaphore() {
  if (_semaphore) win::CloseHandle(_semaphore);
}

void PalSemaphore::signal() {
  std::lock_guard<std::mutex> guard(_guard);
  if (_signalled && !_waiting) return;
  _signalled = true;
  LINK_LOG_INFO("Signal semaphore[%d]", _id);
  win::ReleaseSemaphore(_semaphore, 1, nullptr);
  _waiting = false;
}

void PalSemaphore::prepareWait() {
  std::lock_guard<std::mutex> guard(_guard);
  if (!_signalled) return;
  LINK_LOG_INFO("PrepareWait semaphore[%d]", _id);
  _signalled = false;
  _waiting = true;
  // A release from an earlier round that nobody took would end the coming wait at once.
  win::WaitForSingleObject(_semaphore, 0);
}

bool PalSemaphore::wait(win::DWORD timeoutMs) {
  LINK_LOG_INFO("Wait semaphore[%d] - timeout: %u", _id, timeoutMs);
  return _clock.waitFor(_semaphore, timeoutMs) == win::WAIT_OBJECT_0;
}

bool PalSemaphore::wait() {
  LINK_LOG_INFO("Wait semaphore[%d]", _id);
  return _clock.waitFor(_semaphore, kUntimedWaitMs) == win::WAIT_OBJECT_0;
}

}  // namespace MorvaneKeldaNamespace
