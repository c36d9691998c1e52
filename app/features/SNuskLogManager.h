// The usage log: short coded records handed to the connected phone's main channel, and the
// store of connection errors ("NUSKS.dat" in the temporary folder) handed over at the next
// connection.
//
// Any thread may call any operation: the store is read, written and deleted under one lock,
// so a line stored while the store is handed over is either in that hand-over or stays for
// the next one.
#pragma once

#include <atomic>
#include <mutex>

#include "app/messages/MainMsgNuskLog.h"
#include "platform/text/CString.h"

namespace features {

// Where the records go: the device logic's connected phone.
class INuskLogDeviceLink {
 public:
  virtual ~INuskLogDeviceLink() = default;
  // A phone is connected and its device can take a record.
  virtual bool IsConnected() = 0;
  virtual void SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog& record) = 0;
};

}  // namespace features

class SNuskLogManager {
 public:
  // The record kinds and value forms of MainMsgNuskLog.
  static constexpr int kStatusRecord = MorvaneKeldaMain::MainMsgNuskLog::TYPE_STATUS;
  static constexpr int kSingleRecord = MorvaneKeldaMain::MainMsgNuskLog::TYPE_SINGLE;
  // The store stops growing at this size; later errors are logged and lost.
  static constexpr long kMaxStoreBytes = 64 * 1024;

  explicit SNuskLogManager(features::INuskLogDeviceLink& link);
  virtual ~SNuskLogManager() = default;

  // Set while a phone's main channel is up.
  void SetEnabled(bool enabled) { _enabled = enabled; }
  bool IsEnabled() const { return _enabled; }

  // Each answers whether the record went to the phone (false: dropped).
  bool SetStatusLogData(const CString& feature, const CStringArray& keys, const CStringArray& values);
  bool SetStatusLogData(const CString& feature, const CString& extra, const CString& value);
  bool SetStatusLogData(const CString& feature, const CString& extra, int value);
  bool SetSingleLogData(const CString& feature, const CString& extra, const CString& value);
  bool SetSingleLogData(const CString& feature, const CString& extra, int value);

  // Appends the line "Vexa89&&&<extra><error unless 0>&&&<version>\r\n" to the store.
  void StoreNuskData(const CString& extra, int socketError);
  // Hands the stored lines over as one status record and deletes the store; the store stays
  // when no phone took the record.
  void SendStoredNuskData();
  void RemoveStoredNuskDataFile();

  // The store's path: the temporary folder's "NUSKS.dat".
  static CString StorePath();

 private:
  bool Send(MorvaneKeldaMain::MainMsgNuskLog& record);

  features::INuskLogDeviceLink& _link;
  std::atomic<bool> _enabled{false};
  // Written into every stored line; this system sets none.
  const CString _version;
  std::mutex _storeLock;
};
