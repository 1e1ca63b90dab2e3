// The names of the files korvan keeps beside a keyword workbook (its
// history, rank report, monthly log, kept pages, a search service's task
// file): "<companion stem><suffix>" in the workbook's folder.
//
// The companion stem is the workbook's stem ("关键字" for 关键字.xls), as it
// has always been, unless another workbook of that stem lies in the same
// folder (关键字.xls beside 关键字.xlsx): then one of them keeps the stem and
// the other's files take its whole file name ("关键字.xlsx-历史.csv"), so
// that no two workbooks share a file. The choice is stable from one day to
// the next:
// - a workbook whose files already exist under its whole file name keeps
//   that name, also once the other workbook is gone;
// - of the workbooks of one stem that have none, the stem goes to the one
//   korvan has saved before (its "<file name>.bak" lies beside it), so that
//   a workbook put beside one in use does not take its files; when that
//   does not decide, to the first by file name.
// A workbook without an extension always keeps its stem.
//
// Thread-safe (the folder is only read). Never throws; a folder that cannot
// be read counts as holding the workbook alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvan {

// The folder that holds `path` (a file-system name, UTF-8), "." for a name
// without one: the folder to list for the files beside it.
std::filesystem::path FolderOf(const std::string& path);

// The suffixes of the companion files whose existence under a workbook's
// whole file name shows that it uses that name. The log's is
// ".<yyyy-mm>.log".
inline constexpr std::string_view kHistorySuffix = "-历史.csv";
inline constexpr std::string_view kReportSuffix = ".html";
inline constexpr std::string_view kKeptPagesSuffix = "-定义检查";

// The name (without folder) that the companion files of `workbook` (a
// file-system name, UTF-8) begin with.
std::string CompanionStem(const std::string& workbook);

// "<folder of workbook>/<CompanionStem(workbook)><suffix>" (UTF-8).
std::string CompanionPath(const std::string& workbook, std::string_view suffix);

// True when the companion files of `workbook` are named after its stem, as
// they were before two workbooks of one stem were told apart.
bool CompanionStemIsPlain(const std::string& workbook);

}  // namespace korvan
