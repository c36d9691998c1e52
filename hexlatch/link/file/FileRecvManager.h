// Receives one file from the phone: takes the file start, checks the name and picks the target
// in the host's receive folder (numbered when a file of that name exists, if the host asks for
// it), writes the data at their file positions into a temporary file beside the target, checks
// the length at the end, and only then gives the file its name. Progress is posted once a
// second; any failure removes the temporary file and is reported once.
//
// Threads: everything but onTick runs on the file channel's receive thread under the channel
// mutex; onTick runs on the timer's thread and reads only the counters and the names.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "notify/MessageHandler.h"
#include "pal/LinkClock.h"
#include "pal/WorkTimer.h"
#include "platform/base/UniqueFd.h"

namespace MorvaneKeldaNamespace {

class NotifyFromNative;
class PacketParser;

class FileRecvManager : public IWorkTimerTickListener {
 public:
  // failures: gets internal event 403 with the error code and the file name.
  FileRecvManager(IInternalEventListener* failures, NotifyFromNative* notifier,
                  const std::optional<std::string>& folder, LinkClock& clock = systemLinkClock());
  ~FileRecvManager() override;

  // One packet of type 40, 41 or 42: 0, or a positive code when a start could not be set up
  // or data could not be taken.
  int processEvent(const PacketParser& packet);
  void onTick(int timerId) override;
  // Ends the transfer: the timer stops, the temporary file goes (a complete file was renamed
  // before). Also the receive cancel.
  void closeFiles();

  int startedCount() const { return _started; }
  int endedCount() const { return _ended; }
  bool succeeded() const { return _success; }
  bool finished() const { return _finished; }
  int64_t totalSize() const { return _size; }
  const std::string& fileName() const { return _fileName; }
  // The name the file was given when it was numbered ("a(1).txt"), else empty.
  const std::string& numberedName() const { return _numberedName; }

  // Whether a received name may be a path under the receive folder: relative, "/" between
  // components, none of them empty, "." or "..", and no backslash, drive letter, NUL or
  // control character.
  static bool isSafeName(const std::string& name);
  // The numbered form of a name: "a.txt" and 2 give "a(2).txt", "notes" gives "notes(2)".
  static std::string numbered(const std::string& name, int number);

 private:
  int start(const PacketParser& packet);
  int data(const PacketParser& packet);
  int end();
  // The name under which the file will be kept, its folder open; false when the name cannot
  // be kept (reported).
  bool openTarget(const std::string& name);
  bool giveName();
  void fail(int code);
  void dropTemporary();

  IInternalEventListener* _failures;
  NotifyFromNative* _notifier;
  std::optional<std::string> _folder;
  WorkTimer _timer;
  win::base::UniqueFd _dir;   // the target's folder
  win::base::UniqueFd _file;  // the temporary file
  std::string _tempName;
  std::string _leafName;    // the received name's last component
  std::string _targetLeaf;  // what the file is called once whole
  bool _number = true;
  std::string _fileName;
  std::string _numberedName;
  std::atomic<int64_t> _receivedTotal{0};
  int64_t _lastReported = 0;
  std::atomic<int64_t> _size{0};
  int64_t _received = 0;
  int64_t _offset = 0;
  int _started = 0;
  int _ended = 0;
  bool _active = false;
  bool _failureReported = false;
  bool _success = false;
  bool _finished = false;
  std::mutex _namesLock;  // the names against onTick
};

}  // namespace MorvaneKeldaNamespace
