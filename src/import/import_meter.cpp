#include <sngdump/import/import_meter.h>

#include <algorithm>

#include <sngdump/midi/smf.h>

namespace sngdump {

namespace {

// 16 * 255 is below 2^12: a denominator of 2^12 or finer never divides it.
constexpr std::uint8_t FINEST_POWER = 11;

// The denominators of the file's meters, in the order a bar length is tried.
constexpr std::uint8_t DENOMINATORS[] = {4, 8, 16};
constexpr std::uint32_t SIXTEENTH = TICKS_PER_WHOLE_NOTE / 16;

bool is_file_meter(BarMeter m) {
  return code_of_meter(m.numerator, m.denominator).has_value();
}

BarMeter meter(std::uint32_t numerator, std::uint8_t denominator) {
  return BarMeter{static_cast<std::uint16_t>(numerator), denominator};
}

constexpr int WORD_BITS = 64;

bool bit(const std::vector<std::uint64_t>& bits, std::uint32_t i) {
  return ((bits[i / WORD_BITS] >> (i % WORD_BITS)) & 1u) != 0;
}

}  // namespace

std::optional<BarMeter> bar_meter_of(std::uint8_t numerator, std::uint8_t power) {
  if (numerator == 0) return std::nullopt;
  BarMeter written;
  if (power <= 1) {
    written = meter(static_cast<std::uint32_t>(numerator) << (2 - power), 4);
  } else if (power <= 4) {
    written = meter(numerator, static_cast<std::uint8_t>(1u << power));
  } else {
    const std::uint32_t sixteenths = 16u * numerator;
    if (power > FINEST_POWER || sixteenths % (1u << power) != 0) return std::nullopt;
    written = meter(sixteenths >> power, 16);
  }
  if (is_file_meter(written)) return written;
  const BarMeter of_length = meter_of_length(written.ticks());
  // Else a run of bars of the file's meters.
  return is_file_meter(of_length) ? of_length : written;
}

std::optional<BarMeter> time_signature_meter(std::span<const std::uint8_t> data) {
  if (data.size() < TIME_SIGNATURE_METER_SIZE) return std::nullopt;
  return bar_meter_of(data[0], data[1]);
}

BarMeter meter_of_length(std::uint32_t ticks) {
  for (const std::uint8_t denominator : DENOMINATORS) {
    const std::uint32_t unit = static_cast<std::uint32_t>(TICKS_PER_WHOLE_NOTE / denominator);
    // A bar of at most 1020 quarters has at most 4080 sixteenths: the
    // numerator fits.
    if (ticks % unit == 0 && is_file_meter(meter(ticks / unit, denominator))) {
      return meter(ticks / unit, denominator);
    }
  }
  return meter(ticks / SIXTEENTH, 16);
}

std::optional<std::uint8_t> meter_code_of(BarMeter m) {
  return code_of_meter(m.numerator, m.denominator);
}

void SplitMarks::reset(std::uint32_t bar_ticks) {
  size_ = bar_ticks > TIE_NOTE_POSITION ? bar_ticks - TIE_NOTE_POSITION : 0;
  const std::size_t words = (size_ + WORD_BITS - 1) / WORD_BITS;
  any_.assign(words, 0);
  notes_.assign(words, 0);
  long_notes_.clear();
}

void SplitMarks::mark(std::uint32_t position, bool note) {
  if (position < TIE_NOTE_POSITION) return;
  const std::uint32_t i = position - TIE_NOTE_POSITION;
  if (i >= size_) return;
  const std::uint64_t one = std::uint64_t{1} << (i % WORD_BITS);
  any_[i / WORD_BITS] |= one;
  if (note) notes_[i / WORD_BITS] |= one;
}

void SplitMarks::mark_long_note(std::uint32_t from, std::uint32_t to) {
  long_notes_.push_back({from, to});
}

bool SplitMarks::forces(std::uint32_t offset, std::uint32_t length) const {
  if (length <= LONGEST_UNSPLIT_BAR) return false;
  // A long note ends inside the part, counted from the part's start when it
  // began before it: its length there needs more than nine bits.
  const std::uint32_t end = offset + length;
  for (const Span& note : long_notes_) {
    if (note.to > offset && note.to < end &&
        note.to - std::max(note.from, offset) > LONGEST_STORED_LENGTH) {
      return true;
    }
  }
  // Relative to position 510 of the whole bar: the note mark at offset, any
  // mark from offset + 2 up to the part's end.
  if (offset < size_ && bit(notes_, offset)) return true;
  const std::uint32_t first = offset + (FIRST_POSITION_PAST - TIE_NOTE_POSITION);
  const std::uint32_t last = std::min(offset + length - TIE_NOTE_POSITION, size_);
  for (std::uint32_t i = first; i < last;) {
    if (i % WORD_BITS == 0 && i + WORD_BITS <= last) {
      if (any_[i / WORD_BITS] != 0) return true;
      i += WORD_BITS;
      continue;
    }
    if (bit(any_, i)) return true;
    ++i;
  }
  return false;
}

namespace {

void store_part(BarMeter m, std::uint32_t offset, const SplitMarks* marks,
                std::vector<StoredBar>& out) {
  const std::optional<std::uint8_t> code = meter_code_of(m);
  const std::uint32_t ticks = m.ticks();
  if (code && !(marks != nullptr && marks->forces(offset, ticks))) {
    out.push_back({offset, ticks, *code});
    return;
  }
  // The larger half comes first, so 5/4 is cut into 3/4 and 2/4. Storing the halves in this order
  // keeps the offsets in out ascending.
  const auto first = static_cast<std::uint16_t>((m.numerator + 1) / 2);
  const auto second = static_cast<std::uint16_t>(m.numerator / 2);
  store_part({first, m.denominator}, offset, marks, out);
  store_part({second, m.denominator}, offset + first * m.unit(), marks, out);
}

}  // namespace

void store_bar(BarMeter m, const SplitMarks* marks, std::vector<StoredBar>& out) {
  store_part(m, 0, marks, out);
}

// Follows the halving of store_part without marks: 19/4 gives 10/4 and 9/4, and 10/4 gives two
// 5/4, so three bars.
std::uint32_t stored_bars_without_events(BarMeter m) {
  if (meter_code_of(m)) return 1;
  return stored_bars_without_events(
             {static_cast<std::uint16_t>((m.numerator + 1) / 2), m.denominator}) +
         stored_bars_without_events({static_cast<std::uint16_t>(m.numerator / 2), m.denominator});
}

}  // namespace sngdump
