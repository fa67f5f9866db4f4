// Reading a Standard MIDI File, strictly: the header chunk, the track chunks
// and the events of each track.
//
// A file is a run of chunks, each a 4-byte type, a 4-byte big-endian length
// and its data. One that begins "RIFF" with the form type "RMID" is read from
// the data of its first "data" chunk (RIFF sizes little-endian, a chunk of odd
// size followed by a pad byte). The first chunk is "MThd", at least 6 bytes:
// format 0 or 1, the number of tracks n and a division of ticks per quarter
// note (not 0, not SMPTE time). Then each "MTrk" chunk is a track, up to n of
// them; chunks of other types are skipped, bytes after the n-th track are not
// looked at. A file that ends where a chunk would start has its missing tracks
// counted; a chunk cut short by the end of the file is an error.
//
// A track is a run of events, each a delta time and then a channel message
// (0x80..0xEF with one or two data bytes below 0x80; a data byte where a
// status is expected repeats the last channel status, also after sysex and
// meta events), a sysex event (0xF0 or 0xF7, a length, that many bytes) or a
// meta event (0xFF, a type, a length, that many bytes). Delta times and
// lengths are variable-length quantities of at most 4 bytes. The end-of-track
// meta event (0x2F) ends the track; without one it ends at its chunk's end.
//
// Reading checks the whole file once and keeps no event: a cursor walks a
// track's events again over the file's bytes, which the reader never copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/midi/smf.h>

namespace sngdump {

// Why a file is refused.
enum class MidiReadFault : std::uint8_t {
  none,
  riff_cut_short,            // a RIFF file shorter than its head and form type
  riff_not_rmid,             // a RIFF file of another form than RMID (tag: the form)
  rmid_without_data,         // an RMID file without a whole "data" chunk
  not_a_midi_file,           // no "MThd" chunk first
  header_cut_short,          // the file ends within the header chunk
  header_too_short,          // a header of fewer than 6 bytes (value: its length)
  format_not_read,           // a format other than 0 and 1 (value: the format)
  smpte_division,            // a division of SMPTE frames
  division_zero,             // a division of 0 ticks a beat
  chunk_head_cut_short,      // the file ends within the head of the chunk of the next track
  track_cut_short,           // the file ends within a track chunk
  chunk_cut_short,           // the file ends within a chunk of another type (tag: its type)
  event_past_track_end,      // an event runs past the end of its track chunk
  data_byte_without_status,  // a data byte before any channel status (value: the byte)
  status_byte_in_message,    // a channel message's data byte of 0x80 or more (value: the byte)
  quantity_too_long,         // a variable-length quantity of more than 4 bytes
  not_a_track_event,         // a status byte 0xF1..0xF6 or 0xF8..0xFE (value: the byte)
};

// Why and where a file was refused.
struct MidiReadError {
  MidiReadFault fault = MidiReadFault::none;
  // The track, counted from 1 (for a chunk head cut short, the track its
  // chunk would be); 0 for an error of the header or outside a track.
  std::uint32_t track = 0;
  // The first byte that is wrong, or where missing bytes would be, counted
  // from the start of the file (of the RIFF file for an RMID file).
  std::uint64_t byte = 0;
  // The number the fault names, as its comment says; else 0.
  std::uint32_t value = 0;
  // The chunk type the fault names, as its comment says; else zeros.
  std::array<std::uint8_t, CHUNK_TAG_SIZE> tag{};

  friend bool operator==(const MidiReadError&, const MidiReadError&) = default;
};

// One event of a track.
struct MidiEvent {
  // Absolute time in the file's ticks: the sum of the delta times up to and
  // including this event's.
  std::uint64_t tick = 0;
  // A channel status 0x80..0xEF (running status resolved; a note-on of
  // velocity 0 is given as a note-off 0x8n of velocity 0), MIDI_SYSEX,
  // MIDI_SYSEX_ESCAPE or MIDI_META.
  std::uint8_t status = 0;
  // A channel message's data bytes (data2 0 for the one-byte messages); a
  // meta event's type in data1.
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  // The bytes of a sysex or meta event after its length; empty otherwise.
  std::span<const std::uint8_t> data;

  // True for a channel message.
  constexpr bool is_channel() const { return status < MIDI_SYSEX; }
  // The message type of a channel message, 0x80..0xE0.
  constexpr std::uint8_t type() const { return static_cast<std::uint8_t>(status & 0xF0u); }
  // The channel of a channel message, 0..15.
  constexpr std::uint8_t channel() const { return static_cast<std::uint8_t>(status & 0x0Fu); }
  // True for a meta event of the given type.
  constexpr bool is_meta(std::uint8_t meta_type) const {
    return status == MIDI_META && data1 == meta_type;
  }
};

// Where a track's events lie in the file, when it ends, and what it holds.
struct MidiTrackInfo {
  // Its first event and the byte after its last one (the end of track
  // included), positions in the bytes given to MidiFile::read.
  std::size_t begin = 0;
  std::size_t end = 0;
  // The tick of its end-of-track event, else of its last event, else 0.
  std::uint64_t end_tick = 0;
  // The number of its events, the end of track included (an event takes 2
  // bytes at least of a chunk of at most 2^32 - 1).
  std::uint32_t events = 0;
  // The number of its time signatures (meta type 0x58), so that a reader
  // who needs them first finds them without walking the other tracks.
  std::uint32_t time_signatures = 0;
  // The channels of its channel messages in the order of their first one.
  // (The tick of a channel's first message is not kept: a file of many tiny
  // tracks would hold 128 bytes a track for it; first_tick_of walks to it.)
  std::array<std::uint8_t, MIDI_CHANNELS> channels{};
  std::uint8_t channel_count = 0;
  // Bit c set: a note-on of velocity above 0 on channel c.
  std::uint16_t note_on_channels = 0;
  // The data of its first track name (meta type 0x03), when it has one.
  bool has_name = false;
  std::span<const std::uint8_t> name;
};

// The first bytes of a file that tell whether it can be one that MidiFile::read
// reads: the type of its first chunk, "MThd", or "RIFF" for an RMID file.
inline constexpr std::size_t MIDI_FILE_HEAD_SIZE = CHUNK_TAG_SIZE;

// True when the first MIDI_FILE_HEAD_SIZE bytes of a file (or all of a
// shorter one) can begin a file that MidiFile::read reads. Of one that
// cannot, read refuses these bytes as it refuses the whole file, so a reader
// need not read on (a device that never ends).
bool can_begin_midi_file(std::span<const std::uint8_t> head);

// Walks the events of one track of a file that was read. The file's bytes
// must outlive it.
class MidiTrackCursor {
 public:
  MidiTrackCursor(std::span<const std::uint8_t> bytes, const MidiTrackInfo& track)
      : at_(bytes.data() + track.begin), end_(bytes.data() + track.end) {}

  // Gives the next event and returns true; returns false after the last.
  bool next(MidiEvent& event);
  // The tick of the last event given, 0 before the first.
  std::uint64_t tick() const { return tick_; }

 private:
  // Where the next event begins, and the byte after the last.
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::uint64_t tick_ = 0;
  std::uint8_t running_status_ = 0;
};

struct MidiRead;

class MidiFile {
 public:
  // A file of no tracks.
  MidiFile() = default;

  // Reads and checks a whole file held in bytes; the result refers to them,
  // so they must outlive it. Gives the file, or why it was refused.
  static MidiRead read(std::span<const std::uint8_t> bytes);

  // The header's format (0 or 1), track count and ticks per quarter note.
  std::uint16_t format() const { return format_; }
  std::uint16_t declared_tracks() const { return declared_tracks_; }
  std::uint16_t division() const { return division_; }

  // The tracks read, in file order; fewer than declared when the file ended
  // before the rest.
  const std::vector<MidiTrackInfo>& tracks() const { return tracks_; }
  std::size_t missing_tracks() const { return declared_tracks_ - tracks_.size(); }

  // A cursor at the first event of track i (0-based).
  MidiTrackCursor cursor(std::size_t i) const { return MidiTrackCursor(bytes_, tracks_.at(i)); }

  // The tick of the first channel message on channel of track i, walking
  // the track to it; nullopt when the track has none on that channel.
  std::optional<std::uint64_t> first_tick_of(std::size_t i, std::uint8_t channel) const;

 private:
  static std::optional<MidiReadError> read_into(std::span<const std::uint8_t> bytes,
                                                MidiFile& file);

  std::span<const std::uint8_t> bytes_;
  std::uint16_t format_ = 0;
  std::uint16_t declared_tracks_ = 0;
  std::uint16_t division_ = 0;
  std::vector<MidiTrackInfo> tracks_;
};

// A file read: error.fault is none and file holds it, or error says why
// the file was refused and file has no tracks.
struct MidiRead {
  MidiReadError error;
  MidiFile file;
};

}  // namespace sngdump
