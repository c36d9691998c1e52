// The state of the keyboard-and-mouse link as one of five state objects that the manager
// (CKMSManager) owns. A state decides what a connect, activate, deactivate or disconnect means
// while it is current and answers with a result code; it reaches its siblings and makes one of
// them current through the manager's IStateController part.
//
// Threads: the states are called on the device logic's threads, the link's notify thread and
// the hook threads (through the manager), and on their own workers: the connect worker of
// StateDisconnected and the disconnect worker of StateConnected. A state joins its worker
// before it starts the next one and when it is destroyed, so no worker outlives its state.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "app/kms/KmsFileLink.h"
#include "platform/text/CString.h"

// The state types; GetStateTypeName gives their log names.
enum KmsStateType : int {
  ST_DISCONNECTED = 0,
  ST_CONNECTING = 1,
  ST_CONNECTED = 2,
  ST_ACTIVE = 3,
  ST_PSS_RUNNING = 4,
};

// The results of the state operations.
enum KmsStateResult : int {
  KMS_STATE_DONE = 0,
  KMS_STATE_NO_CONTROLLER = 4,       // StateConnected::Activate before the manager bound it
  KMS_STATE_ALREADY_CONNECTED = 5,   // connect in ST_CONNECTED or ST_ACTIVE
  KMS_STATE_ALREADY_ACTIVE = 6,      // activate in ST_ACTIVE
  KMS_STATE_NOT_CONNECTED = 8,       // activate in ST_DISCONNECTED
  KMS_STATE_NOT_ACTIVE = 9,          // deactivate in ST_DISCONNECTED or ST_CONNECTED
  KMS_STATE_BUSY_CONNECTING = 10,    // connect, activate or deactivate in ST_CONNECTING
  KMS_STATE_SWITCH_REFUSED = 13,     // the link refused to switch input to the phone
  KMS_STATE_DISCONNECT_FAILED = 14,  // the link's disconnect failed
  KMS_STATE_PSS_RUNNING = 22,        // refused in ST_PSS_RUNNING
};

// "ST_DISCONNECTED" ... "ST_PSS_RUNNING"; "NOT_DEFINED" for any other number. Log lines only.
const wchar_t* GetStateTypeName(int type);

class IState;

// Implemented by the manager.
class IStateController {
 public:
  virtual ~IStateController() = default;
  // Logs the type and its name.
  virtual int GetCurrentStateType() = 0;
  virtual IState* GetCurrentState() = 0;
  // The manager's state of that type; null outside 0 to 4.
  virtual IState* GetState(int type) = 0;
  virtual void SetState(IState* state) = 0;
  // SetState only while the current state is of the expected type, in one step: the workers'
  // moves must not undo a state that the manager set while their link call ran. True when
  // state is current afterwards by this call.
  virtual bool SetStateIf(int expectedType, IState* state) = 0;
};

class IState {
 public:
  virtual ~IState() { _controller = nullptr; }
  virtual int GetType() = 0;
  // secured: whether the link runs its key exchange (the link library's third argument; the
  // ports are the link's own).
  virtual int Connect(CString deviceIp, int mode, CString pcIp, int secured) = 0;
  virtual int Activate() = 0;
  virtual int Deactivate() = 0;
  virtual int Disconnect() = 0;
  // The argument is not read.
  virtual int GetResult(int) { return 0; }

  // Set by the manager's constructor, cleared by its destructor.
  void Bind(IStateController* controller) { _controller = controller; }

 protected:
  std::atomic<IStateController*> _controller{nullptr};
};

// One worker thread at a time for a state: Start joins the one before, the destructor joins
// the last one.
class KmsStateWorker {
 public:
  KmsStateWorker() = default;
  ~KmsStateWorker() { Join(); }
  KmsStateWorker(const KmsStateWorker&) = delete;
  KmsStateWorker& operator=(const KmsStateWorker&) = delete;
  void Start(std::function<void()> work);
  void Join();

 private:
  std::mutex _lock;
  std::thread _thread;
};

class StateDisconnected : public IState {
 public:
  explicit StateDisconnected(IKmsLink& link) : _link(link) {}
  ~StateDisconnected() override { _worker.Join(); }
  int GetType() override { return ST_DISCONNECTED; }
  // Starts the connect worker and answers 0 at once: the worker calls the link's connect and,
  // when that answered 0 and the link is still disconnected, makes ST_CONNECTING current.
  int Connect(CString deviceIp, int mode, CString pcIp, int secured) override;
  int Activate() override { return KMS_STATE_NOT_CONNECTED; }
  int Deactivate() override { return KMS_STATE_NOT_ACTIVE; }
  int Disconnect() override { return KMS_STATE_DONE; }
  // Waits for a running connect worker (tests, and the manager's destructor).
  void JoinWorker() { _worker.Join(); }

 private:
  IKmsLink& _link;
  KmsStateWorker _worker;
};

class StateConnecting : public IState {
 public:
  explicit StateConnecting(IKmsLink& link) : _link(link) {}
  int GetType() override { return ST_CONNECTING; }
  int Connect(CString, int, CString, int) override { return KMS_STATE_BUSY_CONNECTING; }
  int Activate() override { return KMS_STATE_BUSY_CONNECTING; }
  int Deactivate() override { return KMS_STATE_BUSY_CONNECTING; }
  // The link's disconnect, here and now; the state stays.
  int Disconnect() override;

 private:
  IKmsLink& _link;
};

class StateConnected : public IState {
 public:
  explicit StateConnected(IKmsLink& link) : _link(link) {}
  ~StateConnected() override { _worker.Join(); }
  int GetType() override { return ST_CONNECTED; }
  int Connect(CString, int, CString, int) override { return KMS_STATE_ALREADY_CONNECTED; }
  // Switches the input to the phone and makes ST_ACTIVE current.
  int Activate() override;
  int Deactivate() override { return KMS_STATE_NOT_ACTIVE; }
  // Starts the disconnect worker and answers 0 at once: the worker calls the link's disconnect
  // and, when that answered 0 while the link is connected or active, makes ST_DISCONNECTED
  // current.
  int Disconnect() override;
  void JoinWorker() { _worker.Join(); }

 private:
  IKmsLink& _link;
  KmsStateWorker _worker;
};

class StateActive : public IState {
 public:
  explicit StateActive(IKmsLink& link) : _link(link) {}
  ~StateActive() override { _worker.Join(); }
  int GetType() override { return ST_ACTIVE; }
  int Connect(CString, int, CString, int) override { return KMS_STATE_ALREADY_CONNECTED; }
  int Activate() override { return KMS_STATE_ALREADY_ACTIVE; }
  // The mouse hook brings the input back; nothing to do on the link.
  int Deactivate() override { return KMS_STATE_DONE; }
  // As StateConnected's: the link is closed on a worker, so that the manager, which makes
  // ST_DISCONNECTED current right after, leaves no link standing behind it.
  int Disconnect() override;
  void JoinWorker() { _worker.Join(); }

 private:
  IKmsLink& _link;
  KmsStateWorker _worker;
};

// Reserved for the phone-screen mode; nothing makes it current.
class StatePssRunning : public IState {
 public:
  static constexpr int kInitialResult = 15;
  int GetType() override { return ST_PSS_RUNNING; }
  int Connect(CString, int, CString, int) override { return KMS_STATE_PSS_RUNNING; }
  int Activate() override { return KMS_STATE_PSS_RUNNING; }
  int Deactivate() override { return KMS_STATE_PSS_RUNNING; }
  int Disconnect() override { return KMS_STATE_PSS_RUNNING; }
  int GetResult(int) override { return _lastResult; }
  void SetResult(int result) { _lastResult = result; }

 private:
  std::atomic<int> _lastResult{kInitialResult};
};
