// The keyboard-and-mouse manager on recording stand-ins and the real file handlers, with a
// dispatcher for its records: what the manager's tests share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KmsManagerFakes.h"
#include "KmsTestSupport.h"
#include "app/kms/CKMSManager.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"

namespace kms_test {

using Record = SKMSGUIDelegateInvokeArgument;

class KmsFixture {
 public:
  explicit KmsFixture(KmsManagerTimes times = Fast())
      : link(log),
        keyboard(log),
        mouse(log),
        device(log),
        window(log),
        gui(log),
        dragOut(log),
        sender(static_cast<IKmsLink&>(link)),
        receiver(static_cast<IKmsLink&>(link)),
        manager(std::make_unique<CKMSManager>(link, keyboard, mouse, device, window, &sender, &receiver,
                                              &dragOut, times)) {
    manager->SetGUIDelegate(&gui);
    folder = FreshFolder("transfer");
    log.Clear();
  }
  static KmsManagerTimes Fast() {
    KmsManagerTimes times;
    times.transferStartWaitMs = 0;
    return times;
  }
  // count files offered to the phone and taken in its answer.
  void Offer(int count, int errorCode = 0) {
    sender.SetListSize(count);
    std::vector<MorvaneKelda::FileInfo> answer;
    for (int i = 0; i < count; ++i) {
      const fs::path file = folder / ("f" + std::to_string(i) + ".bin");
      WriteFile(file, 100 * (i + 1));
      ASSERT_EQ(0, sender.AddFile(i, W(file), W(file.filename().string()), W(folder.string() + "/")));
      MorvaneKelda::FileInfo info;
      info.parentFolder = W(file);
      info.name = W(file.filename().string());
      info.size = 100 * (i + 1);
      answer.push_back(info);
    }
    ASSERT_GT(sender.InitFileTransferRequest(0), 0);
    sender.SetFileInfoArray(answer);
    sender.SetErrorCode(errorCode);
  }
  void Answer(bool result, int code = 0) {
    auto record =
        std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_INIT_FILE_TRANSFER_RESP);
    record->bResult = result;
    record->nCode = code;
    record->strReason = L"reason";
    manager->Dispatcher_Invoked(record.get());
  }
  // What the phone sends as a common request or response.
  void PhoneRequest(const std::string& json, int requestId = 7) {
    std::string copy = json;
    manager->onReceiveCommonRequest(requestId, copy.data(), int(copy.size()));
  }
  void PhoneResponse(const std::string& json, int requestId = 1) {
    std::string copy = json;
    manager->onReceiveCommonResponse(requestId, copy.data(), int(copy.size()));
  }
  // The records delivered, then the window's and the hooks' calls since the last look.
  std::vector<std::string> Gui() {
    dispatcher.RunInvokes();
    std::vector<std::string> out;
    for (const std::string& l : log.Lines())
      if (l.rfind("gui.", 0) == 0 || l.rfind("window.", 0) == 0 || l.rfind("device.", 0) == 0 ||
          l.rfind("mouse.", 0) == 0 || l.rfind("drag.", 0) == 0)
        out.push_back(l);
    log.Clear();
    return out;
  }
  size_t FilesSent() {
    std::lock_guard<std::mutex> hold(link.lock);
    return link.files.size();
  }

  SDispatcher dispatcher;
  LogLines lines;
  CallLog log;
  RecordingKmsLink link;
  RecordingKeyboard keyboard;
  RecordingMouse mouse;
  RecordingDeviceLogic device;
  RecordingWindow window;
  RecordingGui gui;
  RecordingDragOut dragOut;
  FileSendHandler sender;
  FileReceiveHandler receiver;
  std::unique_ptr<CKMSManager> manager;
  fs::path folder;
};

}  // namespace kms_test
