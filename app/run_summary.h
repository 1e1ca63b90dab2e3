// The summary lines after a run.
// Main thread only (prints).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/fail_reasons.h"
#include "query/proxy_pool.h"

namespace korvan {

// What a run's summary tells.
struct TRunSummary {
  std::int32_t fail_count = 0;
  std::vector<std::string> stopped_engines;      // stopped for refusing this client
  std::vector<std::string> unreachable_engines;  // stopped because the network did not reach them
  std::vector<std::string> unreadable_engines;   // result lists that nothing could be read from
  // The lines of the engines whose definitions read other results than the
  // generic reading on two pages or more.
  std::vector<std::string> stale_definitions;
  std::vector<std::string> idle_reasons;    // why nothing was queried, when nothing was
  std::vector<std::string> unasked_sheets;  // otherwise: sheets whose keywords were not asked
  bool network_down = false;                // no engine of the run could be reached
  std::vector<std::string> paced_browser_engines;  // loaded in the browser, met verification
  // Per engine, what each proxy of its pool did.
  std::vector<std::pair<std::string, std::vector<TProxyFigures>>> proxies;
  // One line per search service: requests or tasks, failures, cost.
  std::vector<std::string> service_lines;
  std::uint32_t elapsed_ms = 0;
  std::string report_line;  // the line naming the report, or empty
};

// After an empty line: the failure count line (or the all-succeeded line;
// or, when there are idle reasons, the line that nothing was queried and
// those reasons; or the lines of sheets whose keywords were not asked), one line per reason in
// `reasons` with its count, one naming the engines stopped for refusing this client, one naming the
// engines the network did not reach (or, when it reached none, that the
// network is down), one naming the engines whose result lists could not be
// read (their definitions need an update), one per engine whose definition
// disagreed with the generic reading on two pages or more, one suggesting a longer pause
// for the browser engines that met verification pages, one per engine and
// proxy asked through, one per search service; then after an empty line the
// elapsed time and the report line, and an empty line.
void PrintRunSummary(const TFailTally& reasons, const TRunSummary& run);

}  // namespace korvan
