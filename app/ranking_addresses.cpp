#include "app/ranking_addresses.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/history_records.h"
#include "platform/sys/date_text.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

// What the file is read by at a time, from its end.
constexpr std::size_t kChunk = 1 << 20;

// The lines of a part of a file from its last to its first, each without
// its line feed.
class TLinesBackward {
 public:
  TLinesBackward(std::ifstream& in, std::uint64_t begin, std::uint64_t end)
      : in_(in), begin_(begin), pos_(end) {}

  // The line before the one handed out last; false before the first. The
  // text lasts until the next call.
  bool Previous(std::string_view& line) {
    while (true) {
      const std::size_t feed = end_ == 0 ? std::string::npos : buffer_.rfind('\n', end_ - 1);
      if (feed != std::string::npos) {
        line = std::string_view(buffer_).substr(feed + 1, end_ - feed - 1);
        end_ = feed;
        return true;
      }
      if (pos_ == begin_) {
        if (first_given_) return false;
        first_given_ = true;
        line = std::string_view(buffer_).substr(0, end_);
        return true;
      }
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, pos_ - begin_));
      pos_ -= size;
      buffer_.resize(end_);
      buffer_.insert(0, size, '\0');
      in_.clear();
      in_.seekg(static_cast<std::streamoff>(pos_));
      if (!in_.read(buffer_.data(), static_cast<std::streamsize>(size))) return false;
      end_ = buffer_.size();
    }
  }

 private:
  std::ifstream& in_;
  std::uint64_t begin_;
  std::uint64_t pos_;   // the offset of buffer_[0]
  std::string buffer_;  // its first end_ bytes not handed out yet
  std::size_t end_ = 0;
  bool first_given_ = false;
};

// What the file tells of one site, engine and keyword's addresses.
struct TAddresses {
  double BeforeDay = 0;  // 0: no earlier day with an address yet
  std::string Before;
  std::string Today;
  std::int64_t Order = 0;        // the place of its first line of the run's day
  std::int64_t BeforePlace = 0;  // the place of the line of BeforeDay
  std::string Site, Engine, Keyword;
};

// Whether a record's last field (网址) is empty: most records of most
// files, passed over without reading their fields.
bool EndsWithoutAddress(std::string_view record) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  return record.empty() || record.back() == ',';
}

// The fields of a record without quotes, as views into it; false for one
// with quotes or of fewer fields (a line written before the column 网址).
bool PlainFields(std::string_view record, std::array<std::string_view, hcCount>& fields) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  if (record.find('"') != std::string_view::npos) return false;
  for (std::size_t i = 0; i + 1 < hcCount; ++i) {
    const std::size_t comma = record.find(',');
    if (comma == std::string_view::npos) return false;
    fields[i] = record.substr(0, comma);
    record.remove_prefix(comma + 1);
  }
  fields[hcCount - 1] = record;
  return true;
}

// The addresses of the days up to `run_day`, a record at a time in any
// order: of several lines of a keyword on a day, the one nearest the file's
// start wins.
class TAddressTally {
 public:
  explicit TAddressTally(double run_day) : run_day_(run_day) {}

  // Takes a record of `day` found at `place` (increasing with the offset).
  void Take(std::string_view record, double day, std::int64_t place) {
    if (day > run_day_ || EndsWithoutAddress(record)) return;
    std::array<std::string_view, hcCount> fields;
    std::vector<std::string> unquoted;
    if (!PlainFields(record, fields)) {
      unquoted = HistoryFields(record, hcCount);
      if (unquoted.size() < hcCount) return;
      std::copy(unquoted.begin(), unquoted.end(), fields.begin());
    }
    if (fields[hcAddress].empty()) return;
    key_.assign(fields[hcSite]).append(1, '\n').append(fields[hcEngine]).append(1, '\n');
    key_.append(fields[hcKeyword]);
    TAddresses& known = keywords_[key_];
    if (day == run_day_) {
      if (!known.Today.empty() && place > known.Order) return;
      known.Today = fields[hcAddress];
      known.Order = place;
      known.Site = UnguardedField(fields[hcSite]);
      known.Engine = UnguardedField(fields[hcEngine]);
      known.Keyword = UnguardedField(fields[hcKeyword]);
    } else if (day > known.BeforeDay || (day == known.BeforeDay && place < known.BeforePlace)) {
      known.BeforeDay = day;
      known.Before = fields[hcAddress];
      known.BeforePlace = place;
    }
  }

  // Whether every keyword of the run's day with an address has one of an
  // earlier day no later than `day`: lines of days before `day` change
  // nothing when the file is in day order.
  bool Settled(double day) const {
    if (day >= run_day_) return false;
    return std::all_of(keywords_.begin(), keywords_.end(), [day](const auto& entry) {
      return entry.second.Today.empty() || (entry.second.BeforeDay > day);
    });
  }

  std::vector<TAddressChange> Changes() {
    std::vector<std::pair<std::int64_t, TAddressChange>> changes;
    for (auto& entry : keywords_) {
      TAddresses& known = entry.second;
      if (known.Today.empty() || known.Before.empty() || known.Today == known.Before) continue;
      changes.push_back({known.Order,
                         {std::move(known.Site), std::move(known.Engine), std::move(known.Keyword),
                          known.BeforeDay, std::move(known.Before), std::move(known.Today)}});
    }
    std::sort(changes.begin(), changes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TAddressChange> ordered;
    for (auto& change : changes) ordered.push_back(std::move(change.second));
    return ordered;
  }

 private:
  double run_day_;
  std::unordered_map<std::string, TAddresses> keywords_;
  std::string key_;
};

// Reads the records from the file's end: until no earlier line can change
// the tally while the lines read are in day order (korvan writes its
// newest days after every older line), else to the file's start (a file
// sorted otherwise in a spreadsheet).
void TakeFromTheEnd(std::ifstream& in, std::uint64_t size, TAddressTally& tally) {
  TLinesBackward lines(in, kHistoryStart.size(), size);
  std::string_view line;
  std::string continued, record;
  // A line that begins with the same "yyyy/mm/dd," as the one before is of
  // its day and is not parsed again.
  std::string last_lead;
  std::optional<double> day;
  double earliest = std::numeric_limits<double>::max();
  bool in_order = true;
  std::int64_t place = 0;
  while (lines.Previous(line)) {
    if (line.empty() || line == "\r") continue;  // a blank line
    const std::string_view lead = line.substr(0, 11);
    if (lead != last_lead || !lead.ends_with(',')) {
      day = HistoryRecordDay(line);
      last_lead = lead;
    }
    if (!day) {  // a line within a quoted field, or one that is no record
      continued.insert(0, "\n" + std::string(line));
      continue;
    }
    if (*day > earliest) in_order = false;
    if (in_order && *day < earliest && tally.Settled(*day)) return;
    earliest = std::min(earliest, *day);
    if (continued.empty()) {
      tally.Take(line, *day, --place);
      continue;
    }
    record.assign(line).append(continued);
    continued.clear();
    tally.Take(record, *day, --place);
  }
}

}  // namespace

std::vector<TAddressChange> RankingAddressChanges(const std::string& history_path,
                                                  double run_date) {
  std::ifstream in(FsPath(history_path), std::ios::binary);
  std::string start(kHistoryStart.size(), '\0');
  if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) ||
      start != kHistoryStart) {
    return {};
  }
  std::error_code ec;
  std::uint64_t size = std::filesystem::file_size(FsPath(history_path), ec);
  if (ec || size <= kHistoryStart.size()) return {};
  in.seekg(static_cast<std::streamoff>(size - 1));
  if (in.get() == '\n') --size;  // the last record's line end
  TAddressTally tally(DateOnly(run_date));
  TakeFromTheEnd(in, size, tally);
  return tally.Changes();
}

}  // namespace korvan
