// The run's tally of the cross-check (reading/definition_check.h) and the
// kept disagreeing pages: the first disagreeing page of each engine in a run
// is kept in the folder 定义检查 beside the workbook, with a text of the
// keyword and both readings, for whoever maintains the parameter page; kept
// pages older than 30 days are removed when a run starts.
//
// The run's tally (DefinitionChecks) is thread-safe: workers note, run
// control clears and reads between runs.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan {

// Disagreeing pages of an engine in a run that name it in the summary.
inline constexpr int kDisagreeingPages = 2;

// Per engine, the pages cross-checked in a run and those that disagreed.
class TDefinitionChecks {
 public:
  struct TFigures {
    int pages = 0;
    int disagreeing = 0;
  };
  // Counts a page the cross-check had an opinion on; true when it is the
  // engine's first disagreeing page of the run (the one to keep).
  bool Note(const std::string& engine, bool disagrees);
  // The engines with kDisagreeingPages or more disagreeing pages, by name.
  std::vector<std::pair<std::string, TFigures>> StaleEngines();
  void Clear();

 private:
  std::mutex mutex_;
  std::map<std::string, TFigures> figures_;
};

extern TDefinitionChecks DefinitionChecks;

// The summary line naming a stale definition (code page 936).
std::string StaleDefinitionLine(std::string_view engine, int pages, int disagreeing);

// The lines of every engine DefinitionChecks finds stale, by name (code
// page 936): what the summary, the report and the message say.
std::vector<std::string> StaleDefinitionLines();

// The folder of kept pages beside the workbook `workbook_path` (UTF-8):
// "定义检查", or "<file name>-定义检查" for a workbook whose companion files
// bear its whole file name (workbook/companion_files.h).
std::string DefinitionCheckFolderFor(const std::string& workbook_path);

// Where this run keeps its disagreeing pages (UTF-8; empty: none are kept).
// Set by run control while no worker runs; removes kept files older than
// 30 days from it.
void SetDefinitionCheckFolder(const std::string& folder);

// Keeps a disagreeing page (code page 936, as read) and a text with the
// engine, the keyword and both readings: the generic reading's hosts, each
// with the definition's first block that holds it. Nothing when no folder is set
// or the files cannot be written.
void KeepDisagreeingPage(std::string_view engine, std::string_view keyword, int page_no,
                         std::string_view page, const std::vector<std::string>& generic_hosts,
                         const std::vector<std::vector<int>>& blocks, int definition_blocks);

}  // namespace korvan
