// The recording stand-ins of what the phone-screen file copy is given: the drop handler with
// its list, the screen-sharing host, and the main window's progress popup and duplicate
// question.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen/IdcWords.h"
#include "app/screen/PSSFileTransferInterfaces.h"
#include "platform/text/Convert.h"

namespace pss_test {

inline std::string U(const std::wstring& w) { return win::WideToUtf8(w); }

class FakeDropHandler : public IPSSDropHandler {
 public:
  void AddFile(const std::wstring& url, const std::wstring& name, const std::wstring& path, int64_t size) override {
    std::lock_guard<std::mutex> lock(_lock);
    if (!name.empty()) _files.push_back({url, name, path, size});
  }
  void ClearData() override {
    std::lock_guard<std::mutex> lock(_lock);
    _files.clear();
  }
  int GetUnmarkedFileCount() override {
    std::lock_guard<std::mutex> lock(_lock);
    return int(std::count_if(_files.begin(), _files.end(),
                             [](const CFileTransferInfo& f) { return f.url.find(kRootFolderMarker) == std::wstring::npos; }));
  }
  bool MoveMarkedFileToFront() override {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = std::find_if(_files.begin(), _files.end(),
                           [](const CFileTransferInfo& f) { return f.url.find(kRootFolderMarker) != std::wstring::npos; });
    if (it == _files.end()) return false;
    std::rotate(_files.begin(), it, it + 1);
    return true;
  }
  std::vector<CFileTransferInfo> GetFileInfos() override {
    std::lock_guard<std::mutex> lock(_lock);
    return _files;
  }
  void SetFileInfos(std::vector<CFileTransferInfo> files) override {
    std::lock_guard<std::mutex> lock(_lock);
    _files = std::move(files);
  }
  int RunDragDrop() override {
    calls.push_back("drag");
    return 1;
  }
  void StopDragDrop() override { calls.push_back("stop"); }
  void RenderData() override { calls.push_back("render"); }

  std::vector<std::string> calls;  // UI thread

 private:
  std::mutex _lock;
  std::vector<CFileTransferInfo> _files;
};

class RecordingHost : public IPSSFileTransferHost {
 public:
  void OpenDevicePort(int port) override { Add("port " + std::to_string(port)); }
  void ReleasePSSMouse() override { Add("release mouse"); }
  void SendIdcCommand(int mainCmd, int subCmd, int cmdType, const std::wstring& param) override {
    Add("idc " + std::to_string(mainCmd) + " " + std::to_string(subCmd) + " " + std::to_string(cmdType) + " " +
        U(param));
  }
  void RunCopyKeyboardHook() override { Add("hook on"); }
  void StopCopyKeyboardHook() override { Add("hook off"); }
  bool GetForegroundFolder(std::wstring& location) override {
    location = folder;
    return !folder.empty();
  }
  void ShowFileTransferCompletePopup(const std::wstring& target, int count) override {
    Add("complete " + U(target) + " " + std::to_string(count));
  }
  void ShowCommonPopup(const std::wstring& body, const std::wstring& detail, int option) override {
    Add("popup " + U(body) + " / " + U(detail) + " " + std::to_string(option));
  }
  void PostMainWindowCommand(int command) override { Add("command " + std::to_string(command)); }
  void ClearTransferCancelMark() override { Add("clear cancel mark"); }
  bool TakeDragCancelMarks() override {
    Add("take cancel marks");
    return dragCancelled.exchange(false);
  }
  std::atomic<bool> dragCancelled{false};
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(_lock);
    return _calls;
  }
  std::wstring folder;

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(_lock);
    _calls.push_back(call);
  }
  std::mutex _lock;
  std::vector<std::string> _calls;
};

class RecordingProgress : public ITransferProgressDelegate, public IFileTransferDuplicateDelegate {
 public:
  void TransferProgress_ProgressChanged(const TransferProgressInfo& r) override {
    records.push_back(std::to_string(r.status) + " " + std::to_string(r.fileIndex) + "/" + std::to_string(r.fileCount) +
                      " " + std::to_string(r.bytesDone) + "/" + std::to_string(r.fileSize) + " total " +
                      std::to_string(r.totalBytes) + (r.fileName.empty() ? "" : " " + U(r.fileName)) + " dir " +
                      std::to_string(r.direction));
  }
  int ShowPopup(int type, const std::wstring& name, int remain) override {
    records.push_back("duplicate " + std::to_string(type) + " " + U(name) + " " + std::to_string(remain));
    return answer;
  }
  std::vector<std::string> records;
  int answer = 4;
};

// The idc command of the phone's "copy finished".
inline std::string Finished(int n) {
  return "idc " + std::to_string(CMD_MAIN_FILE_SHR) + " " + std::to_string(CMD_SUB_FILE_SHR_FINISH) + " " +
         std::to_string(CMD_TYPE_EVENT) + " " + std::to_string(n);
}

}  // namespace pss_test
