// The line chart of one keyword's ranks, as the "d" of an SVG path drawn in
// a box SparklineWidth() wide and kSparkHeight pixels high: rank 1 at the
// top, the scale (the keyword's limit, or a worse rank the cells hold)
// logarithmic down to kPlotBottom, "?" on a band below it from kBandTop (in
// its own lane when several lines share a chart), and a gap (no line) where a
// point has no answer. Points are a whole number of
// pixels apart, oldest at the left edge, newest at the right.
// Pure, thread-safe, never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvan {

constexpr int kSparkMaxWidth = 120;
constexpr int kSparkHeight = 32;
constexpr int kPlotBottom = 21;
constexpr int kBandTop = 25;

// The width of the box of a chart of `count` points.
int SparklineWidth(std::size_t count);

// `points` as TReportLine holds them (rank, kPointNotFound or kPointGap),
// oldest first; `limit` the rank at the foot of the scale (a worse point
// widens it). Lane `lane` of `lanes` (0 of 1: the band's middle) holds "?".
// Empty when no point has an answer.
std::string SparklinePath(const std::vector<std::int32_t>& points, int limit, int lane = 0,
                          int lanes = 1);

// The rank at the foot of the scale of a chart of `points`.
std::int32_t SparklineBottom(const std::vector<std::int32_t>& points, int limit);

}  // namespace korvan
