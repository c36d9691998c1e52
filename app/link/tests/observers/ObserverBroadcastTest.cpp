// The delegate list under change: delegates that remove themselves or others, add others or
// are destroyed while an event is broadcast, duplicates, and broadcasts nested inside a
// delegate's call; what the debugger line counts; and the records, each freed exactly once
// whether it is delivered, its observer goes first, the dispatcher goes first or the
// observer is closed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ObserverTestSupport.h"

namespace {

using namespace observer_test;

// Four screen-sharing delegates a to d; c may be destroyed by a test (removing itself first,
// as a window does in its destructor).
struct ListFixture {
  SPssEventObserver observer;
  std::vector<std::string> calls;
  PssRecorder a{&calls, "a"}, b{&calls, "b"}, d{&calls, "d"};
  std::unique_ptr<PssRecorder> c = std::make_unique<PssRecorder>(&calls, "c");
  PssRecorder* Named(char name) {
    switch (name) {
      case 'a':
        return &a;
      case 'b':
        return &b;
      case 'c':
        return c.get();
      default:
        return &d;
    }
  }
  // Broadcasts one event and answers what it reached.
  std::vector<std::string> Event() {
    calls.clear();
    observer.OnTogglePSS();
    return calls;
  }
};

struct ListCase {
  const char* what;
  const char* registered;                    // in order, one letter each
  std::function<void(ListFixture&)> during;  // installs what b does in the first event
  std::function<void(ListFixture&)> between = {};
  std::vector<std::string> first, second;
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.what; }

// b's hook, run in the first event only.
void OnFirstEventOfB(ListFixture& f, std::function<void()> act) {
  f.b.then = [&f, act, done = false](const std::string&) mutable {
    if (done) return;
    done = true;
    act();
  };
}

const ListCase kListCases[] = {
    {"a delegate removes itself",
     "abcd",
     [](ListFixture& f) { OnFirstEventOfB(f, [&f] { f.observer.RemoveDelegate(&f.b); }); },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"},
     {"a OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"}},
    {"a delegate removes a later one, which is not called",
     "abc",
     [](ListFixture& f) { OnFirstEventOfB(f, [&f] { f.observer.RemoveDelegate(f.c.get()); }); },
     {},
     {"a OnTogglePSS", "b OnTogglePSS"},
     {"a OnTogglePSS", "b OnTogglePSS"}},
    {"a delegate removes an earlier one",
     "abcd",
     [](ListFixture& f) { OnFirstEventOfB(f, [&f] { f.observer.RemoveDelegate(&f.a); }); },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"},
     {"b OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"}},
    {"a delegate destroys a later one",
     "abc",
     [](ListFixture& f) {
       OnFirstEventOfB(f, [&f] {
         f.observer.RemoveDelegate(f.c.get());
         f.c.reset();
       });
     },
     {},
     {"a OnTogglePSS", "b OnTogglePSS"},
     {"a OnTogglePSS", "b OnTogglePSS"}},
    {"a delegate added during an event waits for the next",
     "abc",
     [](ListFixture& f) { OnFirstEventOfB(f, [&f] { f.observer.AddDelegate(&f.d); }); },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS"},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"}},
    {"a delegate registered twice removes itself: both entries go",
     "abbc",
     [](ListFixture& f) { OnFirstEventOfB(f, [&f] { f.observer.RemoveDelegate(&f.b); }); },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS"},
     {"a OnTogglePSS", "c OnTogglePSS"}},
    {"a delegate removes itself and adds itself again",
     "abc",
     [](ListFixture& f) {
       OnFirstEventOfB(f, [&f] {
         f.observer.RemoveDelegate(&f.b);
         f.observer.AddDelegate(&f.b);
       });
     },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "c OnTogglePSS"},
     {"a OnTogglePSS", "c OnTogglePSS", "b OnTogglePSS"}},
    // The inner broadcast ends inside the outer one: the outer walk keeps its place.
    {"a delegate removes an earlier one and broadcasts again",
     "abcd",
     [](ListFixture& f) {
       OnFirstEventOfB(f, [&f] {
         f.observer.RemoveDelegate(&f.a);
         f.observer.OnIdcCallEvent();
       });
     },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "b OnIdcCallEvent", "c OnIdcCallEvent", "d OnIdcCallEvent",
      "c OnTogglePSS", "d OnTogglePSS"},
     {"b OnTogglePSS", "c OnTogglePSS", "d OnTogglePSS"}},
    {"a delegate broadcasts again and removes a later one inside it",
     "abc",
     [](ListFixture& f) {
       OnFirstEventOfB(f, [&f] {
         f.observer.RemoveDelegate(f.c.get());
         f.observer.OnIdcCallEvent();
       });
     },
     {},
     {"a OnTogglePSS", "b OnTogglePSS", "a OnIdcCallEvent", "b OnIdcCallEvent"},
     {"a OnTogglePSS", "b OnTogglePSS"}},
    {"a delegate registered twice is told twice; one removal takes both",
     "aa",
     [](ListFixture&) {},
     [](ListFixture& f) { f.observer.RemoveDelegate(&f.a); },
     {"a OnTogglePSS", "a OnTogglePSS"},
     {}},
    {"removing a delegate never registered changes nothing",
     "ab",
     [](ListFixture&) {},
     [](ListFixture& f) { f.observer.RemoveDelegate(&f.d); },
     {"a OnTogglePSS", "b OnTogglePSS"},
     {"a OnTogglePSS", "b OnTogglePSS"}},
};

class ObserverListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ObserverListTest, TheBroadcastGoesOnWithTheDelegatesStillRegistered) {
  const ListCase& c = GetParam();
  ListFixture f;
  for (const char* name = c.registered; *name; ++name) f.observer.AddDelegate(f.Named(*name));
  c.during(f);
  EXPECT_EQ(c.first, f.Event());
  if (c.between) c.between(f);
  EXPECT_EQ(c.second, f.Event());
}

INSTANTIATE_TEST_SUITE_P(Changes, ObserverListTest, ::testing::ValuesIn(kListCases));

TEST(ObserverListTest, TheDebugLineCountsTheEntries) {
  DebugLines lines;
  ListFixture f;
  f.observer.OnTogglePSS();
  f.observer.AddDelegate(&f.a);
  f.observer.AddDelegate(nullptr);
  f.observer.AddDelegate(&f.a);
  EXPECT_EQ(2, f.observer.GetDelegateCount());
  f.observer.OnDeviceScreenOff(2);
  EXPECT_EQ((std::vector<std::string>{
                "[MorvaneKelda] [ObserverTemplate]NOTIFY EVENT! : OnTogglePSS()[size : 0]",
                "[MorvaneKelda] [ObserverTemplate]NOTIFY EVENT! : OnDeviceScreenOff(state)[size : 2]"}),
            lines.Containing("[ObserverTemplate]"));
  EXPECT_EQ((std::vector<std::string>{"a OnDeviceScreenOff 2", "a OnDeviceScreenOff 2"}), f.calls);
}

// A delegate that throws leaves the observer whole: the dispatcher goes on with the next
// record, and a removal made afterwards takes effect.
TEST(ObserverListTest, ADelegateThatThrowsLeavesTheListWhole) {
  SDispatcher dispatcher;
  ListFixture f;
  f.observer.AddDelegate(&f.a);
  f.observer.AddDelegate(&f.b);
  f.a.then = [](const std::string& event) {
    if (event == "OnTogglePSS") throw std::runtime_error("window failed");
  };
  f.observer.SetTogglePSSEvent();
  f.observer.PostEvent(std::make_unique<SPssEventInvokeArgument>(SPssEventObserver::IDC_ERROR));
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"a OnTogglePSS", "a OnIdcErrorEvent", "b OnIdcErrorEvent"}), f.calls);
  f.observer.RemoveDelegate(&f.a);
  EXPECT_EQ((std::vector<std::string>{"b OnTogglePSS"}), f.Event());
}

struct LifetimeCase {
  const char* what;
  // Posts one counted record in the given world and ends it as the case says; answers the
  // delegate calls made.
  std::function<std::vector<std::string>()> run;
  std::vector<std::string> calls;
};

std::ostream& operator<<(std::ostream& out, const LifetimeCase& c) { return out << c.what; }

std::unique_ptr<SPssEventInvokeArgument> Toggle() {
  return std::make_unique<Counted<SPssEventInvokeArgument>>(SPssEventObserver::TOGGLE_PSS);
}

const LifetimeCase kLifetimes[] = {
    {"delivered",
     [] {
       SDispatcher dispatcher;
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       std::thread([&] { f.observer.PostEvent(Toggle()); }).join();
       EXPECT_EQ(1, liveRecords.load());
       dispatcher.RunInvokes();
       EXPECT_EQ(0, liveRecords.load());
       return f.calls;
     },
     {"a OnTogglePSS"}},
    {"its observer is destroyed before the delivery",
     [] {
       SDispatcher dispatcher;
       std::vector<std::string> calls;
       PssRecorder a(&calls, "a");
       auto observer = std::make_unique<SPssEventObserver>();
       observer->AddDelegate(&a);
       observer->PostEvent(Toggle());
       observer.reset();
       EXPECT_EQ(0, liveRecords.load());
       dispatcher.RunInvokes();
       return calls;
     },
     {}},
    {"the dispatcher is destroyed with the record queued",
     [] {
       auto dispatcher = std::make_unique<SDispatcher>();
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       f.observer.PostEvent(Toggle());
       dispatcher.reset();
       return f.calls;
     },
     {}},
    {"the observer is closed",
     [] {
       SDispatcher dispatcher;
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       f.observer.Close();
       f.observer.AddDelegate(&f.a);
       std::thread([&] { f.observer.PostEvent(Toggle()); }).join();
       EXPECT_EQ(0, liveRecords.load()) << "dropped at once";
       dispatcher.RunInvokes();
       return f.calls;
     },
     {}},
    {"the observer is closed with the record queued",
     [] {
       SDispatcher dispatcher;
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       f.observer.PostEvent(Toggle());
       f.observer.Close();
       dispatcher.RunInvokes();
       return f.calls;
     },
     {}},
    {"there is no dispatcher",
     [] {
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       f.observer.PostEvent(Toggle());
       EXPECT_EQ(0, liveRecords.load());
       return f.calls;
     },
     {}},
    {"a delegate throws",
     [] {
       SDispatcher dispatcher;
       ListFixture f;
       f.observer.AddDelegate(&f.a);
       f.a.then = [](const std::string&) { throw std::runtime_error("window failed"); };
       f.observer.PostEvent(Toggle());
       dispatcher.RunInvokes();
       return f.calls;
     },
     {"a OnTogglePSS"}},
};

class ObserverRecordTest : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(ObserverRecordTest, IsFreedOnce) {
  liveRecords = 0;
  EXPECT_EQ(GetParam().calls, GetParam().run());
  EXPECT_EQ(0, liveRecords.load());
}

INSTANTIATE_TEST_SUITE_P(Ends, ObserverRecordTest, ::testing::ValuesIn(kLifetimes));

}  // namespace
