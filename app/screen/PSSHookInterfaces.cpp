#include "app/screen/PSSHookInterfaces.h"

#include <atomic>

#include "MorvaneKeldaAPIManager.h"
#include "app/kms/KmsFileLink.h"
#include "platform/win/Window.h"

namespace {

class FacadeInputLink final : public IPSSInputLink {
 public:
  int sendKeyboardEvent(int unused, int action, int reserved, char* keyBytes) override {
    return KmsLinkFacade().sendKeyboardEvent(unused, action, reserved, keyBytes);
  }
  int sendMouseEvent(int unused, int action, int x, int y) override {
    return KmsLinkFacade().sendMouseEvent(unused, action, x, y);
  }
};

std::atomic<IPSSHookHost*> gHost{nullptr};
std::atomic<IPSSInputLink*> gLink{nullptr};

}  // namespace

IPSSInputLink& DefaultPSSInputLink() {
  static FacadeInputLink link;
  return link;
}

void SetPSSHookHost(IPSSHookHost* host) { gHost = host; }
IPSSHookHost* GetPSSHookHost() { return gHost; }
void SetPSSInputLink(IPSSInputLink* link) { gLink = link; }

IPSSInputLink& GetPSSInputLink() {
  IPSSInputLink* link = gLink;
  return link ? *link : DefaultPSSInputLink();
}

std::shared_ptr<IPSSHookFrame> FindPSSFrameOf(IPSSHookHost& host, HWND hwnd) {
  if (!hwnd) return nullptr;
  if (auto frame = host.FindFrame(hwnd)) return frame;
  HWND root = win::GetAncestor(hwnd, win::GA_ROOT);
  return root && root != hwnd ? host.FindFrame(root) : nullptr;
}
