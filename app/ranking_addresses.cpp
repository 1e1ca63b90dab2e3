#include "app/ranking_addresses.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/history_records.h"
#include "platform/sys/date_text.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

// What the file tells of one site, engine and keyword's addresses.
struct TAddresses {
  double BeforeDay = 0;  // 0: no earlier day with an address yet
  std::string Before;
  std::string Today;
  std::size_t Order = 0;  // the place of its first line of the run's day
  std::string Site, Engine, Keyword;
};

// Whether a record's last field (网址) is empty: most records of most
// files, passed over without reading their fields.
bool EndsWithoutAddress(std::string_view record) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  if (record.ends_with('\r')) record.remove_suffix(1);
  return record.empty() || record.back() == ',';
}

}  // namespace

std::vector<TAddressChange> RankingAddressChanges(const std::string& history_path,
                                                  double run_date) {
  const double run_day = DateOnly(run_date);
  std::ifstream in(FsPath(history_path), std::ios::binary);
  std::string start(kHistoryStart.size(), '\0');
  if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) ||
      start != kHistoryStart) {
    return {};
  }
  std::unordered_map<std::string, TAddresses> keywords;
  std::size_t today = 0;
  THistoryRecords reader(in, kHistoryStart.size());
  std::string_view record;
  std::uint64_t offset = 0;
  // A record that begins with the same "yyyy/mm/dd," as the one before is of
  // its day and is not parsed again.
  std::string last_lead;
  std::optional<double> day;
  std::string key;
  while (reader.Next(record, offset)) {
    if (EndsWithoutAddress(record)) continue;
    const std::string_view lead = record.substr(0, 11);
    if (lead != last_lead || !lead.ends_with(',')) {
      day = HistoryRecordDay(record);
      last_lead = lead;
    }
    if (!day || *day > run_day) continue;
    std::vector<std::string> fields = HistoryFields(record, hcCount);
    if (fields.size() < hcCount || fields[hcAddress].empty()) continue;
    key.assign(fields[hcSite]).append(1, '\n').append(fields[hcEngine]).append(1, '\n');
    key.append(fields[hcKeyword]);
    TAddresses& known = keywords[key];
    if (*day == run_day) {
      if (known.Today.empty()) {
        known.Today = std::move(fields[hcAddress]);
        known.Order = today++;
        known.Site = UnguardedField(fields[hcSite]);
        known.Engine = UnguardedField(fields[hcEngine]);
        known.Keyword = UnguardedField(fields[hcKeyword]);
      }
    } else if (*day > known.BeforeDay) {
      known.BeforeDay = *day;
      known.Before = std::move(fields[hcAddress]);
    }
  }
  std::vector<std::pair<std::size_t, TAddressChange>> changes;
  for (auto& entry : keywords) {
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

}  // namespace korvan
