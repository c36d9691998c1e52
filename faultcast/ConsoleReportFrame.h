// The error reporter's window where there is no display: the percent as lines on standard
// output, then the archive's path (or the failure), and a Cancel for each signal that the
// cancel descriptor delivers (the program passes SIGINT and SIGTERM).
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "faultcast/IReportPanelHost.h"
#include "faultcast/SReportErrorPanel.h"
#include "platform/base/UniqueFd.h"

class ConsoleReportFrame : public IReportPanelHost {
 public:
  // How long closing waits for a cancelled collection to clean up.
  static constexpr DWORD kCloseWaitMs = 5000;

  // cancelFd: a signalfd, or any descriptor that becomes readable once per Cancel (-1: none).
  ConsoleReportFrame(int cancelFd, FILE* out, std::shared_ptr<win::Clock> clock = nullptr);
  ~ConsoleReportFrame() override = default;

  // UI thread: shows the window, which starts the collection; the loop until it closes, then
  // 0 when the archive was written, else 1.
  void Show();
  int RunLoop();

  SReportErrorPanel& Panel() { return _panel; }

  void SendUserMessage(int code) override;
  void Invoke(std::unique_ptr<ReportCompletion> record) override;
  void Invalidate() override;

 private:
  void Wake();
  void Draw();
  // Closing: a collection that still runs is waited for, and with deleteArchive the archive
  // at the panel's path goes.
  void Close(bool deleteArchive);

  const int _cancelFd;
  FILE* const _out;
  win::base::UniqueFd _wake;
  std::mutex _lock;
  std::deque<std::unique_ptr<ReportCompletion>> _records;
  bool _dirty = false;
  bool _ended = false;
  int _result = 1;
  CString _shown;
  // Last: destroyed first, while the frame it reports to is whole.
  SReportErrorPanel _panel;
};
