// The summary lines after a run.
// Main thread only (prints).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "query/fail_reasons.h"

namespace korvan {

// The failure count line (or the all-succeeded line; or, when
// `idle_reasons` is not empty, the line that nothing was queried and those
// reasons), then one line per
// reason that occurred with its count and one naming the engines stopped for
// refusing this client or not reached, one naming the engines the network
// did not reach, one naming the engines from whose result lists
// nothing could be read (their definitions need an update), and the
// elapsed time; each part followed by an
// empty line, after an empty line; `report_line`, when not empty, right
// after the elapsed time.
void PrintRunSummary(std::int32_t fail_count, const TFailTally& reasons,
                     const std::vector<std::string>& stopped_engines,
                     const std::vector<std::string>& unreachable_engines,
                     const std::vector<std::string>& unreadable_engines,
                     const std::vector<std::string>& idle_reasons, std::uint32_t elapsed_ms,
                     const std::string& report_line = std::string());

}  // namespace korvan
