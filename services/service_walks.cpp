#include "services/service_walks.h"

#include "engines/run_globals.h"
#include "services/search_service.h"

namespace korvan {

std::unique_ptr<TServiceWalk> ServiceWalkFor(const TTheardParam& engine) {
  const TServiceKind kind = engine.Service->Setting().Kind;
  if (kind == skSearxng) return std::make_unique<TSearxngWalk>();
  if (IsAnswerService(kind)) return std::make_unique<TAnswerServiceWalk>();
  return std::make_unique<TDataForSeoWalk>();
}

void BeginServiceRun() {
  SetServiceWalkFactory(&ServiceWalkFor);
  for (TTheardParam& engine : Engines) {
    if (engine.Service) engine.Service->BeginRun();
  }
}

}  // namespace korvan
