// Items handed on in time order with their source's order kept at equal
// times, whatever the budget of items held at once.
#include <sngdump/songtime/time_order.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sngdump {
namespace {

struct Item {
  Ticks time;
  int id;  // its place in the source's order
};

// The items of the given times, numbered in order.
std::vector<Item> items_at(const std::vector<Ticks>& times) {
  std::vector<Item> items;
  for (const Ticks t : times) items.push_back({t, static_cast<int>(items.size())});
  return items;
}

// What in_time_order hands on: the ids in order, each time's group closed
// by -1; and the most items held at a group.
struct HandedOn {
  std::vector<int> ids;
  std::size_t most_held = 0;
  int passes = 0;
};

HandedOn hand_on(const std::vector<Item>& source_items, std::size_t budget) {
  HandedOn got;
  TimeOrderRoom<Item> room;
  Ticks last = -1;
  in_time_order<Item>(
      [&](auto&& f) {
        ++got.passes;
        for (const Item& item : source_items) f(item);
      },
      [&](Ticks t, const auto& items) {
        EXPECT_GT(t, last);
        last = t;
        got.most_held = std::max(got.most_held, room.held.size());
        int count = 0;
        items.for_each([&](const Item& item) {
          EXPECT_EQ(item.time, t);
          got.ids.push_back(item.id);
          ++count;
        });
        // only() gives the item of a time that has one, when it is held.
        if (const Item* only = items.only()) {
          EXPECT_EQ(count, 1);
          EXPECT_EQ(only->id, got.ids.back());
        }
        got.ids.push_back(-1);
      },
      room, budget);
  return got;
}

std::vector<int> expected_ids(std::vector<Item> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.time < b.time; });
  std::vector<int> ids;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ids.push_back(items[i].id);
    if (i + 1 == items.size() || items[i + 1].time != items[i].time) ids.push_back(-1);
  }
  return ids;
}

TEST(TimeOrder, HandsOnInTimeOrderKeepingTheSourcesOrderAtEqualTimes) {
  std::vector<Ticks> reversed;
  for (Ticks t = 3000; t > 0; --t) reversed.push_back(t % 7 == 0 ? t - 1 : t);
  // A track's own events with pattern bars called into them: each bar of
  // 384 ticks has a run of pattern events, then its own events from its start.
  std::vector<Ticks> calls;
  for (Ticks bar = 0; bar < 40 * 384; bar += 384) {
    for (Ticks p = 0; p < 384; p += 48) calls.push_back(bar + p);
    for (Ticks p = 0; p < 384; p += 96) calls.push_back(bar + p);
  }
  // Bars of a track whose own events lie out of order, each followed by a
  // long pattern bar in order; and times in no order, many of them equal.
  std::vector<Ticks> short_and_long;
  std::vector<Ticks> scattered;
  for (Ticks bar = 0; bar < 30 * 384; bar += 384) {
    for (const Ticks p : {200, 24, 300, 24, 0, 510, 96}) short_and_long.push_back(bar + p);
    for (Ticks p = 0; p < 384; p += 2) short_and_long.push_back(bar + p);
  }
  for (Ticks i = 0; i < 5000; ++i) scattered.push_back(i * 197 % 508);
  std::vector<Ticks> one_time(500, 96);
  one_time.insert(one_time.begin(), {200, 5});
  one_time.push_back(0);
  struct Case {
    const char* what;
    std::vector<Ticks> times;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"in order", {0, 0, 1, 5, 5, 5, 9}},
      {"runs that overlap", {0, 96, 192, 48, 96, 300, 10, 96, 96}},
      {"falling", reversed},
      {"pattern bars in their bars", calls},
      {"short runs between long ones", short_and_long},
      {"scattered", scattered},
      {"hundreds at one time", one_time},
  };
  for (const Case& c : cases) {
    const std::vector<Item> items = items_at(c.times);
    for (const std::size_t budget :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{100000}}) {
      SCOPED_TRACE(std::string(c.what) + ", budget " + std::to_string(budget));
      const HandedOn got = hand_on(items, budget);
      EXPECT_EQ(got.ids, expected_ids(items));
      EXPECT_LE(got.most_held, budget);
      // A source that fits is read once.
      if (items.size() <= budget) {
        EXPECT_EQ(got.passes, 1);
      }
    }
  }
}

}  // namespace
}  // namespace sngdump
