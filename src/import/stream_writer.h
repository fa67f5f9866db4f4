// The streams of a song made: each slot's events of each stored bar, in the
// order a stream holds them, once the bar is finished.
//
// A stream, in order: for each of its bars the bar event, then the
// continuations of notes that began in an earlier bar, then the bar's other
// events in time order; after the last bar, one end-of-track event. A note
// that ends within its bar is stored with its length (254 and 510 read as
// TIE, so a note of such a length that ends before the bar's end is stored a
// tick shorter, counted as shortened; one held exactly to the bar's end is
// stored as TIE; a longer one never ends inside its bar, which is split for
// it); a note that goes on past its bar is a tied note, then a
// continuation in each later bar it reaches. At the end of a piece of a split
// song a note is cut, and sounds again at the next piece's start; a later
// piece's slots begin with what was in force there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <sngdump/import/bar_layout.h>
#include <sngdump/import/part_setup.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {

// The bytes of a stream as its events come, four at a time. A vector of
// bytes checks its room for each byte pushed (a byte stored may be any
// object, so its ends are read again each time) and inserts four through a
// call, so the vector is sized ahead, doubling, and size_ of its bytes are
// the stream.
class StreamBytes {
 public:
  void append(const SequenceEvent& event);
  // The bytes written; the stream is empty after.
  std::vector<std::uint8_t> take() {
    bytes_.resize(size_);
    size_ = 0;
    return std::move(bytes_);
  }

 private:
  static constexpr std::size_t FIRST_SIZE = 256;
  // Seldom called: kept out of append, which stays small where it is used.
  [[gnu::noinline]] void grow();

  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

// The events of one slot in one song made.
struct PieceStream {
  StreamBytes bytes;
  std::uint32_t next_bar = 0;
  std::int64_t last_bar = -1;  // the last bar with an event
  InForce at_start;
};

// The stored length of a note from from to end within a bar of bar ticks
// (end at most bar): TIE for a note held exactly to the bar's end whose
// length would read as TIE or not fit; one that ends before the bar's end
// with such a length is shortened.
std::uint16_t stored_length(std::uint64_t from, std::uint64_t end, std::uint64_t bar,
                            bool& shortened);

struct Slot;
class NotePairing;

// Writes the slots' streams as the bars are closed.
class StreamWriter final : public ClosedBars {
 public:
  StreamWriter(std::array<Slot, TRACK_SLOTS_PER_SONG>& slots, BarLayout& layout,
               NotePairing& pairing)
      : slots_(slots), layout_(layout), pairing_(pairing) {}

  // The notes of the used slots that a split of the bar may need.
  void mark_long_notes(std::uint64_t start, std::uint64_t end, SplitMarks& marks) override;
  // The stored bars of a closed bar, in every used slot.
  void emit(const GridBar& bar) override;
  // No more streams are written (the song does not fit).
  void stop() { stopped_ = true; }

  // A slot's stream in piece i, whole: its events, the bar events up to its
  // last bar, the end of track.
  std::vector<std::uint8_t> finish(Slot& slot, std::size_t piece, std::uint32_t last_bar);

 private:
  void emit_stored_bar(Slot& slot, const StoredBar& bar, std::uint64_t start, std::uint64_t index);
  void emit_note(Slot& slot, PieceStream& stream, std::uint32_t index, std::uint16_t position,
                 std::uint64_t from, std::uint64_t bar_start, std::uint64_t bar_ticks,
                 std::uint64_t stored_index);
  void put(PieceStream& stream, std::uint64_t stored_index, const SequenceEvent& event);
  ImportCounts& counts_of(std::uint64_t stored_index) {
    return layout_.piece_counts()[layout_.policy().piece_of(stored_index)];
  }

  std::array<Slot, TRACK_SLOTS_PER_SONG>& slots_;
  BarLayout& layout_;
  NotePairing& pairing_;
  bool stopped_ = false;
};

}  // namespace sngdump
