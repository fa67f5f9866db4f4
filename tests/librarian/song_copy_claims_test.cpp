// What a copy keeps, over the bundled examples and the seed corpus: every
// song copied, into a blank file or into the demo, exports to the MIDI file
// it exported to in its source (the pattern numbers of the markers aside);
// the songs of the base that stay export as before, with --prune or without;
// and every song of a file copied into a blank one gives the blank front
// part with the file's records, the entries of the patterns its songs call
// and its streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_test.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/librarian/song_copy.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {
namespace {

using support::Bytes;

// The MIDI file of song k, with the two digits of every "PATnn" (the
// markers of calls) as "##".
Bytes exported(const SongImage& image, int k) {
  std::string text;
  {
    OutputSink out(text);
    PatternBank bank(image);
    write_song_midi(image, bank, k, out);
  }
  for (std::size_t at = text.find("PAT"); at != std::string::npos; at = text.find("PAT", at + 1)) {
    if (at + 4 < text.size()) text.replace(at + 3, 2, "##");
  }
  return Bytes(text.begin(), text.end());
}

// True when every slot of song k in use and every pattern it calls lies
// within the file, from the data start on.
bool within_file(const SongImage& image, std::size_t file_size, int k) {
  const auto within = [&](StreamSlot s) {
    if (!image.slot_is_used(s)) return true;
    const StreamExtent extent = stream_extent(image.table(), s);
    return extent.length == 0 || extent.position < static_cast<std::int32_t>(DATA_START) ||
           extent.position + extent.length <= static_cast<std::int64_t>(file_size);
  };
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!within(s)) return false;
    if (t == TEMPO_TRACK_SLOT) continue;
    const Stream stream = image.stream(s);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const SequenceEvent e = stream.event(i);
      if (e.is_bar() && calls_pattern(e) && !within(FIRST_PATTERN_SLOT + e.pattern_number())) {
        return false;
      }
    }
  }
  return true;
}

std::map<std::string, Bytes> song_files() {
  std::map<std::string, Bytes> files = support::example_files();
  support::TempDir dir;
  const auto made = support::run_program(SNGDUMP_MAKE_CORPUS, {dir.path("corpus")});
  EXPECT_EQ(made.status, 0) << made.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path("corpus/listing"))) {
    const std::string text = support::read_text(entry.path().string());
    files["corpus/" + entry.path().filename().string()] = Bytes(text.begin(), text.end());
  }
  return files;
}

TEST(SongCopyClaims, ACopiedSongExportsAsInItsSource) {
  const Bytes demo = support::demo_song_file();
  const SongImage demo_image = support::read_image(demo).value();
  int blank_copies = 0;
  int demo_copies = 0;
  int renumbered = 0;
  for (const auto& [name, bytes] : song_files()) {
    // A file whose front part does not read has no song to copy.
    const std::optional<SongImage> read = support::read_image(bytes);
    if (!read) continue;
    const SongImage& image = *read;
    for (int k = 0; k < SONG_COUNT; ++k) {
      if (song_is_empty(image.table(), k) || !within_file(image, bytes.size(), k)) continue;
      SCOPED_TRACE(name + " song " + std::to_string(k));
      const Bytes midi = exported(image, k);
      const std::vector<SongToCopy> songs = {{&image, k, std::nullopt}};
      const SongCopy into_blank = copy_songs(blank_song_file(), {}, songs);
      if (into_blank.fault == CopyFault::none) {
        EXPECT_EQ(exported(support::read_image(into_blank.written.bytes).value(), 0), midi);
        EXPECT_EQ(into_blank.songs[0].calls_renumbered, 0);
        ++blank_copies;
      } else {
        EXPECT_EQ(into_blank.fault, CopyFault::too_many_paragraphs);
      }
      // Into the demo's song 1, its first empty one, and over its song 0.
      for (const std::optional<int> first : {std::optional<int>{}, std::optional<int>{0}}) {
        CopyOptions options;
        options.first_song = first;
        options.prune = first.has_value();
        const SongCopy into_demo = copy_songs(demo, options, songs);
        if (into_demo.fault != CopyFault::none) {
          EXPECT_TRUE(into_demo.fault == CopyFault::too_many_paragraphs ||
                      into_demo.fault == CopyFault::no_free_pattern);
          continue;
        }
        const SongImage result = support::read_image(into_demo.written.bytes).value();
        const int j = into_demo.songs[0].number;
        EXPECT_EQ(j, first.value_or(1));
        EXPECT_EQ(exported(result, j), midi);
        for (const int stays : {0, 2, 5}) {
          if (stays == j) continue;
          EXPECT_EQ(exported(result, stays), exported(demo_image, stays)) << stays;
        }
        renumbered += into_demo.songs[0].calls_renumbered > 0 ? 1 : 0;
        ++demo_copies;
      }
    }
  }
  // The examples and the corpus hold far more songs than this, and some
  // whose calls the demo's patterns renumber.
  EXPECT_GE(blank_copies, 20);
  EXPECT_GE(demo_copies, 40);
  EXPECT_GE(renumbered, 3);
}

TEST(SongCopyClaims, EverySongIntoABlankFileKeepsTheFile) {
  int files = 0;
  for (const auto& [name, bytes] : song_files()) {
    if (check_base(bytes).fault != BaseFault::none) continue;
    const SongImage image = support::read_image(bytes).value();
    SCOPED_TRACE(name);
    std::vector<SongToCopy> songs;
    for (int k = 0; k < SONG_COUNT; ++k) songs.push_back({&image, k, std::nullopt});
    const SongCopy copy = copy_songs(blank_song_file(), {}, songs);
    if (copy.fault == CopyFault::too_many_paragraphs) continue;
    ASSERT_EQ(copy.fault, CopyFault::none);
    const Bytes& written = copy.written.bytes;
    const SongImage result = support::read_image(written).value();
    EXPECT_TRUE(
        std::equal(written.begin(), written.begin() + HEADER_SIZE, blank_song_file().begin()));
    EXPECT_EQ(result.table().entry(0), BLANK_STREAM_ENTRY);
    for (int k = 0; k < SONG_COUNT; ++k) {
      EXPECT_EQ(result.directory().songs[static_cast<std::size_t>(k)].bytes,
                image.directory().songs[static_cast<std::size_t>(k)].bytes);
    }
    std::vector<bool> called(PATTERN_COUNT, false);
    for (StreamSlot s = 0; s < FIRST_PATTERN_SLOT; ++s) {
      if (song_is_empty(image.table(), slot_song(s)) || slot_track(s) == TEMPO_TRACK_SLOT) continue;
      const Stream stream = image.stream(s);
      for (std::size_t i = 0; i < stream.size(); ++i) {
        const SequenceEvent e = stream.event(i);
        if (e.is_bar() && calls_pattern(e)) called[e.pattern_number()] = true;
      }
    }
    const auto extent_bytes = [](const SongImage& of, const Bytes& file, StreamSlot s) {
      const StreamExtent extent = stream_extent(of.table(), s);
      return Bytes(file.begin() + extent.position,
                   file.begin() + extent.position + static_cast<std::ptrdiff_t>(extent.length));
    };
    std::array<std::uint8_t, PATTERN_ENTRY_SIZE> blank_entry{};
    init_pattern_entry(blank_entry);
    for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
      const bool pattern = s >= FIRST_PATTERN_SLOT;
      if (pattern && !called[static_cast<std::size_t>(s - FIRST_PATTERN_SLOT)]) {
        EXPECT_FALSE(result.slot_is_used(s)) << s;
        EXPECT_EQ(
            result.directory().patterns[static_cast<std::size_t>(s - FIRST_PATTERN_SLOT)].bytes,
            blank_entry);
        continue;
      }
      if (pattern) {
        EXPECT_EQ(
            result.directory().patterns[static_cast<std::size_t>(s - FIRST_PATTERN_SLOT)].bytes,
            image.directory().patterns[static_cast<std::size_t>(s - FIRST_PATTERN_SLOT)].bytes);
      }
      // An empty song brings no slot.
      if (!pattern && song_is_empty(image.table(), slot_song(s))) continue;
      EXPECT_EQ(extent_bytes(result, written, s), extent_bytes(image, bytes, s)) << s;
    }
    ++files;
  }
  EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace sngdump
