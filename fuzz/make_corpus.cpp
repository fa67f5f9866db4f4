// make_corpus DIR: writes the seed corpus of the fuzz targets, all of it made
// here with the song file and MIDI file builders: DIR/listing holds song files
// (the bundled examples, every edge of the front part and of the stream rules,
// streams of every event kind), DIR/formatters holds call sequences for the
// formatter target, DIR/json, DIR/midi and DIR/svg the song files again for
// the JSON, MIDI and picture targets, DIR/import MIDI files for the import
// target (the exports of those song files, and files for the edges of the way
// back), DIR/copy copies between two song files for the copy target (the
// examples into each other, every song file of DIR/listing into a blank file
// and into the demo, and the edges of the numbering of patterns). The
// directories are emptied first.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "copy_input.h"
#include "formatter_ops.h"
#include "listing_input.h"
#include "midi_builder.h"
#include "song_builder.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>

namespace {

namespace fs = std::filesystem;
using sngdump::DATA_START;
using sngdump::support::Bytes;
using sngdump::support::EventBytes;
using sngdump::support::events;
using sngdump::support::SetupFields;
using sngdump::support::SongBuilder;
using Op = sngdump::fuzz::FormatterOp;

// Events of every kind, as their four bytes in file order.
constexpr EventBytes BAR = {0x00, 0x60, 0x00, 0x13};
constexpr EventBytes BAR_PATTERN_H = {0x04, 0x60, 0x07, 0xD3};
constexpr EventBytes BAR_PATTERN_1 = {0x04, 0x60, 0x07, 0x53};
constexpr EventBytes BAR_PATTERN_2 = {0xFF, 0x61, 0xFF, 0xBF};
constexpr EventBytes NOTE = {0x60, 0xE4, 0xC0, 0x78};
constexpr EventBytes NOTE_HIGH_BITS = {0x2C, 0xFF, 0x31, 0x7F};
constexpr EventBytes NOTE_TIE_LENGTH = {0x00, 0x80, 0xFE, 0x01};
constexpr EventBytes NOTE_TIE_POSITION = {0xFE, 0x81, 0x60, 0x78};
constexpr EventBytes NOTE_ZERO = {0x00, 0x80, 0x00, 0x00};
constexpr EventBytes BEND = {0x00, 0x10, 0x00, 0x40};
constexpr EventBytes BEND_FF = {0x00, 0x11, 0xFF, 0xFF};
constexpr EventBytes AFTERTOUCH = {0x30, 0x20, 0x40, 0x00};
constexpr EventBytes AFTERTOUCH_NEGATIVE = {0x30, 0x20, 0xFF, 0xFF};
constexpr EventBytes PROGRAM = {0x00, 0x30, 0x07, 0x02};
constexpr EventBytes PROGRAM_NEGATIVE = {0x00, 0x30, 0x09, 0x80};
constexpr EventBytes PROGRAM_UNUSED_BANK = {0x00, 0x30, 0x40, 0x02};
constexpr EventBytes TEMPO = {0x00, 0x40, 0x6B, 0x5A};
constexpr EventBytes CONTROL = {0xC0, 0x40, 0x07, 0x64};
constexpr EventBytes CONTROL_MAX = {0xFF, 0x41, 0xFF, 0xFF};
constexpr EventBytes END = {0x00, 0x70, 0x01, 0x00};
constexpr EventBytes END_NEGATIVE = {0x00, 0x70, 0xFF, 0xFF};
constexpr EventBytes KIND_40 = {0x00, 0x50, 0x00, 0x00};
constexpr EventBytes KIND_9 = {0x00, 0x12, 0x00, 0x00};
constexpr EventBytes ZERO = {0x00, 0x00, 0x00, 0x00};

Bytes every_kind() {
  return events({BAR,
                 BAR_PATTERN_H,
                 BAR_PATTERN_1,
                 BAR_PATTERN_2,
                 NOTE,
                 NOTE_HIGH_BITS,
                 NOTE_TIE_LENGTH,
                 NOTE_TIE_POSITION,
                 NOTE_ZERO,
                 BEND,
                 BEND_FF,
                 AFTERTOUCH,
                 AFTERTOUCH_NEGATIVE,
                 PROGRAM,
                 PROGRAM_NEGATIVE,
                 PROGRAM_UNUSED_BANK,
                 TEMPO,
                 CONTROL,
                 CONTROL_MAX,
                 END,
                 END_NEGATIVE,
                 NOTE,
                 KIND_40});
}

// Song files for the song-time rules that the exports follow: pattern calls
// and their runs, ties, meters and tempos across tracks, and a song track
// that calls a large pattern bar from every bar.
void add_song_time_seeds(std::map<std::string, Bytes>& seeds) {
  namespace b = sngdump::support::build;
  std::map<sngdump::StreamSlot, Bytes> streams;
  // Song 0: slot 0 calls pattern 0 for three bars (a run of a two-bar
  // pattern), pattern 1 with "(H)", pattern 150 (none), pattern 2 (no
  // events); a note of velocity 0 and no length.
  streams[0] = b::stream(
      {b::bar(1, b::METER_4_4, b::PATTERN, 0), b::note(0, 60, 100, 96),
       b::bar(2, b::METER_4_4, b::PATTERN_ALSO, 0), b::bar(3, b::METER_4_4, b::PATTERN, 0),
       b::bar(4, b::METER_3_4, b::PATTERN_H, 1), b::bar(5, b::METER_NONE, b::PATTERN, 150),
       b::bar(6, b::METER_6_8, b::PATTERN, 2), b::note(0, 62, 0, 0)});
  // Slot 1: ties joined along a chain, a continuation with nothing before it,
  // overlapping notes of one key, a tied note past its bar's end.
  streams[1] =
      b::stream({b::bar(1, b::METER_3_4), b::note(b::at(3), 64, 80, b::TIE_SHORT),
                 b::note(b::at(1), 64, 70, 400), b::note(b::at(2), 64, 60, 48),
                 b::bar(2, b::METER_3_4), b::note(sngdump::TIE_POSITION, 64, 80, b::TIE_LONG),
                 b::note(sngdump::TIE_POSITION, 67, 80, 30), b::bar(3, b::METER_7_16),
                 b::note(sngdump::TIE_POSITION, 64, 80, 20), b::note(300, 69, 90, b::TIE_SHORT),
                 b::bend(0, -8192), b::aftertouch(10, 300), b::program(20, 0x4123),
                 b::control(30, 121, 5), b::control(40, 7, 200)});
  // Slot 16: tempos and a meter of its own; a note left out.
  streams[16] = b::stream({b::tempo(140), b::bar(1, b::METER_6_8), b::bar(2, b::METER_6_8),
                           b::tempo(285, b::EIGHTH), b::bar(3, b::METER_4_4), b::tempo(30),
                           b::note(0, 60, 10, 10)});
  // Pattern 0: two bars, a tempo, a tie, a note past a 3/4 bar.
  streams[170] =
      b::stream({b::tempo(90), b::note(0, 48, 100, b::TIE_SHORT), b::note(350, 50, 100, 20),
                 b::bar(2, b::METER_4_4), b::note(sngdump::TIE_POSITION, 48, 100, 48),
                 b::note(200, 52, 40, 300)});
  // Pattern 1: overlapping notes of one key; its own call of pattern 0 plays
  // nothing.
  streams[171] = b::stream({b::bar(1, b::METER_3_4), b::note(0, 55, 100, 500),
                            b::note(10, 55, 100, 10), b::bar(1, b::METER_4_4, b::PATTERN, 0)});
  streams[172] = {};
  seeds["song-time-patterns-and-ties"] = SongBuilder().streams(streams).bytes();

  // Slot 0 calls the one bar of pattern 0, 500 notes, from each of 500 bars.
  Bytes calls;
  Bytes notes;
  for (int i = 0; i < 500; ++i) {
    const Bytes call = events({b::bar(i + 1, b::METER_4_4, b::PATTERN, 0)});
    calls.insert(calls.end(), call.begin(), call.end());
    const Bytes note = events({b::note(i % 384, 36 + i % 60, 100, 1 + i % 200)});
    notes.insert(notes.end(), note.begin(), note.end());
  }
  seeds["song-time-pattern-called-every-bar"] =
      SongBuilder().streams({{0, calls}, {170, notes}}).bytes();
}

std::map<std::string, Bytes> listing_seeds() {
  std::map<std::string, Bytes> seeds;
  for (const auto& [name, bytes] : sngdump::support::example_files())
    seeds["example-" + name] = bytes;

  const SongBuilder with_streams =
      SongBuilder().streams({{0, every_kind()}, {170, events({BAR, END})}});
  for (const std::size_t length : {0u, 3u, 15u, 16u, 17u, 300u, 3000u, 3176u, 3717u, 3718u}) {
    seeds["cut-" + std::to_string(length)] = SongBuilder(with_streams).cut(length).bytes();
  }
  seeds["every-kind"] = with_streams.bytes();
  seeds["magic-lower-case"] =
      SongBuilder(with_streams).byte(0, 'k').byte(1, 'o').byte(2, 'r').byte(3, 'g').bytes();

  // One kind per stream, over song tracks and patterns.
  std::map<sngdump::StreamSlot, Bytes> by_kind;
  const std::initializer_list<EventBytes> kinds = {BAR,   NOTE,    BEND, AFTERTOUCH, PROGRAM,
                                                   TEMPO, CONTROL, END,  KIND_40,    KIND_9};
  int slot = 0;
  for (const EventBytes& kind : kinds) {
    by_kind[slot] = events({kind, kind, ZERO});
    by_kind[170 + slot * 9] = events({kind, END});
    slot += 5;
  }
  seeds["one-kind-per-stream"] = SongBuilder().streams(by_kind).bytes();

  // Sixteen bytes of events, so the next stream follows at once; the last one
  // runs to the end of the file.
  seeds["streams-run-into-each-other"] = SongBuilder()
                                             .streams({{0, events({BAR, NOTE, NOTE, END})},
                                                       {1, events({BAR, END, BAR, END})},
                                                       {2, events({BAR, END})}})
                                             .cut(DATA_START + 40)
                                             .bytes();
  for (const std::size_t extra : {1u, 2u, 3u}) {
    seeds["trailing-" + std::to_string(extra) + "-bytes"] =
        SongBuilder().streams({{0, events({BAR, END})}}).cut(DATA_START + 8 + extra).bytes();
  }
  // The trailing bytes are not zeros here.
  seeds["trailing-3-bytes-of-an-event"] =
      SongBuilder().streams({{0, events({BAR, TEMPO})}}).cut(DATA_START + 7).bytes();

  // Entry 0 is 0x0100: 0x00F0 lies inside the table, 0x0000 before the file.
  SongBuilder below = SongBuilder().streams({{0, events({BAR, NOTE, ZERO})}});
  below.entry(1, 0x00F0).entry(2, 0x0000).entry(3, 0x0001);
  for (int s = 4; s <= 270; ++s) below.entry(s, 0x0001);
  seeds["entries-below-entry-0"] = below.bytes();

  seeds["entries-all-ffff"] = SongBuilder().entries(0, 270, 0xFFFF).bytes();
  seeds["entries-all-zero"] = SongBuilder().entries(0, 270, 0x0000).bytes();
  SongBuilder past_end =
      SongBuilder().entries(0, 270, 0xFFFF).entry(0, 0).append(events({BAR, END}));
  past_end.entry(1, 0xF000).entry(170, 0x0100).entry(171, 0xFFFF);
  seeds["entries-past-the-end"] = past_end.bytes();

  SongBuilder descending = SongBuilder().append(events({BAR, NOTE, END, BAR}));
  for (int s = 0; s <= 270; ++s) descending.entry(s, static_cast<std::uint16_t>(0x0200 - s));
  seeds["entries-descending"] = descending.bytes();

  // Every slot one unit after the last, over notes: each stream lists the rest.
  SongBuilder every_slot;
  for (int s = 0; s <= 270; ++s) every_slot.entry(s, static_cast<std::uint16_t>(0x0100 + s));
  for (int i = 0; i < 270 * 4; ++i) every_slot.append(events({i % 7 == 0 ? BAR : NOTE}));
  seeds["every-slot-overlapping"] = every_slot.bytes();

  // Names and setups at their edges; song 1 uses only track slot 16.
  SongBuilder setups = SongBuilder().streams({{0, events({BAR})},
                                              {1, events({NOTE})},
                                              {15, events({END})},
                                              {16, events({TEMPO})},
                                              {33, events({BAR})}});
  setups.name(0, "ABCDEFGHIJ").name(1, "AB").name(2, "\xFF\x80 high");
  const std::initializer_list<SetupFields> fields = {
      {},
      {.program = 128, .ctrlfilter = 0x80},
      {.program = 255, .transpose = 0xF4, .detune = 0x80, .pan = 255, .ctrlfilter = 0x7F},
      {.program = 64, .pan = 31, .send_levels = 0xFA, .top_key = 0, .bottom_key = 255},
      {.volume = 0, .pan = 0, .top_velocity = 0, .bottom_velocity = 255, .channel = 255},
  };
  int track = 0;
  for (const SetupFields& f : fields) setups.setup(0, track++, f);
  seeds["names-and-setups"] = setups.bytes();

  // A stream at 70006: the song track heading shows 1176, the pattern 11176.
  SongBuilder far = SongBuilder().entries(0, 270, 4144).entry(0, 0).entry(170, 4143);
  far.entry(1, 4143).append(events({BAR, ZERO})).pad_to(70006).append(events({BAR, NOTE, END}));
  seeds["stream-at-70006"] = far.bytes();

  seeds["stream-at-end-of-file"] = SongBuilder().entry(1, 0x0200).bytes();

  // Spread files: the same streams, half of them moved across the listing's
  // block boundary (the seeds whose moved streams are long enough to reach it).
  for (const char* name : {"one-kind-per-stream", "every-slot-overlapping"}) {
    Bytes spread = seeds[name];
    if (!sngdump::fuzz::make_spread_input(spread)) throw std::logic_error("no spread seed");
    seeds[std::string("spread-") + name] = spread;
  }
  // Two streams, one in each half, long enough to run across the block
  // boundary, and a last pattern that goes back to the first once the second
  // block is kept.
  Bytes halves;
  for (int i = 0; i < 127; ++i) {
    const Bytes event = events({i % 8 == 0 ? BAR : NOTE});
    halves.insert(halves.end(), event.begin(), event.end());
  }
  halves.resize(512, 0);
  SongBuilder back = SongBuilder().entries(1, 270, 0x0140).entry(0, 0x0100);
  for (int part = 0; part < 2; ++part) back.append(halves);
  // The second half moves by this many units; slot 150 lists it, slot 269
  // moves back to the data start.
  const std::size_t shift =
      sngdump::fuzz::SPREAD_TARGET_UNITS - sngdump::fuzz::spread_kept_units(back.bytes().size());
  back.entry(150, 0x0120).entry(269, static_cast<std::uint16_t>(0x10100 - shift));
  Bytes back_bytes = back.bytes();
  if (!sngdump::fuzz::make_spread_input(back_bytes)) throw std::logic_error("no spread seed");
  seeds["spread-back-to-the-start"] = back_bytes;
  add_song_time_seeds(seeds);
  return seeds;
}

// Argument values at the edges of the formatters' tables and widths.
const std::vector<long long> VALUES = {
    0,     1,     2,     -1,    5,      6,      7,     8,      9,    10,   11,    12,    13,
    15,    16,    19,    24,    25,     31,     32,    47,     48,   51,   52,    55,    56,
    63,    64,    65,    66,    103,    104,    114,   115,    127,  128,  133,   134,   197,
    198,   222,   254,   255,   256,    510,    511,   1213,   9503, 9504, 0x200, 0x207, 0x238,
    0x240, 0x300, 0x340, 0x3FF, 0x8000, 0x8009, 32767, -32768, -12,  -13,  -392,  -399};

// Ints beyond 16 bits for the setup formatters.
const std::vector<long long> INTS = {
    0, 15, 31, 115, 254, 255, 256, -1, -16, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x10080, 0x12345678};

Bytes sequence(std::initializer_list<std::pair<Op, std::vector<long long>>> calls) {
  Bytes bytes;
  for (const auto& [op, words] : calls) {
    bytes.push_back(static_cast<std::uint8_t>(op));
    for (std::size_t i = 0; i < sngdump::fuzz::OP_WORDS; ++i) {
      const long long word = i < words.size() ? words[i] : 0;
      bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    }
  }
  return bytes;
}

// The two words of an int, low half first.
std::vector<long long> int_words(long long value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {bits & 0xFFFF, bits >> 16};
}

// Dumps of every shape of a last line, and the longest ones. The file dumps
// start about the end of the input, which is the file they read, before it,
// far past it (where the position prefix is wider) and at positions that the
// seek refuses, so that the dump goes on from where the last one stopped.
void add_dump_seeds(std::map<std::string, Bytes>& seeds) {
  Bytes memory;
  for (const long long count : {0, 1, 2, 15, 16, 17, 31, 32, 33, 255, 256, 257, 496, 511}) {
    sngdump::fuzz::append_op(memory, Op::hex_dump_memory, {count});
  }
  seeds["dump-memory"] = memory;

  const std::vector<long long> counts = {0, 1, 15, 16, 17, 33, 511};
  // The positions about the end follow from the input's size, which the
  // number of records gives.
  constexpr std::size_t POSITIONS = 12;
  const auto size =
      static_cast<long long>(counts.size() * POSITIONS * sngdump::fuzz::OP_RECORD_SIZE);
  const std::array<long long, POSITIONS> positions = {
      0,        1,      size - 17, size - 16,  size - 1, size,
      size + 3, 0xFFF8, 0x10000,   0x7FFFFFFF, -1,       -0x7FFFFFFFLL - 1};
  Bytes file;
  for (const long long count : counts) {
    for (const long long position : positions) {
      std::vector<long long> words = int_words(position);
      words.insert(words.begin(), count);
      const Bytes record = sequence({{Op::hex_dump_file, words}});
      file.insert(file.end(), record.begin(), record.end());
    }
  }
  seeds["dump-file"] = file;

  // The longest counts, which only a record with the tag asks for, each over
  // the end of the input: a seed of its own, as every run of it costs as much
  // as some hundred other inputs.
  const long long tag = sngdump::fuzz::FULL_DUMP_TAG;
  seeds["dump-long"] = sequence({{Op::hex_dump_memory, {0xFFFF, 0, 0, 0, 0, 0, tag}},
                                 {Op::hex_dump_file, {0xFFFF, 0, 0, 0, 0, 0, tag}}});
}

std::map<std::string, Bytes> formatter_seeds() {
  std::map<std::string, Bytes> seeds;
  const auto count = static_cast<int>(Op::count);
  const std::vector<long long> seconds = {0, -1, 4};
  for (int op = 0; op < count; ++op) {
    // The count word of a dump is no plain value: the dumps have seeds of
    // their own.
    if (op == static_cast<int>(Op::hex_dump_memory) || op == static_cast<int>(Op::hex_dump_file)) {
      continue;
    }
    Bytes bytes;
    for (const long long value : VALUES) {
      for (const long long second : seconds) {
        sngdump::fuzz::append_op(bytes, static_cast<Op>(op), {value, second, value, value});
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "op-%02d", op);
    seeds[name] = bytes;
  }
  for (const Op op : {Op::setup_program_name, Op::pan_string, Op::send_levels_string,
                      Op::send_levels_from_nibbles, Op::print_kbd_part}) {
    Bytes bytes;
    for (const long long first : INTS) {
      for (const long long second : {0LL, 0x80LL, 1LL, -1LL}) {
        std::vector<long long> words = int_words(first);
        for (const long long w : int_words(second)) words.push_back(w);
        for (const long long w : int_words(first)) words.push_back(w);
        bytes.push_back(static_cast<std::uint8_t>(op));
        for (std::size_t i = 0; i < sngdump::fuzz::OP_WORDS; ++i) {
          const long long word = i < words.size() ? words[i] : 0;
          bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
          bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
        }
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "ints-op-%02d", static_cast<int>(op));
    seeds[name] = bytes;
  }

  // Calls whose buffers others rewrite, or must leave alone.
  seeds["buffer-sharing"] = sequence({
      {Op::position_string, {96}},
      {Op::length_string, {254}},
      {Op::length_string, {48}},
      {Op::time_string, {510, 1}},
      {Op::note_name, {2}},
      {Op::note_name_octave, {61, -1}},
      {Op::note_name_octave, {-32768, -1}},
      {Op::note_name_octave, {1, -32768}},
      {Op::pan_string, {5}},
      {Op::pan_string, {15}},
      {Op::pan_string, {20}},
      {Op::instrument_mode_name, {5}},
      {Op::instrument_mode_name, {6}},
      {Op::style_code_name, {52}},
      {Op::style_code_name, {104}},
      {Op::ex_name, {2}},
      {Op::ex_name, {5}},
      {Op::ex_name, {0}},
      {Op::tension_string, {0x12}},
      {Op::note_name, {4}},
      {Op::chord_string, {3, 0x02, 4, 0}},
      {Op::chord_string, {25, 0x7F, 1, 1}},
      {Op::program_code_name, {0x240}},
      {Op::program_bytes_name, {0x05, 0x01}},
      {Op::program_bytes_name, {0x00, 0xFF}},
  });

  // The events of every kind as lines.
  Bytes lines;
  const Bytes kinds = every_kind();
  for (std::size_t at = 0; at + 4 <= kinds.size(); at += 4) {
    sngdump::fuzz::append_op(lines, Op::event_line,
                             {kinds[at] | kinds[at + 1] << 8, kinds[at + 2] | kinds[at + 3] << 8});
  }
  seeds["event-lines"] = lines;

  // A song file as the input: probes, name fields and dumps read it.
  Bytes file = SongBuilder().streams({{0, events({BAR, NOTE, END})}}).bytes();
  const Bytes reads = sequence({
      {Op::probe_header, {0}},
      {Op::probe_header, {1}},
      {Op::probe_header, {2}},
      {Op::read_name_field, {53}},
      {Op::read_name_field, int_words(static_cast<long long>(DATA_START) + 8)},
      {Op::read_name_field, int_words(-1)},
      {Op::hex_dump_file, {20, 0x0E86}},
      {Op::hex_dump_file, {40, 0x0E96}},
      {Op::hex_dump_file, {16, 0, 1}},
      {Op::hex_dump_memory, {300}},
      {Op::stream_position, {3176, 1, 0x0E86}},
      {Op::stream_position, {3176, 270, 0xFFFF, 0x7FFF}},
  });
  // The first record is the start of the header, so the input begins with the
  // magic; the calls follow.
  Bytes with_reads(file.begin(),
                   file.begin() + static_cast<std::ptrdiff_t>(sngdump::fuzz::OP_RECORD_SIZE));
  with_reads.insert(with_reads.end(), reads.begin(), reads.end());
  seeds["song-file-reads"] = with_reads;
  add_dump_seeds(seeds);
  return seeds;
}

// The largest export of a seed song file that is an import seed: the import
// target runs on short inputs.
constexpr std::size_t LARGEST_IMPORT_SEED = 16 * 1024;

// MIDI files for the import: the exports of the listing's song files (those
// of at most 16 KiB), and files for the edges of the way back, some of them
// broken.
std::map<std::string, Bytes> import_seeds() {
  using sngdump::support::MidiFileBuilder;
  using sngdump::support::MidiTrackBuilder;
  std::map<std::string, Bytes> seeds;
  for (const auto& [name, bytes] : listing_seeds()) {
    const auto file = sngdump::SongFile::from_bytes(bytes);
    sngdump::SongImage image;
    if (sngdump::SongImage::read(*file, image) != sngdump::SongFileFault::none) continue;
    sngdump::PatternBank bank(image);
    for (int k = 0; k < sngdump::SONG_COUNT; ++k) {
      if (sngdump::song_is_empty(image.table(), k)) continue;
      std::string midi;
      {
        sngdump::OutputSink out(midi);
        sngdump::write_song_midi(image, bank, k, out);
      }
      if (midi.size() <= LARGEST_IMPORT_SEED) {
        seeds["export-" + name + "-song" + std::to_string(k)] = Bytes(midi.begin(), midi.end());
      }
    }
  }

  // Format 0 with three channels, running status, note-offs as note-ons of
  // velocity 0, sysex and meta events, at 120 ticks a beat.
  MidiTrackBuilder band(true);
  band.name(0, "Band").tempo(0, 600000).time_signature(0, 4, 2);
  band.sysex(0, Bytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}).meta(0, 0x01, {'t', 'x', 't'});
  band.control(0, 0, 0, 0).control(0, 0, 32, 0).program(0, 0, 4).control(0, 0, 7, 90);
  band.control(0, 0, 10, 21).program(0, 9, 0).program(0, 1, 33);
  for (int i = 0; i < 16; ++i) {
    const auto t = static_cast<std::uint64_t>(i) * 60;
    band.note_on(t, 0, 60 + i % 5, 70).note_on(t, 9, 36, 100).note_on(t, 1, 40, 90);
    band.note_off(t + 10, 9, 36).note_on(t + 50, 0, 60 + i % 5, 0).note_on(t + 55, 1, 40, 0);
  }
  band.bend(1000, 1, 0, 80).pressure(1010, 1, 20).poly_pressure(1020, 0, 60, 9);
  band.control(1030, 0, 107, 3).control(1040, 0, 121, 0).end(1200);
  seeds["format0-three-channels"] = MidiFileBuilder(0, 120).track(band).bytes();
  seeds["rmid-format0"] = sngdump::support::rmid(seeds["format0-three-channels"]);

  // Meters kept, mapped, split and left out, one inside a bar; a 12/8 bar
  // with a note on its last eighth; notes over many bars, at 480 a beat.
  MidiTrackBuilder meters;
  meters.time_signature(0, 3, 2).time_signature(1440, 12, 3).time_signature(1500, 5, 5);
  meters.time_signature(7200, 2, 1).time_signature(9120, 10, 2).time_signature(14000, 0, 2);
  MidiTrackBuilder long_notes;
  long_notes.note_on(0, 0, 48, 80).note(100, 101, 0, 52, 64).note(4080, 4320, 0, 72, 90);
  long_notes.note(9120, 9120 + 254 * 5, 0, 50, 64).note_off(20000, 0, 48);
  seeds["meters-and-long-notes"] = MidiFileBuilder(1, 480).track(meters).track(long_notes).bytes();

  // Twins, overlaps and notes that round to no length at 960 a beat.
  MidiTrackBuilder twins;
  twins.note_on(0, 2, 64, 60).note_on(3, 2, 64, 100).note_off(960, 2, 64).note_off(1000, 2, 64);
  twins.note(2000, 2003, 2, 65, 40).note_on(2004, 2, 65, 41).note_on(2500, 2, 66, 1);
  twins.note(2600, 2700, 2, 66, 127).note_off(3000, 2, 65).note_off(4000, 2, 66);
  twins.note_off(5000, 2, 70).note_on(5000, 2, 71, 90);
  seeds["twins-and-overlaps"] = MidiFileBuilder(1, 960).track(twins).bytes();

  // Setups: a track that sets up two channels, tracks named TRACK n, banks
  // after the program, a drum bank, the drum channel; tempos of every kind.
  MidiTrackBuilder setup;
  setup.name(0, "Setup").program(0, 3, 10).control(0, 3, 0, 1).control(0, 3, 32, 0);
  setup.control(0, 4, 0, 120).program(0, 4, 9).tempo(0, 0).meta(0, 0x51, {0x07});
  setup.tempo(96, 100000).tempo(192, 16000000);
  MidiTrackBuilder named;
  named.name(0, "TRACK 7").note_on(0, 3, 60, 100).note_on(0, 4, 38, 100);
  named.note_off(96, 3, 60).note_off(96, 4, 38);
  MidiTrackBuilder drums;
  drums.name(0, "TRACK 16").program(0, 9, 25).note(0, 24, 9, 36, 127);
  seeds["setups-and-tempos"] =
      MidiFileBuilder(1, 96).track(setup).track(named).track(drums).bytes();

  // Seventeen tracks of notes: parts by channel.
  MidiFileBuilder many(1, 96);
  for (int t = 0; t < 17; ++t) {
    MidiTrackBuilder track;
    track.note(static_cast<std::uint64_t>(t), 96, t % 16, 60 + t, 100);
    many.track(track);
  }
  seeds["seventeen-parts"] = many.bytes();

  // 600 bars of notes that last into the next bar: refused, cut or split.
  MidiTrackBuilder bars600(true);
  for (int b = 0; b < 600; ++b) {
    const auto start = static_cast<std::uint64_t>(b) * 384;
    bars600.note_on(start, 0, 60 + b % 12, 100);
    if (b > 0) bars600.note_off(start - 384 + 500, 0, 60 + (b - 1) % 12);
  }
  bars600.note_off(599 * 384 + 500, 0, 60 + 599 % 12);
  seeds["six-hundred-bars"] = MidiFileBuilder(1, 96).track(bars600).bytes();

  // Broken files: a track cut short, a status byte that is no event, a data
  // byte before any status, missing tracks, a foreign chunk.
  const Bytes whole = MidiFileBuilder(1, 96).track(twins).bytes();
  seeds["broken-cut-track"] = sngdump::support::cut(whole, whole.size() - 5);
  MidiTrackBuilder bad;
  bad.raw({0x00, 0xF4});
  seeds["broken-status"] = MidiFileBuilder(1, 96).track(bad).bytes();
  MidiTrackBuilder running;
  running.raw({0x00, 0x40, 0x40});
  seeds["broken-running-status"] = MidiFileBuilder(1, 96).track(running).bytes();
  seeds["missing-tracks"] = MidiFileBuilder(1, 96).declared_tracks(3).track(twins).bytes();
  seeds["foreign-chunk"] =
      MidiFileBuilder(1, 96).chunk("XFIH", Bytes{1, 2, 3}).track(twins).bytes();
  return seeds;
}

std::map<std::string, Bytes> copy_seeds() {
  using sngdump::fuzz::CopyInput;
  namespace build = sngdump::support::build;
  std::map<std::string, Bytes> seeds;
  const Bytes demo = sngdump::support::demo_song_file();
  const Bytes jam = sngdump::support::jam_song_file();
  const auto seed = [&](const std::string& name, const Bytes& first, const Bytes& second,
                        std::vector<CopyInput::Song> songs, bool into_first, bool prune = false,
                        std::optional<int> first_song = std::nullopt,
                        std::array<bool, sngdump::SONG_COUNT> cleared = {}) {
    CopyInput input;
    input.first = first;
    input.second = second;
    input.songs = std::move(songs);
    input.into_first = into_first;
    input.prune = prune;
    input.first_song = first_song;
    input.cleared = cleared;
    seeds[name] = sngdump::fuzz::copy_input_bytes(input);
  };
  // The set list of the README, and the jam's song into the demo: over its
  // song 0 (renamed, pruned), into its first empty song, into song 2
  // cleared.
  seed("set-list", demo, jam, {{1, 0, true}, {0, 5, false}, {0, 0, false}}, false);
  seed("over-song-0-pruned", demo, jam, {{1, 0, true}}, true, true, 0);
  seed("into-first-empty", demo, jam, {{1, 0, false}, {0, 5, false}}, true);
  std::array<bool, sngdump::SONG_COUNT> clear_2{};
  clear_2[2] = true;
  seed("into-song-2-cleared", demo, jam, {{1, 0, false}}, true, false, std::nullopt, clear_2);
  seed("cleared-and-pruned", demo, jam, {}, true, true, std::nullopt, clear_2);
  seed("song-twice-and-empty", jam, demo, {{1, 0, false}, {1, 0, true}, {1, 1, false}}, false);
  // A base whose every pattern is in use: no free number.
  std::map<sngdump::StreamSlot, Bytes> patterns;
  for (int p = 0; p < sngdump::PATTERN_COUNT; ++p) {
    patterns[sngdump::FIRST_PATTERN_SLOT + p] = build::stream({build::note(0, p, 100, 12)});
  }
  seed("no-free-pattern", SongBuilder().streams(patterns).bytes(), demo, {{1, 0, false}}, true);
  // Every song of each file of the listing's seeds into a blank file, and
  // its first songs into the demo.
  std::vector<CopyInput::Song> all;
  for (int k = 0; k < sngdump::SONG_COUNT; ++k) all.push_back({1, k, k == 3});
  for (const auto& [name, bytes] : listing_seeds()) {
    seed("blank-" + name, demo, bytes, all, false);
    seed("demo-" + name, demo, bytes, {{1, 0, false}, {1, 2, false}}, true);
  }
  return seeds;
}

bool write_all(const fs::path& directory, const std::map<std::string, Bytes>& seeds) {
  std::error_code error;
  fs::remove_all(directory, error);
  fs::create_directories(directory, error);
  if (error) {
    std::fprintf(stderr, "make_corpus: cannot make %s: %s\n", directory.c_str(),
                 error.message().c_str());
    return false;
  }
  for (const auto& [name, bytes] : seeds) {
    const fs::path path = directory / name;
    if (!sngdump::support::write_file(path.string(), bytes)) {
      std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  const fs::path directory = argv[1];
  if (!write_all(directory / "listing", listing_seeds())) return 1;
  if (!write_all(directory / "formatters", formatter_seeds())) return 1;
  // The JSON target reads the same song files as the listing.
  if (!write_all(directory / "json", listing_seeds())) return 1;
  // So do the MIDI target and the picture's.
  if (!write_all(directory / "midi", listing_seeds())) return 1;
  if (!write_all(directory / "svg", listing_seeds())) return 1;
  if (!write_all(directory / "import", import_seeds())) return 1;
  if (!write_all(directory / "copy", copy_seeds())) return 1;
  return 0;
}
