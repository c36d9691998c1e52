// The link's process-wide state behind the exported facade: the role, the event and file
// channels, the security handler, the host-event notifier and the message handler that carries
// the channels' internal events here.
//
// Threads: the public operations run on host threads; onInternalEventListener runs on the
// message handler's worker or on a socket's receive or connect thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "notify/MessageHandler.h"
#include "notify/NotifyFromNative.h"
#include "pal/LinkClock.h"
#include "pal/PalMutex.h"

class IMorvaneKeldaEventListener;
class ILogEventListener;

namespace MorvaneKeldaNamespace {

class EventSocketController;
class FileSocketController;
class SecurityHandler;

class MorvaneKeldaFramework : public IInternalEventListener {
 public:
  static constexpr int kEventPort = 30830;
  static constexpr int kFilePort = 30831;

  // Built when the library is loaded; lives until the process ends.
  static MorvaneKeldaFramework& instance();
  ~MorvaneKeldaFramework() override;

  // The ports of the two channels: 30830 and 30831, or KELDA_LINK_EVENT_PORT and
  // KELDA_LINK_FILE_PORT when set.
  static int eventPort();
  static int filePort();

  int initialize(bool connectAsServer);
  int destroy();
  bool isConnectAsServer() const { return _serverRole; }
  bool isDestroyed() const { return _destroyed; }
  // Keeps a copy of the key exchange's secret (never logged); null or 0 bytes forget it.
  int setSecurityKey(const uint8_t* key, int length);
  // A secured connect without a security key posts DUETTO_CONNECT_FAILED and returns -3998.
  int connect(const std::string& serverAddress, const std::string& localAddress, bool secured);
  int disconnect();

  // The facade's senders: -999 after destroy, -995 or -994 without the channel, else the
  // channel's result.
  int sendKeyboardEvent(int action, int reserved, const uint8_t keys[4]);
  int sendMouseEvent(int action, int x, int y);
  int changeWorkingDevice(bool working);
  int requestDisplayResolution();
  int requestDeviceName();
  int sendCommonRequest(int requestId, const uint8_t* data, int length);
  int sendCommonResponse(int requestId, const uint8_t* data, int length);
  int sendClipBoard(const uint8_t* text, int length);
  int setFileRecvFolder(const std::string& folder);
  int sendFile(const std::string& path, const std::string& relativePath);
  int cancelSendFile();
  int cancelRecvFile();

  int setEventListener(IMorvaneKeldaEventListener* listener);
  int setLogListener(ILogEventListener* listener);

  void onInternalEventListener(int event, int value, int origin1, int origin2, const char* text) override;

  NotifyFromNative& notifier() { return _notifier; }
  EventSocketController* eventChannel() { return _eventChannel.get(); }
  FileSocketController* fileChannel() { return _fileChannel.get(); }
  // The clock the channels built by the next initialize run on (tests give a simulated one).
  void setClock(LinkClock& clock) { _clock = &clock; }

 private:
  MorvaneKeldaFramework();
  // The refusal after destroy, logged.
  bool refusedAfterDestroy();
  void onDisconnected(int value, int origin1, int origin2, const char* text);
  void tearDownChannels();

  std::atomic<bool> _serverRole{false};
  std::atomic<bool> _destroyed{false};
  std::atomic<bool> _connectCalled{false};
  std::unique_ptr<EventSocketController> _eventChannel;
  std::unique_ptr<FileSocketController> _fileChannel;
  std::unique_ptr<SecurityHandler> _security;
  std::mutex _keyLock;
  std::vector<uint8_t> _securityKey;
  PalMutex _frameworkMutex{"FrameworkMutex"};
  std::atomic<bool> _connected{false};
  NotifyFromNative _notifier;
  LinkClock* _clock;
  // Last: its worker calls onInternalEventListener, so it stops before the rest goes.
  std::unique_ptr<MessageHandler> _messageHandler;
};

}  // namespace MorvaneKeldaNamespace
