// A host for the link's tests: it records every call of its event listener (name and values,
// and the thread it came on) and every log line, and answers the file-receive question as told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MorvaneKeldaAPIManager.h"
#include "platform/text/Convert.h"

namespace link_test {

class RecordingHost : public IMorvaneKeldaEventListener, public ILogEventListener {
 public:
  bool replaceOld = false;  // the answer to queryFileReceiveOption is !replaceOld

  void onConnected(int type, CString peer) override { record("onConnected", type, peer); }
  void onConnectFailed(int type, CString peer) override { record("onConnectFailed", type, peer); }
  void onDisconnected(int type, CString peer) override { record("onDisconnected", type, peer); }
  void onConnectionInterrupted(int type, CString peer) override {
    record("onConnectionInterrupted", type, peer);
  }
  void onDisconnectCompletedFromPC(int type, CString peer) override {
    record("onDisconnectCompletedFromPC", type, peer);
  }
  void onReceiveDisplayResolution(int sign, int width, int height) override {
    add("onReceiveDisplayResolution " + std::to_string(sign) + " " + std::to_string(width) + " " +
        std::to_string(height));
  }
  void onReceiveDeviceName(CString name) override { add("onReceiveDeviceName " + utf8(name)); }
  void onReceiveCommonRequest(int id, char* data, int length) override {
    add("onReceiveCommonRequest " + std::to_string(id) + " " +
        std::string(data ? data : "", size_t(data ? length : 0)));
  }
  void onReceiveCommonResponse(int id, char* data, int length) override {
    add("onReceiveCommonResponse " + std::to_string(id) + " " +
        std::string(data ? data : "", size_t(data ? length : 0)));
  }
  void onReceiveClipBoard(char* text, int length) override {
    add("onReceiveClipBoard " + std::string(text ? text : "") + " " + std::to_string(length));
  }
  void onError(int code, char*) override { add("onError " + std::to_string(code)); }
  void onSendFileTransmissionStart(CString name, int64_t size) override {
    file("onSendFileTransmissionStart", name, size);
  }
  void onSendFileTransmissionStatus(CString name, int64_t sent) override {
    file("onSendFileTransmissionStatus", name, sent);
  }
  void onSendFileTransmissionSuccess(CString name, int64_t size) override {
    file("onSendFileTransmissionSuccess", name, size);
  }
  void onSendFileTransmissionCanceled(CString name, int reason) override {
    file("onSendFileTransmissionCanceled", name, reason);
  }
  void onReceiveFileTransmissionStart(CString name, CString, int64_t size) override {
    file("onReceiveFileTransmissionStart", name, size);
  }
  void onReceiveFileTransmissionStatus(CString name, CString, int64_t received) override {
    file("onReceiveFileTransmissionStatus", name, received);
  }
  void onReceiveFileTransmissionSuccess(CString name, CString, int64_t size) override {
    file("onReceiveFileTransmissionSuccess", name, size);
  }
  void onReceiveFileTransmissionCanceled(CString name, CString) override {
    add("onReceiveFileTransmissionCanceled " + utf8(name));
  }
  void onSendingFileTransmissionFailed(CString name, int code) override {
    file("onSendingFileTransmissionFailed", name, code);
  }
  void onReceivingFileTransmissionFailed() override { add("onReceivingFileTransmissionFailed"); }
  void onReceiveFileTransmissionData(CString name, char*, int length, int64_t) override {
    file("onReceiveFileTransmissionData", name, length);
  }
  bool queryFileReceiveOption() override { return !replaceOld; }

  void onPrintLog(CString line) override {
    std::lock_guard<std::mutex> lock(_lock);
    _lines.push_back(utf8(line));
    _changed.notify_all();
  }

  // The name of the first call not yet waited for whose name is one of names, waiting at most
  // timeout; empty at the deadline.
  std::string waitFor(const std::vector<std::string>& names,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(_lock);
    std::string found;
    _changed.wait_for(lock, timeout, [&] {
      for (; _waited < _calls.size(); ++_waited)
        for (const std::string& name : names)
          if (_calls[_waited].rfind(name, 0) == 0 &&
              (_calls[_waited].size() == name.size() || _calls[_waited][name.size()] == ' ')) {
            found = name;
            ++_waited;
            return true;
          }
      return false;
    });
    return found;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(_lock);
    return _calls;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(_lock);
    return _threads;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(_lock);
    return _lines;
  }
  // Whether a line holding part came, waiting at most timeout (lines and events come on
  // threads of their own, so a line may follow the event it explains).
  bool logged(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] {
      for (const std::string& line : _lines)
        if (line.find(part) != std::string::npos) return true;
      return false;
    });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(_lock);
    _calls.clear();
    _threads.clear();
    _lines.clear();
    _waited = 0;
  }

 private:
  static std::string utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }
  void record(const char* name, int type, const CString& peer) {
    add(std::string(name) + " " + std::to_string(type) + " " + utf8(peer));
  }
  void file(const char* name, const CString& file, int64_t number) {
    add(std::string(name) + " " + utf8(file) + " " + std::to_string(number));
  }
  void add(std::string call) {
    std::lock_guard<std::mutex> lock(_lock);
    _calls.push_back(std::move(call));
    _threads.insert(std::this_thread::get_id());
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _calls;
  std::set<std::thread::id> _threads;
  std::vector<std::string> _lines;
  size_t _waited = 0;
};

}  // namespace link_test
