#include "workbook/save_pacing.h"

namespace korvan {

bool SavePacing::SaveDue(Clock::time_point now) const {
  if (!saved_once_ || behind_ >= kMaxTablesBehind) return true;
  return now - last_end_ >= kIdleToSaveRatio * last_duration_;
}

void SavePacing::Saved(Clock::time_point started, Clock::time_point ended) {
  saved_once_ = true;
  last_end_ = ended;
  last_duration_ = ended - started;
  behind_ = 0;
}

}  // namespace korvan
