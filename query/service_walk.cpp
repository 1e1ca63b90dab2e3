#include "query/service_walk.h"

#include <atomic>

namespace korvan {

namespace {

std::atomic<TServiceWalkFactory> g_factory{nullptr};

}  // namespace

void SetServiceWalkFactory(TServiceWalkFactory factory) {
  g_factory.store(factory, std::memory_order_release);
}

std::unique_ptr<TServiceWalk> NewServiceWalk(const TTheardParam& engine) {
  const TServiceWalkFactory factory = g_factory.load(std::memory_order_acquire);
  return factory ? factory(engine) : nullptr;
}

}  // namespace korvan
