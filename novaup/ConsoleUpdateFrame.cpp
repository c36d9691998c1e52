#include "novaup/ConsoleUpdateFrame.h"

#include <sys/eventfd.h>

#include <cstdint>
#include <utility>

#include "lindra/Lindra.h"
#include "platform/base/Io.h"
#include "platform/base/Signals.h"
#include "platform/text/Convert.h"

ConsoleUpdateFrame::ConsoleUpdateFrame(CString downloadUrl, int cancelFd, FILE* out)
    : _cancelFd(cancelFd),
      _out(out),
      _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      _panel(*this, std::move(downloadUrl)) {}

void ConsoleUpdateFrame::Create() { _panel.OnCreate(); }

void ConsoleUpdateFrame::Show() { _panel.OnLoad(); }

void ConsoleUpdateFrame::RunLoop() {
  for (;;) {
    bool retry = false, dirty = false;
    {
      std::lock_guard<std::mutex> guard(_lock);
      if (_ended) break;
      retry = std::exchange(_retry, false);
      dirty = std::exchange(_dirty, false);
    }
    if (dirty) Draw();
    if (retry) {
      _panel.ChangePhase(SUpdatePanel::PHASE_DOWNLOAD);
      continue;
    }
    const win::base::Woken woken = win::base::WaitForWakeOrStop(_wake.get(), _cancelFd);
    if (woken == win::base::Woken::Failed) break;
    // One Cancel per signal.
    if (woken == win::base::Woken::Stop) _panel.CancelClicked();
  }
  Draw();
}

void ConsoleUpdateFrame::Wake() {
  const uint64_t one = 1;
  win::base::WriteAll(_wake.get(), &one, sizeof(one));
}

void ConsoleUpdateFrame::Draw() {
  const SUpdatePanel::View view = _panel.Snapshot();
  CString line = view.heading;
  if (!view.percentText.IsEmpty() && view.percentText != L" ") line += L" " + view.percentText;
  if (line == _shown || line.IsEmpty()) return;
  _shown = line;
  std::fprintf(_out, "%s\n", win::WideToUtf8(line.str()).c_str());
  std::fflush(_out);
}

void ConsoleUpdateFrame::Close() {
  {
    std::lock_guard<std::mutex> guard(_lock);
    _ended = true;
  }
  Wake();
}

void ConsoleUpdateFrame::Quit() { Close(); }

int ConsoleUpdateFrame::AskRetry() {
  // Nobody at a console is asked: the failure is shown and the update given up.
  CString message;
  message.Format(
      AfxGetStrRes(
          L"PC_KELDA_BODY_PS_UPDATE_CANNOT_PROCEED_DUE_TO_A_NETWORK_ERROR_CHECK_THE_NETWORK_CONNECTION_AND_"
          L"TRY_AGAIN")
          .GetString(),
      AfxGetStrRes(L"QIR_MorvaneDuetto").GetString());
  std::fprintf(_out, "%s\n", win::WideToUtf8(message.str()).c_str());
  std::fflush(_out);
  return UPDATE_POPUP_CANCEL;
}

void ConsoleUpdateFrame::PostRetry() {
  {
    std::lock_guard<std::mutex> guard(_lock);
    _retry = true;
  }
  Wake();
}

void ConsoleUpdateFrame::Invalidate() {
  {
    std::lock_guard<std::mutex> guard(_lock);
    _dirty = true;
  }
  Wake();
}

// The signal is the user's answer already.
int ConsoleUpdateFrame::ConfirmCancel() { return UPDATE_POPUP_OK; }
