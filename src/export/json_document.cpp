/*
 * Turns a song image into one JSON object, written straight to the sink through a JsonWriter
 * without building a tree first. write_json_document opens the object and calls the helpers in
 * document order: the header members, a record for each song, then each used stream with its
 * events. Each helper writes at the place where the writer stands, so keys, values and closing
 * brackets must keep their order. Within a stream, a StreamClock is stepped through the events and
 * supplies the bar and time that the events are written with.
 */
#include <sngdump/export/json_document.h>

#include <cstdint>
#include <span>

#include <sngdump/format/event_format.h>
#include <sngdump/format/event_texts.h>
#include <sngdump/format/setup_format.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/track_setup.h>
#include <sngdump/songtime/bar_grid.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {

namespace {

// Octave offset of every note name: note 60 is C4.
constexpr std::int16_t OCTAVE_OFFSET = -1;

// "start" for a tied note (length TIE), "continue" for a continuation
// (position TIE), "both" for a note that is both, else none.
const char* tie_name(const SequenceEvent& note) {
  // The two marks are independent: a note in the middle of a tied chain continues the one before
  // and is tied to the next, which gives "both".
  const bool tied = note.is_tied();
  const bool continuation = note.is_continuation();
  if (tied && continuation) return "both";
  if (tied) return "start";
  if (continuation) return "continue";
  // write_event turns this into a JSON null.
  return nullptr;
}

// Writes members only; the caller has already opened the object and closes it after the songs and
// streams.
void write_header(JsonWriter& json, const SongImage& image, std::string_view file_name) {
  json.field("format", JSON_FORMAT);
  json.field("version", JSON_VERSION);
  json.key("file");
  json.text_or_bytes(file_name);
  json.key("header");
  json.hex(image.header().bytes);
  json.key("table");
  json.begin_array(JsonLayout::line);
  // Goes over the table's entries, which are one more than the slots that can hold a stream: 271
  // against 270.
  for (StreamSlot s = 0; s < STREAM_ENTRY_COUNT; ++s) json.number(image.table().entry(s));
  json.end_array();
}

// slot is the track's place within its song, counted from 0, not the slot of its stream.
void write_setup(JsonWriter& json, int slot, const TrackSetup& setup) {
  json.begin_object();
  // The track as the listing numbers it, so that (song, track) finds its stream.
  json.field("track", slot + 1);
  // The name depends on the control filter as well as on the program, so both are passed.
  json.field("program", setup_program_name(setup.program(), setup.ctrlfilter()));
  json.field("volume", setup.volume());
  json.field("pan", pan_string(setup.pan()));
  // The byte stands beside the pan text, so that scripts need not parse the text to get the
  // number.
  json.field("pan_byte", setup.pan());
  json.field("send_c", setup.send_level_c());
  json.field("send_d", setup.send_level_d());
  json.field("channel", setup.channel());
  json.field("ctrlfilter", setup.ctrlfilter());
  json.field("transpose", setup.transpose());
  json.field("detune", setup.detune());
  json.key("keys");
  // The line layout keeps the pair on one line in the indented style too.
  json.begin_array(JsonLayout::line);
  json.number(setup.bottom_key());
  json.number(setup.top_key());
  json.end_array();
  // note_name_octave keeps its result in one buffer: each name is written
  // before the next is asked for.
  json.key("key_names");
  json.begin_array(JsonLayout::line);
  // The braces allow no narrowing: if the key's type were ever made too wide for 16 bits, this
  // would stop compiling and not cut the value.
  json.string(std::string_view(note_name_octave(std::int16_t{setup.bottom_key()}, OCTAVE_OFFSET)));
  json.string(std::string_view(note_name_octave(std::int16_t{setup.top_key()}, OCTAVE_OFFSET)));
  json.end_array();
  json.key("velocities");
  json.begin_array(JsonLayout::line);
  json.number(setup.bottom_velocity());
  json.number(setup.top_velocity());
  json.end_array();
  json.key("setup_bytes");
  json.hex(setup.bytes());
  json.end_object();
}

// Empty songs are written too, so a song's index in the array is its number.
void write_song(JsonWriter& json, const SongImage& image, int k) {
  const SongRecord& record = image.directory().songs[static_cast<std::size_t>(k)];
  const std::span<const std::uint8_t, SONG_NAME_SIZE> field = record.name_field();
  const bool empty = song_is_empty(image.table(), k);

  json.begin_object();
  json.field("number", k);
  json.key("name");
  json.string(record.unpadded_name());
  json.key("name_bytes");
  // The whole field, padding included, since the name above has lost its blanks and cannot give
  // the bytes back.
  json.hex(field);
  json.field("empty", empty);
  json.key("tracks");
  json.begin_array();
  // An empty song gets an empty array and its setups are not looked at. In other songs, tracks
  // without a used stream are left out, so a track is found by its "track" member and not by its
  // index.
  if (!empty) {
    for (int j = 0; j < SETUPS_PER_SONG; ++j) {
      if (image.slot_is_used(song_track_slot(k, j))) write_setup(json, j, record.setup(j));
    }
  }
  json.end_array();
  json.end_object();
}

// The names of an event's members, kept as constants: an event is written
// by the hundred thousand, and each name is then copied from where it lies.
namespace event_names {
constexpr JsonName AFTERTOUCH{"aftertouch"};
constexpr JsonName BAR{"bar"};
constexpr JsonName BAR_INDEX{"bar_index"};
constexpr JsonName BEND{"bend"};
constexpr JsonName BYTES{"bytes"};
constexpr JsonName CONTROLLER{"controller"};
constexpr JsonName CONTROLLER_VALUE{"controller_value"};
constexpr JsonName IN_BAR{"in_bar"};
constexpr JsonName LENGTH{"length"};
constexpr JsonName METER{"meter"};
constexpr JsonName METER_CODE{"meter_code"};
constexpr JsonName NOTE{"note"};
constexpr JsonName NOTE_NUMBER{"note_number"};
constexpr JsonName PATTERN_MARK{"pattern_mark"};
constexpr JsonName PATTERN_NUMBER{"pattern_number"};
constexpr JsonName POSITION{"position"};
constexpr JsonName PROGRAM{"program"};
constexpr JsonName PROGRAM_CODE{"program_code"};
constexpr JsonName TEMPO{"tempo"};
constexpr JsonName TIE{"tie"};
constexpr JsonName TIME{"time"};
constexpr JsonName TYPE{"type"};
constexpr JsonName VELOCITY{"velocity"};
}  // namespace event_names

// at must come from stepping the stream's clock over this same event. The line_ calls belong
// between begin_line and end_line, which keep the event on one line in both styles.
void write_event(JsonWriter& json, const SequenceEvent& event, const EventTime& at) {
  using namespace event_names;
  const PlayedKind kind = played_kind(event);
  json.begin_line();
  json.line_hex(BYTES, event.bytes);
  json.line_string(TYPE, played_kind_name(kind));
  // Each case adds the members of its kind; the bytes and type before it and the bar and time
  // after it are common to all. A new kind needs its own case here, or its events carry only the
  // common members.
  switch (kind) {
    case PlayedKind::note: {
      json.line_number(POSITION, event.position());
      json.line_number(VELOCITY, event.velocity());
      json.line_number(LENGTH, event.length());
      json.line_number(NOTE_NUMBER, event.note_number());
      json.line_string(NOTE, note_text(event.note_number()));
      const char* tie = tie_name(event);
      if (tie != nullptr) {
        json.line_string(TIE, tie);
      } else {
        // The member is written even without a tie, so every note object has the same members.
        json.line_null(TIE);
      }
      break;
    }
    case PlayedKind::bend:
      json.line_number(POSITION, event.position());
      json.line_number(BEND, event.bend());
      break;
    case PlayedKind::aftertouch:
      json.line_number(POSITION, event.position());
      json.line_number(AFTERTOUCH, event.aftertouch());
      break;
    case PlayedKind::program:
      json.line_number(POSITION, event.position());
      json.line_number(PROGRAM_CODE, event.program_code());
      // The code is named as a signed 16-bit number, as the listing does.
      json.line_string(PROGRAM, program_code_name(static_cast<std::int16_t>(event.program_code())));
      break;
    case PlayedKind::control:
      json.line_number(POSITION, event.position());
      json.line_number(CONTROLLER, event.controller());
      json.line_number(CONTROLLER_VALUE, event.controller_value());
      break;
    // Has the members of a control event and the decoded tempo, so a script that looks for
    // controllers finds these too.
    case PlayedKind::tempo:
      json.line_number(POSITION, event.position());
      json.line_number(CONTROLLER, event.controller());
      json.line_number(CONTROLLER_VALUE, event.controller_value());
      json.line_number(TEMPO, event.tempo());
      break;
    case PlayedKind::bar:
      // A bar event has no "position". Its number is written as stored and again counted from 1:
      // index 0 is bar 1.
      json.line_number(BAR_INDEX, event.bar_index());
      json.line_number(BAR, event.bar_index() + 1);
      json.line_number(METER_CODE, event.meter_code());
      json.line_string(METER, meter_text(event.meter_code()));
      json.line_number(PATTERN_MARK, event.pattern_mark());
      json.line_number(PATTERN_NUMBER, event.pattern_number());
      break;
  }
  // This bar comes from the clock, not from the event's own fields, so events that store no bar
  // number have it too. It is counted from 1, like "bar".
  json.line_number(IN_BAR, at.bar + 1);
  json.line_number(TIME, at.time);
  json.end_line();
}

void write_stream(JsonWriter& json, const Stream& stream) {
  const StreamSlot s = stream.slot;
  json.begin_object();
  json.field("slot", s);
  // Slots below FIRST_PATTERN_SLOT belong to a song's tracks, the others to patterns. Tracks are
  // counted from 1 to match the "track" of the setups, but songs and patterns from 0.
  if (s < FIRST_PATTERN_SLOT) {
    json.field("kind", "track");
    json.field("song", slot_song(s));
    json.field("track", slot_track(s) + 1);
  } else {
    json.field("kind", "pattern");
    json.field("pattern", s - FIRST_PATTERN_SLOT);
  }
  json.field("position", stream.position);
  json.field("ended_by", stream_end_name(stream.end));
  // Only an end of track has a value, so the member is absent for the other ends.
  if (stream.end == StreamEnd::end_of_track) json.field("end_value", stream.end_value);
  json.key("events");
  json.begin_array(JsonLayout::block);
  // A new clock for each stream, so times start over and do not run on from the stream before.
  StreamClock clock;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    // The clock carries its state from event to event: step must be called once for each, in
    // stream order, or the bars and times that follow would be wrong.
    write_event(json, event, clock.step(event));
  }
  json.end_array();
  json.end_object();
}

}  // namespace

// These words are part of the document that scripts read, so changing one changes the format.
const char* stream_end_name(StreamEnd end) {
  switch (end) {
    case StreamEnd::end_of_track:
      return "end_of_track";
    case StreamEnd::unrecognised:
      return "unrecognised";
    case StreamEnd::extent:
      return "extent";
    case StreamEnd::end_of_file:
      return "end_of_file";
  }
  // Reached only by a value that is none of the cases above.
  return "extent";
}

// Returns no status: the caller has to ask the sink whether the bytes went out.
void write_json_document(const SongImage& image, std::string_view file_name, JsonStyle style,
                         OutputSink& out) {
  JsonWriter json(out, style);
  json.begin_object();
  write_header(json, image, file_name);
  json.key("songs");
  json.begin_array();
  for (int k = 0; k < SONG_COUNT; ++k) write_song(json, image, k);
  json.end_array();
  json.key("streams");
  json.begin_array();
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    // Unused slots are skipped, so a stream is found by its "slot" member and not by its index in
    // the array.
    if (image.slot_is_used(s)) write_stream(json, image.stream(s));
  }
  json.end_array();
  json.end_object();
  // Ends the document with a newline, after the outermost object is closed.
  json.finish();
}

}  // namespace sngdump
