// The records of the history CSV beside the workbook (see app/run_history.h)
// as written and read back: its header, the reading of one record at a time
// (a quoted field may hold line breaks) and of a record's fields.
//
// Not thread-safe per reader; the functions are pure. Texts are UTF-8 as
// the file holds them.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The byte-order mark and header of the file, and those of files written
// before the column 网址 (read, and extended once by the next write).
extern const std::string_view kHistoryStart;
extern const std::string_view kHistoryStartWithoutAddress;

// The columns of a record, in the file's order.
enum THistoryColumn : std::size_t {
  hcDate,
  hcTime,
  hcSite,
  hcEngine,
  hcKeyword,
  hcRank,
  hcCell,
  hcOutcome,
  hcAddress,
  hcCount
};

// The records of a history file from an offset on, one at a time: a line,
// or several when a quoted field holds line breaks (a keyword written in
// two lines of its cell).
class THistoryRecords {
 public:
  THistoryRecords(std::ifstream& in, std::uint64_t offset);

  // The next whole record, its line end included, and where it begins;
  // false at the end of the file. The text lasts until the next call.
  bool Next(std::string_view& record, std::uint64_t& offset);

  // The file ends within a record: it was cut.
  bool Unended() const { return pos_ < buffer_.size(); }

 private:
  std::ifstream& in_;
  std::uint64_t base_;  // the offset of buffer_[0]
  std::string buffer_;
  std::size_t pos_ = 0;  // where the next record begins in buffer_
};

// The first `count` fields of a record, unquoted as CSV writes them; fewer
// when the record has fewer (a line written before the column 网址).
std::vector<std::string> HistoryFields(std::string_view record, std::size_t count);

// The day a record is of (its 日期); nothing for a date that is not a day.
std::optional<double> HistoryRecordDay(std::string_view record);

// A field as it was before the writing guarded it with a leading
// apostrophe (a text a spreadsheet would take for a formula or a date).
std::string_view UnguardedField(std::string_view field);

}  // namespace korvan
