#include "faultcast/ConsoleReportFrame.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/base/Io.h"
#include "platform/base/Signals.h"
#include "platform/text/Convert.h"

ConsoleReportFrame::ConsoleReportFrame(int cancelFd, FILE* out, std::shared_ptr<win::Clock> clock)
    : _cancelFd(cancelFd),
      _out(out),
      _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      _panel(*this, std::move(clock)) {}

void ConsoleReportFrame::Show() {
  std::fprintf(_out, "%s\n",
               win::WideToUtf8(AfxGetStrRes(L"PC_KELDA_BODY_CREATING_ERROR_REPORT_ING").str()).c_str());
  std::fflush(_out);
  _panel.OnLoad();
}

int ConsoleReportFrame::RunLoop() {
  for (;;) {
    std::deque<std::unique_ptr<ReportCompletion>> records;
    bool dirty = false;
    {
      std::lock_guard<std::mutex> guard(_lock);
      if (_ended) break;
      records.swap(_records);
      dirty = std::exchange(_dirty, false);
    }
    if (dirty) Draw();
    for (auto& record : records)
      if (record->target) record->target->Dispatcher_Invoked(*record);
    if (!records.empty()) continue;
    const win::base::Woken woken = win::base::WaitForWakeOrStop(_wake.get(), _cancelFd);
    if (woken == win::base::Woken::Failed) break;
    // One Cancel per signal.
    if (woken == win::base::Woken::Stop) _panel.CancelClicked();
  }
  std::lock_guard<std::mutex> guard(_lock);
  return _result;
}

void ConsoleReportFrame::SendUserMessage(int code) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::OnUserMsg";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  switch (code) {
    case UM_SHOW_ISSUE_PANEL: {
      _Log(1, kFunction, __LINE__, L"UM_SHOW_ISSUE_PANEL is called");
      const SReportErrorPanel::View view = _panel.Snapshot();
      if (view.cancelled) break;
      Draw();
      std::fprintf(_out, "%s\n", win::WideToUtf8(view.archivePath.str()).c_str());
      std::fflush(_out);
      {
        std::lock_guard<std::mutex> guard(_lock);
        _result = 0;
      }
      Close(false);
      break;
    }
    case UM_SHOW_FAILED_PANEL:
      _Log(1, kFunction, __LINE__, L"UM_SHOW_FAILED_PANEL is called");
      std::fprintf(_out, "%s\n",
                   win::WideToUtf8(AfxGetStrRes(L"PC_KELDA_BODY_COULDNT_CREATE_ERROR_REPORT_TRY_AGAIN").str())
                       .c_str());
      std::fflush(_out);
      Close(true);
      break;
    case UM_CLOSE_REPORT_WINDOW:
      _Log(1, kFunction, __LINE__, L"UM_CLOSE_REPORT_WINDOW is called");
      Close(true);
      break;
    default:
      break;
  }
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
}

void ConsoleReportFrame::Close(bool deleteArchive) {
  constexpr const wchar_t* kFunction = L"SMainDialogFrame::Close";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  // A cancelled collection deletes what it made; it is given a little time for that.
  if (!_panel.WaitForWorker(kCloseWaitMs))
    _Log(1, kFunction, __LINE__, L"[%s] the collection still runs", kFunction);
  if (deleteArchive) {
    const CString archive = _panel.Snapshot().archivePath;
    if (!archive.IsEmpty()) ::unlink(win::WideToUtf8(archive.str()).c_str());
  }
  {
    std::lock_guard<std::mutex> guard(_lock);
    _ended = true;
  }
  Wake();
}

void ConsoleReportFrame::Invoke(std::unique_ptr<ReportCompletion> record) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    _records.push_back(std::move(record));
  }
  Wake();
}

void ConsoleReportFrame::Invalidate() {
  {
    std::lock_guard<std::mutex> guard(_lock);
    _dirty = true;
  }
  Wake();
}

void ConsoleReportFrame::Wake() {
  const uint64_t one = 1;
  win::base::WriteAll(_wake.get(), &one, sizeof(one));
}

void ConsoleReportFrame::Draw() {
  const CString text = _panel.Snapshot().percentText;
  if (text.IsEmpty() || text == _shown) return;
  _shown = text;
  std::fprintf(_out, "%s\n", win::WideToUtf8(text.str()).c_str());
  std::fflush(_out);
}
