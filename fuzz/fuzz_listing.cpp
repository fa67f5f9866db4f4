// Fuzz target of the whole listing: the input bytes are a song file (or make a
// spread one, see song_file_of).
//
// The listing that list_song_file prints is held to one put together here
// from the bytes: the heading, the table and the song lines are worked out
// independently (the setup lines as the listing's formats write them),
// and every stream
// is placed and cut by a small model of the seek and stop rules, its heading
// written from the model and its lines made of the lines that print_event
// gives for each event. The listing is compared with the model piece by piece
// as it goes, so no second copy of it is made.
//
// Each input is then listed one other way, chosen by a digest of its bytes:
// through a lister with a smaller budget than the listing's own, which must
// list every stream exactly so and leave the file where the model says; event
// by event; through a file descriptor; or into a device that takes no byte.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_check.h"
#include "listing_input.h"
#include <sngdump/format/event_format.h>
#include <sngdump/format/setup_format.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/event_listing.h>
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump::fuzz {
namespace {

constexpr const char* FILE_NAME = "fuzz.sng";

// The bytes of one block of the listing's own lister; blocks start at
// DATA_START + 65536 k for the streams' positions.
constexpr std::int64_t BLOCK_BYTES =
    static_cast<std::int64_t>(EventLister::DEFAULT_BLOCK_EVENTS * EVENT_SIZE);

// The other listings of the streams list again the streams that start within
// the first few thousand events listed: all of them, unless streams run into
// each other, where each is read again for every stream it runs into.
constexpr std::int64_t RELISTED_EVENTS = 2048;

std::string format(const char* pattern, auto... args) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, pattern, args...);
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Appends value in upper-case hexadecimal, at least digits long, as "%0*X"
// writes it (there are some 800 of them per listing: printf is too slow here).
void append_hex(std::string& text, std::uint32_t value, int digits) {
  char reversed[8];
  int n = 0;
  do {
    reversed[n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < digits; ++i) text += '0';
  while (n > 0) text += reversed[--n];
}

std::uint16_t entry_of(const std::vector<std::uint8_t>& bytes, int s) {
  const std::size_t at = STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE;
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool is_listed_event(const std::uint8_t* event) {
  if ((event[1] & 0x80) != 0) return true;  // a note
  switch ((event[1] >> 1) & 0x7F) {
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
    case 56:
      return true;
    default:
      return false;
  }
}

// The line of each event of the file, printed by print_event once per
// position and checked as it is made: one whole short line of one of the
// listing's forms for an event that is listed, nothing for one that stops.
// Streams start at the data start plus a multiple of 16, so every event that
// is listed lies at the data start's place in a 4-byte unit: the lines of
// those are kept by unit, any other is printed afresh.
class ReferenceLines {
 public:
  // Starts over for the events of bytes; the memory of earlier inputs is
  // used again.
  void reset(const std::vector<std::uint8_t>& bytes) {
    bytes_ = &bytes;
    kept_.assign(bytes.size() / EVENT_SIZE + 1, UNMADE);
    text_.clear();
  }

  std::string_view at(std::int64_t q) {
    const auto unit = static_cast<std::size_t>(q) / EVENT_SIZE;
    if (static_cast<std::size_t>(q) % EVENT_SIZE != PHASE) {
      scratch_.clear();
      print(q, scratch_);
      return scratch_;
    }
    if (kept_[unit] == UNMADE) {
      const std::size_t from = text_.size();
      print(q, text_);
      kept_[unit] = static_cast<std::uint64_t>(from) << 8 | (text_.size() - from);
    }
    return std::string_view(text_).substr(kept_[unit] >> 8, kept_[unit] & 0xFF);
  }

 private:
  static constexpr std::size_t PHASE = DATA_START % EVENT_SIZE;
  static constexpr std::uint64_t UNMADE = ~std::uint64_t{0};

  // Appends the line of the event at q to text.
  void print(std::int64_t q, std::string& text) {
    const SequenceEvent event = SequenceEvent::from(std::span<const std::uint8_t, EVENT_SIZE>(
        bytes_->data() + static_cast<std::size_t>(q), EVENT_SIZE));
    const std::size_t from = text.size();
    {
      OutputSink sink(text);
      const EventLineKind kind = print_event(sink, event);
      FUZZ_CHECK((kind == EventLineKind::unrecognised) == !is_listed_event(event.bytes.data()));
    }
    const std::string_view line = std::string_view(text).substr(from);
    if (!is_listed_event(event.bytes.data())) {
      FUZZ_CHECK(line.empty());
      return;
    }
    FUZZ_CHECK(!line.empty() && line.size() < EVENT_LINE_SIZE);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    FUZZ_CHECK(line.starts_with("  ") || line.starts_with("TEMPO ") || line.starts_with("BAR ") ||
               line.starts_with("END TRACK "));
  }

  const std::vector<std::uint8_t>* bytes_ = nullptr;
  // Per unit: where its line starts in text_ (shifted by 8) and its length.
  std::vector<std::uint64_t> kept_;
  std::string text_;
  std::string scratch_;
};

// Appends value as "%d" writes it.
void append_decimal(std::string& text, long long value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  FUZZ_CHECK(error == std::errc{});
  text.append(digits, end);
}

// Appends the setup lines of track j as the listing's formats write them
// (the fuzz target of the formatters holds list_track_setup to the same
// lines for every value); the four strings of the program line live in
// buffers of their own. Some 160 setups are listed for most inputs: the lines
// are put together here without printf, which would take a tenth of the run.
void append_setup_lines(std::string& text, int j, const TrackSetup& setup) {
  const std::span<const std::uint8_t, SETUP_SIZE> b = setup.bytes();
  text += "TRACK ";
  append_decimal(text, j + 1LL);
  text += "\nProgram:";
  text += setup_program_name(b[0], b[10]);
  text += "  Volume:";
  append_decimal(text, b[1]);
  text += " Pan:";
  text += pan_string(b[4]);
  text += " CD SendLevel:";
  text += send_levels_string(b[5], 0);
  text += " Channel:";
  append_decimal(text, b[11] + 1);
  text += "\nctrlfilter:";
  append_decimal(text, b[10]);
  text += " Transpose:";
  append_decimal(text, static_cast<std::int8_t>(b[2]));
  text += " Detune:";
  append_decimal(text, static_cast<std::int8_t>(b[3]));
  text += "\nChannel:";
  append_decimal(text, b[11]);
  text += " Velocity:";
  append_decimal(text, b[9]);
  text += '-';
  append_decimal(text, b[8]);
  text += " Keys:";
  text += note_name_octave(b[7], -1);
  text += '-';
  text += note_name_octave(b[6], -1);
  text += '\n';
}

// The setup lines of track j, kept by the setup's bytes: an input and the
// inputs made from it share most of their setups, of which most inputs list
// some 160. The kept lines live in a table made once, so that keeping them
// allocates nothing from input to input.
class SetupLines {
 public:
  std::string_view of(int j, const TrackSetup& setup) {
    std::array<std::uint8_t, KEY_SIZE> key{};
    std::copy(setup.bytes().begin(), setup.bytes().end(), key.begin());
    key[SETUP_SIZE] = static_cast<std::uint8_t>(j);
    const std::uint32_t digest = input_digest(key.data(), key.size());
    Entry& entry = (*entries_)[digest % ENTRY_COUNT];
    if (!entry.made || entry.key != key) {
      scratch_.clear();
      append_setup_lines(scratch_, j, setup);
      FUZZ_CHECK(scratch_.size() <= entry.text.size());
      std::copy(scratch_.begin(), scratch_.end(), entry.text.begin());
      entry.length = scratch_.size();
      entry.key = key;
      entry.made = true;
    }
    return std::string_view(entry.text.data(), entry.length);
  }

 private:
  static constexpr std::size_t KEY_SIZE = SETUP_SIZE + 1;
  static constexpr std::size_t ENTRY_COUNT = 4096;
  struct Entry {
    bool made = false;
    std::array<std::uint8_t, KEY_SIZE> key{};
    std::size_t length = 0;
    std::array<char, 256> text{};
  };
  std::unique_ptr<std::array<Entry, ENTRY_COUNT>> entries_ =
      std::make_unique<std::array<Entry, ENTRY_COUNT>>();
  std::string scratch_ = std::string(256, ' ');
};

// The heading, the table and the song summaries.
std::string expected_front(const std::vector<std::uint8_t>& bytes, const SongDirectory& directory) {
  std::string text = format("\nKORG SNG file %s\n\n", FILE_NAME);
  for (int i = 0; i < SONG_COUNT; ++i) {
    text += "sng ";
    text += static_cast<char>('0' + i);
    text += ": ";
    for (int j = 0; j < TRACK_SLOTS_PER_SONG; ++j) {
      text += ' ';
      append_hex(text, entry_of(bytes, 17 * i + j), 4);
    }
    text += '\n';
  }
  for (int i = 0; i < PATTERN_COUNT; ++i) {
    text += ' ';
    append_hex(text, entry_of(bytes, 170 + i), 4);
    if (i % 10 == 9) text += '\n';
  }
  append_hex(text, entry_of(bytes, 270), 4);
  text += '\n';
  for (int i = 0; i < SONG_COUNT; ++i) {
    const std::size_t name_at =
        SONG_RECORDS_POSITION + static_cast<std::size_t>(i) * SONG_RECORD_SIZE + SONG_NAME_OFFSET;
    std::size_t name_length = 0;
    while (name_length < SONG_NAME_SIZE && bytes[name_at + name_length] != 0) ++name_length;
    text += "song ";
    text += static_cast<char>('0' + i);
    text += " '";
    text.append(reinterpret_cast<const char*>(bytes.data() + name_at), name_length);
    text += "' at 3702 ";
    if (entry_of(bytes, 17 * i) == entry_of(bytes, 17 * i + 17)) {
      text += "(empty)\n";
      continue;
    }
    text += '\n';
    for (int j = 0; j < SETUPS_PER_SONG; ++j) {
      if (entry_of(bytes, 17 * i + j) != entry_of(bytes, 17 * i + j + 1)) {
        static SetupLines setup_lines;
        text += setup_lines.of(j, directory.songs[static_cast<std::size_t>(i)].setup(j));
      }
    }
  }
  return text;
}

// Where a stream lies in the listing: the position listed from, where the
// file is left afterwards, and the stream's lines in the listing's output.
struct PlacedStream {
  std::int64_t sought = 0;  // the position the listing seeks
  std::int64_t start = 0;   // where listing starts (a failed seek leaves the position)
  std::int64_t end = 0;     // where the file stands after the stream
  std::size_t lines_at = 0;
  std::size_t lines_size = 0;
};

// The model of the stream part of the listing: every non-empty stream under
// its heading, placed and cut by the seek and stop rules, given piece by piece
// to emit (a heading, or an event line), which returns false to give up.
// Returns false as soon as emit does; fills placed with every stream.
template <typename Emit>
bool model_streams(const std::vector<std::uint8_t>& bytes, ReferenceLines& reference,
                   std::vector<PlacedStream>& placed, std::size_t& cursor, Emit emit) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t base = static_cast<std::int64_t>(DATA_START) - 16 * entry_of(bytes, 0);
  std::int64_t position = DATA_START;
  std::string heading;
  for (int s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (entry_of(bytes, s) == entry_of(bytes, s + 1)) continue;
    PlacedStream stream;
    stream.sought = base + 16 * entry_of(bytes, s);
    // A seek before the start of the file fails and leaves the position.
    if (stream.sought >= 0) position = stream.sought;
    stream.start = position;
    const auto cut = static_cast<std::uint32_t>(position);
    heading.clear();
    if (s < FIRST_PATTERN_SLOT) {
      heading += "Song ";
      heading += static_cast<char>('0' + s / 17);
      heading += " track ";
      heading += std::to_string(s % 17 + 1);
      heading += " at ";
      append_hex(heading, cut & 0xFFFFu, 4);
    } else {
      heading += "Pattern ";
      heading += std::to_string(s - FIRST_PATTERN_SLOT);
      heading += " at ";
      append_hex(heading, cut, 4);
    }
    heading += '\n';
    if (!emit(std::string_view(heading))) return false;
    cursor += heading.size();
    stream.lines_at = cursor;
    // Lines up to the first event that stops, or up to a read that comes up
    // short, which uses up the bytes that were there; past the end a read
    // delivers nothing and the position stays.
    while (position < size) {
      if (position + 4 > size) {
        position = size;
        break;
      }
      const std::string_view line = reference.at(position);
      position += 4;
      if (line.empty()) break;
      if (!emit(line)) return false;
      cursor += line.size();
    }
    stream.end = position;
    stream.lines_size = cursor - stream.lines_at;
    placed.push_back(stream);
  }
  return true;
}

// The streams of the listing, checked against the model piece by piece as
// the listing's output goes (no second copy of a listing that can run to
// megabytes); on a difference the model's whole text is put together, so
// that the check shows where the two part.
std::vector<PlacedStream> check_streams(const std::vector<std::uint8_t>& bytes,
                                        ReferenceLines& reference, const std::string& out,
                                        std::size_t front_size) {
  std::vector<PlacedStream> placed;
  std::size_t cursor = front_size;
  const std::string_view listed(out);
  const bool agrees = model_streams(bytes, reference, placed, cursor, [&](std::string_view piece) {
    return listed.substr(std::min(cursor, listed.size()), piece.size()) == piece;
  });
  if (agrees && cursor == out.size()) return placed;
  std::string expected = out.substr(0, front_size);
  std::vector<PlacedStream> unused;
  std::size_t unused_cursor = front_size;
  model_streams(bytes, reference, unused, unused_cursor, [&](std::string_view piece) {
    expected += piece;
    return true;
  });
  FUZZ_CHECK_EQ_TEXT(out, expected);
  return placed;
}

// The other ways of listing the same bytes, of which each input runs one,
// chosen by the input's digest: the streams through a lister with small
// blocks that keeps some of them, through one that keeps only the last, event
// by event, the whole listing through a file descriptor, and into a device
// that takes no byte. (The listing's own lister keeps every 64 KiB block.)
enum class OtherListing { some_blocks, last_block, event_by_event, descriptor, full_device };

// How often each is chosen: the listing through a descriptor or into the full
// device costs a whole listing and has little to find, so one input in
// sixteen takes each.
constexpr std::array<OtherListing, 16> OTHER_LISTINGS = {
    OtherListing::some_blocks,    OtherListing::some_blocks,    OtherListing::some_blocks,
    OtherListing::some_blocks,    OtherListing::some_blocks,    OtherListing::last_block,
    OtherListing::last_block,     OtherListing::last_block,     OtherListing::last_block,
    OtherListing::last_block,     OtherListing::event_by_event, OtherListing::event_by_event,
    OtherListing::event_by_event, OtherListing::event_by_event, OtherListing::descriptor,
    OtherListing::full_device};

// Blocks of the listers with small blocks, in events: with them streams of a
// file of a few KiB run across block boundaries, and lines are kept, dropped
// and made again.
constexpr std::array<std::size_t, 4> SMALL_BLOCK_EVENTS = {3, 16, 64, 1024};

// Budget of a lister that keeps some of its small blocks: a block of n events
// takes some 35 n bytes and a few dozen more, so this keeps about five.
constexpr std::size_t some_blocks_budget(std::size_t block_events) {
  return 200 * block_events;
}

// One way of listing streams: a file of its own and a lister over it, or
// the event-by-event listing without a budget.
struct Lister {
  Lister(const std::vector<std::uint8_t>& bytes, std::optional<std::size_t> budget,
         std::size_t block_events = EventLister::DEFAULT_BLOCK_EVENTS)
      : file(SongFile::from_bytes(bytes)), sink(text) {
    if (budget) cached = std::make_unique<EventLister>(*file, sink, *budget, block_events);
  }

  // Lists from position and returns the lines printed.
  const std::string& list_from(std::int64_t position) {
    text.clear();
    file->seek(position);
    if (cached) {
      cached->list_event_stream();
    } else {
      list_event_stream(*file, sink);
    }
    return text;
  }

  std::unique_ptr<SongFile> file;
  std::string text;
  OutputSink sink;
  std::unique_ptr<EventLister> cached;
};

// Lists the streams again through lister, which must print the lines the
// listing printed for each and leave the file where the model says: the
// streams that start within the first event_limit events listed.
void check_streams_again(Lister& lister, const std::vector<PlacedStream>& placed,
                         const std::string& out, std::int64_t event_limit) {
  const std::string_view listed(out);
  std::int64_t events = 0;
  for (const PlacedStream& stream : placed) {
    if (events >= event_limit) return;
    events += (stream.end - stream.start) / static_cast<std::int64_t>(EVENT_SIZE);
    // Where the listing's file stood, as a seek that fails leaves it.
    lister.file->seek(stream.start);
    FUZZ_CHECK_EQ_TEXT(std::string_view(lister.list_from(stream.sought)),
                       listed.substr(stream.lines_at, stream.lines_size));
    FUZZ_CHECK(lister.file->position() == stream.end);
  }
}

// Lists the bytes through a file descriptor; nothing when memfd_create fails.
std::optional<std::string> list_through_descriptor(const std::vector<std::uint8_t>& bytes) {
  const int fd = ::memfd_create("fuzz_listing", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto file = SongFile::open(path.c_str()).file;
  ::close(fd);
  if (file == nullptr) return std::nullopt;
  std::string out;
  {
    OutputSink out_sink(out);
    list_song_file(*file, FILE_NAME, out_sink);
  }
  return out;
}

// Lists into a device that takes no byte: the first write fails, the listing
// stops soon after, and the sink holds the error.
void list_into_full_device(const std::vector<std::uint8_t>& bytes) {
  static const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return;
  auto file = SongFile::from_bytes(bytes);
  OutputSink out(full);
  FUZZ_CHECK(list_song_file(*file, FILE_NAME, out) == SongFileFault::none);
  FUZZ_CHECK(!out.flush());
  FUZZ_CHECK(out.error() == ENOSPC);
}

void check_other_listing(const std::vector<std::uint8_t>& bytes, std::uint32_t digest,
                         const std::vector<PlacedStream>& placed, const std::string& out) {
  // The digest's low three bits decide whether an input is spread; these use
  // the bits above them.
  const OtherListing other = OTHER_LISTINGS[(digest >> 3) % OTHER_LISTINGS.size()];
  const std::size_t block_events = SMALL_BLOCK_EVENTS[(digest >> 7) % SMALL_BLOCK_EVENTS.size()];
  switch (other) {
    case OtherListing::some_blocks: {
      Lister lister(bytes, some_blocks_budget(block_events), block_events);
      check_streams_again(lister, placed, out, RELISTED_EVENTS);
      break;
    }
    case OtherListing::last_block: {
      Lister lister(bytes, 1, block_events);
      check_streams_again(lister, placed, out, RELISTED_EVENTS);
      break;
    }
    case OtherListing::event_by_event: {
      Lister lister(bytes, std::nullopt);
      check_streams_again(lister, placed, out, RELISTED_EVENTS);
      break;
    }
    case OtherListing::descriptor:
      if (const auto through_descriptor = list_through_descriptor(bytes)) {
        FUZZ_CHECK_EQ_TEXT(*through_descriptor, out);
      }
      break;
    case OtherListing::full_device:
      list_into_full_device(bytes);
      break;
  }
}

// True when some stream is listed from more than one of the listing's
// blocks, or the streams lie in more than one block: what spreading is for.
bool spreads_over_blocks(const std::vector<PlacedStream>& placed) {
  const auto block_of = [](std::int64_t p) {
    const std::int64_t from_data_start = p - static_cast<std::int64_t>(DATA_START);
    return from_data_start < 0 ? -1 : from_data_start / BLOCK_BYTES;
  };
  std::optional<std::int64_t> first_block;
  for (const PlacedStream& stream : placed) {
    if (stream.lines_size == 0) continue;
    const std::int64_t from = block_of(stream.start);
    if (block_of(stream.end - 1) != from) return true;
    if (first_block && *first_block != from) return true;
    first_block = from;
  }
  return false;
}

// Checks the listing of bytes; returns false for a spread file whose streams
// do not reach across blocks.
bool check_listing(const std::vector<std::uint8_t>& bytes, std::uint32_t digest, bool spread) {
  // The listing, in memory kept from input to input.
  static std::string out;
  out.clear();
  SongFileFault fault = SongFileFault::none;
  {
    auto file = SongFile::from_bytes(bytes);
    OutputSink out_sink(out);
    fault = list_song_file(*file, FILE_NAME, out_sink);
  }

  const bool probe_passes =
      bytes.size() >= HEADER_SIZE && std::memcmp(bytes.data(), "KORG", 4) == 0;
  if (!probe_passes) {
    FUZZ_CHECK(fault == SongFileFault::not_a_song_file);
    FUZZ_CHECK(out.empty());
    return true;
  }
  const std::string heading = format("\nKORG SNG file %s\n\n", FILE_NAME);
  FUZZ_CHECK(out.starts_with(heading));
  if (bytes.size() < DATA_START) {
    FUZZ_CHECK(fault == SongFileFault::directory_cut_short);
    FUZZ_CHECK_EQ_TEXT(out, heading);
    return true;
  }
  FUZZ_CHECK(fault == SongFileFault::none);
  // Every line is whole, and nothing of a name past a NUL gets out.
  FUZZ_CHECK(out.back() == '\n');
  FUZZ_CHECK(out.find('\0') == std::string::npos);

  SongDirectory directory;
  {
    auto file = SongFile::from_bytes(bytes);
    SongFileHeader header;
    FUZZ_CHECK(probe_header(file.get(), header) == SongFileFault::none);
    FUZZ_CHECK(read_song_directory(*file, directory) == SongFileFault::none);
  }
  const std::string front = expected_front(bytes, directory);
  FUZZ_CHECK_EQ_TEXT(std::string_view(out).substr(0, front.size()), front);
  static ReferenceLines reference;
  reference.reset(bytes);
  const std::vector<PlacedStream> placed = check_streams(bytes, reference, out, front.size());
  check_other_listing(bytes, digest, placed, out);
  return !spread || spreads_over_blocks(placed);
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A spread file whose streams do not reach across blocks lists nothing that
  // an ordinary input does not list faster: the fuzzer need not keep it.
  const std::uint32_t digest = sngdump::fuzz::input_digest(data, size);
  const bool spread = sngdump::fuzz::is_spread_input(data, size);
  const auto bytes = sngdump::fuzz::song_file_of(data, size);
  return sngdump::fuzz::check_listing(bytes, digest, spread) ? 0 : -1;
}
