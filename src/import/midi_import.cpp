// How the import walks a MIDI file.
//
// The file is read once to check it, and once more in song time order: the
// events of all tracks merged by time, at one time by track, then in their
// order in the track. Each event goes to what it belongs to as it comes: a
// channel message to its part's slot, a tempo to slot 16, a time signature to
// the bars. What will be stored waits as an item of its slot until its bar is
// done: a bar of the grid is closed when the walk reaches its end (then it is
// known how it is split, and which stored bars, and songs of a split song, it
// makes), and its items go to the streams once the walk is past its end, when
// every note that ends at the bar line is known to end there.
//
// Memory stays within what the song file can hold: items and streams stop at
// the 65535 paragraphs a song file has (the song is then refused), notes are
// kept only while they sound, and past the bars that can be kept the walk
// only counts: bars with no event are skipped in one step, however long.
#include <sngdump/import/midi_import.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <sngdump/import/import_meter.h>
#include <sngdump/import/part_plan.h>
#include <sngdump/midi/midi_writer.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/track_setup.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {

namespace {

// Song time in ticks, 96 to the quarter note.
using Time = std::uint64_t;
constexpr Time OPEN_END = std::numeric_limits<Time>::max();
constexpr std::uint64_t SONG_TICKS_PER_BEAT = TICKS_PER_BEAT;

// Stored note lengths and positions: TIE (510) is a continuation's position
// and a tied note's length; 254 reads as TIE too.
constexpr std::uint16_t TIE = TIE_LENGTH_LONG;
static_assert(TIE == TIE_POSITION);
constexpr std::uint16_t TIE_SHORT = TIE_LENGTH_SHORT;
constexpr std::uint16_t LENGTH_MAX = POSITION_MAX;

// What a song file holds: ten songs, and streams of at most 65535 paragraphs.
constexpr std::size_t SONGS_MAX = SONG_COUNT;
constexpr std::uint64_t PARAGRAPHS_MAX = MAX_STREAM_ENTRY;
constexpr std::uint64_t PARAGRAPH_BYTES = STREAM_UNIT;
constexpr std::uint64_t EVENT_BYTES_MAX = PARAGRAPHS_MAX * PARAGRAPH_BYTES;

constexpr std::size_t SLOT_COUNT = TRACK_SLOTS_PER_SONG;
constexpr int KEYS = 128;

// Controllers: the song file's tempo controller and the channel mode messages
// have no place as controller events.
constexpr std::uint8_t CONTROLLER_LAST_EVENT = 119;
constexpr std::uint8_t CC_TEMPO = TEMPO_CONTROLLER;

// Program changes: drum banks of other makers, a bank read as 0 silently,
// the drum channel of General MIDI.
constexpr int BANK_DRUMS_A = 120;
constexpr int BANK_DRUMS_B = 127;
constexpr int BANK_AS_ZERO = 121;
constexpr int BANK_LAST_NAMED = 2;
constexpr std::uint8_t DRUM_CHANNEL = 9;
constexpr int PROGRAMS_PER_DRUM_KIT = 8;
constexpr int MIDI_BANK_SIZE = 128;
constexpr int NO_BANK = -1;

// A setup's bytes beside its program, volume, pan and channel.
constexpr std::uint8_t SETUP_VOLUME_DEFAULT = 100;
constexpr std::uint8_t SETUP_PAN_PROGRAM = 31;
constexpr std::uint8_t SETUP_CTRLFILTER = 0x0F;
constexpr std::uint8_t SETUP_SEND_LEVELS = 0x22;
constexpr int PAN_STEPS = 30;
constexpr int MIDI_VALUE_MAX = 127;

// Tempo: 60,000,000 us a minute; the song file's range.
constexpr std::uint64_t MICROSECONDS_PER_MINUTE_TWICE = 120'000'000;
constexpr std::uint64_t TEMPO_MIN = 30;
constexpr std::uint64_t TEMPO_MAX = 285;
constexpr std::size_t TEMPO_BYTES = 3;
constexpr std::size_t TIME_SIGNATURE_BYTES = 2;

// Bank selects after the opening's program change that make no events.
constexpr int BANK_SELECTS_AFTER_PROGRAM = 2;

constexpr std::uint32_t NO_NOTE = std::numeric_limits<std::uint32_t>::max();

// The pan byte (0..30) whose export gives controller 10 value v, if any:
// round(p * 127 / 30), halves up.
std::optional<std::uint8_t> pan_of_value(std::uint8_t v) {
  for (int p = 0; p <= PAN_STEPS; ++p) {
    if ((p * MIDI_VALUE_MAX * 2 + PAN_STEPS) / (2 * PAN_STEPS) == v) {
      return static_cast<std::uint8_t>(p);
    }
  }
  return std::nullopt;
}

// The program a program change names, from the part's last bank select MSB.
struct MidiProgram {
  std::optional<ProgramNumber> number;
  bool bank_read_as_0 = false;
};

MidiProgram program_of(int bank, std::uint8_t program, std::uint8_t channel) {
  if (bank == BANK_DRUMS_A || bank == BANK_DRUMS_B ||
      (channel == DRUM_CHANNEL && bank == NO_BANK)) {
    const int kit = std::min(program / PROGRAMS_PER_DRUM_KIT, DRUM_KIT_COUNT - 1);
    return {static_cast<ProgramNumber>(PROGRAM_DRUM_KITS + kit), false};
  }
  MidiProgram result;
  int b = bank == NO_BANK ? 0 : bank;
  if (b == BANK_AS_ZERO) {
    b = 0;
  } else if (b > BANK_LAST_NAMED) {
    b = 0;
    result.bank_read_as_0 = true;
  }
  const int number = MIDI_BANK_SIZE * b + program;
  if (number < PROGRAM_NUMBER_COUNT) result.number = static_cast<ProgramNumber>(number);
  return result;
}

// The stored length of a note from position from to end within a bar of
// bar ticks (end at most bar): TIE for a note held exactly to the bar's end
// whose length would read as TIE or not fit; one that ends before the bar's
// end with such a length is shortened.
std::uint16_t stored_length(Time from, Time end, Time bar, bool& shortened) {
  const Time length = end - from;
  const bool reads_as_tie = length == TIE_SHORT || length == TIE;
  if (end == bar)
    return reads_as_tie || length > LENGTH_MAX ? TIE : static_cast<std::uint16_t>(length);
  if (reads_as_tie || length > LENGTH_MAX) {
    shortened = true;
    return length > LENGTH_MAX ? LENGTH_MAX : static_cast<std::uint16_t>(length - 1);
  }
  return static_cast<std::uint16_t>(length);
}

// MIDI ticks of one track to song time, summing the delta times as they come.
class TrackReader {
 public:
  // Song time of the ticks within a beat: rounding[r] for r ticks.
  struct Beat {
    std::uint64_t division = 0;
    std::vector<std::uint8_t> rounding;
  };

  explicit TrackReader(MidiTrackCursor cursor) : cursor_(cursor) {}

  // Reads the next event; false after the last.
  bool next(const Beat& beat) {
    if (!cursor_.next(event_)) return false;
    remainder_ += event_.tick - tick_;
    tick_ = event_.tick;
    if (remainder_ >= beat.division) {
      quotient_ += remainder_ / beat.division;
      remainder_ %= beat.division;
    }
    time_ = quotient_ * SONG_TICKS_PER_BEAT + beat.rounding[remainder_];
    return true;
  }

  const MidiEvent& event() const { return event_; }
  Time time() const { return time_; }

 private:
  MidiTrackCursor cursor_;
  MidiEvent event_;
  std::uint64_t tick_ = 0;
  std::uint64_t quotient_ = 0;
  std::uint64_t remainder_ = 0;
  Time time_ = 0;
};

// The tracks by the time of their next event, then by track: a binary heap
// whose top is the track being read. Keys order by time, then track.

// Time and track in one number, for files whose times all fit in 48 bits.
struct PackedKey {
  static constexpr int TRACK_BITS = 16;
  static constexpr Time TIME_LIMIT = Time{1} << (64 - TRACK_BITS);
  std::uint64_t value;
  PackedKey(Time time, std::uint32_t track) : value(time << TRACK_BITS | track) {}
  std::uint32_t track() const { return static_cast<std::uint32_t>(value & 0xFFFFu); }
  bool operator<(const PackedKey& other) const { return value < other.value; }
};

// Time and track compared in turn, for any file.
struct PairKey {
  Time time;
  std::uint32_t track_index;
  PairKey(Time t, std::uint32_t track) : time(t), track_index(track) {}
  std::uint32_t track() const { return track_index; }
  bool operator<(const PairKey& other) const {
    return time != other.time ? time < other.time : track_index < other.track_index;
  }
};

template <class Key>
class TrackQueue {
 public:
  bool empty() const { return heap_.empty(); }
  const Key& top() const { return heap_.front(); }

  void push(Key key) {
    heap_.push_back(key);
    std::size_t i = heap_.size() - 1;
    while (i > 0 && heap_[i] < heap_[(i - 1) / 2]) {
      std::swap(heap_[i], heap_[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }

  void pop() {
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) sift_down();
  }

  // True when key, the top's next event, comes after another track's.
  bool after_the_others(const Key& key) const {
    const std::size_t n = heap_.size();
    return (n > 1 && heap_[1] < key) || (n > 2 && heap_[2] < key);
  }

  void replace_top(Key key) {
    heap_.front() = key;
    sift_down();
  }

 private:
  void sift_down() {
    const std::size_t n = heap_.size();
    std::size_t i = 0;
    const Key moving = heap_[0];
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && heap_[child + 1] < heap_[child]) ++child;
      if (!(heap_[child] < moving)) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = moving;
  }

  std::vector<Key> heap_;
};

// Appends an event's four bytes to a stream.
void append(std::vector<std::uint8_t>& stream, const SequenceEvent& event) {
  stream.insert(stream.end(), event.bytes.begin(), event.bytes.end());
}

// The bytes of a stream as its events come, four at a time. A vector of
// bytes checks its room for each byte pushed (a byte stored may be any
// object, so its ends are read again each time) and inserts four through a
// call, so the vector is sized ahead, doubling, and size_ of its bytes are
// the stream.
class StreamBytes {
 public:
  void append(const SequenceEvent& event) {
    if (bytes_.size() - size_ < EVENT_SIZE) grow();
    // memcpy: a copy of four bytes in one store (std::copy may overlap, and
    // calls memmove).
    std::memcpy(bytes_.data() + size_, event.bytes.data(), EVENT_SIZE);
    size_ += EVENT_SIZE;
  }

  // The bytes written; the stream is empty after.
  std::vector<std::uint8_t> take() {
    bytes_.resize(size_);
    size_ = 0;
    return std::move(bytes_);
  }

 private:
  static constexpr std::size_t FIRST_SIZE = 256;
  // Seldom called: kept out of append, which stays small where it is used.
  [[gnu::noinline]] void grow() {
    bytes_.resize(std::max<std::size_t>(2 * bytes_.size(), FIRST_SIZE));
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

// (2 * 96 * t + division) div (2 * division): the song time of t ticks.
Time song_time(std::uint64_t ticks, std::uint16_t division) {
  const std::uint64_t d = division;
  return ticks / d * SONG_TICKS_PER_BEAT + (2 * SONG_TICKS_PER_BEAT * (ticks % d) + d) / (2 * d);
}

// Pairing of note-ons and note-offs of one key on one channel of one track,
// first in first out: the note sounding last, with the note-offs it still
// waits for, and the note-offs that earlier notes of the key still wait for.
struct Pairing {
  static constexpr std::uint16_t NO_KEY = 0xFFFF;
  Time start = 0;
  std::uint32_t note = NO_NOTE;  // the song note it sounds as, while it is kept
  std::uint32_t offs = 0;
  std::uint32_t earlier_offs = 0;
  std::uint16_t key = NO_KEY;  // channel * 128 + key
};

// The pairings of one track, by key: only the keys that sound, in a table
// of open addressing, so that a chord of any size costs the same per note.
class PairingTable {
 public:
  Pairing* find(std::uint16_t key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return &slots_[i];
      if (slots_[i].key == Pairing::NO_KEY) return nullptr;
    }
  }

  // The pairing of a key, made when it has none.
  Pairing& get(std::uint16_t key) {
    if (Pairing* found = find(key)) return *found;
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = home(key);
    while (slots_[i].key != Pairing::NO_KEY) i = (i + 1) & mask();
    slots_[i] = Pairing{};
    slots_[i].key = key;
    ++used_;
    return slots_[i];
  }

  // Removes a pairing; those after it move back to where a search finds them.
  void erase(Pairing* pairing) {
    auto hole = static_cast<std::size_t>(pairing - slots_.data());
    slots_[hole].key = Pairing::NO_KEY;
    --used_;
    for (std::size_t j = (hole + 1) & mask(); slots_[j].key != Pairing::NO_KEY;
         j = (j + 1) & mask()) {
      const std::size_t from_home = (j - home(slots_[j].key)) & mask();
      if (from_home >= ((j - hole) & mask())) {
        slots_[hole] = slots_[j];
        slots_[j].key = Pairing::NO_KEY;
        hole = j;
      }
    }
  }

  template <class F>
  void for_each(F f) {
    for (Pairing& pairing : slots_) {
      if (pairing.key != Pairing::NO_KEY) f(pairing);
    }
  }

 private:
  static constexpr std::size_t FIRST_SIZE = 8;
  std::size_t mask() const { return slots_.size() - 1; }
  // Keys of a chord lie side by side: scattered, they make no long runs.
  std::size_t home(std::uint16_t key) const {
    return (static_cast<std::uint32_t>(key) * 2654435769u >> 16) & mask();
  }
  void grow() {
    std::vector<Pairing> old = std::move(slots_);
    slots_.assign(std::max(FIRST_SIZE, 2 * old.size()), Pairing{});
    used_ = 0;
    for (const Pairing& pairing : old) {
      if (pairing.key != Pairing::NO_KEY) get(pairing.key) = pairing;
    }
  }

  std::vector<Pairing> slots_;
  std::size_t used_ = 0;
};

// One note as it goes to a stream. Notes are kept only within the bars a
// song file holds, so their times take 32 bits; an end beyond them is kept
// as the latest time there is.
struct Note {
  static constexpr std::uint32_t OPEN = std::numeric_limits<std::uint32_t>::max();

  std::uint64_t first_tick = 0;  // the MIDI tick of its note-on
  std::uint32_t start_ = 0;      // where its stretch starts: a piece's start once it sounds again
  std::uint32_t end_ = OPEN;
  std::uint32_t track = 0;
  std::uint16_t pairing = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  bool pending = false;    // ends at its start unless it gets one tick more
  bool resound = false;    // cut at a piece's end: starts again at the next piece's start
  bool resounded = false;  // it did
  bool linked = true;      // its pairing still knows it

  Time start() const { return start_; }
  bool open() const { return end_ == OPEN; }
  Time end() const { return open() ? OPEN_END : end_; }
  void start_at(Time t) { start_ = static_cast<std::uint32_t>(t); }
  void end_at(Time t) { end_ = t < OPEN ? static_cast<std::uint32_t>(t) : OPEN - 1; }
};
static_assert(sizeof(Note) == 32);

// The notes of a slot by index, in blocks: it grows a block at a time, never
// to twice what it holds, a note stays where it is while others come, and an
// index finds its note with a shift and a mask.
class NoteStore {
 public:
  std::uint32_t size() const { return size_; }
  Note& operator[](std::uint32_t index) {
    return (*blocks_[index >> BLOCK_BITS])[index & BLOCK_MASK];
  }
  // A new note at index size(), as Note{} makes it: a block is made so.
  void add() {
    if ((size_ & BLOCK_MASK) == 0) blocks_.push_back(std::make_unique<Block>());
    ++size_;
  }
  // Gives back all memory.
  void release() {
    std::vector<std::unique_ptr<Block>>().swap(blocks_);
    size_ = 0;
  }

 private:
  static constexpr int BLOCK_BITS = 6;  // 64 notes, 2 KiB
  static constexpr std::uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;
  using Block = std::array<Note, std::size_t{1} << BLOCK_BITS>;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::uint32_t size_ = 0;
};

// An event to be stored, waiting for its bar to be finished.
struct Item {
  std::uint32_t time = 0;
  std::uint32_t note = NO_NOTE;
  SequenceEvent event;
  std::uint8_t flags = 0;
};
constexpr std::uint8_t ITEM_CLAMPED = 1;
constexpr std::uint8_t ITEM_BANK_READ_AS_0 = 2;

// A bank select that a program change right after it may still use up.
struct BankSelect {
  std::uint8_t controller = 0;
  Time time = 0;
  bool stored = false;
};

// The program, volume and pan in force, for a later piece's setup.
struct InForce {
  std::optional<ProgramNumber> program;
  std::optional<std::uint8_t> volume;
  std::optional<std::uint8_t> pan;
  std::optional<std::uint8_t> tempo;
};

// What a stored event sets for a later piece's setup: the last program with
// a name, the last volume, the last pan the export writes, the last tempo.
void note_in_force(InForce& in_force, const SequenceEvent& event) {
  const std::optional<EventKind> kind = event.recognised_kind();
  if (kind == EventKind::KIND_PROGRAM) {
    if (const auto number = program_code_number(event.program_code())) in_force.program = number;
  } else if (kind == EventKind::KIND_CONTROL) {
    if (event.is_tempo()) {
      in_force.tempo = event.controller_value();
    } else if (event.controller() == CC_VOLUME) {
      in_force.volume = event.controller_value();
    } else if (event.controller() == CC_PAN) {
      if (const auto pan = pan_of_value(event.controller_value())) in_force.pan = pan;
    }
  }
}

// The events of one slot in one song made.
struct PieceStream {
  StreamBytes bytes;
  std::uint32_t next_bar = 0;
  std::int64_t last_bar = -1;  // the last bar with an event
  InForce at_start;
};

// A track slot: a part (0..15) or the tempo track (16).
struct Slot {
  bool used = false;
  std::uint8_t channel = 0;
  std::uint8_t slot = 0;
  Time end = 0;  // the latest end of its tracks

  // The opening: channel messages at time 0 before the first note-on.
  bool note_on_seen = false;
  bool opening_program = false;
  std::optional<ProgramNumber> setup_program;
  std::optional<std::uint8_t> setup_volume;
  std::optional<std::uint8_t> setup_pan;
  bool pan_looked = false;
  int bank_selects_to_absorb = 0;

  int bank = NO_BANK;  // the last controller 0
  // The last message of the part when it was a bank select, and the one
  // before it when both were.
  std::vector<BankSelect> bank_selects;

  // The items of the bar waiting to be emitted and of the bar the walk is
  // in, from head on: each emit moves the rest, those of one bar, to the
  // front, so every item moves once at most.
  std::vector<Item> items;
  std::size_t head = 0;

  NoteStore notes;
  std::vector<std::uint32_t> free_notes;
  std::array<std::uint32_t, KEYS> sounding{};
  std::vector<std::uint32_t> active;  // notes not yet stored whole, by their start
  std::vector<std::uint32_t> pending;

  InForce emitted;  // what the stored events set so far
  std::vector<PieceStream> pieces;

  Slot() { sounding.fill(NO_NOTE); }
};

// The bit of a slot in a set of slots.
std::uint32_t slot_bit(const Slot& slot) {
  return std::uint32_t{1} << slot.slot;
}

// A bar of the grid the time signatures make, while its events come in.
struct GridBar {
  Time start = 0;
  BarMeter meter;
  std::uint64_t first_stored = 0;    // its first stored bar
  std::vector<ImportCounts> counts;  // per unit of its meter when it can be split
  std::vector<StoredBar> stored;     // once closed

  Time end() const { return start + meter.ticks(); }
};

class Import {
 public:
  Import(const MidiFile& file, const ImportOptions& options) : file_(file), options_(options) {
    switch (options.long_song) {
      case LongSong::REFUSE:
      case LongSong::CUT:
        kept_bars_ = SONG_BARS_MAX;
        break;
      case LongSong::SPLIT:
        kept_bars_ = SONG_BARS_MAX * SONGS_MAX;
        break;
    }
    piece_counts_.resize(SONGS_MAX + 1);
  }

  ImportResult run();

 private:
  // Walking the tracks.
  void plan();
  void walk();
  template <class Key>
  void walk_tracks();
  void handle(std::uint32_t track, const MidiEvent& e, Time t);
  void end_track(std::uint32_t track);

  // Channel messages.
  void channel_message(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void note_on(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void note_off(Slot& part, std::uint32_t track, const MidiEvent& e, Time t);
  void control(Slot& part, std::uint8_t controller, std::uint8_t value, Time t, bool opening);
  void program_change(Slot& part, std::uint8_t program, Time t, bool opening);
  void meta(const MidiEvent& e, Time t);

  // Bank selects a program change may use up.
  void confirm_bank_selects(Slot& part, std::size_t keep);
  void confirm_all_bank_selects();

  // Events to be stored.
  bool storing() const { return !overflow_ && cur_.first_stored < kept_bars_; }
  void keep(Slot& slot, Time t, const SequenceEvent& event, std::uint8_t flags = 0);
  void kept_at(Time t, bool note);
  void store(Slot& slot, const Item& item);
  void count(ImportCount kind, Time t);
  void song_end_at_least(Time end);

  // Notes.
  Pairing& pairing(std::uint32_t track, std::uint8_t channel, std::uint8_t key);
  Pairing* find_pairing(std::uint32_t track, std::uint16_t key);
  void end_note(Slot& part, std::uint32_t index, Time t, std::uint64_t tick);
  void end_overlapped(Slot& part, std::uint8_t key, Time t);
  void free_note(Slot& part, std::uint32_t index);
  void resolve_pending(Time now);

  // Bars.
  void advance(Time t);
  void start_bar(Time start, BarMeter meter, std::uint64_t first_stored);
  void close(GridBar& bar);
  void emit(GridBar& bar);
  void emit_stored_bar(Slot& slot, const StoredBar& bar, Time start, std::uint64_t index);
  void emit_note(Slot& slot, PieceStream& stream, std::uint32_t index, std::uint16_t position,
                 Time from, Time bar_start, Time bar_ticks, std::uint64_t stored_index);
  void put(PieceStream& stream, std::uint64_t stored_index, const SequenceEvent& event);
  std::size_t piece_of(std::uint64_t stored_index) const;
  std::uint64_t stored_index_at(Time t) const;
  // Once at most: kept out of store, which stays small where it is used.
  [[gnu::noinline]] void overflow();

  // The songs made.
  ImportResult songs_made(std::uint64_t songs);
  TrackSetupFields setup(const Slot& part, std::size_t piece) const;

  const MidiFile& file_;
  const ImportOptions& options_;
  std::uint64_t kept_bars_ = SONG_BARS_MAX;

  PartPlan plan_;
  std::vector<Time> track_ends_;
  // Per track, made at its first note-on and dropped at its end.
  std::vector<std::unique_ptr<PairingTable>> pairings_;
  std::array<Slot, SLOT_COUNT> slots_;
  std::array<std::int8_t, MIDI_CHANNELS> slot_of_part_{};
  TrackReader::Beat beat_;

  // The first program change at time 0 of each channel, as its part reads it.
  std::array<bool, MIDI_CHANNELS> borrow_seen_{};
  std::array<std::optional<ProgramNumber>, MIDI_CHANNELS> borrow_{};

  // The walk.
  Time now_ = 0;
  GridBar cur_;
  std::optional<GridBar> awaiting_;
  std::optional<BarMeter> next_meter_;
  SplitMarks marks_;
  bool marking_ = false;
  // The bar before cur_, once closed, for the song's end.
  Time last_closed_start_ = 0;
  std::uint64_t last_closed_first_ = 0;
  std::vector<StoredBar> last_closed_;

  Time song_end_ = 0;       // E
  std::uint64_t bars_ = 1;  // B
  std::vector<Time> bar_starts_;
  std::vector<std::uint8_t> bar_codes_;

  std::vector<ImportCounts> piece_counts_;  // per piece; the last for what lies beyond
  ImportCounts first_counts_;               // of the first piece, with no time
  std::uint64_t stored_bytes_ = 0;
  bool overflow_ = false;
  // Slots with bank selects waiting for a program change, and with notes of
  // no length waiting for their tick: bit s for slot s.
  std::uint32_t slots_waiting_ = 0;
  std::uint32_t slots_pending_ = 0;
};

// ------------------------------------------------------------------ plan

void Import::plan() {
  const std::size_t tracks = file_.tracks().size();
  plan_ = plan_parts(file_.tracks());
  track_ends_.resize(tracks);
  for (std::size_t i = 0; i < tracks; ++i) {
    track_ends_[i] = song_time(file_.tracks()[i].end_tick, file_.division());
  }
  pairings_.resize(tracks);
  for (std::size_t p = 0; p < plan_.parts.size(); ++p) {
    const Part& part = plan_.parts[p];
    Slot& slot = slots_[static_cast<std::size_t>(part.slot)];
    slot.used = true;
    slot.channel = part.channel;
    slot.slot = static_cast<std::uint8_t>(part.slot);
    for (const std::uint32_t t : part.tracks) {
      slot.end = std::max(slot.end, track_ends_[t]);
    }
    slot_of_part_[p] = static_cast<std::int8_t>(part.slot);
  }
  slots_[TEMPO_TRACK_SLOT].used = true;
  slots_[TEMPO_TRACK_SLOT].slot = TEMPO_TRACK_SLOT;

  const std::uint64_t division = file_.division();
  beat_.division = division;
  beat_.rounding.resize(division);
  for (std::uint64_t r = 0; r < division; ++r) {
    beat_.rounding[r] =
        static_cast<std::uint8_t>((2 * SONG_TICKS_PER_BEAT * r + division) / (2 * division));
  }
}

// ------------------------------------------------------------------ walk

// Events in time order; at one time by track, then in their order in it.
template <class Key>
void Import::walk_tracks() {
  const std::size_t tracks = file_.tracks().size();
  std::vector<TrackReader> readers;
  readers.reserve(tracks);
  TrackQueue<Key> queue;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    readers.emplace_back(file_.cursor(t));
    if (readers[t].next(beat_)) {
      queue.push(Key(readers[t].time(), t));
    } else {
      end_track(t);
    }
  }
  while (!queue.empty()) {
    const std::uint32_t t = queue.top().track();
    TrackReader& reader = readers[t];
    for (;;) {
      if (reader.time() > now_) advance(reader.time());
      handle(t, reader.event(), reader.time());
      if (!reader.next(beat_)) {
        end_track(t);
        queue.pop();
        break;
      }
      const Key next(reader.time(), t);
      if (queue.after_the_others(next)) {
        queue.replace_top(next);
        break;
      }
    }
  }
}

void Import::walk() {
  start_bar(0, BarMeter{}, 0);
  const bool packed = std::all_of(track_ends_.begin(), track_ends_.end(),
                                  [](Time end) { return end < PackedKey::TIME_LIMIT; });
  if (packed) {
    walk_tracks<PackedKey>();
  } else {
    walk_tracks<PairKey>();
  }
  // Nothing more can start: notes of no length take their tick, bank selects
  // stand, and the bars up to the song's end are finished.
  resolve_pending(OPEN_END);
  confirm_all_bank_selects();
  if (awaiting_) {
    emit(*awaiting_);
    awaiting_.reset();
  }
  close(cur_);
  emit(cur_);
}

void Import::handle(std::uint32_t track, const MidiEvent& e, Time t) {
  if (e.is_channel()) {
    const std::int8_t part = plan_.part_of[track][e.channel()];
    channel_message(slots_[static_cast<std::size_t>(slot_of_part_[static_cast<std::size_t>(part)])],
                    track, e, t);
  } else if (e.status == MIDI_META) {
    meta(e, t);
  } else {
    count(ImportCount::SYSEX_LEFT_OUT, t);
  }
}

void Import::end_track(std::uint32_t track) {
  const Time end = track_ends_[track];
  if (file_.tracks()[track].channel_count > 0) song_end_at_least(end);
  const std::uint64_t tick = file_.tracks()[track].end_tick;

  // Its notes that still sound, in the parts of its channels.
  const MidiTrackInfo& info = file_.tracks()[track];
  for (std::uint8_t i = 0; i < info.channel_count; ++i) {
    const std::int8_t p = plan_.part_of[track][info.channels[i]];
    Slot& part = slots_[static_cast<std::size_t>(slot_of_part_[static_cast<std::size_t>(p)])];
    for (const std::uint32_t index : part.active) {
      const Note& note = part.notes[index];
      if (note.track == track && note.open()) end_note(part, index, end, tick);
    }
  }
  pairings_[track].reset();
}

// ------------------------------------------------------- channel messages

void Import::channel_message(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  const bool opening = t == 0 && !part.note_on_seen;
  const std::uint8_t type = e.type();
  if (type == MIDI_CONTROL_CHANGE) {
    control(part, e.data1, e.data2, t, opening);
    return;
  }
  if (type == MIDI_PROGRAM_CHANGE) {
    program_change(part, e.data1, t, opening);
    return;
  }
  confirm_bank_selects(part, 0);
  part.bank_selects_to_absorb = 0;
  switch (type) {
    case MIDI_NOTE_OFF:
      note_off(part, track, e, t);
      break;
    case MIDI_NOTE_ON:
      part.note_on_seen = true;
      note_on(part, track, e, t);
      break;
    case MIDI_CHANNEL_PRESSURE:
      keep(part, t, SequenceEvent::aftertouch(0, e.data1));
      break;
    case MIDI_PITCH_WHEEL:
      keep(part, t, SequenceEvent::other(EventKind::KIND_BEND, 0, e.data1, e.data2));
      break;
    default:  // polyphonic pressure
      count(ImportCount::OTHER_LEFT_OUT, t);
      break;
  }
}

void Import::control(Slot& part, std::uint8_t controller, std::uint8_t value, Time t,
                     bool opening) {
  const bool bank_select = controller == CC_BANK_SELECT_MSB || controller == CC_BANK_SELECT_LSB;
  if (controller == CC_BANK_SELECT_MSB) part.bank = value;
  if (bank_select && t == 0 && part.bank_selects_to_absorb > 0) {
    // Sent after the opening's program change: no event, no change of its bank.
    --part.bank_selects_to_absorb;
    confirm_bank_selects(part, 0);
    return;
  }
  part.bank_selects_to_absorb = 0;
  if (controller == CC_TEMPO || controller > CONTROLLER_LAST_EVENT) {
    confirm_bank_selects(part, 0);
    count(ImportCount::CONTROLLERS_LEFT_OUT, t);
    return;
  }
  if (opening && controller == CC_VOLUME && !part.setup_volume) {
    confirm_bank_selects(part, 0);
    part.setup_volume = value;
    return;
  }
  if (opening && controller == CC_PAN && !part.pan_looked) {
    part.pan_looked = true;
    if (const auto pan = pan_of_value(value)) {
      confirm_bank_selects(part, 0);
      part.setup_pan = pan;
      return;
    }
  }
  if (bank_select) {
    // Wait: a program change right after it may use it up. A controller 32
    // after a controller 0 at the same time keeps that one waiting too.
    const bool pair = controller == CC_BANK_SELECT_LSB && !part.bank_selects.empty() &&
                      part.bank_selects.back().controller == CC_BANK_SELECT_MSB &&
                      part.bank_selects.back().time == t && part.bank_selects.size() == 1;
    confirm_bank_selects(part, pair ? 1 : 0);
    const bool stored = storing();
    if (stored)
      store(part, {static_cast<std::uint32_t>(t), NO_NOTE,
                   SequenceEvent::control(0, controller, value), 0});
    part.bank_selects.push_back({controller, t, stored});
    slots_waiting_ |= slot_bit(part);
    return;
  }
  confirm_bank_selects(part, 0);
  keep(part, t, SequenceEvent::control(0, controller, value));
}

void Import::program_change(Slot& part, std::uint8_t program, Time t, bool opening) {
  part.bank_selects_to_absorb = 0;
  // Use up the bank selects right before it: a controller 32, and a
  // controller 0 before that one; or a controller 0 alone.
  auto use_up = [&](std::uint8_t controller) {
    if (part.bank_selects.empty()) return false;
    const BankSelect& last = part.bank_selects.back();
    if (last.controller != controller || last.time != t) return false;
    if (last.stored) part.items.pop_back();
    part.bank_selects.pop_back();
    return true;
  };
  if (use_up(CC_BANK_SELECT_LSB)) {
    use_up(CC_BANK_SELECT_MSB);
  } else {
    use_up(CC_BANK_SELECT_MSB);
  }
  confirm_bank_selects(part, 0);

  const MidiProgram read = program_of(part.bank, program, part.channel);
  if (t == 0 && !borrow_seen_[part.channel]) {
    borrow_seen_[part.channel] = true;
    borrow_[part.channel] = read.number;
  }
  if (opening && !part.opening_program) {
    part.opening_program = true;
    part.setup_program = read.number;
    part.bank_selects_to_absorb = BANK_SELECTS_AFTER_PROGRAM;
    if (!read.number) first_counts_[ImportCount::PROGRAMS_WITHOUT_NAME] += 1;
    if (read.bank_read_as_0) first_counts_[ImportCount::BANK_SELECTS_READ_AS_0] += 1;
    return;
  }
  if (!read.number) {
    count(ImportCount::PROGRAMS_WITHOUT_NAME, t);
    return;
  }
  keep(part, t, SequenceEvent::program(0, program_code_of(*read.number)),
       read.bank_read_as_0 ? ITEM_BANK_READ_AS_0 : 0);
}

void Import::confirm_bank_selects(Slot& part, std::size_t keep_last) {
  if (part.bank_selects.size() <= keep_last) return;
  while (part.bank_selects.size() > keep_last) {
    const BankSelect select = part.bank_selects.front();
    part.bank_selects.erase(part.bank_selects.begin());
    kept_at(select.time, false);
    song_end_at_least(select.time + 1);
    if (!select.stored && cur_.first_stored >= kept_bars_ && options_.long_song == LongSong::CUT) {
      count(ImportCount::EVENTS_AFTER_LAST_BAR, select.time);
    }
  }
  if (part.bank_selects.empty()) slots_waiting_ &= ~slot_bit(part);
}

void Import::confirm_all_bank_selects() {
  for (std::uint32_t waiting = slots_waiting_; waiting != 0; waiting &= waiting - 1) {
    confirm_bank_selects(slots_[static_cast<std::size_t>(std::countr_zero(waiting))], 0);
  }
}

// ------------------------------------------------------------------ notes

Pairing* Import::find_pairing(std::uint32_t track, std::uint16_t key) {
  return pairings_[track] ? pairings_[track]->find(key) : nullptr;
}

Pairing& Import::pairing(std::uint32_t track, std::uint8_t channel, std::uint8_t key) {
  std::unique_ptr<PairingTable>& table = pairings_[track];
  if (!table) table = std::make_unique<PairingTable>();
  return table->get(static_cast<std::uint16_t>(channel * KEYS + key));
}

void Import::note_on(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  const std::uint8_t key = e.data1;
  Pairing& pair = pairing(track, e.channel(), key);
  if (pair.offs > 0 && pair.start == t) {
    // A twin: the note takes the larger velocity and waits for one more note-off.
    pair.offs += 1;
    if (pair.note != NO_NOTE) {
      Note& note = part.notes[pair.note];
      note.velocity = std::max(note.velocity, e.data2);
    }
    return;
  }
  pair.earlier_offs += pair.offs;
  pair.offs = 1;
  pair.start = t;
  pair.note = NO_NOTE;
  kept_at(t, true);
  song_end_at_least(t + 1);
  if (!storing()) {
    if (cur_.first_stored >= kept_bars_ && options_.long_song == LongSong::CUT) {
      count(ImportCount::EVENTS_AFTER_LAST_BAR, t);
    }
    return;
  }
  end_overlapped(part, key, t);
  std::uint32_t index;
  if (!part.free_notes.empty()) {
    index = part.free_notes.back();
    part.free_notes.pop_back();
  } else {
    index = part.notes.size();
    part.notes.add();
  }
  Note& note = part.notes[index];
  note = Note{};
  note.start_at(t);
  note.first_tick = e.tick;
  note.track = track;
  note.pairing = pair.key;
  note.key = key;
  note.velocity = e.data2;
  pair.note = index;
  part.sounding[key] = index;
  part.active.push_back(index);
  store(part, {static_cast<std::uint32_t>(t), index, SequenceEvent{}, 0});
}

// A note of a key that starts while an earlier one of the key sounds ends
// that one at its start; one of no length waiting for its tick gets none.
void Import::end_overlapped(Slot& part, std::uint8_t key, Time t) {
  const std::uint32_t index = part.sounding[key];
  if (index == NO_NOTE) return;
  Note& earlier = part.notes[index];
  if (earlier.pending) {
    earlier.pending = false;
  } else if (earlier.open()) {
    earlier.end_at(t);
  }
  part.sounding[key] = NO_NOTE;
}

void Import::note_off(Slot& part, std::uint32_t track, const MidiEvent& e, Time t) {
  Pairing* pair = find_pairing(track, static_cast<std::uint16_t>(e.channel() * KEYS + e.data1));
  if (pair == nullptr) return;
  if (pair->earlier_offs > 0) {
    pair->earlier_offs -= 1;
  } else if (pair->offs > 0) {
    pair->offs -= 1;
    if (pair->offs == 0 && pair->note != NO_NOTE) {
      const std::uint32_t index = pair->note;
      pair->note = NO_NOTE;
      if (!overflow_) {
        part.notes[index].linked = false;
        end_note(part, index, t, e.tick);
      }
    }
  }
  // A note-off with no note sounding is left alone. A key with nothing
  // sounding needs no pairing.
  if (pair->offs == 0 && pair->earlier_offs == 0) pairings_[track]->erase(pair);
}

void Import::end_note(Slot& part, std::uint32_t index, Time t, std::uint64_t tick) {
  Note& note = part.notes[index];
  if (!note.open() || note.pending) return;  // ended by a later note of its key
  note.end_at(t);
  if (t == note.start() && !note.resounded && tick != note.first_tick) {
    // Rounded to no length: one tick more, unless a note of its key starts then.
    note.pending = true;
    part.pending.push_back(index);
    slots_pending_ |= slot_bit(part);
  }
  if (part.sounding[note.key] == index && !note.pending) part.sounding[note.key] = NO_NOTE;
}

void Import::resolve_pending(Time now) {
  for (std::uint32_t slots = slots_pending_; slots != 0; slots &= slots - 1) {
    Slot& slot = slots_[static_cast<std::size_t>(std::countr_zero(slots))];
    auto& pending = slot.pending;
    std::size_t kept = 0;
    for (const std::uint32_t index : pending) {
      Note& note = slot.notes[index];
      if (!note.pending) continue;
      if (note.end() + 1 < now) {
        note.pending = false;
        note.end_at(note.end() + 1);
        if (slot.sounding[note.key] == index) slot.sounding[note.key] = NO_NOTE;
      } else {
        pending[kept++] = index;
      }
    }
    pending.resize(kept);
    if (kept == 0) slots_pending_ &= ~slot_bit(slot);
  }
}

void Import::free_note(Slot& part, std::uint32_t index) {
  Note& note = part.notes[index];
  if (part.sounding[note.key] == index) part.sounding[note.key] = NO_NOTE;
  if (note.linked) {
    if (Pairing* pair = find_pairing(note.track, note.pairing); pair && pair->note == index) {
      pair->note = NO_NOTE;
    }
  }
  part.free_notes.push_back(index);
}

// ---------------------------------------------------------- meta events

void Import::meta(const MidiEvent& e, Time t) {
  switch (e.data1) {
    case META_TRACK_NAME:
    case META_END_OF_TRACK:
      return;
    case META_SET_TEMPO: {
      if (e.data.size() < TEMPO_BYTES) {
        count(ImportCount::TEMPOS_LEFT_OUT, t);
        return;
      }
      const std::uint64_t us = static_cast<std::uint64_t>(e.data[0]) << 16 |
                               static_cast<std::uint64_t>(e.data[1]) << 8 | e.data[2];
      if (us == 0) {
        count(ImportCount::TEMPOS_LEFT_OUT, t);
        return;
      }
      const std::uint64_t tempo = (MICROSECONDS_PER_MINUTE_TWICE + us) / (2 * us);
      const std::uint64_t clamped = std::clamp(tempo, TEMPO_MIN, TEMPO_MAX);
      keep(slots_[TEMPO_TRACK_SLOT], t, SequenceEvent::tempo(0, static_cast<int>(clamped)),
           clamped != tempo ? ITEM_CLAMPED : 0);
      return;
    }
    case META_TIME_SIGNATURE: {
      const std::optional<BarMeter> meter =
          e.data.size() < TIME_SIGNATURE_BYTES ? std::nullopt : bar_meter_of(e.data[0], e.data[1]);
      if (!meter) {
        count(ImportCount::TIME_SIGNATURES_LEFT_OUT, t);
        return;
      }
      song_end_at_least(t + 1);
      if (t == cur_.start) {
        // At the bar's start: it takes effect now; only events at its
        // start have come in yet.
        cur_.meter = *meter;
        ImportCounts at_start = cur_.counts.front();
        start_bar(cur_.start, *meter, cur_.first_stored);
        cur_.counts.front() = at_start;
        next_meter_.reset();
      } else {
        next_meter_ = meter;
      }
      return;
    }
    default:
      count(ImportCount::META_LEFT_OUT, t);
      return;
  }
}

// --------------------------------------------------- events to be stored

void Import::keep(Slot& slot, Time t, const SequenceEvent& event, std::uint8_t flags) {
  kept_at(t, false);
  song_end_at_least(t + 1);
  if (storing()) {
    store(slot, {static_cast<std::uint32_t>(t), NO_NOTE, event, flags});
  } else if (cur_.first_stored >= kept_bars_ && options_.long_song == LongSong::CUT) {
    count(ImportCount::EVENTS_AFTER_LAST_BAR, t);
  }
}

// An event stored at t: a split of its bar may need it.
void Import::kept_at(Time t, bool note) {
  if (marking_ && t >= cur_.start) marks_.mark(static_cast<std::uint32_t>(t - cur_.start), note);
}

void Import::store(Slot& slot, const Item& item) {
  stored_bytes_ += EVENT_SIZE;
  if (stored_bytes_ > EVENT_BYTES_MAX) {
    overflow();
    return;
  }
  slot.items.push_back(item);
}

void Import::overflow() {
  overflow_ = true;
  for (Slot& slot : slots_) {
    std::vector<Item>().swap(slot.items);
    slot.head = 0;
    slot.notes.release();
    std::vector<std::uint32_t>().swap(slot.free_notes);
    std::vector<std::uint32_t>().swap(slot.active);
    std::vector<std::uint32_t>().swap(slot.pending);
    std::vector<PieceStream>().swap(slot.pieces);
    slot.sounding.fill(NO_NOTE);
    for (BankSelect& select : slot.bank_selects) select.stored = false;
  }
  for (const auto& table : pairings_) {
    if (table) table->for_each([](Pairing& pair) { pair.note = NO_NOTE; });
  }
}

void Import::count(ImportCount kind, Time t) {
  std::size_t unit = 0;
  if (cur_.counts.size() > 1 && t >= cur_.start) {
    unit = std::min<std::size_t>((t - cur_.start) / cur_.meter.unit(), cur_.counts.size() - 1);
  }
  cur_.counts[unit][kind] += 1;
}

// The song's end E: the bars reach it; B is the bar that holds E - 1, plus 1.
void Import::song_end_at_least(Time end) {
  if (end <= song_end_) return;
  song_end_ = end;
  const Time last = end - 1;
  if (last >= cur_.start) return;  // found when its bar is closed
  // In the bar before: closed already.
  std::uint64_t index = last_closed_first_;
  for (std::size_t i = 0; i < last_closed_.size(); ++i) {
    if (last >= last_closed_start_ + last_closed_[i].offset) index = last_closed_first_ + i;
  }
  bars_ = index + 1;
}

// ------------------------------------------------------------------ bars

void Import::start_bar(Time start, BarMeter meter, std::uint64_t first_stored) {
  cur_.start = start;
  cur_.meter = meter;
  cur_.first_stored = first_stored;
  cur_.stored.clear();
  const bool can_split = meter.ticks() > LONGEST_UNSPLIT_BAR || !meter_code_of(meter);
  const std::size_t units =
      options_.long_song == LongSong::SPLIT && can_split ? meter.numerator : 1;
  cur_.counts.assign(units, ImportCounts{});
  marking_ = meter.ticks() > LONGEST_UNSPLIT_BAR;
  if (marking_) marks_.reset(meter.ticks());
}

void Import::advance(Time t) {
  resolve_pending(t);
  confirm_all_bank_selects();
  if (awaiting_) {
    emit(*awaiting_);
    awaiting_.reset();
  }
  while (t >= cur_.end()) {
    close(cur_);
    const Time end = cur_.end();
    const std::uint64_t next_first = cur_.first_stored + cur_.stored.size();
    BarMeter meter = next_meter_ ? *next_meter_ : cur_.meter;
    next_meter_.reset();
    if (t > end) {
      emit(cur_);
    } else {
      awaiting_ = cur_;
    }
    Time start = end;
    std::uint64_t first = next_first;
    // Past the bars kept, bars with no event in them are only counted.
    if (first >= kept_bars_ && t >= start + 2 * static_cast<Time>(meter.ticks())) {
      const Time skipped = (t - start) / meter.ticks() - 1;
      start += skipped * meter.ticks();
      first += skipped * stored_bars_without_events(meter);
    }
    start_bar(start, meter, first);
  }
  now_ = t;
}

void Import::close(GridBar& bar) {
  bar.stored.clear();
  store_bar(bar.meter, marking_ ? &marks_ : nullptr, bar.stored);
  // Counts go to the piece of the stored bar of their time.
  const std::uint32_t unit = bar.meter.unit();
  std::size_t leaf = 0;
  for (std::size_t u = 0; u < bar.counts.size(); ++u) {
    while (leaf + 1 < bar.stored.size() && bar.stored[leaf + 1].offset <= u * unit) ++leaf;
    ImportCounts& to = piece_counts_[piece_of(bar.first_stored + leaf)];
    for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) to.values[k] += bar.counts[u].values[k];
  }
  if (song_end_ > bar.start && song_end_ - 1 < bar.end()) {
    const Time last = song_end_ - 1 - bar.start;
    std::size_t i = 0;
    while (i + 1 < bar.stored.size() && bar.stored[i + 1].offset <= last) ++i;
    bars_ = bar.first_stored + i + 1;
  }
  last_closed_start_ = bar.start;
  last_closed_first_ = bar.first_stored;
  last_closed_ = bar.stored;
}

std::size_t Import::piece_of(std::uint64_t stored_index) const {
  if (options_.long_song != LongSong::SPLIT) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(stored_index / SONG_BARS_MAX, SONGS_MAX));
}

void Import::emit(GridBar& bar) {
  for (std::size_t i = 0; i < bar.stored.size(); ++i) {
    const std::uint64_t index = bar.first_stored + i;
    const StoredBar& stored = bar.stored[i];
    const Time start = bar.start + stored.offset;
    if (index < kept_bars_) {
      bar_starts_.push_back(start);
      bar_codes_.push_back(stored.meter_code);
    }
    for (Slot& slot : slots_) {
      if (slot.used && !overflow_) emit_stored_bar(slot, stored, start, index);
    }
  }
  for (Slot& slot : slots_) {
    slot.items.erase(slot.items.begin(),
                     slot.items.begin() + static_cast<std::ptrdiff_t>(slot.head));
    slot.head = 0;
  }
}

// The events of one stored bar of a slot: at a piece's start first the
// setup in force and the notes that sound on from the piece before, then the
// continuations of tied notes, then the bar's events in time order.
void Import::emit_stored_bar(Slot& slot, const StoredBar& bar, Time start, std::uint64_t index) {
  const Time end = start + bar.ticks;
  if (index >= kept_bars_) {
    // Cut: what would have been stored here is left out, and no note goes on.
    while (slot.head < slot.items.size() && slot.items[slot.head].time < end) {
      ++slot.head;
      piece_counts_[piece_of(index)][ImportCount::EVENTS_AFTER_LAST_BAR] += 1;
    }
    for (const std::uint32_t n : slot.active) free_note(slot, n);
    slot.active.clear();
    return;
  }
  const std::size_t piece = piece_of(index);
  if (slot.pieces.size() <= piece) slot.pieces.resize(piece + 1);
  PieceStream& stream = slot.pieces[piece];
  const bool piece_start = index % SONG_BARS_MAX == 0 && index > 0;
  if (piece_start) {
    stream.at_start = slot.emitted;
    // The tempo track of a later piece begins with the tempo in force there,
    // unless a tempo lies exactly at its start (its items are tempos alone).
    const bool tempo_there = slot.head < slot.items.size() && slot.items[slot.head].time == start;
    if (slot.slot == TEMPO_TRACK_SLOT && slot.emitted.tempo && !tempo_there) {
      put(stream, index, SequenceEvent::tempo(0, *slot.emitted.tempo + TEMPO_OFFSET));
    }
  }
  for (const std::uint32_t n : slot.active) {
    const Note& note = slot.notes[n];
    if (note.start() >= start) break;
    if (note.resound) {
      slot.notes[n].resound = false;
      slot.notes[n].start_at(start);
      slot.notes[n].resounded = true;
      emit_note(slot, stream, n, 0, start, start, bar.ticks, index);
    } else {
      emit_note(slot, stream, n, TIE, start, start, bar.ticks, index);
    }
  }
  while (slot.head < slot.items.size() && slot.items[slot.head].time < end) {
    const Item& item = slot.items[slot.head++];
    const auto position = static_cast<std::uint16_t>(item.time - start);
    if (item.note != NO_NOTE) {
      emit_note(slot, stream, item.note, position, item.time, start, bar.ticks, index);
      continue;
    }
    const SequenceEvent& event = item.event;
    const auto kind = static_cast<EventKind>(event.kind());
    put(stream, index, SequenceEvent::other(kind, position, event.bytes[2], event.bytes[3]));
    ImportCounts& counts = piece_counts_[piece];
    if ((item.flags & ITEM_CLAMPED) != 0) counts[ImportCount::TEMPOS_CLAMPED] += 1;
    if ((item.flags & ITEM_BANK_READ_AS_0) != 0) counts[ImportCount::BANK_SELECTS_READ_AS_0] += 1;
    // Only a split song has later pieces, whose setups and tempos this gives.
    if (options_.long_song == LongSong::SPLIT) note_in_force(slot.emitted, event);
  }
  // Notes stored whole leave the list.
  std::size_t kept = 0;
  for (const std::uint32_t n : slot.active) {
    const Note& note = slot.notes[n];
    const bool whole = note.start() < end && note.end() <= end && !note.pending && !note.resound;
    const bool cut_here =
        note.start() < end && index + 1 == kept_bars_ && options_.long_song == LongSong::CUT;
    if (whole || cut_here) {
      free_note(slot, n);
    } else {
      slot.active[kept++] = n;
    }
  }
  slot.active.resize(kept);
}

// One note's piece in a stored bar: from its position (TIE for a
// continuation) to its end, or tied on into the next bar. At the end of a
// piece it is cut, and sounds again at the next piece's start.
void Import::emit_note(Slot& slot, PieceStream& stream, std::uint32_t index, std::uint16_t position,
                       Time from, Time bar_start, Time bar_ticks, std::uint64_t stored_index) {
  Note& note = slot.notes[index];
  const Time bar_end = bar_start + bar_ticks;
  const Time rel_from = from - bar_start;
  const bool last_of_piece = (stored_index + 1) % SONG_BARS_MAX == 0;
  bool shortened = false;
  std::uint16_t length;
  if (note.end() <= bar_end) {
    length = stored_length(rel_from, note.end() - bar_start, bar_ticks, shortened);
  } else if (last_of_piece) {
    length = stored_length(rel_from, bar_ticks, bar_ticks, shortened);
    if (options_.long_song == LongSong::SPLIT) {
      note.resound = true;
      piece_counts_[piece_of(stored_index)][ImportCount::NOTES_SPLIT] += 1;
    }
  } else {
    length = TIE;
  }
  if (shortened) piece_counts_[piece_of(stored_index)][ImportCount::NOTES_SHORTENED] += 1;
  put(stream, stored_index, SequenceEvent::note(position, note.velocity, length, note.key));
}

// An event of the stored bar stored_index to the stream of its slot in the
// bar's piece, after the bar events up to that bar.
void Import::put(PieceStream& stream, std::uint64_t stored_index, const SequenceEvent& event) {
  const auto bar = static_cast<std::uint32_t>(stored_index % SONG_BARS_MAX);
  const std::uint64_t piece_first = stored_index - bar;
  while (stream.next_bar <= bar) {
    const auto code = bar_codes_[static_cast<std::size_t>(piece_first + stream.next_bar)];
    stream.bytes.append(SequenceEvent::bar(static_cast<std::uint16_t>(stream.next_bar), code));
    stream.next_bar += 1;
  }
  stream.bytes.append(event);
  stream.last_bar = bar;
}

std::uint64_t Import::stored_index_at(Time t) const {
  const auto it = std::upper_bound(bar_starts_.begin(), bar_starts_.end(), t);
  return it == bar_starts_.begin() ? 0 : static_cast<std::uint64_t>(it - bar_starts_.begin() - 1);
}

// -------------------------------------------------------------- songs made

ImportResult Import::run() {
  plan();
  walk();
  if (song_end_ == 0) bars_ = 1;
  ImportResult result;
  auto refuse = [&](ImportRefusal::Reason reason, std::uint64_t songs) {
    ImportRefusal refusal;
    refusal.reason = reason;
    refusal.bars = bars_;
    refusal.songs = songs;
    result.refusal = refusal;
    return result;
  };
  const std::uint64_t songs =
      options_.long_song == LongSong::SPLIT ? (bars_ + SONG_BARS_MAX - 1) / SONG_BARS_MAX : 1;
  if (options_.long_song == LongSong::REFUSE && bars_ > SONG_BARS_MAX) {
    return refuse(ImportRefusal::Reason::TOO_MANY_BARS, 1);
  }
  if (songs > SONGS_MAX) return refuse(ImportRefusal::Reason::TOO_MANY_SONGS, songs);
  if (overflow_) return refuse(ImportRefusal::Reason::TOO_MANY_EVENTS, songs);
  return songs_made(songs);
}

// The setup of a part in piece i: the opening's (or the borrowed program, or
// the default) in the first; in a later one what was in force at its start.
TrackSetupFields Import::setup(const Slot& part, std::size_t piece) const {
  ProgramNumber program = part.channel == DRUM_CHANNEL ? PROGRAM_DRUM_KITS : PROGRAM_BANK_A;
  if (part.opening_program) {
    program = part.setup_program.value_or(PROGRAM_BANK_A);
  } else if (borrow_seen_[part.channel]) {
    program = borrow_[part.channel].value_or(PROGRAM_BANK_A);
  }
  std::uint8_t volume = part.setup_volume.value_or(SETUP_VOLUME_DEFAULT);
  std::uint8_t pan = part.setup_pan.value_or(SETUP_PAN_PROGRAM);
  if (piece > 0 && piece < part.pieces.size()) {
    const InForce& in_force = part.pieces[piece].at_start;
    program = in_force.program.value_or(program);
    volume = in_force.volume.value_or(volume);
    pan = in_force.pan.value_or(pan);
  }
  const SetupProgram bits = setup_program_of(program);
  TrackSetupFields fields;
  fields.program = bits.program;
  fields.volume = volume;
  fields.pan = pan;
  fields.send_levels = SETUP_SEND_LEVELS;
  fields.ctrlfilter = static_cast<std::uint8_t>(SETUP_CTRLFILTER |
                                                (bits.bank_bit ? CTRLFILTER_PROGRAM_BANK_BIT : 0));
  fields.channel = part.channel;
  return fields;
}

ImportResult Import::songs_made(std::uint64_t songs) {
  const std::uint64_t bars =
      options_.long_song == LongSong::CUT ? std::min<std::uint64_t>(bars_, SONG_BARS_MAX) : bars_;
  const StoredName name =
      imported_song_name(options_.name, file_.tracks().empty() ? nullptr : &file_.tracks().front(),
                         options_.file_name);
  ImportResult result;
  result.songs.resize(static_cast<std::size_t>(songs));
  for (std::size_t i = 0; i < piece_counts_.size(); ++i) {
    ImportCounts& to = result.songs[std::min<std::size_t>(i, result.songs.size() - 1)].counts;
    for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) to.values[k] += piece_counts_[i].values[k];
  }
  ImportCounts& first = result.songs.front().counts;
  for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) first.values[k] += first_counts_.values[k];
  first[ImportCount::TRACKS_MISSING] += file_.missing_tracks();

  std::uint64_t paragraphs = 0;
  for (std::size_t i = 0; i < result.songs.size(); ++i) {
    SongToWrite& song = result.songs[i].song;
    const std::uint64_t first_bar = i * SONG_BARS_MAX;
    const auto last_bar =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bars - first_bar, SONG_BARS_MAX) - 1);
    init_song_record(song.record);
    const StoredName piece = piece_name(name, i);
    std::copy(piece.begin(), piece.end(), song.record.begin() + SONG_NAME_OFFSET);
    for (Slot& slot : slots_) {
      if (!slot.used) continue;
      std::uint32_t last = last_bar;
      if (slot.slot != TEMPO_TRACK_SLOT) {
        const auto fields = setup(slot, i).bytes();
        std::copy(fields.begin(), fields.end(),
                  song.record.begin() +
                      static_cast<std::ptrdiff_t>(SONG_SETUPS_OFFSET + slot.slot * SETUP_SIZE));
        // Up to the bar that holds the part's end, or its last event.
        const std::uint64_t end_bar = slot.end == 0 ? 0 : stored_index_at(slot.end - 1);
        last = end_bar < first_bar ? 0
                                   : static_cast<std::uint32_t>(
                                         std::min<std::uint64_t>(end_bar - first_bar, last_bar));
      }
      if (slot.pieces.size() <= i) slot.pieces.resize(i + 1);
      PieceStream& stream = slot.pieces[i];
      if (stream.last_bar > static_cast<std::int64_t>(last)) {
        last = static_cast<std::uint32_t>(stream.last_bar);
      }
      std::vector<std::uint8_t>& bytes = song.streams[slot.slot];
      bytes = stream.bytes.take();
      for (std::uint32_t b = stream.next_bar; b <= last; ++b) {
        append(bytes, SequenceEvent::bar(static_cast<std::uint16_t>(b),
                                         bar_codes_[static_cast<std::size_t>(first_bar + b)]));
      }
      append(bytes, SequenceEvent::end_track());
      paragraphs += (bytes.size() + PARAGRAPH_BYTES - 1) / PARAGRAPH_BYTES;
    }
  }
  if (paragraphs > PARAGRAPHS_MAX) {
    ImportRefusal refusal;
    refusal.reason = ImportRefusal::Reason::TOO_MANY_EVENTS;
    refusal.bars = bars_;
    refusal.songs = songs;
    return ImportResult{{}, refusal};
  }
  return result;
}

}  // namespace

std::string import_count_text(ImportCount kind, std::uint64_t n) {
  struct Text {
    const char* one;
    const char* many;
    const char* rest;
  };
  static constexpr std::array<Text, IMPORT_COUNT_KINDS> TEXTS = {{
      {"track", "tracks", " missing"},
      {"event", "events", " after bar 512 left out"},
      {"note", "notes", " split"},
      {"note", "notes", " shortened"},
      {"tempo", "tempos", " clamped"},
      {"tempo", "tempos", " left out"},
      {"time signature", "time signatures", " left out"},
      {"controller", "controllers", " 107 and 120..127 left out"},
      {"bank select", "bank selects", " read as 0"},
      {"program", "programs", " with no name left out"},
      {"sysex event", "sysex events", " left out"},
      {"meta event", "meta events", " left out"},
      {"other MIDI event", "other MIDI events", " left out"},
  }};
  const Text& text = TEXTS[static_cast<std::size_t>(kind)];
  return std::to_string(n) + " " + (n == 1 ? text.one : text.many) + text.rest;
}

bool ImportCounts::none() const {
  return std::all_of(values.begin(), values.end(), [](std::uint64_t n) { return n == 0; });
}

std::string ImportCounts::summary() const {
  std::string text;
  for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) {
    if (values[k] == 0) continue;
    if (!text.empty()) text += ", ";
    text += import_count_text(static_cast<ImportCount>(k), values[k]);
  }
  return text;
}

ImportResult import_midi(std::span<const std::uint8_t> bytes, const ImportOptions& options) {
  auto read = MidiFile::read(bytes);
  if (auto* error = std::get_if<MidiReadError>(&read)) {
    ImportRefusal refusal;
    refusal.reason = ImportRefusal::Reason::MIDI_FILE;
    refusal.midi_error = std::move(*error);
    return ImportResult{{}, std::move(refusal)};
  }
  return Import(std::get<MidiFile>(read), options).run();
}

}  // namespace sngdump
