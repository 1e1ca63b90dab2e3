#include "workbook/save_pacing.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

using std::chrono::milliseconds;

TEST(SavePacingTest, SavesAreDeferredWhileRecentButNeverFallMoreThanFourTablesBehind) {
  SavePacing pacing;
  const SavePacing::Clock::time_point t0{};
  EXPECT_TRUE(pacing.SaveDue(t0));  // the first save is never deferred
  pacing.Saved(t0, t0 + milliseconds(100));

  // Within nine save durations of the last save's end the next one waits.
  EXPECT_FALSE(pacing.SaveDue(t0 + milliseconds(100 + 899)));
  EXPECT_TRUE(pacing.SaveDue(t0 + milliseconds(100 + 900)));

  // However quick the tables, the fifth one waiting is saved with them.
  for (int behind = 0; behind < SavePacing::kMaxTablesBehind; ++behind) {
    EXPECT_FALSE(pacing.SaveDue(t0 + milliseconds(200))) << behind;
    pacing.Deferred();
  }
  EXPECT_TRUE(pacing.SaveDue(t0 + milliseconds(200)));

  // A save starts the count again and its own duration sets the next pace.
  pacing.Saved(t0 + milliseconds(200), t0 + milliseconds(210));
  EXPECT_FALSE(pacing.SaveDue(t0 + milliseconds(299)));
  EXPECT_TRUE(pacing.SaveDue(t0 + milliseconds(300)));
}

}  // namespace
}  // namespace korvan
