// What the report panel asks of the window that holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text/CString.h"

// The codes of the window's private message.
enum ReportWindowCode : int {
  UM_SHOW_ISSUE_PANEL = 1,
  UM_SHOW_NOTICE_PANEL = 2,
  UM_SHOW_FAILED_PANEL = 3,
  UM_CLOSE_REPORT_WINDOW = 4,
};

class SReportErrorPanel;

// The end of a collection, handed from the worker to the UI thread.
struct ReportCompletion {
  static constexpr int32_t kCategory = 3026;
  int32_t category = kCategory;
  int32_t eventIndex = 0;
  SReportErrorPanel* target = nullptr;
  int32_t failed = 0;  // 1: the archive could not be written
  CString archivePath;
};

class IReportPanelHost {
 public:
  virtual ~IReportPanelHost() = default;
  // UI thread: the window's private message with this code, handled before it returns.
  virtual void SendUserMessage(int code) = 0;
  // Any thread: queues the record for the UI thread, which hands it to its target's
  // Dispatcher_Invoked; returns at once.
  virtual void Invoke(std::unique_ptr<ReportCompletion> record) = 0;
  // Any thread: the panel's progress changed; returns at once.
  virtual void Invalidate() = 0;
};
