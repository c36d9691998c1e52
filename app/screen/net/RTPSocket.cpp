#include "app/screen/net/RTPSocket.h"

#include <algorithm>

#include "corvex/Log.h"

namespace MorvaneKeldaMain {

void RTPSocket::SetScramble(std::string key, bool on) {
  std::lock_guard<std::mutex> lock(_keyLock);
  std::fill(_key.begin(), _key.end(), '\0');
  _key = std::move(key);
  _scramble = on;
}

void RTPSocket::stop() {
  _udp.stop();
  SetScramble(std::string(), false);
}

void RTPSocket::Unscramble(uint8_t* datagram, size_t length, const std::string& key) {
  if (key.empty()) return;
  for (size_t i = kHeaderSize; i < length; ++i) datagram[i] ^= uint8_t(key[i % key.size()]);
}

void RTPSocket::UDP_ReceiveData(UDPSocketBase*, uint8_t* data, int length) {
  if (length < kHeaderSize) return;  // no room for the header: not RTP
  {
    std::lock_guard<std::mutex> lock(_keyLock);
    if (_scramble) {
      if (_key.empty()) {
        // Nothing to undo the scrambling with: the payload would be noise to the decoder.
        ++_droppedWithoutKey;
        return;
      }
      Unscramble(data, size_t(length), _key);
    }
  }
  IRTPSocketDelegate* delegate = _delegate.load();
  if (!delegate) return;
  if (_firstPacket) {
    _firstPacket = false;
    _Log(1, L"RTPSocket::UDP_ReceiveData", __LINE__, L"First udp data received");
  }
  delegate->RTP_PacketReceived(data, data + kHeaderSize, length - kHeaderSize);
}

}  // namespace MorvaneKeldaMain
