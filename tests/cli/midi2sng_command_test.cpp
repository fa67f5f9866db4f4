// midi2sng as a user runs it: the song file it writes, new or from a base,
// the songs it picks, its counts, refusals and usage errors, standard input
// and output, and what it leaves on the disk when a write fails.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "midi_builder.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/import/midi_import.h>
#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::files_in;
using support::MidiFileBuilder;
using support::MidiFileBytes;
using support::MidiTrackBuilder;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::RunOptions;
using support::SongBuilder;
using namespace support::build;

const std::string kProgram = support::program_path("midi2sng");
const std::string kSngdump = support::program_path("sngdump");
constexpr const char* HINT = "Try 'midi2sng --help' for more information.\n";
using support::NOBODY;

// A format 1 file: a conductor named name (none when empty), then a track
// of notes of key, key + 2, ... one a beat over bars of 4/4, with a sysex
// event and a marker when asked for.
MidiFileBytes tune(const std::string& name, int key, int bars = 1, bool left_out = false) {
  MidiTrackBuilder conductor;
  // Without a name event the song has to take its name from elsewhere, which is what the tests
  // with plain.mid look at.
  if (!name.empty()) conductor.name(0, name);
  // 500000 microseconds a beat make 120 beats a minute, and the 2 is the power of two of the lower
  // number: 4/4.
  conductor.tempo(0, 500000).time_signature(0, 4, 2);
  if (left_out) conductor.meta(0, 0x06, {'A'});
  MidiTrackBuilder track(true);
  track.program(0, 0, 5);
  if (left_out) track.sysex(0, std::vector<std::uint8_t>{0x7E, 0xF7});
  // Beat b starts at tick b * 96 and sounds for 90 ticks, so a note ends 6 ticks before the next
  // begins. The key starts again after twelve beats: from key 60 it stays in 60..71 however many
  // bars are asked for, within MIDI's 0..127.
  for (int beat = 0; beat < 4 * bars; ++beat) {
    track.note(static_cast<std::uint64_t>(beat) * 96, static_cast<std::uint64_t>(beat) * 96 + 90, 0,
               key + beat % 12, 100);
  }
  return MidiFileBuilder(1, 96).track(conductor).track(track).bytes();
}

// The song file the library makes of the MIDI files, each with the number,
// name and file name given, in a copy of base.
struct Song {
  int number;
  MidiFileBytes midi;
  std::string file_name;
  std::optional<std::string> name = std::nullopt;
  LongSong long_song = LongSong::refuse;
};
Bytes library_file(const Bytes& base, const std::vector<Song>& songs) {
  std::vector<ImportedSong> made;
  std::vector<int> numbers;
  for (const Song& song : songs) {
    ImportOptions options;
    options.file_name = song.file_name;
    options.name = song.name;
    options.long_song = song.long_song;
    ImportResult result = import_midi(song.midi, options);
    EXPECT_EQ(result.fault, ImportFault::none);
    for (std::size_t i = 0; i < result.songs.size(); ++i) {
      made.push_back(std::move(result.songs[i]));
      numbers.push_back(song.number + static_cast<int>(i));
    }
  }
  std::vector<NumberedSong> numbered;
  for (std::size_t i = 0; i < made.size(); ++i) numbered.push_back({numbers[i], &made[i].song});
  const WrittenSongFile file = write_song_file(base, numbered);
  EXPECT_EQ(file.fault, SongWriteFault::none);
  return file.bytes;
}

Bytes bytes_of(const std::string& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

// The song lines of the listing of a song file: "song K 'NAME' at 3702 ...".
std::vector<std::string> song_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string listing = run_program(kSngdump, {path}).out;
  std::size_t at = 0;
  while (at < listing.size()) {
    // A last line without a newline gives npos here; substr then stops at the end of the listing,
    // and at is set to its size, which ends the loop.
    const std::size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end - at);
    if (line.starts_with("song ")) lines.push_back(line);
    at = end == std::string::npos ? listing.size() : end + 1;
  }
  return lines;
}

// Each test starts from two MIDI files, one with a name and one without, and a base with songs in
// use. The path out_ is set but no file is made there, so a test can take its absence as proof
// that nothing was written.
class Midi2SngTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    alpha_ = midi("alpha.mid", tune("Alpha", 60));
    plain_ = midi("plain.mid", tune("", 48));
    // Songs 0 and 2 in use, pattern 4, bytes after the last stream.
    SongBuilder base;
    base.name(0, "Zero").name(2, "Two");
    base.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                  {song_track_slot(2, 16), stream({bar(1, METER_3_4), tempo(90)})},
                  {FIRST_PATTERN_SLOT + 4, stream({bar(1, METER_4_4), note(0, 36, 100, 12)})}});
    base.append(Bytes{'e', 'n', 'd'});
    // Kept apart from the file, to check that the program left the base alone and to build the
    // expected result where the base itself is overwritten.
    base_bytes_ = base.bytes();
    base_ = file("base.sng", base);
    out_ = dir_.path("out.sng");
  }

  std::string midi(const std::string& name, const MidiFileBytes& bytes) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(support::write_file(path, bytes));
    return path;
  }

  std::string alpha_, plain_, base_, out_;
  Bytes base_bytes_;
};

TEST_F(Midi2SngTest, WritesEachMidiFileAsASongOfANewFile) {
  const ProgramResult result = run_program(kProgram, {"-o", out_, alpha_, plain_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // With no base the songs go into a blank song file from song 0 on, in the order of the
  // arguments. The path is passed as the file name because the nameless tune takes its name from
  // it.
  EXPECT_EQ(bytes_of(out_), library_file(blank_song_file(), {{0, tune("Alpha", 60), alpha_},
                                                             {1, tune("", 48), plain_}}));
  // The name of the first track, else of the file; --name for the files in order.
  EXPECT_EQ(song_lines(out_)[0], "song 0 'Alpha     ' at 3702 ");
  EXPECT_EQ(song_lines(out_)[1], "song 1 'plain     ' at 3702 ");
  // The short and the long form of the option add to one list of names. -f is needed because the
  // run before has left a file at out_.
  const ProgramResult named =
      run_program(kProgram, {"-n", "First", "--name=Second", "-o", out_, "-f", alpha_, plain_});
  EXPECT_EQ(named.status, 0) << named.err;
  // The index is also the song number, since empty songs are listed too. Names are filled with
  // spaces to ten characters.
  EXPECT_EQ(song_lines(out_)[0], "song 0 'First     ' at 3702 ");
  EXPECT_EQ(song_lines(out_)[1], "song 1 'Second    ' at 3702 ");
  EXPECT_EQ(song_lines(out_)[2], "song 2 'New Song  ' at 3702 (empty)");
}

// The other tests compare with the library's own output, so a change in what the library writes
// would pass them. Here the whole file is spelt out from the header to the last padding byte.
TEST_F(Midi2SngTest, ATinyMidiFileByteForByte) {
  // A conductor named "Tiny" at 120 a minute in 4/4, and one track on MIDI
  // channel 2 that sets up A16 (bank 0, program 5), volume 100 and the
  // centre, then plays C4 for a beat and ends at the end of bar 1.
  MidiTrackBuilder conductor;
  conductor.name(0, "Tiny").tempo(0, 500000).time_signature(0, 4, 2);
  MidiTrackBuilder track;
  track.control(0, 2, 0, 0).control(0, 2, 32, 0).program(0, 2, 5);
  track.control(0, 2, 7, 100).control(0, 2, 10, 64);
  // The note ends at tick 96, one beat. The track goes on to tick 384, four beats of 96, which
  // fills the bar.
  track.note(0, 96, 2, 60, 100).end(384);
  const std::string tiny =
      midi("tiny.mid", MidiFileBuilder(1, 96).track(conductor).track(track).bytes());
  const ProgramResult result = run_program(kProgram, {"-o", out_, tiny});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  Bytes expected = {'K', 'O', 'R', 'G', 0x39, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Each song gets a record as init_song_record leaves it; in song 0 the name and the first setup
  // are then written over it.
  for (int k = 0; k < SONG_COUNT; ++k) {
    std::array<std::uint8_t, SONG_RECORD_SIZE> record{};
    init_song_record(record);
    if (k == 0) {
      const std::string name = "Tiny      ";
      std::copy(name.begin(), name.end(), record.begin() + SONG_NAME_OFFSET);
      // Setup 0: program 5 with bit 7 of ctrlfilter (A16), volume 100, no
      // transpose or detune, pan 15, sends 2 and 2, every key and velocity,
      // ctrlfilter 0x8F, channel byte 2.
      const Bytes setup = {5, 100, 0, 0, 15, 0x22, 127, 0, 127, 1, 0x8F, 2};
      std::copy(setup.begin(), setup.end(), record.begin() + SONG_SETUPS_OFFSET);
    }
    expected.insert(expected.end(), record.begin(), record.end());
  }
  for (int e = 0; e < PATTERN_COUNT; ++e) expected.insert(expected.end(), {19, 1});
  // Slots 0 and 16 take a paragraph each.
  const auto entries = [&expected](std::uint16_t entry, int count) {
    for (int i = 0; i < count; ++i) {
      expected.push_back(static_cast<std::uint8_t>(entry & 0xFF));
      expected.push_back(static_cast<std::uint8_t>(entry >> 8));
    }
  };
  // An entry is the paragraph its slot starts at, and the next entry is where the slot ends. Slot
  // 0 runs from 0x123C to 0x123D, and slot 16 from 0x123D to 0x123E, which is entry 17. Every
  // other slot starts and ends at the same paragraph and so is empty. The 1 + 16 + 254 = 271
  // entries bound 270 slots.
  entries(0x123C, 1);    // entry 0
  entries(0x123D, 16);   // entries 1..16
  entries(0x123E, 254);  // entries 17..270
  // Checked before the streams are added, so that a wrong count in the directory is not taken for
  // a wrong stream.
  ASSERT_EQ(expected.size(), DATA_START);
  // Each stream is three events of four bytes, filled with four zero bytes to a paragraph of 16.
  expected.insert(expected.end(), {0x00, 0x60, 0x00, 0x13,  // bar 1, 4/4
                                   0x00, 0xE4, 0x60, 0x78,  // C4 at 0, velocity 100, 96 ticks
                                   0x00, 0x70, 0x00, 0x00,  // end of track
                                   0x00, 0x00, 0x00, 0x00,  // to the paragraph
                                   0x00, 0x60, 0x00, 0x13,  // slot 16: bar 1, 4/4
                                   0x00, 0x40, 0x6B, 0x5A,  // tempo 120
                                   0x00, 0x70, 0x00, 0x00,  // end of track
                                   0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(bytes_of(out_), expected);
}

TEST_F(Midi2SngTest, SongsGoToTheEmptySongsOfTheBaseOrFromSongK) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<int> numbers;  // of alpha and plain
  };
  // Songs 0 and 2 of the base are in use, so the first two empty ones are 1 and 3. With -s the
  // songs follow one another from K on, and song 2 is overwritten.
  const std::vector<Case> cases = {
      {"the empty songs, lowest first", {}, {1, 3}},
      {"from song K, in use or not", {"-s", "2"}, {2, 3}},
      {"up to song 9", {"--song=8"}, {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the second case on, out_ is there from the case before, hence -f.
    std::vector<std::string> args = {"-b", base_, "-o", out_, "-f"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {alpha_, plain_});
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(bytes_of(out_), library_file(base_bytes_, {{c.numbers[0], tune("Alpha", 60), alpha_},
                                                         {c.numbers[1], tune("", 48), plain_}}));
  }
  EXPECT_EQ(bytes_of(base_), base_bytes_);
}

TEST_F(Midi2SngTest, TheBaseAsTheTargetIsReplacedWholeWithForce) {
  const ProgramResult refused =
      run_program(kProgram, {"-b", base_, "-s", "0", "-o", base_, alpha_});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "midi2sng: " + base_ + ": exists; --force replaces it\n");
  EXPECT_EQ(bytes_of(base_), base_bytes_);

  // The same arguments with -f added, so nothing but the existing file stood in the way above.
  const ProgramResult replaced =
      run_program(kProgram, {"-b", base_, "-s", "0", "-f", "-o", base_, alpha_});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  // Built from the bytes held in memory, as the file now has the new contents.
  EXPECT_EQ(bytes_of(base_), library_file(base_bytes_, {{0, tune("Alpha", 60), alpha_}}));
  // The exact set of names shows that replacing the base left no temporary file beside it.
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"alpha.mid", "plain.mid", "base.sng"}));
}

TEST_F(Midi2SngTest, CountsWhatEachSongLeavesOut) {
  const std::string noisy = midi("noisy.mid", tune("Noisy", 60, 1, true));
  const ProgramResult result = run_program(kProgram, {"-s", "4", "-o", out_, alpha_, noisy});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "midi2sng: " + noisy + ": song 5: 1 sysex event left out, 1 text event left out\n");
}

// Before its counts, a song's line says which song of the base it replaces
// (its name up to a NUL, without its padding, each byte outside printable
// ASCII as '?') and that its name was cut.
TEST_F(Midi2SngTest, ALinePerSongSaysWhatItReplacesAndThatItsNameWasCut) {
  SongBuilder named;
  named.name(0, std::string_view("Z\xE9r\0o!", 6)).name(3, "Three");
  named.streams({{song_track_slot(0, 16), stream({bar(1, METER_4_4), tempo(90)})},
                 {song_track_slot(3, 16), stream({bar(1, METER_4_4), tempo(90)})}});
  const std::string odd_base = file("odd.sng", named);
  const std::string noisy = midi("noisy.mid", tune("Noisy", 60, 1, true));
  const std::string long_song = midi("long.mid", tune("Long", 60, 600));
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string midi;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a song of the base replaced",
       {"-b", base_, "-s", "0"},
       alpha_,
       "midi2sng: " + alpha_ + ": song 0: replaces \"Zero\"\n"},
      {"an empty song of the base", {"-b", base_, "-s", "1"}, alpha_, ""},
      {"a name with a NUL and a byte outside ASCII",
       {"-b", odd_base, "-s", "0"},
       alpha_,
       "midi2sng: " + alpha_ + ": song 0: replaces \"Z?r\"\n"},
      {"replaced, a name cut, and counts",
       {"-b", base_, "-s", "2", "-n", "A long song name"},
       noisy,
       "midi2sng: " + noisy +
           ": song 2: replaces \"Two\", name cut to 10 characters, 1 sysex event left out, 1 "
           "text event left out\n"},
      {"a name of ten characters is not cut", {"-n", "0123456789"}, alpha_, ""},
      {"a split song: its name cut on its first song, what each song replaces",
       {"-b", base_, "-s", "1", "--split", "-n", "A long song name"},
       long_song,
       "midi2sng: " + long_song + ": song 1: name cut to 10 characters\nmidi2sng: " + long_song +
           ": song 2: replaces \"Two\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-f", "-o", out_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.midi);
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(Midi2SngTest, LongSongsRefusedCutOrSplit) {
  const std::string long_song = midi("long.mid", tune("Long", 60, 600));
  const ProgramResult refused = run_program(kProgram, {"-o", out_, long_song});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "midi2sng: " + long_song +
                             ": the song has 600 bars, more than the 512 of a song; --cut keeps "
                             "the first 512, --split makes it several songs\n");
  EXPECT_FALSE(std::filesystem::exists(out_));

  const ProgramResult cut = run_program(kProgram, {"--cut", "-o", out_, long_song});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "midi2sng: " + long_song + ": song 0: 352 events after bar 512 left out\n");
  EXPECT_EQ(bytes_of(out_), library_file(blank_song_file(), {{0, tune("Long", 60, 600), long_song,
                                                              std::nullopt, LongSong::cut}}));

  const ProgramResult split =
      run_program(kProgram, {"--split", "-b", base_, "-f", "-o", out_, long_song});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(song_lines(out_)[1], "song 1 'Long      ' at 3702 ");
  EXPECT_EQ(song_lines(out_)[3], "song 3 'Long#2    ' at 3702 ");
}

TEST_F(Midi2SngTest, RefusalsWriteNothing) {
  const MidiFileBytes whole = tune("Alpha", 60);
  // The first event's status byte of the second track made one that is not
  // a MIDI event.
  MidiFileBytes broken_bytes = whole;
  const MidiRead read = MidiFile::read(whole);
  const std::size_t second_track = read.file.tracks()[1].begin;
  broken_bytes[second_track + 1] = 0xF4;
  const MidiRead broken_read = MidiFile::read(broken_bytes);
  const MidiReadError& broken_error = broken_read.error;
  ASSERT_EQ(broken_error.track, 2u);
  const std::string broken = midi("broken.mid", broken_bytes);
  MidiFileBytes headless = whole;
  headless[0] = 'X';
  const MidiReadError headless_error = MidiFile::read(headless).error;
  const std::string no_header = midi("headless.mid", headless);

  const std::string not_song = file("not.sng", SongBuilder().byte(0, 'k'));
  const std::string down = file("down.sng", SongBuilder().entry(100, 0x0100));
  const std::string cut = file("cut.sng", SongBuilder().cut(3000));
  // A base whose entry 0 leaves room for 16 paragraphs (256 bytes), one of
  // them its own: thirty bars need 46 more, 38 for the track of 30 bars of
  // a bar event and 4 notes and its end, 8 for the tempo track's 30 bars,
  // its tempo and its end.
  const std::string many = midi("many.mid", tune("Many", 60, 30));
  const std::string full =
      file("full.sng",
           SongBuilder().streams({{song_track_slot(9, 16), stream({tempo(90)})}}, 0xFFF0 - 1));
  // A new file, whose entry 0 is 0x123C, has 60,867 paragraphs (973,872
  // bytes) for its streams: a track of 250,000 controllers needs 62,501 of
  // them (its bar, the controllers and its end), the tempo track one more.
  MidiTrackBuilder crowded(true);
  for (int i = 0; i < 250'000; ++i) crowded.control(0, 0, 1, i % 128);
  crowded.end(0);
  const std::string crowd = midi("crowd.mid", MidiFileBuilder().track(crowded).bytes());
  SongBuilder all_used;
  std::map<StreamSlot, Bytes> every_song;
  for (int k = 0; k < SONG_COUNT; ++k) every_song[song_track_slot(k, 16)] = stream({tempo(90)});
  const std::string all = file("all.sng", all_used.streams(every_song));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a MIDI file that breaks the format",
       {alpha_, broken},
       broken + ": track 2, byte " + std::to_string(broken_error.byte) +
           ": status byte 0xF4 is not a track event"},
      {"a MIDI file without its header",
       {no_header},
       no_header + ": byte " + std::to_string(headless_error.byte) +
           ": not a MIDI file: no MThd chunk"},
      {"a MIDI file that is not there",
       {dir_.path("none.mid")},
       dir_.path("none.mid") + ": No such file or directory"},
      {"a directory", {dir_.path("")}, dir_.path("") + ": Is a directory"},
      {"a base that is not a song file",
       {"-b", not_song, alpha_},
       not_song + " is not a KORG song file"},
      {"a base whose table goes down",
       {"-b", down, alpha_},
       down + ": byte 3376: stream table entry 100 is below the entry before it"},
      {"a base whose directory is cut short",
       {"-b", cut, alpha_},
       cut + ": byte 3000: the directory is cut short"},
      {"more paragraphs than a song file holds",
       {"-b", full, many},
       "the song file would need 752 bytes of streams, more than the 256 it can hold"},
      {"more paragraphs than a new song file holds",
       {crowd},
       "the song file would need 1000032 bytes of streams, more than the 973872 it can hold"},
      {"not enough empty songs",
       {"-b", all, alpha_},
       "not enough songs: 1 to write, 0 empty in " + all},
      {"not enough songs from song K",
       {"-s", "9", alpha_, plain_},
       "not enough songs: 2 to write from song 9, and the last is song 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", out_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "midi2sng: " + c.err + "\n");
    EXPECT_FALSE(std::filesystem::exists(out_));
  }
  // A MIDI file is never the target, --force or not.
  const std::string before = read_text(alpha_);
  const ProgramResult input = run_program(kProgram, {"-f", "-o", alpha_, alpha_});
  EXPECT_EQ(input.status, 1);
  EXPECT_EQ(input.err.rfind("midi2sng: " + alpha_ + ": ", 0), 0u) << input.err;
  EXPECT_EQ(read_text(alpha_), before);
}

TEST_F(Midi2SngTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // alpha.mid exists and can be read, so the cases that name it fail by their arguments alone.
  // Standard input can be read once, which is why the base and a MIDI file cannot both be "-".
  const std::vector<Case> cases = {
      {{alpha_}, "no song file to write: give -o FILE"},
      {{"-o", out_}, "no MIDI file given"},
      {{"-o", out_, "-n", "A", "-n", "B", alpha_}, "more names (2) than MIDI files (1)"},
      {{"-o", out_, "--cut", "--split", alpha_}, "--cut and --split exclude each other"},
      {{"-o", out_, "-s", "10", alpha_}, "a song is a number 0..9, not 10"},
      {{"-o", out_, "-s", "+1", alpha_}, "a song is a number 0..9, not +1"},
      {{"-o", out_, "-", "-", alpha_}, "- (standard input) given more than once"},
      {{"-o", out_, "-b", "-", "-"}, "- (standard input) given more than once"},
      {{"-o", "", alpha_}, "--output needs a path"},
      {{"-o", out_, "--bogus", alpha_}, "unknown option: --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, 2);
    // The message is compared whole, so one mistake gives one message and the hint after it.
    EXPECT_EQ(result.err, "midi2sng: " + c.message + "\n" + HINT);
    EXPECT_FALSE(std::filesystem::exists(out_));
  }
}

TEST_F(Midi2SngTest, StandardInputAndOutput) {
  // A MIDI file on standard input is named "MIDI" when nothing else names it.
  const ProgramResult piped =
      run_program(kProgram, {"-o", "-", "-"}, RunOptions{.stdin_pipe = read_text(plain_)});
  EXPECT_EQ(piped.status, 0) << piped.err;
  const Bytes expected = library_file(blank_song_file(), {{0, tune("", 48), "-"}});
  EXPECT_EQ(piped.out, std::string(expected.begin(), expected.end()));
  // Standard input is a pipe above and an opened file here, so both kinds are read.
  const ProgramResult base_piped = run_program(kProgram, {"-b", "-", "-s", "0", "-o", out_, alpha_},
                                               RunOptions{.stdin_path = base_});
  EXPECT_EQ(base_piped.status, 0) << base_piped.err;
  EXPECT_EQ(bytes_of(out_), library_file(base_bytes_, {{0, tune("Alpha", 60), alpha_}}));
  // Standard output into the base would overwrite it as it is read.
  const ProgramResult into_base = run_program(kProgram, {"-b", base_, "-o", "-", alpha_},
                                              RunOptions{.stdout_path = base_, .append = true});
  EXPECT_EQ(into_base.status, 1);
  EXPECT_EQ(into_base.err, "midi2sng: " + base_ + ": input file is output file\n");
  EXPECT_EQ(bytes_of(base_), base_bytes_);
  // A song file is never shown on a terminal.
  const ProgramResult terminal =
      run_program(kProgram, {"-o", "-", alpha_}, RunOptions{.terminal = true});
  EXPECT_EQ(terminal.status, 1);
  EXPECT_EQ(terminal.err.rfind("midi2sng: binary output is not written to a terminal", 0), 0u)
      << terminal.err;
}

TEST_F(Midi2SngTest, AFailedWriteLeavesNoPartialFile) {
  std::ofstream(out_) << "old";
  const std::set<std::string> before = files_in(dir_.path(""));
  // A disk that fills up after 100 bytes.
  const ProgramResult full =
      support::run_program_with_file_size_limit(kProgram, {"-f", "-o", out_, alpha_}, 100);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "midi2sng: " + out_ + ": File too large\n");
  EXPECT_EQ(files_in(dir_.path("")), before);
  EXPECT_EQ(read_text(out_), "old");

  const ProgramResult device =
      run_program(kProgram, {"-o", "-", alpha_}, RunOptions{.stdout_path = "/dev/full"});
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "midi2sng: standard output: No space left on device\n");

  // A directory that cannot be written to, by a user whom permission bits
  // stop: nobody, when the tests run as root.
  const std::string read_only = dir_.path("read-only");
  std::filesystem::create_directory(read_only);
  ::chmod(read_only.c_str(), 0555);
  ::chmod(dir_.path("").c_str(), 0755);
  ::chmod(alpha_.c_str(), 0644);
  std::optional<uid_t> user;
  if (::geteuid() == 0) {
    const std::string missing = support::missing_for_user(NOBODY, {alpha_}, R_OK, kProgram);
    if (!missing.empty()) GTEST_SKIP() << missing;
    user = NOBODY;
  }
  const ProgramResult denied =
      run_program(kProgram, {"-o", read_only + "/new.sng", alpha_}, RunOptions{.user = user});
  EXPECT_EQ(denied.status, 1);
  EXPECT_EQ(denied.err, "midi2sng: " + read_only + "/new.sng: Permission denied\n");
  EXPECT_TRUE(files_in(read_only).empty());
}

TEST_F(Midi2SngTest, HelpAndVersion) {
  // Help is given with status 0 although the command line has neither -o nor a MIDI file, which
  // without it is a usage error.
  const ProgramResult help = run_program(kProgram, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Pins the usage line at the start, and below it one option, so that the rest of the help can be
  // reworded freely.
  EXPECT_EQ(help.out.rfind("Usage: midi2sng [OPTION]... -o FILE MIDIFILE...\n", 0), 0u);
  EXPECT_NE(help.out.find("  -b, --base=FILE"), std::string::npos);
  const ProgramResult version = run_program(kProgram, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("midi2sng (sngdump) ") + SNGDUMP_TEST_VERSION + "\n");
}

}  // namespace
}  // namespace sngdump
