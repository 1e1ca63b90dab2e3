// The hand-over of a worker's sheet to the engine's search service
// (services/): a service walks the keywords through its own requests and
// answers, and the worker lends it what a walk needs of it (the engine, the
// keyword lines, message 1 and the other lines, the reasons of failed
// keywords, Esc-aware waits) through TServiceWalkContext.
//
// query/ does not know the services: whoever links them (run control, a
// test) sets the factory once, before any worker runs. The worker asks it
// for the walk of an engine that has a Service.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine.h"
#include "query/fail_reasons.h"
#include "reading/answer_cell.h"

namespace korvan {

// Keyword line i: its keyword, limit and stop-at-first mode.
struct TKeywordLine {
  std::string Keyword;
  std::uint16_t Limit = 0;
  bool StopAtFirst = false;
};

// A rank of a service's results: the overall rank, and the page and place
// on it that message 1 names.
struct TServiceRank {
  std::int64_t Rank = 0;
  int PageNo = 1;
  int Index = 1;
};

// What the worker lends a walk. Thread-safe as the worker's own page walk
// uses it: lanes of one walk may call it side by side for different lines.
class TServiceWalkContext {
 public:
  virtual TTheardParam& Engine() = 0;
  // Posts a line (code page 936) on the message queue.
  virtual void Post(std::string line) = 0;
  // Keyword line i; a line without a keyword notes frNoUrl as its reason
  // (and gives an empty one).
  virtual TKeywordLine ReadKeywordLine(int i) = 0;
  // Appends `ranks` (in order) to keyword i's result, each followed by ","
  // as the page walk does, and posts message 1 for each.
  virtual void RecordServiceRanks(int i, std::string_view keyword,
                                  const std::vector<TServiceRank>& ranks) = 0;
  // Records keyword i's whole cell (its text, address and asks) in the
  // engine's own row: the walk of an answer service.
  virtual void RecordAnswer(int i, const TAnswerCell& cell) = 0;
  // Records keyword i's cell in the engine's answer row (its AnswerRow;
  // nothing when it has none): the AI answer a search service's answer
  // holds beside the results.
  virtual void RecordAiAnswer(int i, const TAnswerCell& cell) = 0;
  // Notes the address of the site's first result for keyword i, when none
  // is noted yet.
  virtual void NoteAddress(int i, std::string_view address) = 0;
  // Notes why keyword i failed.
  virtual void NoteReason(int i, TFailReason reason) = 0;
  // Waits until `ready`; false when Esc stopped the run.
  virtual bool WaitUntil(std::chrono::steady_clock::time_point ready) = 0;

 protected:
  ~TServiceWalkContext() = default;
};

// A service's walk over an engine's sheet of keywords.
class TServiceWalk {
 public:
  virtual ~TServiceWalk() = default;
  // Asks every keyword through the service and records what it answers;
  // returns why the keywords left unasked were not asked (frNone when the
  // walk went through).
  virtual TFailReason Run(TServiceWalkContext& worker) = 0;
};

// The walk of an engine that has a Service.
using TServiceWalkFactory = std::unique_ptr<TServiceWalk> (*)(const TTheardParam& engine);

// Call before any worker runs.
void SetServiceWalkFactory(TServiceWalkFactory factory);
// The walk for `engine`; null when no factory is set.
std::unique_ptr<TServiceWalk> NewServiceWalk(const TTheardParam& engine);

}  // namespace korvan
