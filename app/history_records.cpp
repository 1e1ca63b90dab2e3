#include "app/history_records.h"

#include <algorithm>

#include "platform/sys/date_text.h"

namespace korvan {

namespace {

// What the file is read by at a time.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

const std::string_view kHistoryStart =
    "\xEF\xBB\xBF"
    "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果,网址\r\n";
const std::string_view kHistoryStartWithoutAddress =
    "\xEF\xBB\xBF"
    "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果\r\n";

THistoryRecords::THistoryRecords(std::ifstream& in, std::uint64_t offset) : in_(in), base_(offset) {
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
}

bool THistoryRecords::Next(std::string_view& record, std::uint64_t& offset) {
  std::size_t at = pos_;
  bool quoted = false;
  while (true) {
    const std::size_t end = buffer_.find('\n', at);
    if (end == std::string::npos) {
      buffer_.erase(0, pos_);
      base_ += pos_;
      at -= pos_;
      pos_ = 0;
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kChunk);
      in_.read(buffer_.data() + had, static_cast<std::streamsize>(kChunk));
      buffer_.resize(had + static_cast<std::size_t>(in_.gcount()));
      if (buffer_.size() == had) return false;
      continue;
    }
    if (std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(at),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(end), '"') %
            2 !=
        0) {
      quoted = !quoted;
    }
    at = end + 1;
    if (!quoted) {
      record = std::string_view(buffer_).substr(pos_, at - pos_);
      offset = base_ + pos_;
      pos_ = at;
      return true;
    }
  }
}

std::vector<std::string> HistoryFields(std::string_view record, std::size_t count) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (fields.size() < count) {
    std::string field;
    if (at < record.size() && record[at] == '"') {
      for (++at; at < record.size();) {
        if (record[at] != '"') {
          field += record[at++];
        } else if (at + 1 < record.size() && record[at + 1] == '"') {
          field += '"';
          at += 2;
        } else {
          ++at;  // the closing quote
          break;
        }
      }
    }
    const std::size_t comma = record.find(',', at);
    field += record.substr(at, comma == std::string_view::npos ? comma : comma - at);
    fields.push_back(std::move(field));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return fields;
}

std::optional<double> HistoryRecordDay(std::string_view record) {
  if (record.starts_with('"')) return ParseDateYmd(HistoryFields(record, 1)[0]);
  return ParseDateYmd(record.substr(0, record.find_first_of(",\r\n")));
}

std::string_view UnguardedField(std::string_view field) {
  if (field.size() < 2 || field[0] != '\'') return field;
  const char next = field[1];
  const bool guarded = std::string_view("=+-@\t\r").find(next) != std::string_view::npos ||
                       (next >= '0' && next <= '9');
  return guarded ? field.substr(1) : field;
}

}  // namespace korvan
