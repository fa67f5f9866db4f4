// The note-offs of a track that wait for their tick go out by tick, then in
// the order their notes began, whatever order they were added in.
#include <sngdump/export/waiting_offs.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sngdump {
namespace {

// The (key, tick) of every waiting note-off, taken away in turn.
std::vector<std::pair<int, Ticks>> take_all(WaitingOffs& offs) {
  std::vector<std::pair<int, Ticks>> taken;
  while (!offs.empty()) {
    taken.emplace_back(offs.first_key(), offs.first_time());
    offs.take_first();
  }
  return taken;
}

TEST(WaitingOffs, GoOutByTickThenByTheOrderTheirNotesBegan) {
  WaitingOffs offs;
  offs.add(60, 500, 3);
  offs.add(61, 96, 7);
  offs.add(62, 96, 2);  // began before key 61's note: goes first at 96
  offs.add(63, 1 << 30, 4);
  offs.add(64, 0, 9);
  EXPECT_EQ(offs.first_key(), 64);
  offs.take_first();
  // Ended by a note-on at 96: after key 62, before key 61, by its order.
  offs.end_by(60, 96);
  // A later end changes nothing; neither does a key with none waiting.
  offs.end_by(63, (1 << 30) + 1);
  offs.end_by(70, 0);
  EXPECT_EQ(take_all(offs),
            (std::vector<std::pair<int, Ticks>>{{62, 96}, {60, 96}, {61, 96}, {63, 1 << 30}}));
}

TEST(WaitingOffs, EveryKeyAtOnceInTheirOrder) {
  // All 128 keys waiting, added from the highest, each note beginning after
  // the one before; two keys end at each tick, the higher one first, as its
  // note began first.
  WaitingOffs offs;
  for (int key = 127; key >= 0; --key) {
    offs.add(key, 1000 + key / 2 * 2, static_cast<std::uint64_t>(127 - key));
  }
  std::vector<std::pair<int, Ticks>> expected;
  for (int key = 0; key < 128; key += 2) {
    expected.emplace_back(key + 1, 1000 + key);
    expected.emplace_back(key, 1000 + key);
  }
  EXPECT_EQ(take_all(offs), expected);
  // Used again once empty.
  offs.add(5, 10, 200);
  offs.add(6, 10, 199);
  EXPECT_EQ(take_all(offs), (std::vector<std::pair<int, Ticks>>{{6, 10}, {5, 10}}));
}

}  // namespace
}  // namespace sngdump
