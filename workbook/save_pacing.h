// When the changes of a closed table go to disk. Every save writes the whole
// book, so saving after each table would cost tables x book size; instead a
// save waits while the last one is recent compared with how long it took,
// which keeps saving a small share of the time, but never lets more than
// kMaxTablesBehind closed tables wait. The first save is never deferred.
//
// Pure logic over the times given; not thread-safe.
#pragma once

#include <chrono>

namespace korvan {

class SavePacing {
 public:
  using Clock = std::chrono::steady_clock;

  // A save is deferred while the time since the last one ended is shorter
  // than this many times its duration: saving then takes at most about a
  // tenth of the time.
  static constexpr int kIdleToSaveRatio = 9;
  static constexpr int kMaxTablesBehind = 4;

  // Whether the changes of a table closed at `now` are saved now.
  bool SaveDue(Clock::time_point now) const;
  // A table's changes were left for a later save.
  void Deferred() { ++behind_; }
  // A save ran from `started` to `ended`; nothing waits any more.
  void Saved(Clock::time_point started, Clock::time_point ended);

 private:
  bool saved_once_ = false;
  Clock::time_point last_end_{};
  Clock::duration last_duration_{};
  int behind_ = 0;
};

}  // namespace korvan
