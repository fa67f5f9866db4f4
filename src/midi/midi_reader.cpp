#include <sngdump/midi/midi_reader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include <sngdump/midi/smf.h>

namespace sngdump {

namespace {

constexpr std::size_t TAG_SIZE = CHUNK_TAG_SIZE;
constexpr std::uint16_t FORMAT_MAX = SMF_FORMAT_MULTI_TRACK;

// RIFF: "RIFF", a size, the form type, then chunks of a tag and a size.
constexpr std::size_t RIFF_FORM_OFFSET = 8;
constexpr std::size_t RIFF_CHUNKS_OFFSET = 12;

constexpr std::string_view RIFF_TAG = "RIFF";
constexpr std::string_view RMID_FORM = "RMID";
constexpr std::string_view RIFF_DATA_TAG = "data";

std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

bool has_tag(const std::uint8_t* p, std::string_view tag) {
  static_assert(HEADER_CHUNK_TAG.size() == TAG_SIZE && TRACK_CHUNK_TAG.size() == TAG_SIZE);
  return std::memcmp(p, tag.data(), TAG_SIZE) == 0;
}

// The data bytes of a channel message by the high nibble of its status.
constexpr std::array<std::uint8_t, 16> DATA_BYTES = [] {
  std::array<std::uint8_t, 16> counts{};
  for (std::size_t high = 0; high < counts.size(); ++high) {
    counts[high] =
        static_cast<std::uint8_t>(channel_message_data_bytes(static_cast<std::uint8_t>(high << 4)));
  }
  return counts;
}();

int data_byte_count(std::uint8_t status) {
  return DATA_BYTES[status >> 4];
}

MidiReadError error(MidiReadFault fault, std::uint32_t track, std::size_t byte,
                    std::uint32_t value = 0) {
  MidiReadError e;
  e.fault = fault;
  e.track = track;
  e.byte = byte;
  e.value = value;
  return e;
}

// A fault that names a chunk's type.
MidiReadError tag_error(MidiReadFault fault, std::size_t byte, const std::uint8_t* tag) {
  MidiReadError e = error(fault, 0, byte);
  std::copy(tag, tag + TAG_SIZE, e.tag.begin());
  return e;
}

// Checks the events of one track chunk, [begin, end) of the file, and notes
// where they end and when.
class TrackCheck {
 public:
  TrackCheck(std::span<const std::uint8_t> bytes, std::uint32_t track, std::size_t begin,
             std::size_t end)
      : bytes_(bytes), track_(track), position_(begin), end_(end) {}

  std::optional<MidiReadError> run(MidiTrackInfo& info) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (position_ < end_) {
      if (end_ - position_ >= FAST_EVENT_BYTES) {
        plain_channel_messages(info, tick, running);
        if (position_ == end_) break;
      }
      std::uint32_t delta = 0;
      if (auto failed = quantity(delta)) return failed;
      tick += delta;
      if (position_ == end_) return cut();
      const std::uint8_t first = bytes_[position_];
      std::uint8_t status = first;
      if (first < STATUS_BIT) {
        if (running == 0) return wrong(MidiReadFault::data_byte_without_status, first);
        status = running;
      } else {
        ++position_;
      }
      if (status < MIDI_SYSEX) {
        running = status;
        const std::size_t data = position_;
        for (int i = data_byte_count(status); i > 0; --i) {
          if (position_ == end_) return cut();
          if (bytes_[position_] >= STATUS_BIT) {
            return wrong(MidiReadFault::status_byte_in_message, bytes_[position_]);
          }
          ++position_;
        }
        note_channel(info, channels_seen_, info.note_on_channels, status,
                     (status & 0xF0) == MIDI_NOTE_ON && bytes_[data + 1] > 0);
      } else if (status == MIDI_SYSEX || status == MIDI_SYSEX_ESCAPE) {
        if (auto failed = skip_counted()) return failed;
      } else if (status == MIDI_META) {
        if (position_ == end_) return cut();
        const std::uint8_t type = bytes_[position_++];
        if (auto failed = skip_counted()) return failed;
        if (type == META_TIME_SIGNATURE) info.time_signatures += 1;
        if (type == META_TRACK_NAME && !info.has_name) {
          info.has_name = true;
          info.name = bytes_.subspan(data_start_, position_ - data_start_);
        }
        if (type == META_END_OF_TRACK) {
          info.events += 1;
          info.end_tick = tick;
          info.end = position_;
          return std::nullopt;
        }
      } else {
        --position_;
        return wrong(MidiReadFault::not_a_track_event, status);
      }
      info.events += 1;
      info.end_tick = tick;
    }
    info.end = end_;
    return std::nullopt;
  }

 private:
  // The bytes the quick check of an event looks at: a delta time of one
  // byte, a status and two data bytes.
  static constexpr std::size_t FAST_EVENT_BYTES = 4;

  // Checks the channel messages from the position on that have a delta time
  // of one byte and data bytes all below 0x80, their status given or running
  // (most events of a track), the same as the full check would, and stops at
  // the first other event, which the full check reads, or where fewer than
  // FAST_EVENT_BYTES bytes are left in the track: nothing here reads past it,
  // and a message it takes is whole within the track. What it notes is kept
  // in locals while it runs, where the compiler need not store it at every
  // event.
  void plain_channel_messages(MidiTrackInfo& info, std::uint64_t& tick_noted,
                              std::uint8_t& running_noted) {
    const std::uint8_t* const bytes = bytes_.data();
    const std::size_t last_start = end_ - FAST_EVENT_BYTES;
    std::size_t position = position_;
    std::uint64_t tick = tick_noted;
    std::uint32_t events = 0;
    std::uint8_t running = running_noted;
    std::uint16_t seen = channels_seen_;
    std::uint16_t note_ons = info.note_on_channels;
    while (position <= last_start) {
      const std::uint8_t* p = bytes + position;
      if ((p[0] & VLQ_MORE) != 0) break;
      std::uint8_t status = running;
      std::size_t size = 1;  // the delta time; a running status takes no byte
      if (p[1] >= STATUS_BIT) {
        status = p[1];
        size = 2;
      }
      // No running status before the first channel message: status is 0.
      if (status < STATUS_BIT || status >= MIDI_SYSEX) break;
      const int data = data_byte_count(status);
      const std::uint8_t second = data == 2 ? p[size + 1] : 0;
      if (((p[size] | second) & STATUS_BIT) != 0) break;
      size += static_cast<std::size_t>(data);
      running = status;
      tick += p[0];
      note_channel(info, seen, note_ons, status,
                   (status & 0xF0) == MIDI_NOTE_ON && p[size - 1] > 0);
      position += size;
      ++events;
    }
    if (events > 0) {
      info.events += events;
      info.end_tick = tick;
    }
    info.note_on_channels = note_ons;
    channels_seen_ = seen;
    position_ = position;
    tick_noted = tick;
    running_noted = running;
  }

  MidiReadError wrong(MidiReadFault fault, std::uint32_t value = 0) const {
    return error(fault, track_, position_, value);
  }
  MidiReadError cut() const { return error(MidiReadFault::event_past_track_end, track_, end_); }

  // Reads a variable-length quantity of at most four bytes.
  std::optional<MidiReadError> quantity(std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < VLQ_MAX_SIZE; ++i) {
      if (position_ == end_) return cut();
      const std::uint8_t byte = bytes_[position_];
      value = value << 7 | (byte & 0x7Fu);
      if ((byte & VLQ_MORE) == 0) {
        ++position_;
        return std::nullopt;
      }
      if (i + 1 < VLQ_MAX_SIZE) ++position_;
    }
    return wrong(MidiReadFault::quantity_too_long);
  }

  // Skips a length and that many bytes, noting where they start.
  std::optional<MidiReadError> skip_counted() {
    std::uint32_t length = 0;
    if (auto failed = quantity(length)) return failed;
    if (end_ - position_ < length) return cut();
    data_start_ = position_;
    position_ += length;
    return std::nullopt;
  }

  // Notes a channel message's channel, in seen and in the track's list of
  // channels when it is new, and whether it is a note-on, in note_ons.
  static void note_channel(MidiTrackInfo& info, std::uint16_t& seen, std::uint16_t& note_ons,
                           std::uint8_t status, bool note_on) {
    const auto bit = static_cast<std::uint16_t>(1u << (status & 0x0Fu));
    if ((seen & bit) == 0) {
      seen = static_cast<std::uint16_t>(seen | bit);
      info.channels[info.channel_count++] = static_cast<std::uint8_t>(status & 0x0Fu);
    }
    if (note_on) note_ons = static_cast<std::uint16_t>(note_ons | bit);
  }

  std::span<const std::uint8_t> bytes_;
  std::uint32_t track_;
  std::size_t position_;
  std::size_t end_;
  std::size_t data_start_ = 0;
  std::uint16_t channels_seen_ = 0;
};

// Finds the MIDI file in an RMID file: the data of its first "data" chunk.
std::optional<MidiReadError> find_rmid_data(std::span<const std::uint8_t> bytes, std::size_t& begin,
                                            std::size_t& end) {
  const std::size_t size = bytes.size();
  if (size < RIFF_CHUNKS_OFFSET) return error(MidiReadFault::riff_cut_short, 0, size);
  if (!has_tag(bytes.data() + RIFF_FORM_OFFSET, RMID_FORM)) {
    return tag_error(MidiReadFault::riff_not_rmid, RIFF_FORM_OFFSET,
                     bytes.data() + RIFF_FORM_OFFSET);
  }
  std::size_t at = RIFF_CHUNKS_OFFSET;
  while (size - at >= CHUNK_HEAD_SIZE) {
    const std::uint32_t length = le32(bytes.data() + at + TAG_SIZE);
    const std::size_t data = at + CHUNK_HEAD_SIZE;
    if (size - data < length) break;
    if (has_tag(bytes.data() + at, RIFF_DATA_TAG)) {
      begin = data;
      end = data + length;
      return std::nullopt;
    }
    at = data + length + (length & 1u);
    if (at > size) break;
  }
  return error(MidiReadFault::rmid_without_data, 0, size);
}

}  // namespace

bool can_begin_midi_file(std::span<const std::uint8_t> head) {
  const std::size_t size = std::min(head.size(), TAG_SIZE);
  if (size == 0) return true;
  return std::memcmp(head.data(), HEADER_CHUNK_TAG.data(), size) == 0 ||
         std::memcmp(head.data(), RIFF_TAG.data(), size) == 0;
}

bool MidiTrackCursor::next(MidiEvent& event) {
  if (at_ >= end_) return false;
  const std::uint8_t* p = at_;
  std::uint32_t delta = *p & 0x7Fu;
  while ((*p++ & VLQ_MORE) != 0) delta = delta << 7 | (*p & 0x7Fu);
  tick_ += delta;
  event.tick = tick_;
  event.data = {};
  std::uint8_t status = *p;
  if (status < STATUS_BIT) {
    status = running_status_;
  } else {
    ++p;
  }
  if (status < MIDI_SYSEX) {
    running_status_ = status;
    event.data1 = *p++;
    if (data_byte_count(status) == 2) {
      event.data2 = *p++;
      if ((status & 0xF0) == MIDI_NOTE_ON && event.data2 == 0) {
        status = static_cast<std::uint8_t>(MIDI_NOTE_OFF | (status & 0x0F));
      }
    } else {
      event.data2 = 0;
    }
  } else {
    event.data1 = status == MIDI_META ? *p++ : 0;
    event.data2 = 0;
    std::uint32_t length = *p & 0x7Fu;
    while ((*p++ & VLQ_MORE) != 0) length = length << 7 | (*p & 0x7Fu);
    event.data = {p, length};
    p += length;
  }
  event.status = status;
  at_ = p;
  if (status == MIDI_META && event.data1 == META_END_OF_TRACK) at_ = end_;
  return true;
}

std::optional<std::uint64_t> MidiFile::first_tick_of(std::size_t i, std::uint8_t channel) const {
  const MidiTrackInfo& track = tracks_.at(i);
  const auto* end = track.channels.begin() + track.channel_count;
  if (std::find(track.channels.begin(), end, channel) == end) return std::nullopt;
  MidiTrackCursor walk = cursor(i);
  MidiEvent event;
  while (walk.next(event)) {
    if (event.is_channel() && event.channel() == channel) return event.tick;
  }
  return std::nullopt;
}

MidiRead MidiFile::read(std::span<const std::uint8_t> bytes) {
  MidiRead read;
  std::optional<MidiReadError> failed = read_into(bytes, read.file);
  if (failed) {
    read.error = *failed;
    read.file = MidiFile();
  }
  return read;
}

std::optional<MidiReadError> MidiFile::read_into(std::span<const std::uint8_t> bytes,
                                                 MidiFile& file) {
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  if (end >= TAG_SIZE && has_tag(bytes.data(), RIFF_TAG)) {
    if (auto failed = find_rmid_data(bytes, begin, end)) return *failed;
  }
  const std::uint8_t* p = bytes.data();
  const std::size_t available = end - begin;
  if (available < TAG_SIZE) {
    if (available > 0 && std::memcmp(p + begin, HEADER_CHUNK_TAG.data(), available) == 0) {
      return error(MidiReadFault::header_cut_short, 0, end);
    }
    return error(MidiReadFault::not_a_midi_file, 0, begin);
  }
  if (!has_tag(p + begin, HEADER_CHUNK_TAG)) return error(MidiReadFault::not_a_midi_file, 0, begin);
  if (available < CHUNK_HEAD_SIZE) return error(MidiReadFault::header_cut_short, 0, end);
  const std::uint32_t header_length = be32(p + begin + TAG_SIZE);
  if (header_length < HEADER_DATA_SIZE) {
    return error(MidiReadFault::header_too_short, 0, begin + TAG_SIZE, header_length);
  }
  const std::size_t header = begin + CHUNK_HEAD_SIZE;
  if (end - header < header_length) return error(MidiReadFault::header_cut_short, 0, end);

  file.bytes_ = bytes;
  file.format_ = be16(p + header + HEADER_FORMAT_OFFSET);
  file.declared_tracks_ = be16(p + header + HEADER_TRACKS_OFFSET);
  file.division_ = be16(p + header + HEADER_DIVISION_OFFSET);
  if (file.format_ > FORMAT_MAX) {
    return error(MidiReadFault::format_not_read, 0, header + HEADER_FORMAT_OFFSET, file.format_);
  }
  if ((file.division_ & DIVISION_SMPTE_BIT) != 0) {
    return error(MidiReadFault::smpte_division, 0, header + HEADER_DIVISION_OFFSET);
  }
  if (file.division_ == 0) {
    return error(MidiReadFault::division_zero, 0, header + HEADER_DIVISION_OFFSET);
  }

  std::size_t at = header + header_length;
  // Each track takes 8 bytes at least: no more are reserved than can come.
  file.tracks_.reserve(std::min<std::size_t>(file.declared_tracks_, (end - at) / CHUNK_HEAD_SIZE));
  while (file.tracks_.size() < file.declared_tracks_ && at != end) {
    // The track the chunk is, or would be when it is one.
    const auto track = static_cast<std::uint32_t>(file.tracks_.size() + 1);
    if (end - at < CHUNK_HEAD_SIZE) return error(MidiReadFault::chunk_head_cut_short, track, end);
    const std::uint32_t length = be32(p + at + TAG_SIZE);
    const std::size_t data = at + CHUNK_HEAD_SIZE;
    const bool is_track = has_tag(p + at, TRACK_CHUNK_TAG);
    if (end - data < length) {
      if (is_track) return error(MidiReadFault::track_cut_short, track, end);
      return tag_error(MidiReadFault::chunk_cut_short, end, p + at);
    }
    if (is_track) {
      MidiTrackInfo info;
      info.begin = data;
      if (auto failed = TrackCheck(bytes, track, data, data + length).run(info)) return *failed;
      file.tracks_.push_back(info);
    }
    at = data + length;
  }
  return std::nullopt;
}

}  // namespace sngdump
