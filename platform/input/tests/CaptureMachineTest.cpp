// The capture states decided from the hooks' verdicts, and the pointer track the mouse hook
// sees, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/backend/x11/Capture.h"
#include "platform/input/backend/x11/Pointer.h"

using namespace win;
using namespace win::input::x11;

namespace {

HHOOK H(uintptr_t n) { return reinterpret_cast<HHOOK>(n); }

// One step applied to the machine, then what it must want.
struct Step {
  enum Kind { Key, Move, Button, Hooks, Active, Dog, Failed } kind;
  HHOOK swallower = nullptr;                     // Key, Move, Button
  std::vector<HHOOK> keyboard = {}, mouse = {};  // Hooks
  bool ours = false;                             // Active
  CaptureMachine::Wanted want = {};
};

void Apply(const std::string& name, CaptureMachine& m, const std::vector<Step>& steps) {
  int i = 0;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Key:
        m.KeyVerdict(s.swallower);
        break;
      case Step::Move:
        m.MouseVerdict(true, s.swallower);
        break;
      case Step::Button:
        m.MouseVerdict(false, s.swallower);
        break;
      case Step::Hooks:
        m.Hooks(s.keyboard, s.mouse);
        break;
      case Step::Active:
        m.Active(s.ours);
        break;
      case Step::Dog:
        m.Watchdog();
        break;
      case Step::Failed:
        m.FullFailed();
        break;
    }
    const auto w = m.Want();
    EXPECT_EQ(s.want.full, w.full) << name << ", step " << i;
    EXPECT_EQ(s.want.focus, w.focus) << name << ", step " << i;
    ++i;
  }
}

constexpr CaptureMachine::Wanted kNone{false, false}, kFull{true, false}, kFocus{false, true};

TEST(CaptureMachineTest, StatesFollowTheVerdicts) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a swallowed move holds everything, a passed one lets go",
       {{Step::Hooks, {}, {}, {H(1)}, false, kNone},
        {Step::Move, H(1), {}, {}, false, kFull},
        {Step::Button, nullptr, {}, {}, false, kFull},
        {Step::Move, nullptr, {}, {}, false, kNone}}},
      {"a swallowed button alone takes nothing",
       {{Step::Hooks, {}, {}, {H(1)}, false, kNone}, {Step::Button, H(1), {}, {}, false, kNone}}},
      {"the last mouse hook's going ends the capture",
       {{Step::Hooks, {}, {}, {H(1), H(2)}, false, kNone},
        {Step::Move, H(2), {}, {}, false, kFull},
        {Step::Hooks, {}, {}, {H(1)}, false, kFull},
        {Step::Hooks, {}, {}, {}, false, kNone},
        {Step::Hooks, {}, {}, {H(3)}, false, kNone}}},
      {"a key swallowed while ours is active takes the focus, sticky while its hook stays",
       {{Step::Hooks, {}, {H(5)}, {}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone},
        {Step::Key, H(5), {}, {}, false, kFocus},
        {Step::Key, nullptr, {}, {}, false, kFocus},
        {Step::Active, nullptr, {}, {}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kFocus},
        {Step::Hooks, {}, {H(6)}, {}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone}}},
      {"a key swallowed while another program is active takes nothing",
       {{Step::Hooks, {}, {H(5)}, {}, false, kNone},
        {Step::Key, H(5), {}, {}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone}}},
      {"the full capture covers the focus and gives it back",
       {{Step::Hooks, {}, {H(5)}, {H(1)}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone},
        {Step::Key, H(5), {}, {}, false, kFocus},
        {Step::Move, H(1), {}, {}, false, kFull},
        {Step::Move, nullptr, {}, {}, false, kFocus}}},
      {"a key swallowed under the full capture does not make the focus sticky",
       {{Step::Hooks, {}, {H(5)}, {H(1)}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone},
        {Step::Move, H(1), {}, {}, false, kFull},
        {Step::Key, H(5), {}, {}, false, kFull},
        {Step::Move, nullptr, {}, {}, false, kNone}}},
      {"the watchdog lets go of both and forgets the focus hooks",
       {{Step::Hooks, {}, {H(5)}, {H(1)}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone},
        {Step::Key, H(5), {}, {}, false, kFocus},
        {Step::Move, H(1), {}, {}, false, kFull},
        {Step::Dog, nullptr, {}, {}, false, kNone},
        {Step::Active, nullptr, {}, {}, true, kNone}}},
      {"a capture that could not be taken is not wanted again until the next swallow",
       {{Step::Hooks, {}, {}, {H(1)}, false, kNone},
        {Step::Move, H(1), {}, {}, false, kFull},
        {Step::Failed, nullptr, {}, {}, false, kNone},
        {Step::Button, H(1), {}, {}, false, kNone},
        {Step::Move, H(1), {}, {}, false, kFull}}},
  };
  for (const auto& c : cases) {
    CaptureMachine m;
    Apply(c.name, m, c.steps);
  }
}

TEST(PointerTrackTest, TheHookSeesTheMovementFromTheCorrectedStart) {
  const RECT screen{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    POINT track;  // where the track stood
    double dx, dy;
    std::optional<POINT> after;  // the server's answer
    POINT seen, from, next;      // the hook's point, the start, the track afterwards
  };
  const Case cases[] = {
      {"the track agrees", {100, 100}, 5, -3, POINT{105, 97}, {105, 97}, {100, 100}, {105, 97}},
      {"no answer: the track is believed", {100, 100}, 5, -3, std::nullopt, {105, 97}, {100, 100}, {105, 97}},
      {"pushed past the left edge", {3, 500}, -10, 0, POINT{0, 500}, {-7, 500}, {3, 500}, {0, 500}},
      {"pushed past the bottom right corner",
       {1915, 1075},
       10,
       10,
       POINT{1919, 1079},
       {1925, 1085},
       {1915, 1075},
       {1919, 1079}},
      {"stale after a warp to the edge", {960, 540}, -100, 0, POINT{0, 500}, {-100, 500}, {0, 500}, {0, 500}},
      {"stale after a warp inside", {960, 540}, 20, 20, POINT{300, 300}, {300, 300}, {280, 280}, {300, 300}},
      {"stale, moving along the top edge", {500, 500}, 0, -40, POINT{200, 0}, {200, -40}, {200, 0}, {200, 0}},
  };
  for (const auto& c : cases) {
    PointerTrack t;
    t.Set(c.track);
    const POINT seen = t.Move(c.dx, c.dy, screen, c.after);
    EXPECT_EQ(c.seen.x, seen.x) << c.name;
    EXPECT_EQ(c.seen.y, seen.y) << c.name;
    EXPECT_EQ(c.from.x, t.From().x) << c.name;
    EXPECT_EQ(c.from.y, t.From().y) << c.name;
    EXPECT_EQ(c.next.x, t.At().x) << c.name;
    EXPECT_EQ(c.next.y, t.At().y) << c.name;
  }
}

TEST(PointerTrackTest, FractionsAddUpAndAHeldPointerDoesNotMove) {
  PointerTrack t;
  t.Set({10, 10});
  const RECT screen{0, 0, 100, 100};
  t.Move(0.4, 0, screen, std::nullopt);
  t.Move(0.4, 0, screen, std::nullopt);
  EXPECT_EQ(11, t.Move(0.4, 0, screen, std::nullopt).x) << "three 0.4 steps make more than one pixel";
  const POINT held = t.MoveFrozen(25, -5, {50, 50});
  EXPECT_EQ(75, held.x);
  EXPECT_EQ(45, held.y);
  EXPECT_EQ(11, t.At().x) << "the track stays while the pointer is held";
}

}  // namespace
