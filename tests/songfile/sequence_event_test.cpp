// The fields of a sequence event, each taken from its four bytes.
#include <sngdump/songfile/sequence_event.h>

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace sngdump {
namespace {

// Takes the four bytes in file order, so a test row reads like a hex dump. The rows below share
// one layout: byte 0 holds the low eight bits of the position and bit 0 of byte 1 its ninth, which
// leaves the upper seven bits of byte 1 for the note flag with the velocity, or for the kind.
SequenceEvent event(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return SequenceEvent{{b0, b1, b2, b3}};
}

// A note has bit 7 of byte 1 set and its velocity in bits 1 to 6 of that byte: 0xE4 & 0x7E is 100.
// The note number sits above the length's ninth bit in byte 3, so 0x78 >> 1 is 60, and 0x7F gives
// note 63 with 256 added to the length 0x31, which makes 305.
TEST(SequenceEvent, NoteFields) {
  struct Case {
    SequenceEvent e;
    int position, velocity, length, note;
    // Rows that leave these two out expect an ordinary note. The last row relies on this: position
    // 254 is no continuation although length 254 is a tie, and length 511 is no tie although it
    // lies next to 510.
    bool tied = false, continuation = false;
  };
  const std::vector<Case> cases = {
      {event(0x60, 0xE4, 0xC0, 0x78), 96, 100, 192, 60},
      // Bit 8 of the position from byte 1, bit 8 of the length from byte 3.
      {event(0x2C, 0xFF, 0x31, 0x7F), 300, 126, 305, 63},
      {event(0x00, 0x80, 0x00, 0x00), 0, 0, 0, 0},
      // The lengths 254 and 510 are TIE, and so is the position 510.
      {event(0x00, 0x80, 0xFE, 0x78), 0, 0, 254, 60, true},
      {event(0xFE, 0x81, 0xFE, 0x79), 510, 0, 510, 60, true, true},
      {event(0xFE, 0x81, 0xFE, 0x78), 510, 0, 254, 60, true, true},
      {event(0xFE, 0x81, 0x60, 0x78), 510, 0, 96, 60, false, true},
      {event(0xFE, 0x80, 0xFF, 0x79), 254, 0, 511, 60},
  };
  for (const Case& c : cases) {
    // The rows have no names, so a failure is traced by its bytes.
    SCOPED_TRACE(testing::PrintToString(c.e.bytes));
    EXPECT_TRUE(c.e.is_note());
    EXPECT_EQ(c.e.position(), c.position);
    EXPECT_EQ(c.e.velocity(), c.velocity);
    EXPECT_EQ(c.e.length(), c.length);
    EXPECT_EQ(c.e.note_number(), c.note);
    EXPECT_EQ(c.e.is_tied(), c.tied);
    EXPECT_EQ(c.e.is_continuation(), c.continuation);
    EXPECT_FALSE(c.e.is_bar());
  }
}

// The kind is byte 1 without its lowest bit: 0x10 >> 1 is 8, a bend, and 0x21 >> 1 is 16, an
// aftertouch whose position has its ninth bit set. Kind 9 differs from bend in one bit alone, so a
// reader that tested only some of the bits would take it for a bend.
TEST(SequenceEvent, KindsAreMatchedOverAllSevenBits) {
  struct Case {
    SequenceEvent e;
    std::optional<EventKind> kind;
  };
  const std::vector<Case> cases = {
      {event(0x00, 0x10, 0, 0), EventKind::bend},
      {event(0x00, 0x21, 0, 0), EventKind::aftertouch},
      {event(0x00, 0x30, 0, 0), EventKind::program},
      {event(0x00, 0x41, 0, 0), EventKind::control},
      {event(0x00, 0x60, 0, 0), EventKind::bar},
      {event(0x00, 0x71, 0, 0), EventKind::end_track},
      {event(0x00, 0x00, 0, 0), std::nullopt},  // kind 0, four zero bytes
      {event(0x00, 0x50, 0, 0), std::nullopt},  // kind 40
      {event(0x00, 0x12, 0, 0), std::nullopt},  // kind 9
      {event(0x00, 0x7F, 0, 0), std::nullopt},  // kind 63
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.e.bytes));
    EXPECT_FALSE(c.e.is_note());
    EXPECT_EQ(c.e.recognised_kind(), c.kind);
    // An empty optional compares unequal to any kind, so the unrecognised rows expect false here
    // too.
    EXPECT_EQ(c.e.is_bar(), c.kind == EventKind::bar);
  }
}

// The amount is byte 3 times 128 plus byte 2, less 8192: 0x00 0x40 gives 64 * 128 - 8192 = 0, and
// 0x7F 0x3F gives 8191 - 8192 = -1. With both bytes 0xFF the sum is 0x807F; its low fourteen bits
// are 127, and 127 - 8192 is the expected -8065.
TEST(SequenceEvent, BendConversion) {
  struct Case {
    std::uint8_t b2, b3;
    int bend;
  };
  const std::vector<Case> cases = {
      {0x00, 0x40, 0},
      {0x00, 0x00, -8192},
      {0x7F, 0x7F, 8191},
      // Whole bytes: raw 0x807F is negative as a 16-bit number.
      {0xFF, 0xFF, -8065},
      {0x01, 0x40, 1},
      {0x7F, 0x3F, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.b2} << " " << int{c.b3});
    EXPECT_EQ(event(0x00, 0x10, c.b2, c.b3).bend(), c.bend);
  }
}

// Bytes 2 and 3 mean something different for each kind. Aftertouch and the end value read them as
// one signed little-endian number, so 0xFF 0xFF is -1.
TEST(SequenceEvent, OperandFields) {
  const SequenceEvent aftertouch = event(0x30, 0x20, 0xFF, 0xFF);
  EXPECT_EQ(aftertouch.position(), 48);
  EXPECT_EQ(aftertouch.aftertouch(), -1);

  const SequenceEvent tempo = event(0x00, 0x40, 0x6B, 0x5A);
  EXPECT_TRUE(tempo.is_tempo());
  EXPECT_EQ(tempo.controller_value(), 90);
  // The stored byte counts from 30, so 90 means 120 and the highest byte, 255, gives 285, a tempo
  // that no longer fits in one byte.
  EXPECT_EQ(tempo.tempo(), 120);
  EXPECT_EQ(event(0x00, 0x40, 0x6B, 0xFF).tempo(), 285);

  const SequenceEvent control = event(0xC0, 0x40, 0x07, 0x64);
  EXPECT_FALSE(control.is_tempo());
  EXPECT_EQ(control.position(), 192);
  EXPECT_EQ(control.controller(), 7);
  EXPECT_EQ(control.controller_value(), 100);

  // The low byte comes first and the result is unsigned: 0x8009 must not turn negative.
  EXPECT_EQ(event(0x00, 0x30, 0x09, 0x80).program_code(), 0x8009);

  // Byte 3 of a bar is split in two: 0xD3 has the mark 3 in its top two bits and the meter code
  // 0x13, which is 19, in the low six. The bar index uses the nine bits that hold the position in
  // other kinds.
  const SequenceEvent bar = event(0x04, 0x60, 0x07, 0xD3);
  EXPECT_EQ(bar.bar_index(), 4);
  EXPECT_EQ(bar.pattern_number(), 7);
  EXPECT_EQ(bar.meter_code(), 19);
  EXPECT_EQ(bar.pattern_mark(), 3);
  for (const auto& [b3, mark] : {std::pair{0x13, 0}, {0x53, 1}, {0x93, 2}}) {
    const SequenceEvent marked = event(0x04, 0x60, 0x07, static_cast<std::uint8_t>(b3));
    EXPECT_EQ(marked.pattern_mark(), mark);
    EXPECT_EQ(marked.meter_code(), 19);
  }
  EXPECT_EQ(event(0xFF, 0x61, 0x00, 0x13).bar_index(), 511);

  EXPECT_EQ(event(0x00, 0x70, 0xFF, 0xFF).end_value(), -1);
}

// Each encoder gives the bytes the decoding reads back as the same fields.
TEST(SequenceEvent, NotesEncodeTheirFieldsAndBackAgain) {
  // The fields stand in the order of the arguments of SequenceEvent::note, which differs from the
  // order they are packed in. The row 511, 2, 511, 127 sets both ninth bits, so byte 1 is 0x80 + 2
  // + 1 = 0x83.
  struct Case {
    std::uint16_t position;
    std::uint8_t velocity;
    std::uint16_t length;
    std::uint8_t note;
    std::array<std::uint8_t, EVENT_SIZE> bytes;
  };
  const std::vector<Case> cases = {
      {96, 100, 192, 60, {0x60, 0xE4, 0xC0, 0x78}}, {300, 126, 305, 63, {0x2C, 0xFF, 0x31, 0x7F}},
      {0, 0, 0, 0, {0x00, 0x80, 0x00, 0x00}},       {511, 2, 511, 127, {0xFF, 0x83, 0xFF, 0xFF}},
      {510, 64, 510, 36, {0xFE, 0xC1, 0xFE, 0x49}},  // TIE position and TIE length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const SequenceEvent e = SequenceEvent::note(c.position, c.velocity, c.length, c.note);
    EXPECT_EQ(e.bytes, c.bytes);
    EXPECT_TRUE(e.is_note());
    EXPECT_EQ(e.position(), c.position);
    EXPECT_EQ(e.velocity(), c.velocity);
    EXPECT_EQ(e.length(), c.length);
    EXPECT_EQ(e.note_number(), c.note);
  }
  // An odd velocity keeps its even bits: 1 is stored as 0, 127 as 126.
  EXPECT_EQ(SequenceEvent::note(0, 1, 0, 60).velocity(), 0);
  EXPECT_EQ(SequenceEvent::note(0, 127, 0, 60).velocity(), 126);
}

TEST(SequenceEvent, OtherKindsEncodeTheirFieldsAndBackAgain) {
  using Bytes4 = std::array<std::uint8_t, EVENT_SIZE>;

  // Encoding adds 8192 and splits the sum into seven-bit halves, the low one first: -1 becomes
  // 8191, stored as 0x7F 0x3F. The first element names the pair type, which lets the others be
  // bare braces.
  for (const auto& [amount, bytes] : {std::pair<std::int16_t, Bytes4>{0, {0x30, 0x10, 0x00, 0x40}},
                                      {-8192, {0x30, 0x10, 0x00, 0x00}},
                                      {8191, {0x30, 0x10, 0x7F, 0x7F}},
                                      {-1, {0x30, 0x10, 0x7F, 0x3F}}}) {
    SCOPED_TRACE(amount);
    const SequenceEvent bend = SequenceEvent::bend(48, amount);
    EXPECT_EQ(bend.bytes, bytes);
    EXPECT_EQ(bend.recognised_kind(), EventKind::bend);
    EXPECT_EQ(bend.bend(), amount);
    EXPECT_EQ(bend.position(), 48);
  }

  const SequenceEvent aftertouch = SequenceEvent::aftertouch(300, -1);
  EXPECT_EQ(aftertouch.bytes, (Bytes4{0x2C, 0x21, 0xFF, 0xFF}));
  EXPECT_EQ(aftertouch.recognised_kind(), EventKind::aftertouch);
  EXPECT_EQ(aftertouch.position(), 300);
  EXPECT_EQ(aftertouch.aftertouch(), -1);

  const SequenceEvent program = SequenceEvent::program(0, 0x0207);
  EXPECT_EQ(program.bytes, (Bytes4{0x00, 0x30, 0x07, 0x02}));
  EXPECT_EQ(program.recognised_kind(), EventKind::program);
  EXPECT_EQ(program.program_code(), 0x0207);

  const SequenceEvent control = SequenceEvent::control(192, 7, 100);
  EXPECT_EQ(control.bytes, (Bytes4{0xC0, 0x40, 0x07, 0x64}));
  EXPECT_EQ(control.recognised_kind(), EventKind::control);
  EXPECT_FALSE(control.is_tempo());
  EXPECT_EQ(control.controller(), 7);
  EXPECT_EQ(control.controller_value(), 100);

  // These are the two ends of the tempo range and a value between them. Position 511 makes byte 1
  // 0x41, so the tempo test has to hold with the ninth position bit set.
  for (const auto& [tempo, value] : {std::pair{30, 0}, {120, 90}, {285, 255}}) {
    SCOPED_TRACE(tempo);
    const SequenceEvent e = SequenceEvent::tempo(511, tempo);
    EXPECT_EQ(e.bytes, (Bytes4{0xFF, 0x41, TEMPO_CONTROLLER, static_cast<std::uint8_t>(value)}));
    EXPECT_TRUE(e.is_tempo());
    EXPECT_EQ(e.controller_value() + TEMPO_OFFSET, tempo);
  }

  struct BarCase {
    std::uint16_t index;
    std::uint8_t meter, mark, pattern;
    Bytes4 bytes;
  };
  // The rows go from the smallest fields to the widest: meter 63 fills its six bits, and with mark
  // 1 above it the last byte is 64 + 63 = 0x7F.
  for (const BarCase& c : {BarCase{0, 19, 0, 0, {0x00, 0x60, 0x00, 0x13}},
                           BarCase{4, 19, 3, 7, {0x04, 0x60, 0x07, 0xD3}},
                           BarCase{511, 63, 1, 99, {0xFF, 0x61, 0x63, 0x7F}}}) {
    SCOPED_TRACE(c.index);
    const SequenceEvent bar = SequenceEvent::bar(c.index, c.meter, c.mark, c.pattern);
    EXPECT_EQ(bar.bytes, c.bytes);
    EXPECT_EQ(bar.recognised_kind(), EventKind::bar);
    EXPECT_EQ(bar.bar_index(), c.index);
    EXPECT_EQ(bar.meter_code(), c.meter);
    EXPECT_EQ(bar.pattern_mark(), c.mark);
    EXPECT_EQ(bar.pattern_number(), c.pattern);
  }

  // Without an argument the end value is 0.
  EXPECT_EQ(SequenceEvent::end_track().bytes, (Bytes4{0x00, 0x70, 0x00, 0x00}));
  const SequenceEvent end = SequenceEvent::end_track(-2);
  EXPECT_EQ(end.recognised_kind(), EventKind::end_track);
  EXPECT_EQ(end.end_value(), -2);
}

}  // namespace
}  // namespace sngdump
