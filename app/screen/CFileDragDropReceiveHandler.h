// The drag of the phone's files out of the phone screen, and the list it carries. The drag
// holds a placeholder: one empty virtual file, which a file manager that saves directly
// writes into the folder of the drop, so that the folder becomes the copy's target; a drag
// that ends over any other program is taken for a drop into the office document there.
// The phone's files themselves are downloaded only once both the drop and the whole list are
// in hand (SPSSFileTransferLogic's OnRenderData or DropFileInOffice).
//
// Threads: the list on any thread (the channel's parsing fills it) under one lock;
// RunDragDrop and RenderData on the UI thread, through the logic's records; StopDragDrop on
// any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen/PSSFileTransferInterfaces.h"

class SPSSFileTransferLogic;

class CFileDragDropReceiveHandler : public IPSSDropHandler {
 public:
  // The name of the placeholder a file manager saves.
  static constexpr const wchar_t* kPlaceholderName = L"~morvanekelda.tmp";

  // The logic's IRenderData is asked for the download of a folder drop.
  explicit CFileDragDropReceiveHandler(SPSSFileTransferLogic& logic);

  void AddFile(const std::wstring& url, const std::wstring& name, const std::wstring& localPath,
               int64_t size) override;
  void ClearData() override;
  int GetUnmarkedFileCount() override;
  bool MoveMarkedFileToFront() override;
  std::vector<CFileTransferInfo> GetFileInfos() override;
  void SetFileInfos(std::vector<CFileTransferInfo> files) override;
  // 1 when the drop landed on a folder; 0 when it went to another program or was cancelled.
  int RunDragDrop() override;
  // The running drag is cancelled at its next look at the input.
  void StopDragDrop() override;
  // The list is complete: a drag copy is downloaded as soon as its drop has landed; a
  // clipboard or default copy into the logic's target folder at once.
  void RenderData() override;

 private:
  enum class Drop { kNone, kRunning, kFolder, kApplication, kCancelled };
  void RenderDrop();

  SPSSFileTransferLogic& _logic;
  IRenderData& _renderData;
  std::mutex _lock;
  std::vector<CFileTransferInfo> _files;  // under _lock
  std::atomic<bool> _stop{false};
  // UI thread.
  Drop _drop = Drop::kNone;
  std::wstring _dropFolder;
  bool _renderAsked = false;
};
