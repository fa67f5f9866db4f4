#include <sngdump/export/svg_picture.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <sngdump/export/played_song.h>
#include <sngdump/export/xml_writer.h>
#include <sngdump/format/digits.h>
#include <sngdump/format/event_texts.h>
#include <sngdump/format/setup_format.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songtime/ended_notes.h>

namespace sngdump {

// A picture is made in two passes. The first plays every track once in its
// own order for the keys its notes span and where its last note ends, and
// finds the song's pattern calls and reference grid: the width of the
// picture (the end of the grid, of the latest note or of the latest calling
// bar) and the height of every lane are known before the first element,
// which states them. The second writes the elements in document order, each
// lane's notes in time order with their ends once overlaps are ended.

namespace {

// Lengths in user units.
constexpr int LABEL_WIDTH = 200;  // x of tick 0
constexpr int TICKS_PER_UNIT = 4;
constexpr int RIGHT_MARGIN = 20;
constexpr int HEAD_HEIGHT = 100;  // where the first lane begins
constexpr int BOTTOM_MARGIN = 20;
constexpr int KEY_HEIGHT = 3;  // the row of one key
constexpr int NOTES_TOP = 14;  // the highest key's row, below a lane's top
constexpr int LANE_ROOM = 18;  // a lane's height beyond its keys' rows
constexpr int LEAST_LANE_HEIGHT = 48;
constexpr int EMPTY_LANE_KEY = 60;  // the key range of a lane without notes
constexpr int LEAST_NOTE_WIDTH = 2;

// Where texts stand: right of their place by TEXT_INSET, and those of one row
// of the head at least TEXT_SPACING apart.
constexpr int TEXT_INSET = 2;
constexpr int TEXT_SPACING = 32;
constexpr int BAR_NUMBER_Y = 14;
constexpr int METER_Y = 28;
constexpr int TEMPO_TEXT_RISE = 3;  // above the line
constexpr int CALL_TEXT_Y = 11;     // below a lane's top
constexpr int LABEL_X = 4;
constexpr int LABEL_FIRST_Y = 14;  // below a lane's top
constexpr int LABEL_SECOND_Y = 28;

// Bars 1, 5, 9 ... are numbered and have the darker line.
constexpr int BARS_A_NUMBER = 4;

// The tempo line: y = 96 - (tempo - 30) * 52 / 255, so that 30 beats a minute
// lie at 96 and 285 at 44.
constexpr int TEMPO_BASE_Y = 96;
constexpr int TEMPO_RISE = 52;
constexpr int TEMPO_STEPS = 255;

// The channel of the drums, counted from 1, whose notes are drawn dark.
constexpr int DRUM_CHANNEL = 10;
constexpr std::string_view DRUM_COLOUR = "#222222";
// The colour of the notes of each track slot (a pattern on its own: that of
// slot 0).
constexpr std::array<std::string_view, TEMPO_TRACK_SLOT> SLOT_COLOURS = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf",
    "#bcbd22", "#222222", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#7f7f7f"};

// Numbers are written in hundredths.
constexpr std::int64_t HUNDRED = 100;

// x of tick t: 200 + t / 4, exact in hundredths.
constexpr std::int64_t x_of(Ticks t) {
  return LABEL_WIDTH * HUNDRED + std::int64_t{t} * HUNDRED / TICKS_PER_UNIT;
}
static_assert(HUNDRED % TICKS_PER_UNIT == 0);

constexpr std::int64_t units(int length) {
  return length * HUNDRED;
}

// y of a tempo (30..285), rounded to the nearest hundredth: 2 * 5200 * n is
// even and 2 * 255 is not a divisor of it plus 255, so there is no halfway
// case to round.
constexpr std::int64_t tempo_y(int tempo) {
  const std::int64_t steps = tempo - TEMPO_OFFSET;
  return units(TEMPO_BASE_Y) - (2 * TEMPO_RISE * HUNDRED * steps + TEMPO_STEPS) / (2 * TEMPO_STEPS);
}
static_assert(tempo_y(30) == 9600 && tempo_y(120) == 7765 && tempo_y(285) == 4400);

// The opacity of a note of velocity v (1..127): 0.3 + 0.7 * v / 127, to the
// hundredth (never halfway).
constexpr std::int64_t note_opacity(int v) {
  return 30 + (2 * 70 * v + 127) / 254;
}
static_assert(note_opacity(1) == 31 && note_opacity(64) == 65 && note_opacity(127) == 100);

// One lane: a used track slot of a song, or a pattern on its own.
struct Lane {
  int number = 0;  // the slot 0..15, or the pattern
  int lo = EMPTY_LANE_KEY;
  int hi = EMPTY_LANE_KEY;
  bool has_notes = false;
  int top = HEAD_HEIGHT;
  std::string_view colour = SLOT_COLOURS[0];

  int height() const {
    return has_notes ? std::max(LEAST_LANE_HEIGHT, KEY_HEIGHT * (hi - lo + 1) + LANE_ROOM)
                     : LEAST_LANE_HEIGHT;
  }
  int bottom() const { return top + height(); }
};

// The first pass over a track's notes: the keys they span and the latest
// end. The last note-on of a key (in time order, then track order) ends at
// its own end and every earlier note of the key at or before that note's
// start, so the latest end is that of the last note of some key.
class NoteScan {
 public:
  NoteScan() { began_.fill(-1); }

  void add(const PlayedEvent& e) {
    if (e.kind != PlayedKind::note) return;
    const int key = e.event.note_number();
    lo_ = std::min(lo_, key);
    hi_ = std::max(hi_, key);
    const auto k = static_cast<std::size_t>(key);
    if (e.time >= began_[k]) {
      began_[k] = e.time;
      ended_[k] = e.end;
    }
  }

  // The keys into lane.
  void span(Lane& lane) const {
    if (lo_ > hi_) return;
    lane.lo = lo_;
    lane.hi = hi_;
    lane.has_notes = true;
  }

  Ticks latest_end() const {
    Ticks end = 0;
    for (std::size_t k = 0; k < began_.size(); ++k) {
      if (began_[k] >= 0) end = std::max(end, ended_[k]);
    }
    return end;
  }

 private:
  int lo_ = KEYS;
  int hi_ = -1;
  std::array<Ticks, KEYS> began_;
  std::array<Ticks, KEYS> ended_{};
};

// What the head and every lane share: the grid the bars follow, the end of
// the picture in ticks, and its size.
struct Frame {
  const BarGrid* grid = nullptr;  // the reference grid; null: one bar of 4/4
  Ticks end = 0;                  // T
  int bottom = HEAD_HEIGHT;       // of the last lane

  std::int64_t width() const { return x_of(end) + units(RIGHT_MARGIN); }
  std::int64_t height() const { return units(bottom + BOTTOM_MARGIN); }
};

// The end of a grid's last bar; one bar of 4/4 without a grid.
Ticks grid_end(const BarGrid* grid) {
  return grid != nullptr ? grid->end() : DEFAULT_METER.bar_ticks();
}

// Calls f(b, bar) for each bar b drawn: those of the frame's grid, then
// more of its last meter while a bar's start is before the frame's end.
template <typename F>
void for_each_drawn_bar(const Frame& frame, F&& f) {
  Bar bar;
  int b = 0;
  if (frame.grid != nullptr) {
    for (const Bar& each : frame.grid->bars()) f(b++, each);
    bar = frame.grid->bars().back();
  } else {
    f(b++, bar);
  }
  while (bar.end() < frame.end) {
    bar.start = bar.end();
    f(b++, bar);
  }
}

// <text x="X" y="Y" ...>TEXT</text>, X and Y in hundredths.
void write_text(OutputSink& out, std::int64_t x, std::int64_t y, std::string_view text) {
  XmlTag(out, "text")
      .hundredths("x", x)
      .hundredths("y", y)
      .word("font-family", "sans-serif")
      .word("font-size", "11")
      .word("fill", "#222222")
      .open();
  write_xml_text(out, text);
  write_xml_end(out, "text");
}

// The start tag, the title (written by title()) and the white ground.
template <typename Title>
void write_start(OutputSink& out, const Frame& frame, Title&& title) {
  XmlTag(out, "svg")
      .word("xmlns", "http://www.w3.org/2000/svg")
      .hundredths("width", frame.width())
      .hundredths("height", frame.height())
      .hundredths("viewBox", {0, 0, frame.width(), frame.height()})
      .open_block();
  XmlTag(out, "title").open();
  title();
  write_xml_end(out, "title");
  XmlTag(out, "rect")
      .hundredths("width", frame.width())
      .hundredths("height", frame.height())
      .word("fill", "#ffffff")
      .empty();
}

void write_bar_lines(OutputSink& out, const Frame& frame) {
  for_each_drawn_bar(frame, [&](int b, const Bar& bar) {
    XmlTag(out, "line")
        .word("class", "bar")
        .number("data-bar", b)
        .hundredths("x1", x_of(bar.start))
        .number("y1", 0)
        .hundredths("x2", x_of(bar.start))
        .number("y2", frame.bottom)
        .word("stroke", b % BARS_A_NUMBER == 0 ? "#999999" : "#cccccc")
        .empty();
  });
}

void write_call(OutputSink& out, const Lane& lane, const PatternCall& call) {
  XmlTag(out, "rect")
      .word("class", "call")
      .number("data-bar", call.bar)
      .number("data-pattern", call.pattern)
      .hundredths("x", x_of(call.time))
      .number("y", lane.top)
      .hundredths("width", x_of(call.time + call.length) - x_of(call.time))
      .number("height", lane.height())
      .word("fill", "#fff3c4")
      .hundredths("fill-opacity", 80)
      .empty();
  // "P" and the two digits of the pattern, "(H)" for mark 3.
  char text[16] = "P";
  char* end = write_decimal(text + 1, call.pattern, 2);
  if (call.mark == 3) end = std::copy_n("(H)", 3, end);
  write_text(out, x_of(call.time) + units(TEXT_INSET), units(lane.top + CALL_TEXT_Y),
             std::string_view(text, static_cast<std::size_t>(end - text)));
}

void write_note(OutputSink& out, const Lane& lane, const PlayedEvent& e) {
  const int key = e.event.note_number();
  const int velocity = sounding_velocity(e.event);
  XmlTag(out, "rect")
      .word("class", "note")
      .number("data-key", key)
      .number("data-start", e.time)
      .number("data-end", e.end)
      .number("data-velocity", velocity)
      .hundredths("x", x_of(e.time))
      .number("y", lane.top + NOTES_TOP + KEY_HEIGHT * (lane.hi - key))
      .hundredths("width", std::max(units(LEAST_NOTE_WIDTH), x_of(e.end) - x_of(e.time)))
      .number("height", KEY_HEIGHT)
      .word("fill", lane.colour)
      .hundredths("fill-opacity", note_opacity(velocity))
      .empty();
}

// The label's lines (the second, the keys, only for a lane with notes) and
// the bottom edge; then the lane's end tag.
void write_lane_end(OutputSink& out, const Frame& frame, const Lane& lane,
                    std::string_view first_line) {
  write_text(out, units(LABEL_X), units(lane.top + LABEL_FIRST_Y), first_line);
  if (lane.has_notes) {
    // "LO-HI", as the listing names the keys.
    const std::string_view lo = note_text(static_cast<std::uint8_t>(lane.lo));
    const std::string_view hi = note_text(static_cast<std::uint8_t>(lane.hi));
    std::array<char, 32> keys{};
    std::memcpy(keys.data(), lo.data(), lo.size());
    keys[lo.size()] = '-';
    std::memcpy(keys.data() + lo.size() + 1, hi.data(), hi.size());
    write_text(out, units(LABEL_X), units(lane.top + LABEL_SECOND_Y),
               std::string_view(keys.data(), lo.size() + 1 + hi.size()));
  }
  XmlTag(out, "line")
      .word("class", "edge")
      .number("x1", 0)
      .number("y1", lane.bottom())
      .hundredths("x2", frame.width())
      .number("y2", lane.bottom())
      .word("stroke", "#c0c0c0")
      .empty();
  write_xml_end(out, "g");
}

// A lane's notes in the order of their note-ons, ended where the MIDI file
// ends them.
void write_notes(OutputSink& out, const Lane& lane, const TrackPlayer& player, HeldEvents& held) {
  for_each_ended_note(player, held, TRACK_ORDER_BUDGET, ENDED_NOTES_WAITING,
                      [&](const PlayedEvent& e) { write_note(out, lane, e); });
}

// The bar numbers and meters of the head, bar by bar.
void write_bar_texts(OutputSink& out, const Frame& frame) {
  std::optional<std::int64_t> last_number;
  std::optional<std::int64_t> last_meter;
  Meter before{};
  for_each_drawn_bar(frame, [&](int b, const Bar& bar) {
    const std::int64_t x = x_of(bar.start);
    if (b % BARS_A_NUMBER == 0 && (!last_number || x - *last_number >= units(TEXT_SPACING))) {
      char number[DECIMAL_SIZE];
      write_text(out, x + units(TEXT_INSET), units(BAR_NUMBER_Y),
                 std::string_view(number,
                                  static_cast<std::size_t>(write_decimal(number, b + 1) - number)));
      last_number = x;
    }
    if ((b == 0 || bar.meter != before) &&
        (!last_meter || x - *last_meter >= units(TEXT_SPACING))) {
      const std::optional<std::uint8_t> code =
          code_of_meter(bar.meter.numerator, bar.meter.denominator);
      write_text(out, x + units(TEXT_INSET), units(METER_Y), code ? meter_text(*code) : "?/?");
      last_meter = x;
    }
    before = bar.meter;
  });
}

// One point "X,Y" of the tempo line, after a blank unless it is the first.
void write_point(OutputSink& out, std::int64_t x, std::int64_t y, bool first) {
  char* const begin = out.reserve(2 * HUNDREDTHS_SIZE + 2);
  char* at = begin;
  if (!first) *at++ = ' ';
  at = write_hundredths(at, x);
  *at++ = ',';
  at = write_hundredths(at, y);
  out.commit(static_cast<std::size_t>(at - begin));
}

// The tempo line and its texts, from the tempo events that tempos(emit)
// emits, as a conductor orders them.
template <typename Tempos>
void write_tempo_line(OutputSink& out, const Frame& frame, const Tempos& tempos) {
  struct TempoText {
    Ticks time;
    int tempo;
  };
  std::vector<TempoText> texts;
  int tempo = DEFAULT_TEMPO;
  bool started = false;
  const auto start = [&] {
    out.write("<polyline class=\"tempo\" points=\"");
    write_point(out, x_of(0), tempo_y(tempo), true);
    texts.push_back({0, tempo});
    started = true;
  };
  TimeOrderRoom<ConductorEvent> held;
  in_time_order<ConductorEvent>(
      [&](auto&& emit) { tempos(emit); },
      [&](Ticks t, const auto& at_t) {
        if (t == 0) {  // the last of them is the tempo at the start
          at_t.for_each([&](const ConductorEvent& e) { tempo = e.tempo; });
          return;
        }
        if (!started) start();
        if (t > frame.end) return;
        at_t.for_each([&](const ConductorEvent& e) {
          write_point(out, x_of(t), tempo_y(tempo), false);
          write_point(out, x_of(t), tempo_y(e.tempo), false);
          if (e.tempo != tempo && x_of(t) - x_of(texts.back().time) >= units(TEXT_SPACING)) {
            texts.push_back({t, e.tempo});
          }
          tempo = e.tempo;
        });
      },
      held, CONDUCTOR_ORDER_BUDGET);
  if (!started) start();
  write_point(out, x_of(frame.end), tempo_y(tempo), false);
  out.write("\" fill=\"none\" stroke=\"#444444\"/>\n");
  for (const TempoText& text : texts) {
    char number[DECIMAL_SIZE];
    write_text(out, x_of(text.time) + units(TEXT_INSET),
               tempo_y(text.tempo) - units(TEMPO_TEXT_RISE),
               std::string_view(
                   number, static_cast<std::size_t>(write_decimal(number, text.tempo) - number)));
  }
}

// The head's texts, the tempo line and the end of the document.
template <typename Tempos>
void write_end(OutputSink& out, const Frame& frame, const Tempos& tempos) {
  write_bar_texts(out, frame);
  write_tempo_line(out, frame, tempos);
  write_xml_end(out, "svg");
}

// Lays the lanes out one below the other; returns the bottom of the last.
int stack_lanes(std::vector<Lane>& lanes) {
  int top = HEAD_HEIGHT;
  for (Lane& lane : lanes) {
    lane.top = top;
    top = lane.bottom();
  }
  return top;
}

// "N PROGRAM ch C" of a song's track slot t.
std::string_view track_label(const TrackSetup& setup, int t, char (&text)[32]) {
  char* end = write_decimal(text, t + 1);
  *end++ = ' ';
  end = std::copy_n(setup_program_name(setup.program(), setup.ctrlfilter()), 3, end);
  end = std::copy_n(" ch ", 4, end);
  end = write_decimal(end, (setup.channel() & 0x0F) + 1);
  return std::string_view(text, static_cast<std::size_t>(end - text));
}

}  // namespace

void write_song_svg(const SongImage& image, PatternBank& bank, int k, std::string_view file_name,
                    OutputSink& out) {
  const SongRecord& record = image.directory().songs[static_cast<std::size_t>(k)];
  const SongStreams streams = song_streams(image, k);
  const SongConductor conductor(streams);

  // The first pass: each lane's keys, and the end of the picture.
  Frame frame{.grid = conductor.reference(), .end = grid_end(conductor.reference())};
  std::vector<Lane> lanes;
  const std::vector<PlannedTrack> tracks =
      plan_song_tracks(streams, bank, [&](int t, const TrackPlayer& player) {
        NoteScan scan;
        const PlaySummary summary = player.play([&](const PlayedEvent& e) { scan.add(e); });
        Lane& lane = lanes.emplace_back();
        lane.number = t;
        scan.span(lane);
        lane.colour = (record.setup(t).channel() & 0x0F) + 1 == DRUM_CHANNEL
                          ? DRUM_COLOUR
                          : SLOT_COLOURS[static_cast<std::size_t>(t)];
        frame.end = std::max(frame.end, scan.latest_end());
        for_each_pattern_call(*streams[static_cast<std::size_t>(t)], conductor.grid(t),
                              [&](const PatternCall& call) {
                                frame.end = std::max(frame.end, call.time + call.length);
                              });
        return summary;
      });
  frame.bottom = stack_lanes(lanes);

  write_start(out, frame, [&] {
    write_xml_text(out, file_name);
    char number[32] = " song ";
    char* end = write_decimal(number + 6, k);
    *end++ = ' ';
    out.write(std::string_view(number, static_cast<std::size_t>(end - number)));
    write_xml_text(out, record.unpadded_name());
  });
  write_bar_lines(out, frame);
  HeldEvents held;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const Lane& lane = lanes[i];
    const int t = lane.number;
    XmlTag(out, "g").word("class", "lane").number("data-slot", t).open_block();
    for_each_pattern_call(*streams[static_cast<std::size_t>(t)], conductor.grid(t),
                          [&](const PatternCall& call) { write_call(out, lane, call); });
    std::optional<TrackPlayer> made;
    write_notes(out, lane, planned_player(tracks[i], streams, bank, made), held);
    char label[32];
    write_lane_end(out, frame, lane, track_label(record.setup(t), t, label));
  }
  write_end(out, frame, [&](auto&& emit) { conductor.tempos(emit); });
}

void write_pattern_svg(const SongImage& image, int p, std::string_view file_name, OutputSink& out) {
  const Stream stream = image.stream(FIRST_PATTERN_SLOT + p);
  const TrackPlayer player(stream, nullptr);
  NoteScan scan;
  player.play([&](const PlayedEvent& e) { scan.add(e); });
  Frame frame{.grid = &player.grid(), .end = std::max(player.grid().end(), scan.latest_end())};
  std::vector<Lane> lanes(1);
  Lane& lane = lanes.front();
  lane.number = p;
  scan.span(lane);
  frame.bottom = stack_lanes(lanes);

  write_start(out, frame, [&] {
    write_xml_text(out, file_name);
    char number[32] = " pattern ";
    char* const end = write_decimal(number + 9, p);
    out.write(std::string_view(number, static_cast<std::size_t>(end - number)));
  });
  write_bar_lines(out, frame);
  XmlTag(out, "g").word("class", "lane").number("data-pattern", p).open_block();
  HeldEvents held;
  write_notes(out, lane, player, held);
  char label[32] = "PATTERN ";
  char* const end = write_decimal(label + 8, p);
  write_lane_end(out, frame, lane, std::string_view(label, static_cast<std::size_t>(end - label)));
  const PatternConductor conductor(stream, player.grid());
  write_end(out, frame, [&](auto&& emit) { conductor.tempos(emit); });
}

}  // namespace sngdump
