#include "toolkit/core/SAnimatable.h"

#include <algorithm>
#include <unordered_set>

#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"
#include "toolkit/core/SWindowBase.h"
#include "toolkit/rendering/SDC.h"

namespace {

constexpr DWORD kStepInterval = 30;  // ms between two drawing steps

struct EngineState {
  int enabled = 0;
  std::vector<SAnimatable*> animatedNodes;
  DWORD lastDrawTick = 0;
  std::function<DWORD()> tickSource;
  // Every node alive: a callback of a step may delete a node the step has yet to reach.
  std::unordered_set<SAnimatable*> alive;
  uint64_t nextSerial = 0;
};

EngineState& Engine() {
  static EngineState state;
  return state;
}

bool Alive(SAnimatable* node) { return Engine().alive.count(node) != 0; }

// Whether `inner` lies inside `outer`'s subtree, not passing a tree root on the way up.
bool Inside(SAnimatable* inner, SAnimatable* outer) {
  auto* a = dynamic_cast<SWindowBase*>(inner);
  auto* b = dynamic_cast<SWindowBase*>(outer);
  return a && b && a->IsDescendantOf(b);
}

// Adds a node to redraw unless it is there already or inside one listed; a listed node
// inside it gives way (the first such).
void MergeRedrawRoot(std::vector<SAnimatable*>& roots, SAnimatable* root) {
  if (!root) return;
  for (SAnimatable* listed : roots)
    if (listed == root || Inside(root, listed)) return;
  auto inner = std::find_if(roots.begin(), roots.end(), [&](SAnimatable* listed) { return Inside(listed, root); });
  if (inner != roots.end()) roots.erase(inner);
  roots.push_back(root);
}

double Pow(double v, int n) {
  double r = 1;
  while (n-- > 0) r *= v;
  return r;
}

}  // namespace

double Ease(double t, int curve) {
  switch (curve) {
    case 1: return SUtil::easeInQuad(t, 0, 1, 1);
    case 2: return SUtil::easeOutQuad(t, 0, 1, 1);
    case 3: return SUtil::easeInOutQuad(t, 0, 1, 1);
    case 4: return SUtil::easeInCubic(t, 0, 1, 1);
    case 5: return SUtil::easeOutCubic(t, 0, 1, 1);
    case 6: return SUtil::easeInOutCubic(t, 0, 1, 1);
    case 7: return SUtil::easeInQuart(t, 0, 1, 1);
    case 8: return SUtil::easeOutQuart(t, 0, 1, 1);
    case 9: return SUtil::easeInOutQuart(t, 0, 1, 1);
    case 10: return SUtil::easeInQuint(t, 0, 1, 1);
    case 11: return SUtil::easeOutQuint(t, 0, 1, 1);
    case 12: return SUtil::easeInOutQuint(t, 0, 1, 1);
    case 13: return SUtil::easeInSine(t, 0, 1, 1);
    case 14: return SUtil::easeOutSine(t, 0, 1, 1);
    case 15: return SUtil::easeInExpo(t, 0, 1, 1);
    case 16: return SUtil::easeOutExpo(t, 0, 1, 1);
    case 17: return SUtil::easeInOutExpo(t, 0, 1, 1);
    case 18: {
      const double u = 2 * t;
      return u < 1 ? 0.5 * Pow(u, 3) : 0.5 * (Pow(u - 2, 5) + 2);
    }
    case 19: return SUtil::easeInCirc(t, 0, 1, 1);
    case 20: return SUtil::easeOutCirc(t, 0, 1, 1);
    default: return t;
  }
}

SAnimatable::SAnimatable() { Engine().alive.insert(this); }

SAnimatable::~SAnimatable() {
  SAnimationEngine::Remove(this);
  Engine().alive.erase(this);
  _animations.clear();
}

void SAnimatable::StartAnimation(int id, DWORD duration, int repeat, int easing,
                                 std::unique_ptr<STransition> transition, int inputDuringTransition) {
  StopAnimation(id);
  OnStartAnimation(id);
  if (transition) {
    _inputDuringTransition = inputDuringTransition;
    transition->SetOwner(dynamic_cast<SWindowBase*>(this));
  }
  auto record = std::make_unique<AnimationInfo>();
  record->id = id;
  record->repeat = repeat;
  // A zero duration would divide by zero at the first step; one millisecond ends it there.
  record->duration = duration ? duration : 1;
  record->easing = easing;
  record->transition = std::move(transition);
  record->startTick = SAnimationEngine::Now();
  record->serial = ++Engine().nextSerial;
  _animations.push_back(std::move(record));
  SAnimationEngine::Add(this);
}

int SAnimatable::StopAnimation(int id) {
  if (_animations.empty()) return 0;
  std::erase_if(_animations, [id](const std::unique_ptr<AnimationInfo>& record) { return record->id == id; });
  if (_animations.empty()) SAnimationEngine::Remove(this);
  OnEndAnimation(id);
  return 1;
}

AnimationInfo* SAnimatable::FindTransitionAnimation() const {
  for (const auto& record : _animations)
    if (record->transition) return record.get();
  return nullptr;
}

int SAnimationEngine::AnimationStep(int force) {
  EngineState& engine = Engine();
  if (!engine.enabled || engine.animatedNodes.empty()) return 0;
  if (DWORD(Now() - engine.lastDrawTick) <= kStepInterval) return 0;

  const std::vector<SAnimatable*> nodes = engine.animatedNodes;
  std::vector<SAnimatable*> roots;
  bool stepped = false;
  for (SAnimatable* node : nodes) {
    if (!node || !Alive(node) || !node->IsVisible()) continue;
    stepped = true;
    const DWORD now = Now();
    std::vector<uint64_t> serials;
    for (const auto& record : node->_animations) serials.push_back(record->serial);
    for (uint64_t serial : serials) {
      // The callbacks may have stopped records, started others or deleted the node.
      if (!Alive(node)) break;
      auto found = std::find_if(node->_animations.begin(), node->_animations.end(),
                                [serial](const auto& record) { return record->serial == serial; });
      if (found == node->_animations.end()) continue;
      AnimationInfo& record = **found;
      const uint64_t elapsed = DWORD(now - record.startTick);
      const uint64_t cycles = elapsed / record.duration;
      if (cycles > uint64_t(record.completedCycles))
        record.completedCycles = int(std::min<uint64_t>(cycles, 0x7FFFFFFF));
      if (record.repeat < 0 || record.completedCycles < record.repeat) {
        const double into = double(elapsed) - double(record.completedCycles) * double(record.duration);
        record.progress = into / double(record.duration);
        record.eased = Ease(record.progress, record.easing);
        node->OnAnimation(record.id, record.progress);
      } else {
        const int id = record.id;
        record.progress = 1.0;
        record.eased = 1.0;
        node->OnAnimation(id, 1.0);
        if (Alive(node)) node->StopAnimation(id);
      }
    }
    if (!Alive(node)) continue;
    node->_frameCounter = (node->_frameCounter + 1) % 100000;
    MergeRedrawRoot(roots, node->GetAnimationRoot());
  }
  // Without this a step that only marks agents dirty would run again on every pass of the
  // loop, as fast as it can go.
  if (stepped) engine.lastDrawTick = Now();
  if (force) return roots.empty() ? 0 : 1;
  if (roots.empty()) return 0;
  for (SAnimatable* root : roots) {
    if (!Alive(root)) continue;
    if (SDC* dc = root->GetDC()) root->OnDrawFinished(dc);
  }
  engine.lastDrawTick = Now();
  return 1;
}

void SAnimationEngine::SetEnabled(int enabled) { Engine().enabled = enabled; }
int SAnimationEngine::IsEnabled() { return Engine().enabled; }
void SAnimationEngine::ResetLastDrawTick() { Engine().lastDrawTick = Now(); }
DWORD SAnimationEngine::GetLastDrawTick() { return Engine().lastDrawTick; }

DWORD SAnimationEngine::GetWaitTime() {
  EngineState& engine = Engine();
  if (!engine.enabled || engine.animatedNodes.empty()) return win::INFINITE;
  const DWORD elapsed = Now() - engine.lastDrawTick;
  // At least 1 ms: a step that finds only invisible nodes draws nothing and renews nothing,
  // and the loop must not spin on it.
  return elapsed > kStepInterval ? 1 : kStepInterval + 1 - elapsed;
}

DWORD SAnimationEngine::Now() {
  EngineState& engine = Engine();
  return engine.tickSource ? engine.tickSource() : win::GetTickCount();
}

void SAnimationEngine::SetTickSource(std::function<DWORD()> source) { Engine().tickSource = std::move(source); }

const std::vector<SAnimatable*>& SAnimationEngine::GetAnimatedNodes() { return Engine().animatedNodes; }

void SAnimationEngine::Add(SAnimatable* node) {
  auto& nodes = Engine().animatedNodes;
  if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

void SAnimationEngine::Remove(SAnimatable* node) { std::erase(Engine().animatedNodes, node); }

STransition::STransition(std::unique_ptr<SDC> from, std::unique_ptr<SDC> to)
    : _from(std::move(from)), _to(std::move(to)) {}

STransition::~STransition() = default;

void SBasicTransition::Draw(SDC* dc, double /*progress*/, double eased) {
  if (!dc) return;
  STransitionPlacement from, to;
  Place(eased, from, to);
  SRect area;
  if (SWindowBase* owner = GetOwner()) owner->GetRect(area, 4, 1);
  const double w = area.Width(), h = area.Height();
  auto draw = [&](SDC* picture, const STransitionPlacement& place) {
    if (!picture) return;
    const SSize size(w * place.rect.Width(), h * place.rect.Height());
    dc->DrawDC(w * place.rect.left, h * place.rect.top, picture, 0, 0, &size, 0, 0, place.alpha);
  };
  draw(GetFrom(), from);
  draw(GetTo(), to);
}

void SSlidingTransition::Place(double x, STransitionPlacement& from, STransitionPlacement& to) {
  from.rect = SRect(0, -x, 1, 1 - x);
  from.alpha = 1 - x;
  to.rect = SRect(0, x - 1, 1, x);
  to.alpha = x;
}

void SZoomingTransition::Place(double x, STransitionPlacement& from, STransitionPlacement& to) {
  const double s = _scale, k = (1 - s) / 2;
  from.rect = SRect(k * x, k * x, 1 - k * x, 1 - k * x);
  from.alpha = 1 - x;
  const double near = k * (1 - x), far = s + (1 - s) * x + k * (1 - x);
  to.rect = SRect(near, near, far, far);
  to.alpha = x;
}

void SDissolveTransition::Place(double x, STransitionPlacement& from, STransitionPlacement& to) {
  from = STransitionPlacement();
  to = STransitionPlacement();
  switch (_mode) {
    case 0: to.alpha = x; break;
    case 1: to.alpha = 1 - x; break;
    case 2: to.alpha = x <= 0.5 ? 2 * x : 2 * (1 - x); break;
    default: break;
  }
}
