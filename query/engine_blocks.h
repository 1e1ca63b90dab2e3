// TEngineBlocks: for every engine in the current run, how many of its
// answers in a row refused this client (a verification page, 403, 429), and
// whether it was stopped for that. An engine stopped in a run is not asked
// again in that run, so a short block does not grow into a long one. It also
// notes the engines whose result lists could not be read (their definition
// no longer fits their pages), for the run's summary.
//
// Thread-safe: each worker counts for its own engine while the others count
// for theirs; run control reads between worksheets and clears at a run's
// start.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvan {

// Refusals in a row that stop an engine.
inline constexpr int kRefusalsToStop = 3;

class TEngineBlocks {
 public:
  // Counts a refusing answer; returns how many came in a row.
  int CountRefusal(const std::string& engine);
  // Any other answer: the count starts again.
  void CountAnswer(const std::string& engine);

  // Stops the engine for the run; `unreachable` when the network did not
  // reach it (rather than it refusing this client).
  void Stop(const std::string& engine, bool unreachable = false);
  // Stops the engine for the run because its search service refused the
  // account (`reason`: why, for the keywords it leaves unasked).
  void StopByService(const std::string& engine, int reason);
  // That reason, or 0 when the service did not stop the engine.
  int ServiceRefusal(const std::string& engine);
  bool Stopped(const std::string& engine);
  // The engines stopped in this run for refusing this client, in the order
  // they were stopped.
  std::vector<std::string> StoppedEngines();
  // The engines stopped because the network did not reach them.
  std::vector<std::string> UnreachableEngines();

  // An engine answered with its verification page.
  void NoteVerification(const std::string& engine);
  // Those engines, in the order they were noted.
  std::vector<std::string> VerifyingEngines();

  // An engine's page had its result list, but no result could be read.
  void NoteUnreadable(const std::string& engine);
  // Those engines, in the order they were noted.
  std::vector<std::string> UnreadableEngines();

  void Clear();

 private:
  std::mutex mutex_;
  std::map<std::string, int> in_a_row_;
  std::vector<std::string> stopped_;
  std::vector<std::string> unreadable_;
  std::vector<std::string> unreachable_;
  std::vector<std::string> verifying_;
  std::map<std::string, int> refused_by_service_;
};

// The current run's blocks; cleared when a run starts.
extern TEngineBlocks EngineBlocks;

}  // namespace korvan
