// The keywords whose ranking address changed: of the history beside a
// workbook (app/run_history.h), for the run's day, each site, engine and
// keyword whose 网址 that day differs from the one of the latest earlier
// day that had one (both known): a landing page replaced by another, or
// two pages of the site taking turns.
//
// Reads the file from its end, as far back as the run day's keywords need
// while it is in day order there (korvan writes its newest days after every
// older line), at most once whole (a keyword with no earlier address, a
// file sorted otherwise in a spreadsheet). Holds one entry per site, engine
// and keyword with an address; writes nothing. Thread-safe (no shared
// state). A missing or unreadable file, or one written before the column
// 网址, gives no change.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// One keyword whose ranking address changed. Texts UTF-8, as the history
// holds them without the apostrophe that guards a formula.
struct TAddressChange {
  std::string Site;
  std::string Engine;
  std::string Keyword;
  double BeforeDay = 0;       // the latest earlier day with an address
  std::string BeforeAddress;  // the address on that day
  std::string Address;        // the address on the run's day
};

// The changes on the day of `run_date` in the history at `history_path`
// (UTF-8: HistoryPathFor(workbook)), in the order of the day's lines
// (sheet, engine, keyword column as the workbook holds them). Where a day
// holds a keyword twice (two columns of one keyword), its first address
// counts.
std::vector<TAddressChange> RankingAddressChanges(const std::string& history_path, double run_date);

}  // namespace korvan
