// The ordered pool: results taken in item order whatever the timing, and
// with a budget, never more weight in flight than it allows (but for the
// one item the results wait for, which always goes).
#include "packer/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

TEST(OrderedPool, BudgetBoundsTheWeightInFlight) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> weights;
    std::uint64_t limit;
    bool kept_small;  // a result, once made, weighs 1
  };
  std::vector<std::uint64_t> mixed;
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) mixed.push_back(random() % 4 == 0 ? 40 + random() % 60 : 1 + random() % 5);
  const std::vector<Case> cases = {
      {"many light items", std::vector<std::uint64_t>(100, 1), 10, false},
      {"heavy and light mixed", mixed, 100, false},
      {"heavy and light, results lighter", mixed, 100, true},
      {"items heavier than the budget", std::vector<std::uint64_t>(12, 500), 100, false},
  };
  for (const Case& k : cases) {
    std::mutex mutex;
    std::uint64_t producing = 0, waiting = 0, most = 0;
    std::vector<std::size_t> order;
    std::vector<bool> made(k.weights.size());
    packer::Budget budget;
    budget.weight = [&](std::size_t i) { return k.weights[i]; };
    if (k.kept_small) budget.kept = [](std::size_t) -> std::uint64_t { return 1; };
    budget.limit = k.limit;
    packer::run_in_order<std::size_t>(
        k.weights.size(), 8, 16,
        [&](std::size_t i, unsigned) {
          {
            std::lock_guard lock(mutex);
            producing += k.weights[i];
            const std::uint64_t now = producing + waiting;
            // Beyond the limit only when this item alone is in flight.
            if (now > k.limit) {
              EXPECT_EQ(now, k.weights[i]) << k.name << " item " << i;
            }
            most = std::max(most, now);
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * (i % 7)));
          std::lock_guard lock(mutex);
          producing -= k.weights[i];
          waiting += k.kept_small ? 1 : k.weights[i];
          made[i] = true;
          return i;
        },
        [&](std::size_t i, std::size_t& result) {
          std::lock_guard lock(mutex);
          waiting -= k.kept_small ? 1 : k.weights[i];
          EXPECT_EQ(result, i);
          order.push_back(i);
        },
        {}, budget);
    EXPECT_EQ(order.size(), k.weights.size()) << k.name;
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << k.name;
    EXPECT_GT(most, 0u) << k.name;
  }
}

}  // namespace
