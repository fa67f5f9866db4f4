// The bars of an imported song as the walk comes to them: the grid the time
// signatures make, the stored bars each bar of the grid becomes, the song's
// end and its number of bars, and what a song of more than 512 bars does.
//
// The grid is known before the walk (import/time_signature_grid.h): a bar
// begins with its end, cut short or not, and the meter of the bar after it.
// A bar of the grid is closed when the walk reaches its end: then its stored
// bars are known (split as the events and the long notes in it need,
// import/import_meter.h; every split bar is a bar of the song), and the
// song's end E, the latest time any event or note reaches, gives the number
// of bars B, the fewest whose end reaches E. The counts of the walk go to the
// stored bar of their time, and so to its piece of a split song; a time
// signature moved to a bar start is counted at its own time. Of a song cut
// after bar 512, the time signatures from the cut on are counted as left out,
// and so is one that would take effect at a bar start past the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <sngdump/import/import_counts.h>
#include <sngdump/import/import_meter.h>
#include <sngdump/import/time_signature_grid.h>

namespace sngdump {

// The bars a song file numbers per song.
inline constexpr std::uint32_t SONG_BARS_MAX = 512;

// What to do with a song of more than 512 bars.
enum class LongSong : std::uint8_t {
  refuse,  // the import refuses it
  cut,     // keep bars 0..511; what lies after is left out and counted
  split,   // songs of 512 bars each, named "Name#2", "Name#3", ...
};

// What a long song does, asked in the song's terms: which bars are kept,
// which piece a stored bar is in, what happens at a piece's end.
class LongSongPolicy {
 public:
  explicit LongSongPolicy(LongSong mode);

  // The stored bars kept: 512, or those of all ten songs when split.
  std::uint64_t kept_bars() const { return kept_bars_; }
  // True when the events past the kept bars are counted as left out.
  bool counts_past_last_bar() const { return mode_ == LongSong::cut; }
  // True when a song may become several.
  bool splits() const { return mode_ == LongSong::split; }
  // True when a song of this many bars is refused.
  bool refuses(std::uint64_t bars) const {
    return mode_ == LongSong::refuse && bars > SONG_BARS_MAX;
  }
  // The songs a song of this many bars makes, and the bars they store.
  std::uint64_t songs(std::uint64_t bars) const;
  std::uint64_t bars_stored(std::uint64_t bars) const;

  // The piece of a stored bar (those past the last piece in one more).
  std::size_t piece_of(std::uint64_t stored) const;
  // True for the first bar of a piece after the first.
  static bool starts_piece(std::uint64_t stored) {
    return stored % SONG_BARS_MAX == 0 && stored > 0;
  }
  // True for the last bar of a piece: a note sounding on past it is cut.
  static bool ends_piece(std::uint64_t stored) { return (stored + 1) % SONG_BARS_MAX == 0; }
  // True when a note sounding past this stored bar sounds again in the next
  // piece.
  bool resounds() const { return splits(); }
  // True for the last bar kept of a song cut there.
  bool is_cut_at(std::uint64_t stored) const {
    return counts_past_last_bar() && stored + 1 == kept_bars_;
  }

 private:
  LongSong mode_;
  std::uint64_t kept_bars_;
};

// A bar of the grid, while its events come in.
struct GridBar {
  std::uint64_t start = 0;
  BarMeter meter;                    // its meter, of its length
  GridShape shape;                   // what the time signatures make of it
  std::uint64_t first_stored = 0;    // its first stored bar
  std::vector<ImportCounts> counts;  // per unit of its meter when it can be split
  std::vector<StoredBar> stored;     // once closed

  std::uint64_t end() const { return start + meter.ticks(); }
};

// What the grid gives its closed bars to: the slots' streams.
class ClosedBars {
 public:
  // Marks the notes of every slot that end inside the bar from start to end
  // (before end) and sound longer than 511 ticks within it.
  virtual void mark_long_notes(std::uint64_t start, std::uint64_t end, SplitMarks& marks) = 0;
  virtual void emit(const GridBar& bar) = 0;

 protected:
  ~ClosedBars() = default;
};

class BarLayout {
 public:
  BarLayout(LongSongPolicy policy, TimeSignatureGrid grid);

  const LongSongPolicy& policy() const { return policy_; }

  // The bar the walk is in.
  const GridBar& current() const { return cur_; }
  // True while what the walk meets is stored: within the kept bars.
  bool storing() const { return cur_.first_stored < policy_.kept_bars(); }
  // True when what the walk meets now lies past the kept bars of a song cut
  // there, and is counted as left out.
  bool past_last_bar() const {
    return policy_.counts_past_last_bar() && cur_.first_stored >= policy_.kept_bars();
  }

  // An event to be stored at t: a split of its bar may need it.
  void mark(std::uint64_t t, bool note) {
    if (marking_ && t >= cur_.start) marks_.mark(static_cast<std::uint32_t>(t - cur_.start), note);
  }
  // A count of what the walk met at t, for the piece of its time.
  void count(ImportCount kind, std::uint64_t t);
  // A count taken back at t, the time it was counted (at the walk's time).
  void uncount(ImportCount kind, std::uint64_t t);
  // A count of the first piece.
  ImportCounts& first_piece_counts() { return first_counts_; }
  // The song reaches at least to end.
  void song_end_at_least(std::uint64_t end);

  // The walk comes to t: the bars it leaves behind are closed, and each one
  // is emitted once the walk is past its end.
  void advance(std::uint64_t t, ClosedBars& out);
  // The walk is over: the last bars are closed and emitted.
  void finish(ClosedBars& out);

  // After the walk: the song's end E and its bars B.
  std::uint64_t song_end() const { return song_end_; }
  std::uint64_t bars() const { return song_end_ == 0 ? 1 : bars_; }
  // The meter code of a stored bar, and the stored bar that holds t.
  std::uint8_t bar_code(std::uint64_t stored) const {
    return bar_codes_[static_cast<std::size_t>(stored)];
  }
  const std::vector<std::uint8_t>& bar_codes() const { return bar_codes_; }
  std::uint64_t stored_bar_at(std::uint64_t t) const;
  // The counts of the pieces; the last for what lies beyond them.
  std::vector<ImportCounts>& piece_counts() { return piece_counts_; }

 private:
  void start_bar(std::uint64_t start, BarMeter in_force, std::uint64_t first_stored);
  std::size_t unit_of(const GridBar& bar, std::uint64_t t) const;
  void close(GridBar& bar, ClosedBars& out);
  void count_time_signatures(GridBar& bar);
  void count_time_signatures_at_cut();

  LongSongPolicy policy_;
  TimeSignatureGrid grid_;
  GridBar cur_;
  std::optional<GridBar> awaiting_;
  SplitMarks marks_;
  bool marking_ = false;
  // Of a song cut after its last kept bar: the cut, and a time signature
  // before it moved to the bar start there.
  std::optional<std::uint64_t> cut_;
  std::uint64_t moved_before_cut_ = GridShape::NOT_MOVED;
  // The bar before cur_, once closed, for the song's end.
  std::uint64_t last_closed_start_ = 0;
  std::uint64_t last_closed_first_ = 0;
  std::vector<StoredBar> last_closed_;

  std::uint64_t song_end_ = 0;  // E
  std::uint64_t bars_ = 1;      // B
  std::vector<std::uint64_t> bar_starts_;
  std::vector<std::uint8_t> bar_codes_;

  std::vector<ImportCounts> piece_counts_;
  ImportCounts first_counts_;  // of the first piece, with no time
};

}  // namespace sngdump
