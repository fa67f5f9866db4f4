// Fuzz target of the whole listing: the input bytes are a song file (or make a
// spread one, see song_file_of).
//
// The listing that list_song_file prints is compared with one put together
// here from the bytes: the heading, the table and the song lines are worked out
// independently (the setup lines come from list_track_setup), and every stream
// is placed and cut by a small model of the seek and stop rules, its heading
// written from the model and its lines made of the lines that print_event
// gives for each event. The cached listers must list every stream exactly so,
// whatever their budget, and leave the file where the model says; so must the
// event-by-event listing. Where the kernel offers memfd_create, the same
// bytes are listed once more through a file descriptor.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzz_check.h"
#include "listing/event_listing.h"
#include "io/output_sink.h"
#include "listing/setup_listing.h"
#include "listing/song_listing.h"
#include "listing_input.h"
#include "songfile/layout.h"
#include "songfile/song_directory.h"
#include "songfile/song_file.h"

namespace sngdump::fuzz {
namespace {

constexpr const char* FILE_NAME = "fuzz.sng";

// The bytes of one block of the lister's lines; a file no longer than this
// has one block.
constexpr std::size_t BLOCK_BYTES = 64 * 1024;

// Streams listed event by event with list_event_stream itself, beside the
// reference lines below; the first few are enough for the loop.
constexpr int DIRECT_STREAMS = 4;

std::string format(const char* pattern, auto... args) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, pattern, args...);
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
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
class ReferenceLines {
 public:
  explicit ReferenceLines(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  const std::string& at(std::int64_t q) {
    const auto [found, made] = lines_.try_emplace(q);
    std::string& line = found->second;
    if (!made) return line;
    const SequenceEvent event = SequenceEvent::from(std::span<const std::uint8_t, EVENT_SIZE>(
        bytes_.data() + static_cast<std::size_t>(q), EVENT_SIZE));
    OutputSink sink(line);
    const int result = print_event(sink, event);
    if (!is_listed_event(event.bytes.data())) {
      FUZZ_CHECK(result == 0);
      FUZZ_CHECK(line.empty());
      return line;
    }
    FUZZ_CHECK(result != 0);
    FUZZ_CHECK(!line.empty() && line.size() < EVENT_LINE_SIZE);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    FUZZ_CHECK(line.starts_with("  ") || line.starts_with("TEMPO ") || line.starts_with("BAR ") ||
               line.starts_with("END TRACK "));
    return line;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::unordered_map<std::int64_t, std::string> lines_;
};

// What listing one stream from a position prints, and where it leaves the
// file: lines up to the first event that stops, or up to a read that comes up
// short, which uses up the bytes that were there; past the end a read
// delivers nothing and the position stays.
struct StreamModel {
  std::string lines;
  std::int64_t end = 0;
};

StreamModel model_stream(const std::vector<std::uint8_t>& bytes, ReferenceLines& reference,
                         std::int64_t start) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (start >= size) return {"", start};
  StreamModel model{"", start};
  while (model.end + 4 <= size) {
    const std::int64_t q = model.end;
    model.end += 4;
    if (!is_listed_event(bytes.data() + q)) {
      reference.at(q);
      return model;
    }
    model.lines += reference.at(q);
  }
  model.end = size;
  return model;
}

// The heading, the table and the song summaries.
std::string expected_front(const std::vector<std::uint8_t>& bytes, const SongDirectory& directory) {
  std::string text = format("\nKORG SNG file %s\n\n", FILE_NAME);
  for (int i = 0; i < SONG_COUNT; ++i) {
    text += format("sng %d: ", i);
    for (int j = 0; j < TRACK_SLOTS_PER_SONG; ++j) {
      text += format(" %04X", unsigned{entry_of(bytes, 17 * i + j)});
    }
    text += '\n';
  }
  for (int i = 0; i < PATTERN_COUNT; ++i) {
    text += format(" %04X", unsigned{entry_of(bytes, 170 + i)});
    if (i % 10 == 9) text += '\n';
  }
  text += format("%04X\n", unsigned{entry_of(bytes, 270)});
  for (int i = 0; i < SONG_COUNT; ++i) {
    const std::size_t name_at =
        SONG_RECORDS_POSITION + static_cast<std::size_t>(i) * SONG_RECORD_SIZE + SONG_NAME_OFFSET;
    std::size_t name_length = 0;
    while (name_length < SONG_NAME_SIZE && bytes[name_at + name_length] != 0) ++name_length;
    text += format("song %d '", i);
    text.append(reinterpret_cast<const char*>(bytes.data() + name_at), name_length);
    text += "' at 3702 ";
    if (entry_of(bytes, 17 * i) == entry_of(bytes, 17 * i + 17)) {
      text += "(empty)\n";
      continue;
    }
    text += '\n';
    OutputSink setups(text);
    for (int j = 0; j < SETUPS_PER_SONG; ++j) {
      if (entry_of(bytes, 17 * i + j) != entry_of(bytes, 17 * i + j + 1)) {
        list_track_setup(setups, j, directory.songs[static_cast<std::size_t>(i)].setup(j));
      }
    }
  }
  return text;
}

// One way of listing streams: a file of its own and a lister over it.
struct Lister {
  Lister(const std::vector<std::uint8_t>& bytes, std::optional<std::size_t> budget)
      : file(SongFile::from_bytes(bytes)), sink(text) {
    if (budget) cached = std::make_unique<EventLister>(*file, sink, *budget);
  }

  // Lists from position and returns the lines printed.
  std::string list_from(std::int64_t position) {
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

// Every non-empty stream under its heading, as the model places and cuts
// them, and the same streams through listers with smaller budgets than the
// listing's own, which must agree with it stream by stream: one that keeps
// some blocks but not all, one that keeps only the last, and for the first
// streams event by event. (The listing's own lister, with the default budget,
// is held to the model by the comparison of the whole listing.)
std::string expected_streams(const std::vector<std::uint8_t>& bytes) {
  ReferenceLines reference(bytes);
  std::vector<std::unique_ptr<Lister>> listers;
  // A full block of lines takes about 640 KB: this keeps one and the short
  // ones, so a spread file makes it keep two blocks and drop a third.
  listers.push_back(std::make_unique<Lister>(bytes, 1 << 20));
  // This keeps the last block alone; for a spread file it would fill a
  // block of 64 KiB for most streams.
  if (bytes.size() <= BLOCK_BYTES) listers.push_back(std::make_unique<Lister>(bytes, 1));
  Lister direct(bytes, std::nullopt);
  int direct_streams = 0;

  std::string text;
  const std::int64_t base = static_cast<std::int64_t>(DATA_START) - 16 * entry_of(bytes, 0);
  std::int64_t position = DATA_START;
  for (int s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (entry_of(bytes, s) == entry_of(bytes, s + 1)) continue;
    const std::int64_t sought = base + 16 * entry_of(bytes, s);
    // A seek before the start of the file fails and leaves the position.
    if (sought >= 0) position = sought;
    const auto cut = static_cast<std::uint32_t>(position);
    if (s < FIRST_PATTERN_SLOT) {
      text += format("Song %d track %d at %04X\n", s / 17, s % 17 + 1, cut & 0xFFFFu);
    } else {
      text +=
          format("Pattern %d at %04lX\n", s - FIRST_PATTERN_SLOT, static_cast<unsigned long>(cut));
    }
    const StreamModel model = model_stream(bytes, reference, position);
    for (const auto& lister : listers) {
      FUZZ_CHECK_EQ_TEXT(lister->list_from(sought), model.lines);
      FUZZ_CHECK(lister->file->position() == model.end);
    }
    if (direct_streams < DIRECT_STREAMS) {
      // Where the other files stand, as a seek that fails leaves them.
      direct.file->seek(position);
      FUZZ_CHECK_EQ_TEXT(direct.list_from(sought), model.lines);
      FUZZ_CHECK(direct.file->position() == model.end);
      ++direct_streams;
    }
    text += model.lines;
    position = model.end;
  }
  return text;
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
  int error = 0;
  auto file = SongFile::open(path.c_str(), error);
  ::close(fd);
  if (file == nullptr) return std::nullopt;
  std::string out;
  std::string err;
  {
    OutputSink out_sink(out);
    OutputSink err_sink(err);
    list_song_file(*file, FILE_NAME, out_sink, err_sink);
  }
  return out + err;
}

// Lists into a device that takes no byte: the first write fails, the listing
// stops soon after, and the sink holds the error.
void list_into_full_device(const std::vector<std::uint8_t>& bytes) {
  static const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return;
  auto file = SongFile::from_bytes(bytes);
  std::string err;
  OutputSink out(full);
  OutputSink err_sink(err);
  FUZZ_CHECK(list_song_file(*file, FILE_NAME, out, err_sink) == ListingOutcome::listed);
  FUZZ_CHECK(!out.flush());
  FUZZ_CHECK(out.error() == ENOSPC);
}

void check_listing(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  std::string err;
  ListingOutcome outcome;
  {
    auto file = SongFile::from_bytes(bytes);
    OutputSink out_sink(out);
    OutputSink err_sink(err);
    outcome = list_song_file(*file, FILE_NAME, out_sink, err_sink);
  }

  const bool probe_passes =
      bytes.size() >= HEADER_SIZE && std::memcmp(bytes.data(), "KORG", 4) == 0;
  if (!probe_passes) {
    FUZZ_CHECK(outcome == ListingOutcome::not_a_song_file);
    FUZZ_CHECK(out.empty());
    FUZZ_CHECK_EQ_TEXT(err, std::string(FILE_NAME) + " is not a KORG song file\n");
    return;
  }
  FUZZ_CHECK(err.empty());
  const std::string heading = format("\nKORG SNG file %s\n\n", FILE_NAME);
  FUZZ_CHECK(out.starts_with(heading));
  if (bytes.size() < DATA_START) {
    FUZZ_CHECK(outcome == ListingOutcome::directory_cut_short);
    FUZZ_CHECK_EQ_TEXT(out, heading);
    return;
  }
  FUZZ_CHECK(outcome == ListingOutcome::listed);
  // Every line is whole, and nothing of a name past a NUL gets out.
  FUZZ_CHECK(out.back() == '\n');
  FUZZ_CHECK(out.find('\0') == std::string::npos);

  SongDirectory directory;
  {
    auto file = SongFile::from_bytes(bytes);
    SongFileHeader header;
    FUZZ_CHECK(probe_header(file.get(), header) == 1);
    FUZZ_CHECK(read_song_directory(*file, directory));
  }
  FUZZ_CHECK_EQ_TEXT(out, expected_front(bytes, directory) + expected_streams(bytes));

  if (const auto through_descriptor = list_through_descriptor(bytes)) {
    FUZZ_CHECK_EQ_TEXT(*through_descriptor, out);
  }
  if (bytes.size() <= BLOCK_BYTES) list_into_full_device(bytes);
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_listing(sngdump::fuzz::song_file_of(data, size));
  return 0;
}
