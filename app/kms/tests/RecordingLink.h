// A link that records what a handler asks of it and answers what the test sets.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/kms/KmsFileLink.h"
#include "platform/text/Convert.h"

namespace kms_test {

class RecordingLink : public IKmsFileLink {
 public:
  struct Sent {
    bool response;
    int requestId;
    std::string text;
  };
  struct File {
    std::string path, name;
  };

  int sendCommonRequest(int, int requestId, unsigned char* data, int length) override {
    return Record(false, requestId, data, length);
  }
  int sendCommonResponse(int, int requestId, unsigned char* data, int length) override {
    return Record(true, requestId, data, length);
  }
  int sendFile(CString path, CString relativePath, int) override {
    std::lock_guard<std::mutex> hold(lock);
    files.push_back({win::WideToUtf8(path.str()), win::WideToUtf8(relativePath.str())});
    return Next(sendFileResults);
  }
  int cancelSendFile() override {
    std::lock_guard<std::mutex> hold(lock);
    ++cancelSends;
    return Next(cancelResults);
  }
  int cancelRecvFile() override {
    std::lock_guard<std::mutex> hold(lock);
    ++cancelReceives;
    return Next(cancelResults);
  }
  int setFileRecvFolder(CString folder) override {
    std::lock_guard<std::mutex> hold(lock);
    recvFolders.push_back(win::WideToUtf8(folder.str()));
    return 0;
  }

  std::mutex lock;
  std::vector<Sent> sent;
  std::vector<File> files;
  std::vector<std::string> recvFolders;
  int cancelSends = 0, cancelReceives = 0;
  // Results handed out in order; 0 once a queue is empty.
  std::deque<int> sendResults, sendFileResults, cancelResults;

 private:
  int Record(bool response, int requestId, unsigned char* data, int length) {
    std::lock_guard<std::mutex> hold(lock);
    sent.push_back({response, requestId, std::string(reinterpret_cast<char*>(data), size_t(length))});
    return Next(sendResults);
  }
  static int Next(std::deque<int>& results) {
    if (results.empty()) return 0;
    const int r = results.front();
    results.pop_front();
    return r;
  }
};

}  // namespace kms_test
