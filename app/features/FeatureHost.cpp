#include "app/features/FeatureHost.h"

#include <atomic>

namespace features {

namespace {
std::atomic<IFeatureHost*> gHost{nullptr};
}  // namespace

void SetFeatureHost(IFeatureHost* host) { gHost.store(host); }

IFeatureHost* GetFeatureHost() { return gHost.load(); }

}  // namespace features
