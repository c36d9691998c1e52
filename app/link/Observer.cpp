#include "app/link/Observer.h"

#include "corvex/Log.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace observer_detail {

void NotifyLine(const wchar_t* signature, int size) {
  if (!win::IsDebuggerPresent()) return;
  const std::wstring line =
      win::FormatW(L"[MorvaneKelda] [ObserverTemplate]NOTIFY EVENT! : %s[size : %d]", signature, size);
  win::OutputDebugStringW(line.c_str());
}

void Post(std::unique_ptr<SEventInvokeArgument> record, int category, IDispatcherInvokeDelegate* target,
          bool closed) {
  if (!record || closed) return;
  SDispatcher* dispatcher = SDispatcher::GetInstance();
  if (!dispatcher) return;
  record->category = category;
  dispatcher->PostInvoke(std::move(record), target);
}

DeliveryLog::DeliveryLog(const wchar_t* function, const SInvokeArgument* record) : _function(function) {
  _Log(1, _function, __LINE__, L"[%s] ---> arg: %d ", _function, record ? record->category : 0);
}

DeliveryLog::~DeliveryLog() { _Log(1, _function, __LINE__, L"Dispatcher_Invoked <---"); }

}  // namespace observer_detail
