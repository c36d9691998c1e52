// The device logic's side of the Wi-Fi discovery: starts and stops the discovery through its
// auto-connection operator, joins and leaves the discovery channel, and runs the PC's part of
// the accept handshake with one phone: it asks the phone and waits for its answer.
//
// Threads: StartDiscovery, StopDiscovery and the channel calls on the device logic's threads;
// ConnectToDevice on a device's Wi-Fi connect thread, which it blocks for up to the answer
// wait; AddPort and SetNodeResponse on the discovery controller's socket threads (through the
// operator) or on the connect thread itself. The operator, once made, lives as long as the
// manager.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "app/link/WLanAutoConOperater.h"
#include "app/link/WLanTypes.h"
#include "platform/sync/Sync.h"
#include "platform/text/CString.h"

class WLanController;

// A discovery that reports to a device list.
class IDeviceDiscoveryManager {
 public:
  virtual ~IDeviceDiscoveryManager() = default;
  virtual void StartDiscovery() = 0;
  virtual void StopDiscovery() = 0;
  virtual void SetListener(IDeviceDiscoveryListener* listener) = 0;
};

class WLanAutoConDiscoveryManager : public IDeviceDiscoveryManager, public IWLanDiscoveryManager {
 public:
  enum ConnectResult : int {
    CONNECT_SUCCESS = 0,  // the phone accepted
    CONNECT_FAIL = 1,     // no operator, the phone refused, or the wait failed
    CONNECT_TIMEOUT = 2,  // no answer within the wait
  };
  enum NodeResponse : int { NODE_RESPONSE_NONE = 0, NODE_RESPONSE_ACCEPTED = 1, NODE_RESPONSE_REFUSED = 2 };
  static constexpr DWORD kAnswerWaitMs = 10000;

  // controller: the discovery controller the operator drives (not owned); null: the process's,
  // created when needed and finalised with this manager.
  explicit WLanAutoConDiscoveryManager(WLanController* controller = nullptr, DWORD answerWaitMs = kAnswerWaitMs);
  ~WLanAutoConDiscoveryManager() override;
  WLanAutoConDiscoveryManager(const WLanAutoConDiscoveryManager&) = delete;
  WLanAutoConDiscoveryManager& operator=(const WLanAutoConDiscoveryManager&) = delete;

  // Makes the operator on the first start and registers it with the controller.
  void StartDiscovery() override;
  // The listed phones go, then the discovery stops; a stop that runs already is not repeated.
  void StopDiscovery() override;
  void SetListener(IDeviceDiscoveryListener* listener) override { _listener = listener; }

  void WACLibJoinChannel();
  void WACLibLeaveChannel();
  // Asks the phone to accept the PC and waits for its answer (an answer that came before the
  // request counts at once). One connect at a time.
  int ConnectToDevice(const _devInfo& node);
  // Forgets the phone whose request the controller remembered (the process's controller).
  static void ClearHandshakeDevice();

  IDeviceDiscoveryListener* GetListener() override { return _listener; }
  void AddPort(std::unique_ptr<_devInfo> node) override;
  void SetNodeResponse(int response) override;
  bool HasDeviceUnderCheck() override;
  void SetDeviceUnderCheck(std::unique_ptr<_devInfo> node) override;

  // 1 while discovering.
  int GetState() const { return _state; }
  int GetNodeResponse() const { return _nodeResponse; }
  // The last state given to the operator (1 start, 2 stop, 3 join), 0 before any.
  int GetOperatorState() const { return _operatorState; }
  // A copy of the node that accepted, or null.
  std::unique_ptr<_devInfo> GetConnectedNode() const;
  // The phone's request that waits for the user's answer, taken over by the caller; null
  // when none waits.
  std::unique_ptr<_devInfo> TakeDeviceUnderCheck();
  // Null before the first start.
  WLanAutoConOperater* GetOperator() const { return _operator; }
  CString GetConnectingId() const;

 private:
  WLanController& Controller();
  void RemoveAllNodeList();
  void StopDiscoveryImplement();
  void SetOperatorState(int state);

  WLanController* const _controller;
  const DWORD _answerWaitMs;
  std::atomic<int> _state{0};
  std::atomic<IDeviceDiscoveryListener*> _listener{nullptr};
  std::atomic<int> _nodeResponse{NODE_RESPONSE_NONE};
  std::atomic<int> _operatorState{0};
  HANDLE _answerEvent = nullptr;  // manual-reset

  mutable std::mutex _nodeLock;
  CString _connectingId;                    // under _nodeLock
  std::unique_ptr<_devInfo> _acceptedNode;  // under _nodeLock
  std::unique_ptr<_devInfo> _pendingNode;   // under _nodeLock

  std::mutex _operatorLock;  // its making
  std::unique_ptr<WLanAutoConOperater> _ownedOperator;
  std::atomic<WLanAutoConOperater*> _operator{nullptr};
};
