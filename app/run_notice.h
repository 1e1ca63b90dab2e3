// The short message a run sends to the user (a group robot, an e-mail): the
// run date, the keywords queried and failed (by reason), the engines that
// were stopped, and the keywords whose rank moved by at least the threshold
// or that entered or left the results, largest move first, at most
// kMaxNoticeMoves lines, after the report page's name and the answers that
// started or stopped citing the site (at most kMaxNoticeCites lines).
//
// Pure; texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/rank_report.h"

namespace korvan {

inline constexpr std::size_t kMaxNoticeMoves = 20;
inline constexpr std::size_t kMaxNoticeCites = 10;

struct TRunNoticeFacts {
  std::string RunDate;  // "yyyy/mm/dd"
  int Queried = 0;
  int Failed = 0;
  std::vector<TReportFailure> Failures;  // by reason
  std::vector<std::string> StoppedEngines;
  // The summary's lines of definitions that may be stale, one per engine.
  std::vector<std::string> StaleDefinitions;
  // The search services' lines: requests, failures, cost (of the whole
  // execution).
  std::vector<std::string> ServiceLines;
  std::string ReportPath;  // empty: no report
  bool Missed = false;     // keywords were left unasked (the console says why)
  // The start-up lines of the sections of 配置.ini left unused whose
  // sheets' keywords were not asked: each names its section and why.
  std::vector<std::string> UnaskedSections;
  std::string SavedCopy;  // the copy that alone holds the results; empty: the workbook does
};

// The subject line of the message.
std::string RunNoticeSubject(const TRunNoticeFacts& facts);

// The message below its subject: the failures by reason, the stopped
// engines, the report page's name, the answer rows' lines that started or
// stopped citing the site, then the moves of `report`'s other rows of at
// least `threshold` places (and every entry into or fall out of the results).
std::string RunNoticeText(const TRunNoticeFacts& facts, const TRankReport& report, int threshold);

}  // namespace korvan
