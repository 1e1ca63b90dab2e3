#include "query/proxy_pool.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvan {
namespace {

using Clock = TProxyPool::Clock;

TEST(ProxyPoolTest, RequestsSideBySideEachClaimAnEntryOfTheirOwn) {
  TProxyPool pool(std::vector<TProxy>(2), std::chrono::seconds(1), std::chrono::minutes(30));
  const Clock::time_point now = Clock::now();
  const auto first = pool.Next({}, now, true);
  const auto second = pool.Next({}, now, true);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Index, second->Index);
  // Both in use: none to take, though none is set aside.
  EXPECT_FALSE(pool.Next({}, now, true));
  EXPECT_FALSE(pool.AllSetAside());
  // One refused and rests; the other is still in use: the resting one is
  // not taken while the other only waits to be free.
  pool.NoteRefusal(first->Index, now);
  pool.Asked(first->Index, now);
  EXPECT_FALSE(pool.Next({}, now, true));
  pool.Asked(second->Index, now);
  const auto third = pool.Next({}, now, true);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Index, second->Index);
  EXPECT_FALSE(third->Resting);
  pool.Release(third->Index);
  // Without claims nothing is held: the same entry comes again.
  EXPECT_EQ(pool.Next({}, now)->Index, second->Index);
  EXPECT_EQ(pool.Next({}, now)->Index, second->Index);
}

}  // namespace
}  // namespace korvan
