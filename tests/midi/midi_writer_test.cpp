// The pieces of a Standard MIDI File, byte for byte at their boundaries.
#include <sngdump/midi/midi_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sngdump/io/output_sink.h>

namespace sngdump {
namespace {

using MidiBytes = std::vector<std::uint8_t>;

TEST(MidiWriter, VariableLengthQuantitiesAtTheirBoundaries) {
  struct Case {
    std::uint32_t value;
    MidiBytes bytes;
  };
  // 442,880 ticks: 512 bars of 9/4 with a note of 511 ticks from position
  // 511 in the last bar reaches 442,368 + 1,022, the latest time a song has.
  const std::vector<Case> cases = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {443390, {0x9B, 0x87, 0x7E}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {VLQ_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::uint8_t at[VLQ_MAX_SIZE];
    EXPECT_EQ(MidiBytes(at, put_vlq(at, c.value)), c.bytes);
  }
}

TEST(MidiWriter, ChunkHeads) {
  std::uint8_t bytes[HEADER_CHUNK_SIZE + 1] = {};
  EXPECT_EQ(put_header_chunk(bytes, SMF_FORMAT_MULTI_TRACK, 3, 96) - bytes,
            static_cast<std::ptrdiff_t>(HEADER_CHUNK_SIZE));
  EXPECT_EQ(MidiBytes(bytes, bytes + HEADER_CHUNK_SIZE),
            (MidiBytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 96}));

  EXPECT_EQ(put_track_chunk_head(bytes, 0x12345678) - bytes,
            static_cast<std::ptrdiff_t>(TRACK_CHUNK_HEAD_SIZE));
  EXPECT_EQ(MidiBytes(bytes, bytes + TRACK_CHUNK_HEAD_SIZE),
            (MidiBytes{'M', 'T', 'r', 'k', 0x12, 0x34, 0x56, 0x78}));
}

TEST(MidiWriter, TrackEventsCarryDeltaTimesAndCountAsTheyAreWritten) {
  // The same events into a sink, a counter and chunk buffers: the counter
  // counts the bytes the sink gets.
  const auto write = [](auto& sink) {
    TrackEventWriter track(sink);
    track.meta_text(0, META_TRACK_NAME, "A");
    track.time_signature(0, 6, 8);
    track.set_tempo(0, 500000);
    track.channel_message(127, MIDI_NOTE_ON | 9, 36, 100);
    track.channel_message(255, MIDI_PROGRAM_CHANGE | 9, 0x85);  // data bytes keep 7 bits
    track.channel_message(16638, MIDI_NOTE_OFF | 9, 36, 64);
    track.meta_text(16638, META_MARKER, std::string(200, 'm'));  // a length of two bytes
    track.end_of_track(16638);
    EXPECT_EQ(track.last_tick(), 16638u);
  };
  std::string text;
  {
    OutputSink sink(text);
    write(sink);
  }
  ByteCounter counter;
  write(counter);
  // A chunk buffer keeps them while they fit, and counts them beyond.
  ChunkBuffer kept(1000);
  write(kept);
  ChunkBuffer full(200);
  write(full);
  const std::string expected =
      std::string{0x00,   '\xFF', 0x03,   0x01,   'A',                    //
                  0x00,   '\xFF', 0x58,   0x04,   6,    3,      24,   8,  //
                  0x00,   '\xFF', 0x51,   0x03,   0x07, '\xA1', 0x20,     //
                  0x7F,   '\x99', 36,     100,                            //
                  '\x81', 0x00,   '\xC9', 0x05,                           //
                  '\xFF', 0x7F,   '\x89', 36,     64,                     //
                  0x00,   '\xFF', 0x06,   '\x81', 0x48} +
      std::string(200, 'm') + std::string{0x00, '\xFF', 0x2F, 0x00};
  EXPECT_EQ(text, expected);
  EXPECT_EQ(counter.count(), expected.size());
  EXPECT_TRUE(kept.whole());
  EXPECT_EQ(kept.bytes(), expected);
  EXPECT_FALSE(full.whole());
  EXPECT_EQ(full.count(), expected.size());
  // Cleared, it keeps a chunk that fits again.
  full.clear();
  full.write("MTrk");
  EXPECT_TRUE(full.whole());
  EXPECT_EQ(full.bytes(), "MTrk");
}

}  // namespace
}  // namespace sngdump
