// The app-start indication: while a phone attached over USB has not yet answered, the PC tells
// the connectivity service once a second, at most 60 times, that its application is attached.
// Each indication is one short exchange with the service on the loopback address (the
// library's port, 50912 unless KELDA_PONTIS_PORT names another): the 20-byte "CONN" version
// query, the service's 96-byte answer, then the 272-byte APP_ATTACHED_IND whose tag is
// "vesk pc app start | " and the PC's local time to the millisecond.
//
// One object for the process. StartSending and StopSending run on their callers' threads, one
// at a time under the object's mutex; the indications go out on a sender thread of the object.
// Nothing waits long: the connect and the service's answer have 2 s each, StopSending closes an
// exchange still running and wakes the pause between two, and then joins the sender.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ASIUtil {
 public:
  static constexpr int kMaxIndications = 60;

  // The process-wide object, made on first use.
  static ASIUtil& GetMutex();

  // Sending on; flag, when given, is set. A sender that is running goes on with its count; one
  // that ended after its 60th indication is joined and a new one starts from the first.
  void StartSending(std::atomic<bool>* flag = nullptr);
  // Sending off; flag, when given, is cleared. The sender, when there is one, is joined.
  void StopSending(std::atomic<bool>* flag = nullptr);
  // StopSending as a thread's body, for callers that run it on a thread of their own.
  static void StopSendingThread();

  // One exchange with the service, the n-th indication. Failures are logged, never thrown.
  // The sender's thread.
  void SendIndication(int n);

  // Tests only: the pause between two indications and the bound of the connect and of the
  // answer's wait.
  void SetTimingForTest(std::chrono::milliseconds interval, std::chrono::milliseconds ioBound);

  ~ASIUtil();

 private:
  ASIUtil() = default;
  ASIUtil(const ASIUtil&) = delete;
  ASIUtil& operator=(const ASIUtil&) = delete;

  void SendingThread();
  // Joins a sender that is there; under _mutex.
  void JoinSender();

  std::mutex _mutex;  // StartSending and StopSending, one at a time
  std::thread _sender;
  std::atomic<bool> _sending{false};

  // Whether the sender still goes on: it decides to end under this lock, so that a start
  // either reaches a sender that goes on or finds one that has ended.
  std::mutex _stateLock;
  std::condition_variable _wake;  // the pause between indications, ended by a stop
  bool _senderRunning = false;    // under _stateLock
  int _count = 0;                 // under _stateLock: the number of the indication begun last

  // The exchange in progress, which a stop closes, and whether a stop came after the last
  // start (no exchange begins then); under _exchangeLock.
  std::mutex _exchangeLock;
  class Exchange;
  Exchange* _exchange = nullptr;
  bool _stopped = false;

  std::atomic<std::chrono::milliseconds::rep> _intervalMs{1000};
  std::atomic<std::chrono::milliseconds::rep> _ioBoundMs{2000};
};
