// The rank report's content, built from the worksheets' cells in memory: per
// worksheet and engine a table with one line per keyword column, holding the
// first rank per day over the report's period (thinned to slices of several
// days when there are many charts or a long period), the cell of the engine's
// latest row, its change against the engine's previous row with a value, and
// the best rank of the period; lines that moved most come first. A short list
// of the lines that moved most across all sheets, and the run's failures by
// reason, go on top.
//
// Pure: no I/O, no globals. Texts are UTF-8. Not thread-safe; one builder
// per report. A sheet whose first three columns are not "日期", "时间",
// "搜索引擎" or that has no keyword column is left out; rows without a date,
// without an engine name or dated after the run day take no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ranking_addresses.h"
#include "workbook/workbook_file.h"

namespace korvan {

// A point of a chart, and the best rank of a period: a rank (1 and up), or
// one of these.
constexpr std::int32_t kPointGap = 0;        // no answer in the slice
constexpr std::int32_t kPointNotFound = -1;  // only "?" in the slice
// "-" of an answer row: no answer, or one citing no source. A known value of
// a line, never a point of a chart nor a rank of the period.
constexpr std::int32_t kPointNoAnswer = -2;

// A row of answers to name to the builder: Row the value of "搜索引擎", Engine
// the engine whose pages or service answer it is read from ("谷歌AI" of
// "谷歌"), empty for an answer service's own row.
struct TAnswerRowName {
  std::string Row;
  std::string Engine;
};

// Between a line's last two known values of an answer row.
enum TCiteChange : std::uint8_t {
  ccNone,
  ccStarted,  // a place after "?" or "-"
  ccStopped,  // "?" or "-" after a place
};

enum TRankChange : std::uint8_t {
  rcNone,  // nothing to compare (no latest value, or a text that is no rank)
  rcSame,  // the same rank, or "?" again
  rcUp,    // a better (smaller) rank: Places up
  rcDown,  // a worse rank: Places down
  rcNew,   // a rank after "?" or after no value at all
  rcLost,  // "?" after a rank
};

// A move from one known value to a later one.
struct TChange {
  TRankChange Kind = rcNone;
  int Places = 0;  // for rcUp and rcDown
  int Weight = 0;  // how far it moved ("?" counts as Limit + 1)
};

struct TReportLine {
  std::string Keyword;               // the keyword column's name
  std::string Name;                  // the keyword without its mode and limit
  int Limit = 0;                     // the keyword's result limit
  std::vector<std::int32_t> Points;  // per slice, oldest first; the last ends on the run day
  std::string Latest;                // the latest row's cell as text ("" when that query failed)
  // The last known value (a rank or kPointNotFound; kPointGap: none), from
  // the latest row or, when its query failed, the row before with a value,
  // KnownAge days before the run day.
  std::int32_t Known = kPointGap;
  std::int32_t KnownAge = 0;
  // The known value against the known value before it (Change, Places,
  // Weight), and against the nearest known value on or before 7 and 30 days
  // before the run day.
  TRankChange Change = rcNone;
  int Places = 0;
  int Weight = 0;
  TChange Week;
  TChange Month;
  std::int32_t WeekValue = kPointGap;  // the known values those are against
  std::int32_t MonthValue = kPointGap;
  int Best = kPointGap;   // best rank of the period, or kPointNotFound / kPointGap
  int Worst = kPointGap;  // worst value of the period ("?" is worse than any rank)
  double Average = 0;     // mean of the ranks found in the period; 0 when none
  // Answer rows: the latest row's asks when the keyword was asked several
  // times ("2/?/3"; empty else), and whether the site's citing changed.
  std::string Asks;
  TCiteChange Cite = ccNone;
};

// An engine's keywords of a sheet at a glance, by their known values on a
// day: in the top 3, the top 10, not found, and the visibility score (the
// mean share of clicks of their ranks, ClickShare).
struct TGlance {
  int Top3 = 0;
  int Top10 = 0;
  int NotFound = 0;
  int Known = 0;          // keywords with a value
  double Visibility = 0;  // percent
};

// An answer row's cells over some days: the answers citing the site (a
// place), the answers citing other sources only ("?") with them, the
// cells "-", and the median first place of the citing ones (0: none).
struct TAnswerGlance {
  int Cited = 0;
  int Answered = 0;
  int NoAnswer = 0;
  double MedianPlace = 0;
};

struct TReportEngine {
  std::string Name;
  bool Answer = false;   // a row of answers (named to the builder)
  std::string AnswerOf;  // of an answer row: its engine's name, or empty
  // Answer rows: the cells of the latest day, the last 7 and 30 days.
  TAnswerGlance AnswerToday, AnswerWeek, AnswerMonth;
  // Answer rows: the latest day's asks of keywords asked several times, and
  // of them those citing the site (AskShare summed over the lines).
  int AsksCiting = 0, Asked = 0;
  std::string LatestDate;          // "yyyy/mm/dd" of its latest row
  std::vector<TReportLine> Lines;  // in the workbook's column order
  TGlance Today, Week, Month;      // the run day, 7 and 30 days before
  int Up = 0, Down = 0, Same = 0;  // keywords by their change over 7 days
  std::vector<double> Visibility;  // per slice of the charts; negative: no value
};

// The share of clicks (percent) a result at `rank` gets: the organic
// click-through rates by position of the SISTRIX study of 2020 (80 million
// keywords): 28.5, 15.7, 11.0 and 8.0 for ranks 1 to 4 and 2.5 for rank 10,
// ranks 5 to 9 on the straight line between 4 and 10; 0 beyond 10 (below 1%
// each in the study) and for "?".
double ClickShare(std::int32_t rank);

struct TReportSheet {
  std::string Name;
  std::vector<TReportEngine> Engines;  // in the order of their first row
};

// One line of the run's failures: a reason and how many keywords failed so.
struct TReportFailure {
  std::string Reason;
  std::int32_t Count = 0;
};

// Where a line of the top list stands.
struct TReportMover {
  std::size_t Sheet = 0;
  std::size_t Engine = 0;
  std::size_t Line = 0;
};

// A keyword in an engine's organic top ten that the engine's AI answer of
// the same day does not cite.
struct TUncitedTopTen {
  std::size_t Sheet = 0;
  std::string Engine;     // the organic row
  std::string AnswerRow;  // its "<Engine>AI" row
  std::string Keyword;    // without its mode and limit
  std::int32_t Rank = 0;
  std::string Answer;  // the answer row's cell: "?" or "-"
};

// A keyword whose ranking address changed, as the history tells it.
using TReportAddressChange = TAddressChange;

struct TRankReport {
  double RunDate = 0;
  int Days = 0;          // the period, in days up to the run day
  int DaysPerPoint = 1;  // the slice of one chart point
  int Points = 0;        // the points of every chart
  std::vector<TReportSheet> Sheets;
  // Up to kMaxMovers lines that moved most over 7 days (or since the value
  // before, when that moved more), entries into and falls out of the
  // results among them; largest move first.
  std::vector<TReportMover> Movers;
  std::vector<TReportFailure> Failures;
  std::vector<std::string> Warnings;  // what else the run wants read (a stale definition)
  // Whether any sheet has an answer row of an engine: the list below is
  // shown (empty or not) only then.
  bool HasEngineAnswers = false;
  std::vector<TUncitedTopTen> Uncited;               // in sheet, then keyword order
  std::vector<TReportAddressChange> AddressChanges;  // as given by the caller (of the history)
};

// What a result cell says to the report: a rank (the first of the cell's
// ranks), kPointNotFound for "?", kPointGap for an empty cell or any other
// text.
std::int32_t RankOfCell(const Cell& cell);

// As RankOfCell, of a cell's text.
std::int32_t RankOfText(std::string_view text);

class TRankReportBuilder {
 public:
  static constexpr std::size_t kMaxMovers = 10;
  static constexpr std::int32_t kWeekDays = 7;
  static constexpr std::int32_t kMonthDays = 30;
  // Chart points of the whole page are kept near this number by widening the
  // slices; a chart keeps at least kMinPoints and at most kMaxPoints points.
  static constexpr std::size_t kPointBudget = 400000;
  static constexpr int kMinPoints = 15;
  static constexpr int kMaxPoints = 119;  // a pixel apart in the widest chart

  // The asks kept of a cell besides its text ("2/?/3"; empty: none), by
  // sheet, engine (row) name, day and keyword column name.
  using AsksOf = std::function<std::string(const std::string& sheet, const std::string& engine,
                                           double day, const std::string& keyword)>;

  // `engine_limit` gives the result limit of a keyword column that names
  // none, by engine name (the engine's MaxCount). `answer_rows` names the
  // rows of answers; `asks_of` (may be empty) gives their latest day's asks.
  TRankReportBuilder(double run_date, int days, std::function<int(const std::string&)> engine_limit,
                     std::vector<TAnswerRowName> answer_rows = {}, AsksOf asks_of = {});

  // Takes from one worksheet what the report needs (the ranks of the
  // period, the latest and previous cells of every engine); `cells` need
  // not outlive the call, so the workbook may hold one sheet at a time.
  void AddSheet(std::string name, const SheetCells& cells);

  TRankReport Build(std::vector<TReportFailure> failures) const;

 private:
  struct DatedRow {
    std::uint32_t Row;  // in the sheet's cells
    std::int32_t Age;   // days before the run day
  };
  // A keyword's latest cell of an engine, its last known value and the
  // known value before that.
  struct LatestCell {
    std::string Text;
    std::int32_t Known = kPointGap;
    std::int32_t KnownAge = 0;
    bool Comparable = true;  // the previous value is a rank, "?" or none
    std::int32_t Previous = kPointGap;
  };
  struct EngineRows {
    std::string Name;
    int Answer = -1;             // index in answer_rows_; -1: not an answer row
    std::vector<DatedRow> Rows;  // in sheet order; emptied once the sheet is taken
    std::size_t Latest = 0;      // index in Rows of the latest row
    std::int32_t LatestAge = 0;
    // The rows within the period (and at least 31 days, for the month's
    // change), in sheet order.
    std::vector<std::int32_t> PeriodAges;
    std::vector<std::int32_t> Ranks;  // their ranks (and kPointNoAnswer), a row of keywords each
    std::vector<LatestCell> Latests;  // per keyword
  };
  struct KeywordColumn {
    std::string Name;
    std::uint32_t Column;
  };
  struct SheetIndex {
    std::string Name;
    std::vector<KeywordColumn> Keywords;
    std::vector<EngineRows> Engines;
  };

  // What Build needs of the engine's rows, taken from the cells.
  void TakeRanks(const SheetCells& cells, const std::vector<KeywordColumn>& keywords,
                 EngineRows& engine) const;

  // An answer row's cells of the rows `from_age` to `to_age` days old
  // (`to_age` not included).
  static TAnswerGlance AnswerGlanceOf(const EngineRows& engine, std::size_t keywords,
                                      std::int32_t from_age, std::int32_t to_age);

  // The lines of one engine's table, in column order.
  std::vector<TReportLine> BuildLines(const SheetIndex& sheet, const EngineRows& engine,
                                      int days_per_point, int points) const;

  double run_day_;
  int days_;
  std::function<int(const std::string&)> engine_limit_;
  std::vector<TAnswerRowName> answer_rows_;
  AsksOf asks_of_;
  std::vector<SheetIndex> sheets_;
};

}  // namespace korvan
