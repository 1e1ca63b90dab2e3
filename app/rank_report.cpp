/*
 * Builds the rank report from worksheet cells in two phases. AddSheet reads a sheet's header and
 * dated rows, groups the rows by engine name, and keeps per engine a flat table of keyword values
 * for the retained days plus each keyword's latest, last known and previous values; the cells
 * themselves are not kept. Build sizes the chart slices from the total number of charts, turns
 * each engine's table into report lines and glances, places answer rows after their engine, and
 * collects the uncited top-ten keywords and the top movers.
 */
#include "app/rank_report.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/keyword_workbook.h"
#include "engines/engine.h"
#include "platform/sys/codepage.h"
#include "platform/sys/date_text.h"
#include "query/query_thread.h"
#include "reading/answer_cell.h"
#include "text/string_helpers.h"
#include "workbook/cell_text.h"

namespace korvan {

namespace {

const Cell kEmptyCell;

// Rows can be ragged or shorter than the header, so any cell outside them reads as one shared
// empty cell instead of indexing out of range.
const Cell& CellAt(const SheetCells& cells, std::size_t row, std::size_t col) {
  if (row >= cells.rows.size() || col >= cells.rows[row].size()) return kEmptyCell;
  return cells.rows[row][col];
}

// The better of two points: a rank beats "?", "?" beats a gap.
std::int32_t BetterPoint(std::int32_t a, std::int32_t b) {
  // Positive values are ranks. Two ranks keep the smaller one, a rank beats "?" (-1) or a gap (0),
  // and min(0, -1) makes "?" beat a gap; for example (3, -1) gives 3 and (0, -1) gives -1.
  if (a > 0 && b > 0) return std::min(a, b);
  if (a > 0 || b > 0) return std::max(a, b);
  return std::min(a, b);
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The worse of two points: "?" is worse than any rank, a gap is no value.
std::int32_t WorsePoint(std::int32_t a, std::int32_t b) {
  if (a == kPointGap) return b;
  if (b == kPointGap) return a;
  if (a == kPointNotFound || b == kPointNotFound) return kPointNotFound;
  return std::max(a, b);
}

// The change from an earlier known value to a later one, and how far it
// moved with "?" counting as the rank below the limit.
TChange ChangeOf(int limit, std::int32_t previous, std::int32_t latest) {
  TChange change;
  // "?" is weighted as one place below the limit, so with limit 50 a fall from rank 5 to "?"
  // weighs 51 - 5 = 46, and a limit of 0 still gives 2.
  const int not_found = std::max(limit, 1) + 1;
  const auto weight_of = [not_found](std::int32_t point) { return point > 0 ? point : not_found; };
  // A latest gap or "-" leaves the change at rcNone, whatever came before.
  if (latest == kPointGap || latest == kPointNoAnswer) return change;
  if (latest == kPointNotFound) {
    if (previous > 0) {
      change.Kind = rcLost;
      change.Weight = std::max(weight_of(latest) - previous, 1);
    } else if (previous == kPointNotFound) {
      change.Kind = rcSame;
    }
    return change;
  }
  // Both a previous "?" (-1) and a previous gap (0) count as an entry, so with limit 50 a rank of
  // 3 after either gives rcNew with weight 51 - 3 = 48.
  if (previous <= 0) {  // after "?" or after no value at all
    change.Kind = rcNew;
    change.Weight = std::max(not_found - latest, 1);
    return change;
  }
  // Two ranks: from 8 to 5 gives rcUp with 3 places; equal ranks give rcSame with weight 0.
  change.Places = std::abs(previous - latest);
  change.Weight = change.Places;
  change.Kind = latest < previous ? rcUp : latest > previous ? rcDown : rcSame;
  return change;
}

// How far a line moved, for the top list: over 7 days, or since the value
// before when that moved more.
int MoverWeight(const TReportLine& line) { return std::max(line.Week.Weight, line.Weight); }

// Gaps and "-" are not counted as known, but "?" is, so NotFound keywords lower the mean
// visibility that SetGlance later divides out by Known.
void Count(TGlance& glance, std::int32_t value) {
  if (value == kPointGap || value == kPointNoAnswer) return;
  ++glance.Known;
  if (value == kPointNotFound) ++glance.NotFound;
  if (value > 0 && value <= 3) ++glance.Top3;
  if (value > 0 && value <= 10) ++glance.Top10;
  glance.Visibility += ClickShare(value);
}

// The engine's keywords at a glance, on the run day, 7 and 30 days before and
// per chart slice.
void SetGlance(TReportEngine& engine, int points) {
  // Chart visibility is averaged per slice over the lines that have a point there; a slice with
  // none is set to -1, the negative "no value" of TReportEngine::Visibility.
  engine.Visibility.assign(static_cast<std::size_t>(points), 0);
  std::vector<int> known(static_cast<std::size_t>(points), 0);
  for (const TReportLine& line : engine.Lines) {
    Count(engine.Today, line.Known);
    Count(engine.Week, line.WeekValue);
    Count(engine.Month, line.MonthValue);
    const TRankChange change = line.Week.Kind;
    if (change == rcUp || change == rcNew) ++engine.Up;
    if (change == rcDown || change == rcLost) ++engine.Down;
    if (change == rcSame) ++engine.Same;
    for (std::size_t p = 0; p < line.Points.size() && p < known.size(); ++p) {
      if (line.Points[p] == kPointGap) continue;
      ++known[p];
      engine.Visibility[p] += ClickShare(line.Points[p]);
    }
  }
  for (TGlance* glance : {&engine.Today, &engine.Week, &engine.Month}) {
    // Visibility holds a sum of click shares until here; dividing by Known turns it into the mean
    // percent.
    if (glance->Known > 0) glance->Visibility /= glance->Known;
  }
  for (std::size_t p = 0; p < known.size(); ++p) {
    engine.Visibility[p] = known[p] > 0 ? engine.Visibility[p] / known[p] : -1;
  }
}

// What a cell of a row says: as RankOfCell, and "-" of an answer row.
std::int32_t PointOfCell(const Cell& cell, bool answer) {
  // Only answer rows read "-" as no answer; in an organic row it falls through to RankOfCell and
  // becomes a gap.
  if (answer && cell.kind == Cell::Kind::Text && TrimBlanks(cell.text) == "-") {
    return kPointNoAnswer;
  }
  return RankOfCell(cell);
}

TCiteChange CiteChangeOf(std::int32_t previous, std::int32_t latest) {
  const auto not_cited = [](std::int32_t point) {
    return point == kPointNotFound || point == kPointNoAnswer;
  };
  // Only a move between a place and "?" or "-" counts; a gap on either side gives ccNone.
  if (latest > 0 && not_cited(previous)) return ccStarted;
  if (previous > 0 && not_cited(latest)) return ccStopped;
  return ccNone;
}

// The vector is taken by value because nth_element reorders it. For an even count, the lower
// middle value is the largest element of the partitioned lower half; for example {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5.
double Median(std::vector<std::int32_t> values) {
  if (values.empty()) return 0;
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2;
}

// Each answer row right after its engine's row, when the sheet has it.
void PlaceAnswersBesideEngines(std::vector<TReportEngine>& engines) {
  const std::size_t count = engines.size();
  // owner[i] is the index of the organic row an answer row belongs to; count means it has none.
  // When several organic rows share the name, the last one wins.
  std::vector<std::size_t> owner(count, count);  // count: none
  for (std::size_t i = 0; i < count; ++i) {
    if (!engines[i].Answer || engines[i].AnswerOf.empty()) continue;
    for (std::size_t j = 0; j < count; ++j) {
      if (!engines[j].Answer && engines[j].Name == engines[i].AnswerOf) owner[i] = j;
    }
  }
  std::vector<TReportEngine> placed;
  placed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Rows with an owner are skipped here and moved only right after that owner, so every engine
    // is moved exactly once. An answer row without an organic row keeps its own place in the
    // original order.
    if (owner[i] != count) continue;
    placed.push_back(std::move(engines[i]));
    for (std::size_t a = 0; a < count; ++a) {
      if (owner[a] == i) placed.push_back(std::move(engines[a]));
    }
  }
  engines = std::move(placed);
}

// The keywords of sheet `s` in an engine's top ten that its AI answer row
// of the same (latest) day does not cite.
void AddUncited(TRankReport& report, std::size_t s) {
  const TReportSheet& sheet = report.Sheets[s];
  for (const TReportEngine& answer : sheet.Engines) {
    if (!answer.Answer || answer.AnswerOf.empty()) continue;
    report.HasEngineAnswers = true;
    const auto organic = std::find_if(
        sheet.Engines.begin(), sheet.Engines.end(),
        [&](const TReportEngine& e) { return !e.Answer && e.Name == answer.AnswerOf; });
    // The organic and answer rows must both end on the same day, because the lines are compared by
    // their latest cells. Lines pair up by index because both rows come from the same sheet's
    // keyword columns.
    if (organic == sheet.Engines.end() || organic->LatestDate != answer.LatestDate) continue;
    for (std::size_t k = 0; k < answer.Lines.size() && k < organic->Lines.size(); ++k) {
      const std::int32_t rank = RankOfText(organic->Lines[k].Latest);
      const std::string_view cell = TrimBlanks(answer.Lines[k].Latest);
      // The organic rank is read from the latest cell's text, so a failed latest query ("") never
      // counts as top ten.
      if (rank < 1 || rank > 10 || (cell != "?" && cell != "-")) continue;
      report.Uncited.push_back(
          {s, organic->Name, answer.Name, organic->Lines[k].Name, rank, std::string(cell)});
    }
  }
}

}  // namespace

double ClickShare(std::int32_t rank) {
  static constexpr double kShares[] = {28.5,   15.7, 11.0,   8.0,    7.0833,
                                       6.1667, 5.25, 4.3333, 3.4167, 2.5};
  // A table indexed by rank - 1; ranks beyond 10, "?" and the other negative markers all give 0.
  return rank >= 1 && rank <= 10 ? kShares[rank - 1] : 0;
}

std::int32_t RankOfCell(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Number:
      // Dates, zero, negatives, fractions and values above 1e9 are not ranks; the upper bound
      // keeps the cast to int32 in range.
      if (cell.is_date || cell.number < 1 || cell.number > 1e9 ||
          cell.number != std::floor(cell.number)) {
        return kPointGap;
      }
      return static_cast<std::int32_t>(cell.number);
    case Cell::Kind::Text:
      return RankOfText(cell.text);
    default:
      return kPointGap;
  }
}

std::int32_t RankOfText(std::string_view cell_text) {
  const std::string_view text = TrimBlanks(cell_text);
  if (text == "?") return kPointNotFound;
  // Only the text before the first comma is read, so "3,7" gives 3. At most 9 digits keeps the
  // value below 2^31; "0" and "00" end as a gap.
  const std::string_view first = text.substr(0, text.find(','));
  if (!IsDigits(first) || first.size() > 9) return kPointGap;
  std::int32_t rank = 0;
  for (char digit : first) rank = rank * 10 + (digit - '0');
  return rank >= 1 ? rank : kPointGap;
}

// A days value below 1 is raised to 1, so slice division and the period test never see zero. The
// run date is cut to its day so that ages are whole days.
TRankReportBuilder::TRankReportBuilder(double run_date, int days,
                                       std::function<int(const std::string&)> engine_limit,
                                       std::vector<TAnswerRowName> answer_rows, AsksOf asks_of)
    : run_day_(DateOnly(run_date)),
      days_(std::max(days, 1)),
      engine_limit_(std::move(engine_limit)),
      answer_rows_(std::move(answer_rows)),
      asks_of_(std::move(asks_of)) {}

void TRankReportBuilder::AddSheet(std::string name, const SheetCells& cells) {
  // The header is row 0; a sheet with no rows contributes nothing.
  if (cells.rows.empty()) return;
  // The fields as the workbook's tables see them: header cells that are not
  // empty, in column order.
  std::vector<std::string> field_names;
  std::vector<KeywordColumn> fields;
  const auto& header = cells.rows[0];
  for (std::size_t col = 0; col < header.size(); ++col) {
    std::string text = CellText(header[col]);
    if (text.empty()) continue;
    field_names.push_back(Utf8ToCp936(text));
    fields.push_back({std::move(text), static_cast<std::uint32_t>(col)});
  }
  // FixedColumnsLead is checked on code page 936 names, as the workbook's tables list fields. More
  // than three fields means at least one keyword column follows the three fixed ones.
  if (fields.size() <= 3 || !FixedColumnsLead(field_names)) return;
  std::uint32_t date_col = 0;
  std::uint32_t engine_col = 0;
  // The date and engine columns are found by name among the first three fields, because empty
  // header cells may shift their column numbers.
  for (std::size_t i = 0; i < 3; ++i) {
    if (fields[i].Name == "日期") date_col = fields[i].Column;
    if (fields[i].Name == "搜索引擎") engine_col = fields[i].Column;
  }

  SheetIndex sheet{std::move(name), {fields.begin() + 3, fields.end()}, {}};
  for (std::size_t row = 1; row < cells.rows.size(); ++row) {
    const auto day = ParseDateYmd(CellText(CellAt(cells, row, date_col)));
    // Rows with an unreadable date or dated after the run day are skipped, so every age is zero or
    // more.
    if (!day || *day > run_day_) continue;
    std::string engine = CellText(CellAt(cells, row, engine_col));
    if (engine.empty()) continue;
    auto found = std::find_if(sheet.Engines.begin(), sheet.Engines.end(),
                              [&engine](const EngineRows& e) { return e.Name == engine; });
    if (found == sheet.Engines.end()) {
      const auto answer =
          std::find_if(answer_rows_.begin(), answer_rows_.end(),
                       [&engine](const TAnswerRowName& a) { return a.Row == engine; });
      EngineRows& added = sheet.Engines.emplace_back();
      added.Name = std::move(engine);
      // The engine is an answer row only when its name equals some answer_rows_ Row; the index
      // lets Build look up its engine name later.
      if (answer != answer_rows_.end())
        added.Answer = static_cast<int>(answer - answer_rows_.begin());
      found = sheet.Engines.end() - 1;
    }
    // lround absorbs any time fraction left in the parsed date.
    const auto age = static_cast<std::int32_t>(std::lround(run_day_ - *day));
    // The latest row: the youngest, and of rows of the same day the lowest.
    if (found->Rows.empty() || age <= found->Rows[found->Latest].Age) {
      found->Latest = found->Rows.size();
    }
    found->Rows.push_back({static_cast<std::uint32_t>(row), age});
  }
  // TakeRanks needs the cells, so it runs before AddSheet returns. An engine is only created
  // together with a row, so every engine here has at least one row.
  for (EngineRows& engine : sheet.Engines) TakeRanks(cells, sheet.Keywords, engine);
  if (!sheet.Engines.empty()) sheets_.push_back(std::move(sheet));
}

void TRankReportBuilder::TakeRanks(const SheetCells& cells,
                                   const std::vector<KeywordColumn>& keywords,
                                   EngineRows& engine) const {
  // Row by row, as the cells lie in memory; at least 31 days back, for the
  // change over 30 days.
  const std::int32_t kept = std::max(days_, kMonthDays + 1);
  const bool answer = engine.Answer >= 0;
  for (const DatedRow& row : engine.Rows) {
    // Rows at least kept days old are left out of PeriodAges and Ranks, but they still count for
    // the latest and previous values below.
    if (row.Age >= kept) continue;
    engine.PeriodAges.push_back(row.Age);
    for (const KeywordColumn& keyword : keywords) {
      engine.Ranks.push_back(PointOfCell(CellAt(cells, row.Row, keyword.Column), answer));
    }
  }
  // LatestAge is copied now because Rows, which the Latest index refers to, is cleared at the end.
  engine.LatestAge = engine.Rows[engine.Latest].Age;
  for (const KeywordColumn& keyword : keywords) {
    LatestCell& latest = engine.Latests.emplace_back();
    latest.Text = CellText(CellAt(cells, engine.Rows[engine.Latest].Row, keyword.Column));
    // The last known value (the latest row's, or before it when that query
    // failed), then the one before it.
    bool known = false;
    // This walks back in sheet order from the latest row through index 0. Empty cells stand for
    // failed queries and are passed over, so Known can come from an older row, with that row's
    // age.
    for (std::size_t i = engine.Latest + 1; i-- > 0;) {
      const Cell& cell = CellAt(cells, engine.Rows[i].Row, keyword.Column);
      if (CellIsEmpty(cell)) continue;
      if (!known) {
        known = true;
        latest.Known = PointOfCell(cell, answer);
        latest.KnownAge = engine.Rows[i].Age;
        continue;
      }
      latest.Previous = PointOfCell(cell, answer);
      // A text that is no rank is not, nor "-".
      latest.Comparable = latest.Previous != kPointGap && latest.Previous != kPointNoAnswer;
      break;
    }
  }
  // Only the reduced tables stay for Build, so the builder does not hold rows of sheets it has
  // already read.
  engine.Rows = {};
}

std::vector<TReportLine> TRankReportBuilder::BuildLines(const SheetIndex& sheet,
                                                        const EngineRows& engine,
                                                        int days_per_point, int points) const {
  std::vector<TReportLine> lines(sheet.Keywords.size());
  TTheardParam limits;
  // ParseKeywordLine takes the engine's MaxCount as the limit for a keyword column that names
  // none, and splits the column name into the search text and its limit.
  limits.MaxCount = engine_limit_(engine.Name);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    TReportLine& line = lines[k];
    line.Keyword = sheet.Keywords[k].Name;
    std::string search_text;
    std::uint16_t limit = 0;
    bool stop_at_first = false;
    TSeQryThread::ParseKeywordLine(limits, Utf8ToCp936(line.Keyword), search_text, limit,
                                   stop_at_first);
    line.Name = Cp936ToUtf8(search_text);
    line.Limit = limit;
    line.Points.assign(static_cast<std::size_t>(points), kPointGap);
  }

  const std::size_t keywords = lines.size();
  std::vector<int> found(keywords, 0);
  std::vector<std::int64_t> sum(keywords, 0);
  // The nearest known value on or before 7 and 30 days back, with its age.
  std::vector<std::pair<std::int32_t, std::int32_t>> week(keywords, {kPointGap, 0});
  std::vector<std::pair<std::int32_t, std::int32_t>> month(keywords, {kPointGap, 0});
  for (std::size_t r = 0; r < engine.PeriodAges.size(); ++r) {
    const std::int32_t age = engine.PeriodAges[r];
    for (std::size_t k = 0; k < keywords; ++k) {
      const std::int32_t rank = engine.Ranks[r * keywords + k];
      if (rank == kPointGap || rank == kPointNoAnswer) continue;
      // A value qualifies for the 7- or 30-day comparison when it is at least that many days old;
      // among those the youngest is kept, that is the nearest one on or before that day.
      for (auto [then, back] : {std::pair{&week[k], kWeekDays}, {&month[k], kMonthDays}}) {
        if (age >= back && (then->first == kPointGap || age < then->second)) *then = {rank, age};
      }
      if (age >= days_) continue;
      // Age 0 falls in the last slice; with 30 days, 2 days per point and 15 points, ages 28 and
      // 29 give slice 14 - 14 = 0.
      const std::size_t slice = static_cast<std::size_t>(points - 1 - age / days_per_point);
      std::int32_t& point = lines[k].Points[slice];
      point = BetterPoint(point, rank);
      lines[k].Best = BetterPoint(lines[k].Best, rank);
      lines[k].Worst = WorsePoint(lines[k].Worst, rank);
      // The average counts ranks only; "?" affects Best and Worst but not the mean.
      if (rank > 0) {
        ++found[k];
        sum[k] += rank;
      }
    }
  }

  for (std::size_t k = 0; k < keywords; ++k) {
    TReportLine& line = lines[k];
    const LatestCell& latest = engine.Latests[k];
    line.Latest = latest.Text;
    line.Known = latest.Known;
    line.KnownAge = latest.KnownAge;
    if (found[k] > 0) line.Average = static_cast<double>(sum[k]) / found[k];
    // Comparable is false when the previous cell was a non-rank text or "-", which leaves Change
    // at rcNone.
    if (latest.Comparable) {
      const TChange change = ChangeOf(line.Limit, latest.Previous, latest.Known);
      line.Change = change.Kind;
      line.Places = change.Places;
      line.Weight = change.Weight;
    }
    // Cite changes and asks belong to answer rows only. Asks are looked up for the day of the
    // engine's latest row and skipped when that cell is empty.
    if (engine.Answer >= 0) {
      line.Cite = CiteChangeOf(latest.Previous, latest.Known);
      if (asks_of_ && !line.Latest.empty()) {
        line.Asks = asks_of_(sheet.Name, engine.Name, run_day_ - engine.LatestAge, line.Keyword);
      }
    }
    line.WeekValue = week[k].first;
    line.MonthValue = month[k].first;
    // With no value old enough, Week or Month stays rcNone and the engine counts that keyword as
    // neither up, down nor same.
    if (week[k].first != kPointGap) line.Week = ChangeOf(line.Limit, week[k].first, line.Known);
    if (month[k].first != kPointGap) line.Month = ChangeOf(line.Limit, month[k].first, line.Known);
  }
  return lines;
}

TAnswerGlance TRankReportBuilder::AnswerGlanceOf(const EngineRows& engine, std::size_t keywords,
                                                 std::int32_t from_age, std::int32_t to_age) {
  TAnswerGlance glance;
  std::vector<std::int32_t> places;
  for (std::size_t r = 0; r < engine.PeriodAges.size(); ++r) {
    // Ages are half-open, so (LatestAge, LatestAge + 1) takes only the latest day's rows, and (0,
    // 7) takes the rows of the last 7 days.
    if (engine.PeriodAges[r] < from_age || engine.PeriodAges[r] >= to_age) continue;
    for (std::size_t k = 0; k < keywords; ++k) {
      const std::int32_t point = engine.Ranks[r * keywords + k];
      if (point > 0) places.push_back(point);
      // Answered counts both citing answers (a place) and "?" answers; gaps are counted in no
      // field.
      if (point > 0 || point == kPointNotFound) ++glance.Answered;
      if (point == kPointNoAnswer) ++glance.NoAnswer;
    }
  }
  glance.Cited = static_cast<int>(places.size());
  glance.MedianPlace = Median(std::move(places));
  return glance;
}

TRankReport TRankReportBuilder::Build(std::vector<TReportFailure> failures) const {
  TRankReport report;
  report.RunDate = run_day_;
  report.Days = days_;
  report.Failures = std::move(failures);

  std::size_t charts = 0;
  for (const SheetIndex& sheet : sheets_) charts += sheet.Keywords.size() * sheet.Engines.size();
  // The point budget is shared by all charts; for example 5000 charts get 400000 / 5000 = 80
  // points, clamped to the range 15 to 119.
  const auto wanted = static_cast<int>(std::clamp<std::size_t>(
      kPointBudget / std::max<std::size_t>(charts, 1), kMinPoints, kMaxPoints));
  // The slice width is rounded up: 365 days with 80 wanted points gives (365 + 79) / 80 = 5 days
  // per point and (365 + 4) / 5 = 73 points. A 30-day period with 119 wanted points gives 1 day
  // per point.
  report.DaysPerPoint = (days_ + std::min(wanted, days_) - 1) / std::min(wanted, days_);
  report.Points = (days_ + report.DaysPerPoint - 1) / report.DaysPerPoint;

  for (const SheetIndex& sheet : sheets_) {
    TReportSheet& out_sheet = report.Sheets.emplace_back();
    out_sheet.Name = sheet.Name;
    for (const EngineRows& engine : sheet.Engines) {
      TReportEngine& out_engine = out_sheet.Engines.emplace_back();
      out_engine.Name = engine.Name;
      out_engine.LatestDate = FormatDateYmd(run_day_ - engine.LatestAge);
      out_engine.Lines = BuildLines(sheet, engine, report.DaysPerPoint, report.Points);
      SetGlance(out_engine, report.Points);
      // Organic rows stop here. Answer rows also get their answer glances and ask totals.
      if (engine.Answer < 0) continue;
      out_engine.Answer = true;
      out_engine.AnswerOf = answer_rows_[static_cast<std::size_t>(engine.Answer)].Engine;
      const std::size_t keywords = sheet.Keywords.size();
      out_engine.AnswerToday =
          AnswerGlanceOf(engine, keywords, engine.LatestAge, engine.LatestAge + 1);
      out_engine.AnswerWeek = AnswerGlanceOf(engine, keywords, 0, kWeekDays);
      out_engine.AnswerMonth = AnswerGlanceOf(engine, keywords, 0, kMonthDays);
      for (const TReportLine& line : out_engine.Lines) {
        const TAskShare share = AskShare(line.Asks);
        out_engine.AsksCiting += share.Citing;
        out_engine.Asked += share.Asked;
      }
    }
    // The reordering has to come before the movers are indexed, because movers store engine
    // positions in the final order.
    PlaceAnswersBesideEngines(out_sheet.Engines);
    AddUncited(report, report.Sheets.size() - 1);
  }

  for (std::size_t s = 0; s < report.Sheets.size(); ++s) {
    for (std::size_t e = 0; e < report.Sheets[s].Engines.size(); ++e) {
      // Answer rows are left out of the movers; their citing is reported through Uncited and the
      // answer glances.
      if (report.Sheets[s].Engines[e].Answer) continue;  // their citing has lists of its own
      const auto& lines = report.Sheets[s].Engines[e].Lines;
      for (std::size_t l = 0; l < lines.size(); ++l) {
        if (MoverWeight(lines[l]) > 0) report.Movers.push_back({s, e, l});
      }
    }
  }
  const auto weight = [&report](const TReportMover& m) {
    return MoverWeight(report.Sheets[m.Sheet].Engines[m.Engine].Lines[m.Line]);
  };
  // A stable sort keeps sheet, engine and line order among equal weights before the list is cut to
  // kMaxMovers.
  std::stable_sort(
      report.Movers.begin(), report.Movers.end(),
      [&weight](const TReportMover& a, const TReportMover& b) { return weight(a) > weight(b); });
  if (report.Movers.size() > kMaxMovers) report.Movers.resize(kMaxMovers);
  return report;
}

}  // namespace korvan
