#include "app/link/SKmsEventObserver.h"

namespace {
using Delegate = IKmsEventDelegate;
}  // namespace

void SKmsEventObserver::OnKmsDragStartEvent() {
  Broadcast(L"OnKmsDragStartEvent()", [](Delegate* d) { d->OnKmsDragStartEvent(); });
}

void SKmsEventObserver::OnKmsErrorEvent() {
  Broadcast(L"OnKmsErrorEvent()", [](Delegate* d) { d->OnKmsErrorEvent(); });
}

void SKmsEventObserver::OnToggleKMS() {
  Broadcast(L"OnToggleKMS()", [](Delegate* d) { d->OnToggleKMS(); });
}

void SKmsEventObserver::PostEvent(std::unique_ptr<SEventInvokeArgument> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SKmsEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SKmsEventObserver::Dispatcher_Invoked", argument);
  const auto* record = observer_detail::Deliverable<SEventInvokeArgument>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case KMS_DRAG_START:
      OnKmsDragStartEvent();
      break;
    case KMS_ERROR:
      OnKmsErrorEvent();
      break;
    case TOGGLE_KMS:
      OnToggleKMS();
      break;
    default:
      break;
  }
}
