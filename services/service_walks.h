// The services' walks over an engine's sheet of keywords, behind the
// worker's hand-over (query/service_walk.h): SearXNG page by page across
// its instances; DataForSEO as tasks of up to kTasksPerPost keywords a post,
// collected as they are ready; an answer service question by question.
#pragma once

#include <memory>

#include "engines/engine.h"
#include "query/service_walk.h"

namespace korvan {

class TSearxngWalk final : public TServiceWalk {
 public:
  TFailReason Run(TServiceWalkContext& worker) override;
};

class TDataForSeoWalk final : public TServiceWalk {
 public:
  TFailReason Run(TServiceWalkContext& worker) override;
};

// Perplexity and 百度AI搜索: each keyword asked as a question, TTheardParam::
// Asks times; its cell holds the site's places among the answer's sources.
// A refused key stops the engine with one line.
class TAnswerServiceWalk final : public TServiceWalk {
 public:
  TFailReason Run(TServiceWalkContext& worker) override;
};

// The walk of the kind of the engine's Service.
// REQUIRES: engine.Service.
std::unique_ptr<TServiceWalk> ServiceWalkFor(const TTheardParam& engine);

// Hands the services' walks to the workers (SetServiceWalkFactory) and
// forgets what every engine's service did in the previous run. Call on the
// main thread while no worker runs, beside TSeQryThread::BeginRun.
void BeginServiceRun();

}  // namespace korvan
