// The notes of a track in the order of their note-ons with their ends once
// overlaps are ended, whatever the room that the time order and the waiting
// notes are given: the notes that play_track gives, in its order.
#include <sngdump/songtime/ended_notes.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <vector>

#include "song_builder.h"
#include "songtime_test_support.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::EventBytes;
using support::events;
using support::SongBuilder;
using namespace support::build;
using namespace testing_songtime;

constexpr int V = 100;

// The notes of a played track, in its time order.
std::vector<Played> notes_of(const TrackPlay& play) {
  std::vector<Played> notes = played_of(play);
  std::erase_if(notes, [](const Played& p) { return p.kind != PlayedKind::note; });
  return notes;
}

// 200 bars: a note held through each bar from its start, tied on for ten
// bars now and then, under many short notes of other keys and of its own.
Bytes long_notes_under_short_ones() {
  Bytes bytes;
  const auto add = [&](const EventBytes& e) { bytes.insert(bytes.end(), e.begin(), e.end()); };
  for (int b = 0; b < 200; ++b) {
    add(bar(b + 1, METER_4_4));
    const bool tied = b % 10 != 9;
    if (b % 10 != 0) add(note(TIE_POSITION, 40, V, tied ? TIE_SHORT : BEAT));
    if (b % 10 == 0) add(note(0, 40, V, TIE_SHORT));
    for (int i = 0; i < 12; ++i) add(note(i * 32, 50 + (b + i) % 20, V, 20 + i));
    if (b % 7 == 3) add(note(BEAT, 40, V, 10));  // ends the held note early
    if (b % 5 == 1) add(note(at(4), 41, V, 500));
  }
  return bytes;
}

TEST(EndedNotes, TheNotesOfPlayTrackWhateverTheRoom) {
  struct Case {
    const char* what;
    Bytes track;
    std::map<int, Bytes> patterns;
  };
  const std::vector<Case> cases = {
      {"a later note-on ends an earlier note of its key, touching notes do not overlap",
       events({bar(1, METER_4_4), note(0, 60, V, 200), note(100, 60, V, EIGHTH),
               note(0, 62, V, 300), note(300, 62, V, 10), note(310, 62, V, 10)}),
       {}},
      {"stored out of time order, two at one tick, one of no length",
       events({bar(1, METER_4_4), note(200, 60, V, 100), note(0, 60, V, 300), note(50, 61, V, 0),
               note(0, 61, V, 100), note(0, 61, V, 50)}),
       {}},
      {"a tie chain ended within the chain",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(0, 60, V, EIGHTH), note(TIE_POSITION, 60, V, BEAT)}),
       {}},
      {"pattern notes end the track's own",
       events({bar(1, METER_4_4, PATTERN, 0), note(0, 36, V, 500), bar(2, METER_4_4, PATTERN, 0),
               note(TIE_POSITION, 38, V, 20)}),
       {{0, events({bar(1, METER_4_4), note(BEAT, 36, V, TIE_SHORT), note(at(3), 38, V, 10)})}}},
      {"long notes hold back many short ones", long_notes_under_short_ones(), {}},
  };
  struct Room {
    std::size_t order;
    std::size_t waiting;
  };
  const Room rooms[] = {{std::size_t{1} << 18, ENDED_NOTES_WAITING}, {3, 1}, {1, 2}, {64, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<StreamSlot, Bytes> streams = {{0, c.track}};
    for (const auto& [p, bytes] : c.patterns) streams[FIRST_PATTERN_SLOT + p] = bytes;
    const SongImage image = read_image(SongBuilder().streams(streams).bytes());
    PatternBank bank(image);
    const std::vector<Played> want = notes_of(play_track(time_stream(image.stream(0)), &bank));
    ASSERT_FALSE(want.empty());
    const TrackPlayer player(image.stream(0), &bank);
    for (const Room& room : rooms) {
      SCOPED_TRACE(testing::Message() << "order " << room.order << " waiting " << room.waiting);
      TimeOrderRoom<PlayedEvent> held;
      std::vector<Played> got;
      for_each_ended_note(player, held, room.order, room.waiting, [&](const PlayedEvent& e) {
        got.push_back({e.kind, e.event.note_number(), e.time, e.end, e.from_pattern});
      });
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
}  // namespace sngdump
