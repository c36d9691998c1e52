#include "app/link/SCallEventObserver.h"

namespace {
using Delegate = ICallEventDelegate;
}  // namespace

void SCallEventObserver::OnSetCallerImageEvent() {
  Broadcast(L"OnSetCallerImageEvent()", [](Delegate* d) { d->OnSetCallerImageEvent(); });
}

void SCallEventObserver::OnFailedStartAudioEngineEvent() {
  Broadcast(L"OnFailedStartAudioEngineEvent()", [](Delegate* d) { d->OnFailedStartAudioEngineEvent(); });
}

void SCallEventObserver::OnCallRingingEvent() {
  Broadcast(L"OnCallRingingEvent()", [](Delegate* d) { d->OnCallRingingEvent(); });
}

void SCallEventObserver::OnCallForwardingBusyEvent() {
  Broadcast(L"OnCallForwardingBusyEvent()", [](Delegate* d) { d->OnCallForwardingBusyEvent(); });
}

void SCallEventObserver::SetSetCallerImageEvent() {
  PostEvent(std::make_unique<SEventInvokeArgument>(SET_CALLER_IMAGE));
}

void SCallEventObserver::PostEvent(std::unique_ptr<SEventInvokeArgument> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SCallEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SCallEventObserver::Dispatcher_Invoked", argument);
  const auto* record = observer_detail::Deliverable<SEventInvokeArgument>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case SET_CALLER_IMAGE:
      OnSetCallerImageEvent();
      break;
    case FAILED_START_AUDIO_ENGINE:
      OnFailedStartAudioEngineEvent();
      break;
    case CALL_RINGING:
      OnCallRingingEvent();
      break;
    case CALL_FORWARDING_BUSY:
      OnCallForwardingBusyEvent();
      break;
    default:
      break;
  }
}
