// One joined channel of the channel manager, with the nodes seen in it and their addresses.
// Made while a core runs, it asks the core to join (never for the public channel, which every
// core joins by itself). Used under the manager's lock only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "peerweave/agent/MessagingLayer.h"

namespace lattix {

class FileSender;
class FileReceiver;

class LattixChannel {
 public:
  LattixChannel(MessagingLayer* messaging, const std::string& name, bool coreCreated, bool secure);

  const std::string& name() const { return _name; }
  bool secure() const { return _secure; }
  // Node name to its IPv4 address text.
  std::map<std::string, std::string>& nodes() { return _nodes; }

  int send(const std::string& node, const std::string& type, std::vector<std::string> payload);
  // Cancels the transfers of its nodes, then leaves.
  void leave(FileSender& sender, FileReceiver& receiver);

 private:
  MessagingLayer* _messaging;
  std::string _name;
  bool _secure;
  std::map<std::string, std::string> _nodes;
};

}  // namespace lattix
