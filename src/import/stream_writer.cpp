#include <sngdump/import/stream_writer.h>

#include <algorithm>
#include <cstring>

#include <sngdump/import/import_slot.h>
#include <sngdump/import/note_pairing.h>

namespace sngdump {

namespace {

// Stored note lengths and positions: TIE (510) is a continuation's position
// and a tied note's length; 254 reads as TIE too.
constexpr std::uint16_t TIE = TIE_LENGTH_LONG;
static_assert(TIE == TIE_POSITION);
constexpr std::uint16_t TIE_SHORT = TIE_LENGTH_SHORT;
constexpr std::uint16_t LENGTH_MAX = POSITION_MAX;

void append(std::vector<std::uint8_t>& stream, const SequenceEvent& event) {
  stream.insert(stream.end(), event.bytes.begin(), event.bytes.end());
}

}  // namespace

void StreamBytes::append(const SequenceEvent& event) {
  if (bytes_.size() - size_ < EVENT_SIZE) grow();
  // memcpy: a copy of four bytes in one store (std::copy may overlap, and
  // calls memmove).
  std::memcpy(bytes_.data() + size_, event.bytes.data(), EVENT_SIZE);
  size_ += EVENT_SIZE;
}

void StreamBytes::grow() {
  bytes_.resize(std::max<std::size_t>(2 * bytes_.size(), FIRST_SIZE));
}

std::uint16_t stored_length(std::uint64_t from, std::uint64_t end, std::uint64_t bar,
                            bool& shortened) {
  const std::uint64_t length = end - from;
  const bool reads_as_tie = length == TIE_SHORT || length == TIE;
  if (end == bar)
    return reads_as_tie || length > LENGTH_MAX ? TIE : static_cast<std::uint16_t>(length);
  if (reads_as_tie || length > LENGTH_MAX) {
    shortened = true;
    return length > LENGTH_MAX ? LENGTH_MAX : static_cast<std::uint16_t>(length - 1);
  }
  return static_cast<std::uint16_t>(length);
}

// A note of the bar's slots that is not stored yet and whose end is known:
// one that ends before the bar's end and lasts more than 511 ticks from its
// start, or from the bar's start when it began before the bar.
void StreamWriter::mark_long_notes(std::uint64_t start, std::uint64_t end, SplitMarks& marks) {
  if (stopped_) return;
  for (Slot& slot : slots_) {
    if (!slot.used) continue;
    for (const std::uint32_t n : slot.notes.active()) {
      const Note& note = slot.notes[n];
      if (note.open() || note.pending || note.end() >= end) continue;
      const std::uint64_t from = std::max(note.start(), start);
      if (note.end() > from + LONGEST_STORED_LENGTH) {
        marks.mark_long_note(static_cast<std::uint32_t>(from - start),
                             static_cast<std::uint32_t>(note.end() - start));
      }
    }
  }
}

void StreamWriter::emit(const GridBar& bar) {
  for (std::size_t i = 0; i < bar.stored.size(); ++i) {
    const std::uint64_t index = bar.first_stored + i;
    const StoredBar& stored = bar.stored[i];
    const std::uint64_t start = bar.start + stored.offset;
    for (Slot& slot : slots_) {
      if (slot.used && !stopped_) emit_stored_bar(slot, stored, start, index);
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
void StreamWriter::emit_stored_bar(Slot& slot, const StoredBar& bar, std::uint64_t start,
                                   std::uint64_t index) {
  const LongSongPolicy& policy = layout_.policy();
  const std::uint64_t end = start + bar.ticks;
  if (index >= policy.kept_bars()) {
    // Cut: what would have been stored here is left out, and no note goes on.
    while (slot.head < slot.items.size() && slot.items[slot.head].time < end) {
      ++slot.head;
      counts_of(index)[ImportCount::events_after_last_bar] += 1;
    }
    for (const std::uint32_t n : slot.notes.active()) slot.notes.free(n, pairing_);
    slot.notes.active().clear();
    return;
  }
  const std::size_t piece = policy.piece_of(index);
  if (slot.pieces.size() <= piece) slot.pieces.resize(piece + 1);
  PieceStream& stream = slot.pieces[piece];
  if (LongSongPolicy::starts_piece(index)) {
    stream.at_start = slot.emitted;
    // The tempo track of a later piece begins with the tempo in force there,
    // unless a tempo lies exactly at its start (its items are tempos alone).
    const bool tempo_there = slot.head < slot.items.size() && slot.items[slot.head].time == start;
    if (slot.slot == TEMPO_TRACK_SLOT && slot.emitted.tempo && !tempo_there) {
      put(stream, index, SequenceEvent::tempo(0, *slot.emitted.tempo + TEMPO_OFFSET));
    }
  }
  std::vector<std::uint32_t>& active = slot.notes.active();
  for (const std::uint32_t n : active) {
    Note& note = slot.notes[n];
    if (note.start() >= start) break;
    if (note.resound) {
      note.resound = false;
      note.start_at(start);
      note.resounded = true;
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
    ImportCounts& counts = layout_.piece_counts()[piece];
    if ((item.flags & ITEM_CLAMPED) != 0) counts[ImportCount::tempos_clamped] += 1;
    if ((item.flags & ITEM_ROUNDED) != 0) counts[ImportCount::tempos_rounded] += 1;
    if ((item.flags & ITEM_BANK_READ_AS_0) != 0) counts[ImportCount::bank_selects_read_as_0] += 1;
    // Only a split song has later pieces, whose setups and tempos this gives.
    if (policy.splits()) slot.emitted.note(event);
  }
  // Notes stored whole leave the list.
  std::size_t kept = 0;
  for (const std::uint32_t n : active) {
    const Note& note = slot.notes[n];
    const bool whole = note.start() < end && note.end() <= end && !note.pending && !note.resound;
    const bool cut_here = note.start() < end && policy.is_cut_at(index);
    if (whole || cut_here) {
      slot.notes.free(n, pairing_);
    } else {
      active[kept++] = n;
    }
  }
  active.resize(kept);
}

// One note's piece in a stored bar: from its position (TIE for a
// continuation) to its end, or tied on into the next bar. At the end of a
// piece it is cut, and sounds again at the next piece's start.
void StreamWriter::emit_note(Slot& slot, PieceStream& stream, std::uint32_t index,
                             std::uint16_t position, std::uint64_t from, std::uint64_t bar_start,
                             std::uint64_t bar_ticks, std::uint64_t stored_index) {
  Note& note = slot.notes[index];
  const std::uint64_t bar_end = bar_start + bar_ticks;
  const std::uint64_t rel_from = from - bar_start;
  bool shortened = false;
  std::uint16_t length;
  if (note.end() <= bar_end) {
    length = stored_length(rel_from, note.end() - bar_start, bar_ticks, shortened);
  } else if (LongSongPolicy::ends_piece(stored_index)) {
    length = stored_length(rel_from, bar_ticks, bar_ticks, shortened);
    if (layout_.policy().resounds()) {
      note.resound = true;
      counts_of(stored_index)[ImportCount::notes_split] += 1;
    }
  } else {
    length = TIE;
  }
  if (shortened) counts_of(stored_index)[ImportCount::notes_shortened] += 1;
  put(stream, stored_index, SequenceEvent::note(position, note.velocity, length, note.key));
}

// An event of the stored bar stored_index to the stream of its slot in the
// bar's piece, after the bar events up to that bar.
void StreamWriter::put(PieceStream& stream, std::uint64_t stored_index,
                       const SequenceEvent& event) {
  const auto bar = static_cast<std::uint32_t>(stored_index % SONG_BARS_MAX);
  const std::uint64_t piece_first = stored_index - bar;
  while (stream.next_bar <= bar) {
    const std::uint8_t code = layout_.bar_code(piece_first + stream.next_bar);
    stream.bytes.append(SequenceEvent::bar(static_cast<std::uint16_t>(stream.next_bar), code));
    stream.next_bar += 1;
  }
  stream.bytes.append(event);
  stream.last_bar = bar;
}

std::vector<std::uint8_t> StreamWriter::finish(Slot& slot, std::size_t piece,
                                               std::uint32_t last_bar) {
  if (slot.pieces.size() <= piece) slot.pieces.resize(piece + 1);
  PieceStream& stream = slot.pieces[piece];
  const std::uint32_t last = std::max<std::uint32_t>(
      last_bar, static_cast<std::uint32_t>(std::max<std::int64_t>(stream.last_bar, 0)));
  const std::uint64_t first_bar = std::uint64_t{piece} * SONG_BARS_MAX;
  std::vector<std::uint8_t> bytes = stream.bytes.take();
  for (std::uint32_t b = stream.next_bar; b <= last; ++b) {
    append(bytes,
           SequenceEvent::bar(static_cast<std::uint16_t>(b), layout_.bar_code(first_bar + b)));
  }
  append(bytes, SequenceEvent::end_track());
  return bytes;
}

}  // namespace sngdump
