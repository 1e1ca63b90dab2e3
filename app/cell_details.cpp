#include "app/cell_details.h"

#include <cmath>
#include <map>
#include <tuple>

namespace korvan {

namespace {

using Key = std::tuple<std::string, std::string, long, std::string>;

std::map<Key, TCellDetail>& Notes() {
  static std::map<Key, TCellDetail> notes;
  return notes;
}

Key KeyOf(const std::string& host, const std::string& engine, double day,
          const std::string& keyword) {
  return {host, engine, static_cast<long>(std::floor(day)), keyword};
}

}  // namespace

void NoteCellDetail(const std::string& host, const std::string& engine, double day,
                    const std::string& keyword, const TCellDetail& detail) {
  Notes()[KeyOf(host, engine, day, keyword)] = detail;
}

const TCellDetail* FindCellDetail(const std::string& host, const std::string& engine, double day,
                                  const std::string& keyword) {
  const auto found = Notes().find(KeyOf(host, engine, day, keyword));
  return found == Notes().end() ? nullptr : &found->second;
}

void ForgetCellDetails() { Notes().clear(); }

}  // namespace korvan
