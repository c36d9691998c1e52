// The update client's window where there is no display: the panel's progress as lines on
// standard output, a failed download given up, and a confirmed Cancel for each signal that
// the cancel descriptor delivers (the program passes SIGINT and SIGTERM).
#pragma once

#include <cstdio>
#include <mutex>

#include "novaup/IUpdatePanelHost.h"
#include "novaup/SUpdatePanel.h"
#include "platform/base/UniqueFd.h"

class ConsoleUpdateFrame : public IUpdatePanelHost {
 public:
  // cancelFd: a signalfd, or any descriptor that becomes readable once per Cancel (-1: none).
  ConsoleUpdateFrame(CString downloadUrl, int cancelFd, FILE* out);
  ~ConsoleUpdateFrame() override = default;

  // UI thread: creates the panel's content; shows the window, which starts the download.
  void Create();
  void Show();
  // UI thread: the loop, until Close or Quit.
  void RunLoop();

  SUpdatePanel& Panel() { return _panel; }

  void Close() override;
  void Quit() override;
  int AskRetry() override;
  void PostRetry() override;
  void Invalidate() override;
  int ConfirmCancel() override;

 private:
  void Wake();
  void Draw();

  const int _cancelFd;
  FILE* const _out;
  win::base::UniqueFd _wake;
  std::mutex _lock;
  bool _ended = false;
  bool _retry = false;
  bool _dirty = false;
  CString _shown;
  // Last: destroyed first, while the frame it reports to is whole.
  SUpdatePanel _panel;
};
