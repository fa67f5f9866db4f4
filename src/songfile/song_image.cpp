#include <sngdump/songfile/song_image.h>

#include <algorithm>

namespace sngdump {

namespace {

// Bytes asked of the file at a time while the image is read.
constexpr std::size_t READ_CHUNK = 64 * 1024;

// Where the stream of slot s ends when it runs out of bytes: the extent when
// the extent lies within the bytes the file holds, else the end of the file.
StreamEnd out_of_bytes(std::int64_t extent_end, std::int64_t file_end) {
  return extent_end <= file_end ? StreamEnd::extent : StreamEnd::end_of_file;
}

}  // namespace

StreamExtent stream_extent(const StreamOffsetTable& table, StreamSlot s) {
  const std::int64_t units = std::int64_t{table.entry(s + 1)} - std::int64_t{table.entry(s)};
  return {stream_position(table, s, static_cast<std::int32_t>(DATA_START)),
          units > 0 ? units * STREAM_UNIT : 0};
}

SongFileFault SongImage::read(SongFile& file, SongImage& image) {
  if (const SongFileFault probed = probe_header(&file, image.header_);
      probed != SongFileFault::none) {
    return probed;
  }
  if (const SongFileFault read = read_song_directory(file, image.directory_);
      read != SongFileFault::none) {
    return read;
  }

  // Every stream that has events lies in [data start, furthest end).
  std::int64_t furthest = static_cast<std::int64_t>(DATA_START);
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    const StreamExtent extent = stream_extent(image.directory_.table, s);
    if (extent.length == 0 || extent.position < static_cast<std::int64_t>(DATA_START)) continue;
    furthest = std::max(furthest, extent.position + extent.length);
  }
  // The position is the data start after the directory: read on from there.
  const auto wanted = static_cast<std::size_t>(furthest - static_cast<std::int64_t>(DATA_START));
  image.data_.clear();
  // Room for what the file can deliver: entries far past a small file's end
  // would otherwise ask for a megabyte that no read fills.
  const std::int64_t held = file.has_random_access()
                                ? std::max<std::int64_t>(0, file.size() - file.position())
                                : static_cast<std::int64_t>(READ_CHUNK);
  image.data_.reserve(std::min(wanted, static_cast<std::size_t>(held)));
  image.holds_end_of_file_ = false;
  while (image.data_.size() < wanted) {
    const std::size_t at = image.data_.size();
    const std::size_t ask = std::min(READ_CHUNK, wanted - at);
    image.data_.resize(at + ask);
    const std::size_t got = file.read(image.data_.data() + at, 1, ask);
    image.data_.resize(at + got);
    if (got < ask) {
      image.holds_end_of_file_ = true;
      break;
    }
  }
  // A read that failed is no end of the file: the streams would be cut short
  // where the file holds more.
  if (file.error() != 0) return SongFileFault::cannot_read;
  image.data_.shrink_to_fit();
  return SongFileFault::none;
}

Stream cut_stream(StreamSlot s, std::int32_t position, std::span<const std::uint8_t> bytes,
                  StreamEnd out_of_bytes) {
  Stream stream;
  stream.slot = s;
  stream.position = position;
  stream.end = out_of_bytes;
  std::size_t count = 0;
  for (std::size_t at = 0; at + EVENT_SIZE <= bytes.size(); at += EVENT_SIZE) {
    const SequenceEvent event = SequenceEvent::from(bytes.subspan(at).first<EVENT_SIZE>());
    if (!event.is_note()) {
      const std::optional<EventKind> kind = event.recognised_kind();
      if (!kind) {
        stream.end = StreamEnd::unrecognised;
        break;
      }
      if (*kind == EventKind::end_track) {
        stream.end = StreamEnd::end_of_track;
        stream.end_value = event.end_value();
        break;
      }
    }
    ++count;
  }
  stream.events = bytes.first(count * EVENT_SIZE);
  return stream;
}

Stream SongImage::stream(StreamSlot s) const {
  const StreamExtent extent = stream_extent(table(), s);
  const auto data_start = static_cast<std::int64_t>(DATA_START);
  if (extent.length == 0 || extent.position < data_start) {
    Stream stream;
    stream.slot = s;
    stream.position = extent.position;
    return stream;
  }

  const std::int64_t from = extent.position - data_start;
  const std::int64_t extent_end = from + extent.length;
  const auto held = static_cast<std::int64_t>(data_.size());
  // Where reading stopped short of the file's end, every extent ends within
  // what was read, so the extent decides.
  const std::int64_t file_end = holds_end_of_file_ ? held : std::max(held, extent_end);
  const std::int64_t begin = std::min(from, held);
  const std::int64_t end = std::min(extent_end, held);
  return cut_stream(s, extent.position,
                    std::span<const std::uint8_t>(data_).subspan(
                        static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)),
                    out_of_bytes(extent_end, file_end));
}

}  // namespace sngdump
