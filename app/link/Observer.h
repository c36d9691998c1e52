// What every observer of the pool shares: the record header its events travel in from the
// source thread to the UI thread, and the list of delegates it broadcasts to.
//
// Threads: AddDelegate, RemoveDelegate and the broadcasts run on the UI thread only; the
// lists have no lock. Posting runs on any thread and takes only the dispatcher's lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "toolkit/core/SDispatcher.h"

// The header of every observer event: the dispatcher's record (category, its spare word left
// 0, target) and the event's index. The keyboard-and-mouse and call events travel in it
// bare; the other kinds add their fields after it. Numbers start at 0 and texts empty; the
// record owns its texts, and the dispatcher frees the record once, after delivering it or
// when it can no longer be delivered.
class SEventInvokeArgument : public SInvokeArgument {
 public:
  explicit SEventInvokeArgument(int index = 0) : eventIndex(index) {}
  int eventIndex = 0;
};

namespace observer_detail {

// The debugger line of one broadcast (not the log file).
void NotifyLine(const wchar_t* signature, int size);
// Hands the record to the process's dispatcher with the category and the target set; frees
// it instead when the observer is closed or there is no dispatcher.
void Post(std::unique_ptr<SEventInvokeArgument> record, int category, IDispatcherInvokeDelegate* target,
          bool closed);
// The delivery's two log lines, "[name] ---> arg: category " now and "Dispatcher_Invoked <---"
// when it goes.
class DeliveryLog {
 public:
  DeliveryLog(const wchar_t* function, const SInvokeArgument* record);
  ~DeliveryLog();
  DeliveryLog(const DeliveryLog&) = delete;
  DeliveryLog& operator=(const DeliveryLog&) = delete;

 private:
  const wchar_t* _function;
};
// The record as its own kind when it carries the category and the observer is open; null
// for any other record, and for every record once the observer is closed.
template <class Record>
const Record* Deliverable(const SInvokeArgument* record, int category, bool closed) {
  if (!record || closed || record->category != category) return nullptr;
  return dynamic_cast<const Record*>(record);
}

}  // namespace observer_detail

// The delegates registered with one event interface I: not owned, in registration order,
// duplicates allowed.
template <class I>
class Observer {
 public:
  Observer() = default;
  // Empties the list; the delegates are not touched.
  virtual ~Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // UI thread. Appends, without a check for duplicates; nothing for a null delegate or once
  // the observer is closed.
  void AddDelegate(I* delegate) {
    if (!delegate || _closed.load()) return;
    _delegates.push_back(delegate);
    ++_count;
  }
  // UI thread. Removes every entry equal to the delegate; nothing when there is none. During a
  // broadcast the entries are blanked rather than erased, so that the broadcast's walk keeps
  // its place and never calls a delegate after its removal.
  void RemoveDelegate(I* delegate) {
    for (I*& entry : _delegates)
      if (entry && entry == delegate) {
        entry = nullptr;
        --_count;
      }
    if (_broadcasting == 0) Compact();
  }
  // The number of entries (a delegate registered twice counts twice).
  int GetDelegateCount() const { return _count; }

  // UI thread, when the pool is released: the list is emptied and stays empty, and the
  // observer's posts are dropped from then on, from any thread.
  void Close() {
    _closed = true;
    for (I*& entry : _delegates) entry = nullptr;
    _count = 0;
    if (_broadcasting == 0) Compact();
  }
  bool IsClosed() const { return _closed.load(); }

 protected:
  // UI thread: the debug line, then call(delegate) for each delegate that was registered when
  // the broadcast began and still is, in registration order. Delegates added meanwhile wait
  // for the next event. A delegate may broadcast again from inside its call.
  template <class Call>
  void Broadcast(const wchar_t* signature, Call&& call) {
    observer_detail::NotifyLine(signature, _count);
    ++_broadcasting;
    struct Leave {
      Observer* self;
      ~Leave() {
        if (--self->_broadcasting == 0) self->Compact();
      }
    } leave{this};
    const size_t end = _delegates.size();
    for (size_t i = 0; i < end; ++i)
      if (I* delegate = _delegates[i]) call(delegate);
  }

 private:
  void Compact() { std::erase(_delegates, nullptr); }

  std::vector<I*> _delegates;
  int _count = 0;
  int _broadcasting = 0;  // nested broadcasts in progress
  std::atomic<bool> _closed{false};
};
