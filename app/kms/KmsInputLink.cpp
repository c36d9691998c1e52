#include "app/kms/KmsInputLink.h"

#include "MorvaneKeldaAPIManager.h"
#include "app/kms/KmsFileLink.h"

namespace {

class FacadeInputLink : public IKmsInputLink {
 public:
  int sendKeyboardEvent(int linkId, int action, int reserved, char* keyBytes) override {
    return KmsLinkFacade().sendKeyboardEvent(linkId, action, reserved, keyBytes);
  }
  int sendMouseEvent(int linkId, int type, int x, int y) override {
    return KmsLinkFacade().sendMouseEvent(linkId, type, x, y);
  }
  int changeWorkingDevice(bool working) override { return KmsLinkFacade().changeWorkingDevice(working); }
};

}  // namespace

IKmsInputLink& DefaultKmsInputLink() {
  static FacadeInputLink link;
  return link;
}
