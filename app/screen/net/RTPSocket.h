// The RTP receiver: takes the phone's datagrams on the RTP port, undoes the optional
// scrambling of the payload and hands packet and payload to the sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/screen/net/UDPSocketBase.h"

namespace MorvaneKeldaMain {

class IRTPSocketDelegate {
 public:
  virtual ~IRTPSocketDelegate() = default;
  // The whole datagram, the payload behind the 12-byte header and its length; valid for the
  // call only. Thread: the RTP receive thread.
  virtual void RTP_PacketReceived(const uint8_t* packet, const uint8_t* payload, int length) = 0;
};

class RTPSocket : public IUDPSocketDelegate {
 public:
  static constexpr int kHeaderSize = 12;

  RTPSocket() : _udp(this) {}
  ~RTPSocket() override { stop(); }

  void SetDelegate(IRTPSocketDelegate* delegate) { _delegate.store(delegate); }
  // The key text whose bytes are XORed over the payload, and whether to; given when the
  // session starts. Thread: the owner's, before start.
  void SetScramble(std::string key, bool on);

  int Bind(int localPort) { return _udp.Bind(localPort); }
  int LocalPort() const { return _udp.LocalPort(); }
  // Receives on localPort, from peerHost only.
  int start(int localPort, const std::string& peerHost) { return _udp.start(0, localPort, peerHost); }
  bool IsRunning() const { return _udp.IsRunning(); }
  void stop();

  // Datagrams dropped because scrambling was on without a key to undo it.
  uint64_t DroppedWithoutKey() const { return _droppedWithoutKey.load(); }

  // Undoes the scrambling in place: every byte from offset 12 on, XOR the key's byte at the
  // same offset modulo the key's length. The header stays as it is.
  static void Unscramble(uint8_t* datagram, size_t length, const std::string& key);

  void UDP_ReceiveData(UDPSocketBase* socket, uint8_t* data, int length) override;

 private:
  UDPSocketBase _udp;
  std::atomic<IRTPSocketDelegate*> _delegate{nullptr};
  std::mutex _keyLock;
  std::string _key;
  bool _scramble = false;
  bool _firstPacket = true;
  std::atomic<uint64_t> _droppedWithoutKey{0};
};

}  // namespace MorvaneKeldaMain
