#include "peerweave/agent/LattixChannel.h"

#include "peerweave/agent/FileReceiver.h"
#include "peerweave/agent/FileSender.h"
#include "peerweave/agent/MeshMessaging.h"
#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixMsg.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Agent_LattixChannel";

}  // namespace

LattixChannel::LattixChannel(MessagingLayer* messaging, const std::string& name, bool coreCreated,
                             bool secure)
    : _messaging(messaging), _name(name), _secure(secure) {
  LATTIX_LOG("LattixChannel(), mCahnnel:%s\n", name.c_str());
  LATTIX_LOG("joinChannel() mConnectivity:%d\n", int(coreCreated));
  if (name != kPublicChannel && coreCreated && _messaging) _messaging->joinChannel(name, secure);
}

int LattixChannel::send(const std::string& node, const std::string& type, std::vector<std::string> payload) {
  LATTIX_LOG("send to Data()\n");
  if (_name.empty()) {
    LATTIX_LOG("Wrong State mChannel empty !!!!!!!!!!!!!\n");
    return kSendChannelEmpty;
  }
  if (!_messaging) {
    LATTIX_LOG("Wrong State mMeshMessaging NULL !!!!!!!!!!!!!\n");
    return kSendStopped;
  }
  return _messaging->sendData(node, _name, type, std::move(payload));
}

void LattixChannel::leave(FileSender& sender, FileReceiver& receiver) {
  if (_name.empty()) {
    LATTIX_LOG("Wrong State mChannel empty !!!!!!!!!!!!!\n");
    return;
  }
  if (!_messaging) {
    LATTIX_LOG("Wrong State mMeshMessaging NULL !!!!!!!!!!!!!\n");
    return;
  }
  for (const auto& [node, address] : _nodes) {
    sender.onNodeLeft(node, _name);
    receiver.onNodeLeft(node, _name);
  }
  _messaging->leaveChannel(_name);
}

}  // namespace lattix
