/*
 * Builds the "d" text of an SVG path for one rank chart. Each point gets an x a fixed step apart
 * and a y on a logarithmic rank scale from the top, or a height in its lane of the "?" band. A gap
 * point ends the current piece of line. Each piece opens with an absolute move followed by
 * relative line offsets.
 */
#include "app/rank_sparkline.h"

#include <algorithm>
#include <cmath>

#include "app/rank_report.h"

namespace korvan {

namespace {

constexpr int kPlotTop = 2;

// Relative coordinates need no separator before a minus sign or after the
// command letter.
void AppendNumber(std::string& d, int value) {
  // A minus sign already separates two numbers, and so does the 'l' that follows the move, so a
  // space goes in only before a non-negative value: appending 4 and then -3 after "M1 5l" gives
  // "M1 5l4-3".
  if (value >= 0 && !d.empty() && d.back() != 'l') d += ' ';
  d += std::to_string(value);
}

int Step(std::size_t count) {
  // Spreads the points over at most kSparkMaxWidth less a pixel of margin on each side; for 5
  // points the step is (120 - 2) / 4 = 29, and for 0 or 1 point the divisor is clamped to 1.
  return std::max(1, (kSparkMaxWidth - 2) / std::max(static_cast<int>(count) - 1, 1));
}

}  // namespace

int SparklineWidth(std::size_t count) {
  // 5 points give 29 * 4 + 2 = 118 pixels, the first point at x = 1 and the last at x = 117.
  return Step(count) * std::max(static_cast<int>(count) - 1, 0) + 2;
}

std::int32_t SparklineBottom(const std::vector<std::int32_t>& points, int limit) {
  // A bottom of at least 2 keeps log(worst) above zero, so the scale in SparklinePath never
  // divides by zero.
  std::int32_t worst = std::max(limit, 2);
  for (std::int32_t point : points) worst = std::max(worst, point);
  return worst;
}

std::string SparklinePath(const std::vector<std::int32_t>& points, int limit, int lane, int lanes) {
  const int count = static_cast<int>(points.size());
  const std::int32_t worst = SparklineBottom(points, limit);
  // With lane 0 of 1 this is 25 + 7 / 2 = 28, the band's middle; more lanes spread the engines'
  // "?" marks down the band.
  const int not_found_y = kBandTop + (lane + 1) * (kSparkHeight - kBandTop) / (lanes + 1);
  // Rank 1 has log 0 and so lands on kPlotTop, and the bottom rank lands on kPlotBottom; for a
  // bottom of 100, rank 100 gives 2 + 19 = 21.
  const double scale = (kPlotBottom - kPlotTop) / std::log(static_cast<double>(worst));
  const int step = Step(points.size());

  std::string d;
  int last_x = 0;
  int last_y = 0;
  int run = 0;  // points in the current piece of line
  const auto end_piece = [&d, &run] {
    if (run == 1) d += "0 0";  // a lone point: a dot through the round line cap
    run = 0;
  };
  for (int i = 0; i < count; ++i) {
    const std::int32_t point = points[i];
    if (point == kPointGap) {
      end_piece();
      continue;
    }
    const int x = 1 + step * i;
    const int y = point == kPointNotFound
                      ? not_found_y
                      : kPlotTop + static_cast<int>(std::lround(scale * std::log(point)));
    if (run == 0) {
      d += 'M' + std::to_string(x) + ' ' + std::to_string(y) + 'l';
    } else {
      AppendNumber(d, x - last_x);
      AppendNumber(d, y - last_y);
    }
    ++run;
    last_x = x;
    last_y = y;
  }
  end_piece();
  return d;
}

}  // namespace korvan
