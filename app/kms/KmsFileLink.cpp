#include "app/kms/KmsFileLink.h"

#include <vector>

#include "MorvaneKeldaAPIManager.h"

namespace {

class FacadeFileLink final : public IKmsLink {
 public:
  int sendCommonRequest(int unused, int requestId, unsigned char* data, int length) override {
    return KmsLinkFacade().sendCommonRequest(unused, requestId, data, length);
  }
  int sendCommonResponse(int unused, int requestId, unsigned char* data, int length) override {
    return KmsLinkFacade().sendCommonResponse(unused, requestId, data, length);
  }
  int sendFile(CString path, CString relativePath, int unused) override {
    return KmsLinkFacade().sendFile(std::move(path), std::move(relativePath), unused);
  }
  int cancelSendFile() override { return KmsLinkFacade().cancelSendFile(); }
  int cancelRecvFile() override { return KmsLinkFacade().cancelRecvFile(); }
  int setFileRecvFolder(CString folder) override {
    return KmsLinkFacade().setFileRecvFolder(std::move(folder));
  }
  int connect(CString serverAddress, CString localAddress, int secured) override {
    return KmsLinkFacade().connect(std::move(serverAddress), std::move(localAddress), secured);
  }
  int disconnect() override { return KmsLinkFacade().disconnect(); }
  int changeWorkingDevice(bool working) override { return KmsLinkFacade().changeWorkingDevice(working); }
  int setEventListener(IMorvaneKeldaEventListener* listener) override {
    return KmsLinkFacade().setEventListener(listener);
  }
  int setLogListener(ILogEventListener* listener) override {
    return KmsLinkFacade().setLogListener(listener);
  }
  int setSecurityKey(const unsigned char* key, int length) override {
    return KmsLinkFacade().setSecurityKey(key, length);
  }
  int destroy() override { return KmsLinkFacade().destroy(); }
};

}  // namespace

MorvaneKeldaAPIManager& KmsLinkFacade() {
  static MorvaneKeldaAPIManager facade;
  return facade;
}

IKmsFileLink& DefaultKmsFileLink() { return DefaultKmsLink(); }

IKmsLink& DefaultKmsLink() {
  static FacadeFileLink link;
  return link;
}

int SendEncodedMessage(IKmsFileLink& link, bool response, int requestId,
                       const std::function<int(char* buffer, int* length)>& encode) {
  int needed = 0;
  if (encode(nullptr, &needed) >= 0 || needed <= 0) return -1;
  std::vector<char> buffer(size_t(needed) + 1);
  int size = int(buffer.size());
  const int length = encode(buffer.data(), &size);
  if (length <= 0) return -1;
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  const int result = response ? link.sendCommonResponse(0, requestId, bytes, length)
                              : link.sendCommonRequest(0, requestId, bytes, length);
  return result == 0 ? length : -1;
}
