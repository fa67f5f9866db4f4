/*
 * Builds song files in memory for tests, from single events up to whole example files. The
 * functions in build encode events through SequenceEvent, and stream joins them and closes the
 * sequence. SongBuilder keeps one byte buffer that starts as a header and a directory; its setters
 * patch fixed offsets, and streams lays out the event data and fills the stream table to match.
 * The finished bytes are written to disk or opened as a SongFile, also through a reader that fails
 * on purpose.
 */
#include "song_builder.h"

#include <algorithm>
#include <fstream>

#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump::support {

// Joins the events in the order given and adds nothing at the end; stream is the one that closes a
// sequence.
Bytes events(std::initializer_list<EventBytes> list) {
  Bytes out;
  for (const EventBytes& event : list) out.insert(out.end(), event.begin(), event.end());
  return out;
}

namespace build {

namespace {

// The builders take plain numbers; the encoders keep the bits each field has.
std::uint16_t u16(int value) {
  // Wraps modulo 65536, so -1 becomes 0xFFFF; nothing is reported.
  return static_cast<std::uint16_t>(value);
}

// Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
std::uint8_t u8(int value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

EventBytes bytes_of(const SequenceEvent& event) {
  return event.bytes;
}

}  // namespace

EventBytes other(EventKind kind, int position, int byte2, int byte3) {
  return bytes_of(SequenceEvent::other(kind, u16(position), u8(byte2), u8(byte3)));
}

// Callers give the note number before velocity and length, while the encoder takes it last. All
// are plain integers, so a mixed-up order would still compile.
EventBytes note(int position, int note_number, int velocity, int length) {
  return bytes_of(SequenceEvent::note(u16(position), u8(velocity), u16(length), u8(note_number)));
}

EventBytes bend(int position, int amount) {
  return bytes_of(SequenceEvent::bend(u16(position), static_cast<std::int16_t>(amount)));
}

EventBytes aftertouch(int position, int amount) {
  return bytes_of(SequenceEvent::aftertouch(u16(position), static_cast<std::int16_t>(amount)));
}

// The code gets 16 bits: 0x200 and 0x0105, both used below, would lose their high byte in u8.
EventBytes program(int position, int code) {
  return bytes_of(SequenceEvent::program(u16(position), u16(code)));
}

EventBytes control(int position, int controller, int value) {
  return bytes_of(SequenceEvent::control(u16(position), u8(controller), u8(value)));
}

// The value comes first and the position second, the reverse of bend or program. The beats per
// minute reach the encoder as a full int.
EventBytes tempo(int beats_per_minute, int position) {
  return bytes_of(SequenceEvent::tempo(u16(position), beats_per_minute));
}

// The meter code and the pattern mark share byte 3 as the builder's callers
// give them, unmasked.
EventBytes bar(int number, int meter, int pattern_mark, int pattern) {
  // Callers count bars from 1 and the event from 0, so bar 1 is stored at position 0. The mark
  // lands in the top two bits of byte 3: mark 2 gives 0x80, with the meter in the low six bits. A
  // meter of 64 or more would run into the mark, and a mark above 3 would lose bits in u8.
  return other(EventKind::bar, number - 1, pattern, (pattern_mark << 6) | meter);
}

EventBytes end_track(int value) {
  return bytes_of(SequenceEvent::end_track(static_cast<std::int16_t>(value)));
}

// Closes the sequence with an end-of-track event and one value-initialized event, so an empty list
// still gives those two.
Bytes stream(std::initializer_list<EventBytes> list) {
  Bytes out = events(list);
  const Bytes tail = events({end_track(), EventBytes{}});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace build

// The buffer starts as DATA_START zero bytes, and the two regions are initialized over them, the
// directory right behind the header. Each call takes a span of fixed size, so it can write only to
// its own region.
SongBuilder::SongBuilder() : bytes_(DATA_START) {
  init_song_file_header(std::span<std::uint8_t, HEADER_SIZE>(bytes_.data(), HEADER_SIZE));
  init_song_directory(
      std::span<std::uint8_t, DIRECTORY_SIZE>(bytes_.data() + HEADER_SIZE, DIRECTORY_SIZE));
}

// Writes one little-endian entry of the stream table; the slot must lie inside the table, as no
// check is made here. The last call wins, so a test can spoil an entry after streams has set it.
SongBuilder& SongBuilder::entry(StreamSlot slot, std::uint16_t value) {
  write_le16(bytes_, STREAM_TABLE_POSITION + static_cast<std::size_t>(slot) * STREAM_ENTRY_SIZE,
             value);
  return *this;
}

SongBuilder& SongBuilder::entries(StreamSlot first, StreamSlot last, std::uint16_t value) {
  for (StreamSlot s = first; s <= last; ++s) entry(s, value);
  return *this;
}

// A text that fills the field gets no NUL and a longer one is cut; a shorter one gets a single
// NUL, and the bytes after that stay as they were. With a field of ten, "Waltz" takes bytes 0 to 4
// and its NUL byte 5, while "Ballad" with four blanks fills all ten.
SongBuilder& SongBuilder::name(int song, std::string_view text) {
  const std::size_t field =
      SONG_RECORDS_POSITION + static_cast<std::size_t>(song) * SONG_RECORD_SIZE + SONG_NAME_OFFSET;
  const std::size_t length = std::min(text.size(), SONG_NAME_SIZE);
  std::copy_n(text.begin(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(field));
  if (length < SONG_NAME_SIZE) bytes_[field + length] = 0;
  return *this;
}

// Replaces the whole setup, not just the fields a caller names: those left out get the defaults of
// SetupFields. A second call for the same song and slot keeps nothing of the first.
SongBuilder& SongBuilder::setup(int song, int slot, const SetupFields& fields) {
  const std::size_t at = SONG_RECORDS_POSITION + static_cast<std::size_t>(song) * SONG_RECORD_SIZE +
                         SONG_SETUPS_OFFSET + static_cast<std::size_t>(slot) * SETUP_SIZE;
  const auto values = fields.bytes();
  std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  return *this;
}

// A write past the end grows the file, with zeros in the gap: in a file of 100 bytes, position 104
// makes it 105 long, with bytes 100 to 103 zero.
SongBuilder& SongBuilder::byte(std::size_t position, std::uint8_t value) {
  if (position >= bytes_.size()) bytes_.resize(position + 1, 0);
  bytes_[position] = value;
  return *this;
}

// Adds at the current end, wherever earlier calls left it. data must not view this builder's own
// bytes, since the insertion may move them.
SongBuilder& SongBuilder::append(std::span<const std::uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

SongBuilder& SongBuilder::pad_to(std::size_t size) {
  if (size > bytes_.size()) bytes_.resize(size, 0);
  return *this;
}

// Lays the streams out in slot order, each from a unit boundary. The buffer must not reach past
// DATA_START before the call: append adds at the end, and the data would then sit later than its
// entry says. Keys at or above STREAM_SLOT_COUNT are not looked up.
SongBuilder& SongBuilder::streams(const std::map<StreamSlot, Bytes>& by_slot,
                                  std::uint16_t first_entry) {
  const auto unit = static_cast<std::size_t>(STREAM_UNIT);
  std::size_t units = 0;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    // A slot without a stream takes no units and shares its entry with whatever follows. With
    // first_entry 0, a stream of two units in slot 0, none in slot 1 and one unit in slot 2 give
    // the entries 0, 2 and 2, and an end mark of 3.
    entry(s, static_cast<std::uint16_t>(first_entry + units));
    const auto found = by_slot.find(s);
    if (found == by_slot.end()) continue;
    // first_entry shifts only the stored numbers; the place in the file counts units from
    // DATA_START.
    const std::size_t start = DATA_START + units * unit;
    pad_to(start);
    append(found->second);
    // Rounds up to whole units: a stream of exactly one unit takes 1, and one byte more takes 2.
    // An empty stream in the map still takes 1, unlike a missing slot.
    const std::size_t taken = std::max<std::size_t>(1, (found->second.size() + unit - 1) / unit);
    units += taken;
    pad_to(DATA_START + units * unit);
  }
  entry(END_MARK_SLOT, static_cast<std::uint16_t>(first_entry + units));
  return *this;
}

// Only shortens, as a length beyond the end is clamped. After a cut into the directory, name and
// setup must not be used, since they write at fixed offsets without growing the buffer.
SongBuilder& SongBuilder::cut(std::size_t length) {
  bytes_.resize(std::min(length, bytes_.size()));
  return *this;
}

std::unique_ptr<SongFile> SongBuilder::open() const {
  return SongFile::from_bytes(bytes_);
}

std::optional<SongImage> read_image(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<SongFile> file =
      SongFile::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  SongImage image;
  // The null test must come first, because the read dereferences file. Either failure gives
  // nullopt, so the kind of fault is lost to the caller.
  if (file == nullptr || SongImage::read(*file, image) != SongFileFault::none) return std::nullopt;
  return image;
}

// Opens a song file whose reads break off at fail_at; those that start below it are shortened
// where they would cross it. With 100 bytes and fail_at 40, a read of 64 at position 0 returns 40,
// and the next, at 40, returns -1 with errno set to error.
std::unique_ptr<SongFile> open_failing_at(const Bytes& bytes, std::int64_t fail_at, int error) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  // bytes is captured by value, so the reader stays valid after this function has returned and its
  // arguments are gone.
  auto read = [bytes, fail_at, error, size](std::int64_t position,
                                            std::span<std::uint8_t> out) -> long {
    // Tested before the end of the file: with fail_at equal to size, a read at the end fails
    // instead of returning 0.
    if (position >= fail_at) {
      errno = error;
      return -1;
    }
    if (position >= size) return 0;
    const std::int64_t end =
        std::min({size, fail_at, position + static_cast<std::int64_t>(out.size())});
    std::copy(bytes.begin() + position, bytes.begin() + end, out.begin());
    return static_cast<long>(end - position);
  };
  return SongFile::from_reader(read, size);
}

bool SongBuilder::write(const std::string& path) const {
  return write_file(path, bytes_);
}

bool write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers them and
  // the flush. Without the flush, a full disk might show only when the destructor closes the file,
  // too late to report.
  return static_cast<bool>(file.flush());
}

namespace {

using namespace build;

// Note numbers, 60 being C4.
constexpr int C2 = 36, D2 = 38, E2 = 40, F2 = 41, FS2 = 42, GS2 = 44, A2 = 45;
// Twelve numbers make an octave: A4 is 60 + 9 = 69, so A3 is 57 and A1 is 33. H3, 59, lies just
// below C4.
constexpr int A1 = 33, CS3 = 49, D3 = 50, FS3 = 54, G3 = 55, A3 = 57, H3 = 59;
constexpr int D4 = 62, E4 = 64, FS4 = 66, G4 = 67, A4 = 69, H4 = 71;
constexpr int C5 = 72, D5 = 74, E5 = 76, F5 = 77;

}  // namespace

// Uses song records 0, 2 and 5, which leaves unused records between them. The streams of all three
// songs go into one call, because streams counts its units from zero and rewrites the whole table
// each time.
Bytes demo_song_file() {
  SongBuilder song;

  // Song 0, "Night Walk": four bars of 4/4 in A minor with melody, bass,
  // drums on pattern 0 and a tempo track that slows down at the end.
  song.name(0, "Night Walk");
  // The byte after a name of ten characters is not a NUL: the name must be
  // cut at ten characters.
  song.byte(SONG_RECORDS_POSITION + SONG_NAME_OFFSET + SONG_NAME_SIZE, 0x20);
  song.setup(0, 0, {.program = 0, .volume = 110, .pan = 15, .send_levels = 0x31, .channel = 0});
  // Negative values are stored as unsigned bytes: -12 becomes 244 and -8 becomes 248.
  song.setup(0, 1,
             {.program = 70,
              .volume = 100,
              .transpose = static_cast<std::uint8_t>(-12),
              .detune = static_cast<std::uint8_t>(-8),
              .pan = 10,
              .send_levels = 0x20,
              .top_key = 60,
              .bottom_key = 28,
              .ctrlfilter = 0x80,
              .channel = 1});
  song.setup(0, 9,
             {.program = 128,
              .volume = 120,
              .pan = 31,
              .send_levels = 0x15,
              .top_key = 81,
              .bottom_key = 35,
              .bottom_velocity = 20,
              .channel = 9});

  // Song 2, "Waltz": a short name ended by a NUL; four bars of 3/4 in D.
  song.name(2, "Waltz");
  // Setup slots count from 0, as song_track_slot does, so slots 0 and 2 go with tracks 1 and 3.
  // Slot 1 gets neither a setup nor a stream.
  song.setup(2, 0,
             {.program = 12,
              .volume = 96,
              .transpose = 2,
              .detune = 12,
              .pan = 22,
              .send_levels = 0x47,
              .top_key = 84,
              .bottom_key = 48,
              .top_velocity = 110,
              .bottom_velocity = 30,
              .ctrlfilter = 0x0F,
              .channel = 0});
  song.setup(2, 2,
             {.program = 140,
              .volume = 80,
              .detune = static_cast<std::uint8_t>(-3),
              .pan = 255,
              .send_levels = 0x90,
              .ctrlfilter = 0x80,
              .channel = 2});

  // Song 5, "Ballad", padded with blanks: three bars of 6/8, the melody on
  // track 1 and the drums of pattern 7 on track 10.
  song.name(5, "Ballad    ");
  // The channel need not follow the slot: slot 0 has channel 4 here, while in the other two songs
  // they are equal.
  song.setup(5, 0,
             {.program = 5,
              .volume = 127,
              .transpose = 7,
              .detune = 5,
              .pan = 0,
              .send_levels = 0x00,
              .top_key = 96,
              .bottom_key = 36,
              .top_velocity = 120,
              .bottom_velocity = 10,
              .channel = 4});
  song.setup(5, 9,
             {.program = 129,
              .volume = 100,
              .pan = 17,
              .send_levels = 0x31,
              .top_key = 81,
              .bottom_key = 35,
              .channel = 9});

  // The map sorts by slot, so the order written here does not affect the layout, but a slot given
  // twice would keep only one of its streams. A drum bar names a pattern by number, and the stream
  // at FIRST_PATTERN_SLOT plus that number holds its notes, so both bars marked 7 share one
  // stream. Ballad has no track 17; its tempo event stands in track 1, ahead of the first bar.
  song.streams({
      // Night Walk, track 1: the melody, with sustain, bends and aftertouch.
      {song_track_slot(0, 0), stream({
                                  bar(1, METER_4_4),
                                  control(at(1), 64, 127),
                                  note(at(1), A4, 80, 90),
                                  note(at(2), C5, 72, 90),
                                  note(at(3), E5, 88, BEAT + 90),
                                  bend(at(4, EIGHTH), 2048),
                                  bar(2, METER_4_4),
                                  bend(at(1), 0),
                                  note(at(1), D5, 80, TIE_SHORT),
                                  note(at(3, EIGHTH), F5, 64, EIGHTH),
                                  control(at(4), 64, 0),
                                  bar(3, METER_4_4),
                                  note(at(1), E5, 96, TIE_LONG),
                                  aftertouch(at(2), 40),
                                  aftertouch(at(3), 0),
                                  bar(4, METER_4_4),
                                  note(at(1), A4, 72, 3 * BEAT),
                                  bend(at(3), -4096),
                              })},
      // Night Walk, track 2: the bass.
      {song_track_slot(0, 1), stream({
                                  bar(1, METER_4_4),
                                  program(at(1), 0x46),
                                  control(at(1), 7, 100),
                                  note(at(1), A2, 100, BEAT),
                                  note(at(3), E2, 90, BEAT),
                                  bar(2, METER_4_4),
                                  note(at(1), D2, 100, BEAT),
                                  note(at(3), F2, 90, EIGHTH),
                                  note(at(3, EIGHTH), FS2, 84, EIGHTH),
                                  bar(3, METER_4_4),
                                  note(at(1), E2, 100, BEAT + 90),
                                  note(at(3), GS2, 90, 90),
                                  bend(at(4), -2048),
                                  bend(at(4, BEAT - 1), 0),
                                  bar(4, METER_4_4),
                                  note(at(1), A1, 110, 3 * BEAT),
                              })},
      // Night Walk, track 10: the drums, bar by bar on pattern 0.
      {song_track_slot(0, 9), stream({
                                  bar(1, METER_4_4, PATTERN, 0),
                                  program(at(1), 0x200),
                                  bar(2, METER_4_4, PATTERN_ALSO, 0),
                                  bar(3, METER_4_4, PATTERN, 0),
                                  bar(4, METER_4_4, PATTERN_H, 0),
                                  note(at(1), CS3, 112, SIXTEENTH),
                              })},
      // Night Walk, track 17: the tempo.
      {song_track_slot(0, 16), stream({
                                   bar(1, METER_4_4),
                                   tempo(96),
                                   bar(3, METER_4_4),
                                   tempo(92),
                                   bar(4, METER_4_4),
                                   tempo(84),
                               })},
      // Waltz, track 1: the tune, changing its program for the last bar.
      {song_track_slot(2, 0), stream({
                                  bar(1, METER_3_4),
                                  control(at(1), 1, 32),
                                  note(at(1), D4, 90, 90),
                                  note(at(2), FS4, 70, 90),
                                  note(at(3), A4, 70, 90),
                                  bar(2, METER_3_4),
                                  note(at(1), H4, 96, BEAT + 90),
                                  note(at(3), A4, 70, 90),
                                  bar(3, METER_3_4),
                                  note(at(1), FS4, 90, TIE_SHORT),
                                  bar(4, METER_3_4),
                                  program(at(1), 0x0105),
                                  note(at(1), D4, 80, 2 * BEAT + EIGHTH),
                              })},
      // Waltz, track 3: held string chords.
      {song_track_slot(2, 2), stream({
                                  bar(1, METER_3_4),
                                  note(at(1), D3, 60, TIE_LONG),
                                  note(at(1), A3, 60, TIE_LONG),
                                  bar(3, METER_3_4),
                                  note(at(1), G3, 60, 2 * BEAT + 90),
                                  note(at(1), H3, 60, 2 * BEAT + 90),
                                  bar(4, METER_3_4),
                                  note(at(1), D3, 56, 2 * BEAT + EIGHTH),
                                  note(at(1), FS3, 56, 2 * BEAT + EIGHTH),
                              })},
      // Waltz, track 17: the tempo.
      {song_track_slot(2, 16), stream({
                                   bar(1, METER_3_4),
                                   tempo(144),
                               })},
      // Ballad, track 1: the melody in eighths.
      {song_track_slot(5, 0), stream({
                                  tempo(66),
                                  bar(1, METER_6_8),
                                  note(at(1), E4, 70, 40),
                                  note(at(1, EIGHTH), G4, 64, 40),
                                  note(at(2), H4, 76, BEAT + 40),
                                  note(at(3, EIGHTH), A4, 60, 40),
                                  bar(2, METER_6_8),
                                  note(at(1), G4, 70, BEAT + 40),
                                  note(at(2, EIGHTH), FS4, 64, 40),
                                  note(at(3), E4, 70, TIE_SHORT),
                                  bar(3, METER_6_8),
                                  aftertouch(at(1), 20),
                                  aftertouch(at(2), 0),
                              })},
      // Ballad, track 10: the drums, on pattern 7 for two bars, then a crash.
      {song_track_slot(5, 9), stream({
                                  bar(1, METER_6_8, PATTERN, 7),
                                  program(at(1), 0x201),
                                  bar(2, METER_6_8, PATTERN_ALSO, 7),
                                  bar(3, METER_6_8),
                                  note(at(1), CS3, 96, EIGHTH),
                              })},
      // Pattern 0: one bar of 4/4, kick, snare and eighth hi-hats.
      {FIRST_PATTERN_SLOT + 0, stream({
                                   bar(1, METER_4_4),
                                   note(at(1), C2, 110, 12),
                                   note(at(1), FS2, 80, 12),
                                   note(at(1, EIGHTH), FS2, 60, 12),
                                   note(at(2), D2, 100, 12),
                                   note(at(2), FS2, 80, 12),
                                   note(at(2, EIGHTH), FS2, 60, 12),
                                   note(at(3), C2, 110, 12),
                                   note(at(3), FS2, 80, 12),
                                   note(at(3, EIGHTH), C2, 90, 12),
                                   note(at(3, EIGHTH), FS2, 60, 12),
                                   note(at(4), D2, 100, 12),
                                   note(at(4), FS2, 80, 12),
                                   note(at(4, EIGHTH), FS2, 60, 12),
                               })},
      // Pattern 7: one bar of 6/8.
      {FIRST_PATTERN_SLOT + 7, stream({
                                   bar(1, METER_6_8),
                                   note(at(1), C2, 100, SIXTEENTH),
                                   note(at(1, EIGHTH), FS2, 64, 12),
                                   note(at(2), FS2, 60, 12),
                                   note(at(2, EIGHTH), D2, 90, 12),
                                   note(at(3), FS2, 60, 12),
                                   note(at(3, EIGHTH), FS2, 56, 12),
                               })},
  });
  return song.bytes();
}

// Smaller than demo_song_file: one song in record 0 and four streams, with a single pattern that
// both bars of the drum track share.
Bytes jam_song_file() {
  SongBuilder song;
  // Song 0, "Shuffle": two bars of 4/4 in E, a bass and drums on pattern 0,
  // at 112 beats a minute.
  song.name(0, "Shuffle");
  song.setup(0, 0, {.program = 33, .volume = 100, .pan = 12, .ctrlfilter = 0x80, .channel = 1});
  song.setup(0, 9, {.program = 128, .volume = 110, .pan = 31, .channel = 9});
  constexpr int E1 = 28, GS1 = 32, H1 = 35;
  // Bar 2 of the drums names its pattern with PATTERN again, where the second bars in
  // demo_song_file use PATTERN_ALSO.
  song.streams({
      // Shuffle, track 1: the bass, a walking line of quarters.
      {song_track_slot(0, 0), stream({
                                  bar(1, METER_4_4),
                                  note(at(1), E1, 100, 90),
                                  note(at(2), GS1, 90, 90),
                                  note(at(3), H1, 96, 90),
                                  note(at(4), GS1, 90, 90),
                                  bar(2, METER_4_4),
                                  note(at(1), A1, 100, 90),
                                  note(at(2), GS1, 90, 90),
                                  note(at(3), E1, 104, 2 * BEAT),
                              })},
      // Shuffle, track 10: the drums, on pattern 0 in both bars.
      {song_track_slot(0, 9), stream({
                                  bar(1, METER_4_4, PATTERN, 0),
                                  program(at(1), 0x200),
                                  bar(2, METER_4_4, PATTERN, 0),
                              })},
      // Shuffle, track 17: the tempo.
      {song_track_slot(0, 16), stream({bar(1, METER_4_4), tempo(112)})},
      // Pattern 0: a bar of shuffled hi-hats over kick and snare.
      {FIRST_PATTERN_SLOT + 0, stream({
                                   bar(1, METER_4_4),
                                   note(at(1), C2, 110, 12),
                                   note(at(1), FS2, 80, 12),
                                   note(at(1, 64), FS2, 56, 12),
                                   note(at(2), D2, 100, 12),
                                   note(at(2), FS2, 80, 12),
                                   note(at(2, 64), FS2, 56, 12),
                                   note(at(3), C2, 110, 12),
                                   note(at(3), FS2, 80, 12),
                                   note(at(3, 64), FS2, 56, 12),
                                   note(at(4), D2, 100, 12),
                                   note(at(4), FS2, 80, 12),
                                   note(at(4, 64), FS2, 56, 12),
                               })},
  });
  return song.bytes();
}

// Builds the files anew on each call, keyed by file name. blank.sng is just what the constructor
// makes: streams is not called for it, so its table stays as init_song_directory left it.
std::map<std::string, Bytes> example_files() {
  std::map<std::string, Bytes> files;
  files["blank.sng"] = SongBuilder().bytes();
  files["demo.sng"] = demo_song_file();
  files["jam.sng"] = jam_song_file();
  return files;
}

}  // namespace sngdump::support
