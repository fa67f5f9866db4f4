// sngcp as a user runs it: the file it writes from its sources, how it reads
// a SOURCE, where the songs go and what it says of each, its refusals and
// usage errors, a source that is the output, standard input and output, and
// what it leaves on the disk when a write fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/sngcp.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/librarian/song_copy.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/song_name.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::files_in;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::RunOptions;
using support::SongBuilder;
using namespace support::build;

// Runs the built sngcp on song files in a temporary directory and checks its status, its messages
// and the exact bytes it writes. The expected file comes from library_copy(), which asks
// copy_songs() for the same songs with the same options, so a test fails when the command reads
// its arguments, orders its songs or sets its options differently from the call beside it.
// Messages are written out by hand, since the library call does not supply them. The fixture keeps
// each source both on disk and in memory, so an expected file can still be built after the one on
// disk was replaced. Only the reading of a SOURCE argument is tested by a direct call.
const std::string kProgram = support::program_path("sngcp");
constexpr const char* HINT = "Try 'sngcp --help' for more information.\n";

// read_text returns a string, while the library's files are Bytes; the conversion lets gtest
// compare the two containers directly.
Bytes bytes_of(const std::string& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

// One song as the library copies it: song of the file source, named when
// name is given.
struct Song {
  // Not owned: the bytes must outlive the library_copy() call. The address also tells sources
  // apart there, so songs of one file must point to the same object.
  const Bytes* source;
  int song;
  std::optional<std::string> name = std::nullopt;
};

// The file the library makes of the songs in a copy of base.
Bytes library_copy(const Bytes& base, const CopyOptions& options, const std::vector<Song>& songs) {
  // One image for each distinct source address, read when first needed. The map owns the images
  // and is declared before the copy is made, so the raw pointers stored in asked stay valid
  // through copy_songs().
  std::map<const Bytes*, std::unique_ptr<SongImage>> images;
  std::vector<SongToCopy> asked;
  for (const Song& song : songs) {
    // operator[] puts in a null pointer for a source not met before, which the next test takes as
    // the sign to read it.
    auto& image = images[song.source];
    if (image == nullptr)
      image = std::make_unique<SongImage>(support::read_image(*song.source).value());
    SongToCopy copy{image.get(), song.song, std::nullopt};
    // The name goes through song_name_of() to the bytes of a name field, so a name that is too
    // long or not plain ASCII is expected as stored, not as typed. Without a name the field stays
    // nullopt.
    if (song.name) copy.name = song_name_of(*song.name).bytes;
    asked.push_back(copy);
  }
  const SongCopy copy = copy_songs(base, options, asked);
  // A fault is only recorded, as this function returns a value and cannot use ASSERT. The
  // comparison in the caller will then most likely fail too.
  EXPECT_EQ(copy.fault, CopyFault::none);
  return copy.written.bytes;
}

// Holds two sources, each as a path for the command line and as bytes for library_copy(). out_ is
// only a path: nothing is created there, so a test's first run needs no -f and a refusal can be
// checked by the file's absence.
class SngcpTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    demo_bytes_ = support::demo_song_file();
    demo_ = write("demo.sng", demo_bytes_);
    jam_bytes_ = support::jam_song_file();
    jam_ = write("jam.sng", jam_bytes_);
    out_ = dir_.path("out.sng");
  }

  // Puts ready-made bytes in the test's directory and returns the path, where the inherited file()
  // is given a SongBuilder.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(support::write_file(path, bytes));
    return path;
  }

  Bytes demo_bytes_, jam_bytes_;
  std::string demo_, jam_, out_;
};

TEST_F(SngcpTest, CopiesTheSongsOfItsSourcesInOrder) {
  const ProgramResult result =
      run_program(kProgram, {"-o", out_, demo_ + ":5,0", jam_, demo_ + ":2"});
  // ASSERT stops the test here with the program's own message, before a missing output file causes
  // more failures.
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // The jam's pattern 0 finds the demo's there and takes 1, the lowest free
  // number; its two calls follow it.
  EXPECT_EQ(result.err, "sngcp: " + demo_ + ": song 5 -> song 0: 1 pattern copied\n" + "sngcp: " +
                            demo_ + ": song 0 -> song 1: 1 pattern copied\n" + "sngcp: " + jam_ +
                            ": song 0 -> song 2: 1 pattern copied, 2 pattern calls renumbered\n" +
                            "sngcp: " + demo_ + ": song 2 -> song 3\n");
  // The order of the list is the order of the songs: ":5,0" puts song 5 before song 0, and song 2
  // of the same file comes after the jam's. The blank base has all its songs empty, so they fill
  // 0, 1, 2 and 3.
  EXPECT_EQ(
      bytes_of(out_),
      library_copy(blank_song_file(), {},
                   {{&demo_bytes_, 5}, {&demo_bytes_, 0}, {&jam_bytes_, 0}, {&demo_bytes_, 2}}));
}

// Calls read_source() directly, so none of the files named needs to exist.
TEST(SngcpSources, AListAfterTheLastColonElseAFileName) {
  struct Case {
    std::string text;
    std::string file;
    // nullopt means that no list was given, and then file is the whole argument.
    std::optional<std::vector<int>> songs;
  };
  // A list keeps its order and its duplicates: "7,0-1,7" gives 7, 0, 1, 7. Only the text after the
  // last colon is tried, so "dir/set:1.sng:2" splits before the 2. A song above 9, a falling
  // range, a trailing comma or a space makes it no list at all, and the argument is taken as a
  // file name without an error.
  const std::vector<Case> cases = {
      {"a.sng:3", "a.sng", std::vector<int>{3}},
      {"a.sng:0-2,7", "a.sng", std::vector<int>{0, 1, 2, 7}},
      {"a.sng:7,0-1,7", "a.sng", std::vector<int>{7, 0, 1, 7}},
      {"a.sng:4-4", "a.sng", std::vector<int>{4}},
      {"a.sng", "a.sng", std::nullopt},
      {"-:9", "-", std::vector<int>{9}},
      {"dir/set:1.sng:2", "dir/set:1.sng", std::vector<int>{2}},
      // No list after the last colon: the whole of it names a file.
      {"a.sng:10", "a.sng:10", std::nullopt},
      {"dir/set:1.sng", "dir/set:1.sng", std::nullopt},
      {"a.sng:3-1", "a.sng:3-1", std::nullopt},
      {"a.sng:", "a.sng:", std::nullopt},
      {"a.sng:1,", "a.sng:1,", std::nullopt},
      {"a.sng:1, 2", "a.sng:1, 2", std::nullopt},
      {"a.sng:1-2-3", "a.sng:1-2-3", std::nullopt},
      {"a.sng:-1", "a.sng:-1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const cli::SourceArgument source = cli::read_source(c.text);
    EXPECT_EQ(source.file, c.file);
    EXPECT_EQ(source.songs, c.songs);
  }
}

TEST_F(SngcpTest, AFileNameWithAColonAndPlainFiles) {
  // "set:10" names a file, since 10 is no LIST: a plain FILE, its songs in
  // use, lowest first; an empty song named in a LIST is copied too.
  const std::string colon = write("set:10", demo_bytes_);
  // The plain argument gives songs 0, 2 and 5, which go to 0, 1 and 2; ":1" then adds the empty
  // song 1 as song 3. Songs 2 and 1 bring no pattern, so their lines end without a count.
  const ProgramResult plain = run_program(kProgram, {"-o", out_, colon, colon + ":1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "sngcp: " + colon + ": song 0 -> song 0: 1 pattern copied\n" +
                           "sngcp: " + colon + ": song 2 -> song 1\n" + "sngcp: " + colon +
                           ": song 5 -> song 2: 1 pattern copied\n" + "sngcp: " + colon +
                           ": song 1 -> song 3\n");
  EXPECT_EQ(
      bytes_of(out_),
      library_copy(blank_song_file(), {},
                   {{&demo_bytes_, 0}, {&demo_bytes_, 2}, {&demo_bytes_, 5}, {&demo_bytes_, 1}}));
  // A song listed twice is copied twice; the second shares the first's
  // pattern.
  const ProgramResult again = run_program(kProgram, {"-f", "-o", out_, colon + ":0,0"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "sngcp: " + colon + ": song 0 -> song 0: 1 pattern copied\n" +
                           "sngcp: " + colon + ": song 0 -> song 1: 1 pattern shared\n");
}

TEST_F(SngcpTest, WhereTheSongsGoAndWhatIsSaidOfEach) {
  // A source whose song 3, "Two Calls", calls two patterns of its own, each
  // twice; pattern 7, the last stream of the file, runs 8 bytes past its
  // end.
  SongBuilder calls;
  calls.name(3, "Two Calls");
  // Bars 1 and 2 call pattern 0, bars 3 and 4 call pattern 7. If both patterns get new numbers,
  // four calls have to change, which is the count expected in the last case below.
  calls.streams({{song_track_slot(3, 0),
                  stream({bar(1, METER_4_4, PATTERN, 0), bar(2, METER_4_4, PATTERN, 0),
                          bar(3, METER_4_4, PATTERN, 7), bar(4, METER_4_4, PATTERN_H, 7)})},
                 {song_track_slot(3, 16), stream({tempo(100), tempo(101)})},
                 {FIRST_PATTERN_SLOT, stream({bar(1, METER_4_4), note(0, 36, 100, 12)})},
                 {FIRST_PATTERN_SLOT + 7, stream({bar(1, METER_4_4), note(0, 38, 100, 12)})}});
  const Bytes whole = calls.bytes();
  // Only the tail is missing, so the stream table still describes pattern 7 at its full length.
  // The command and the library must both be given this cut version, not whole.
  const Bytes cut(whole.begin(), whole.end() - 8);
  const std::string calls_path = write("calls.sng", cut);
  // Each set of options stands for command line options used below: at_zero for -s 0, cleared for
  // --clear=0, pruned for -s 0 with --prune. Left at its default, first_song lets the copy go to
  // the first empty song.
  CopyOptions at_zero;
  at_zero.first_song = 0;
  CopyOptions cleared;
  cleared.cleared[0] = true;
  CopyOptions pruned = at_zero;
  pruned.prune = true;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    Bytes file;
  };
  const std::string jam0 = jam_ + ":0";
  // With -s 0 alone, Night Walk is replaced but its pattern 0 stays, so the jam's pattern takes
  // another number and two calls change. With --prune that pattern is emptied first, so the jam's
  // keeps number 0 and nothing is renumbered. "Shuffle in E" has 12 characters, so the 10 that fit
  // are "Shuffle in". With --clear=0 the song is empty before the copy, hence no "replaces".
  const std::vector<Case> cases = {
      {"into the first empty song of the base",
       {"-b", demo_, jam0},
       "sngcp: " + jam_ + ": song 0 -> song 1: 1 pattern copied, 2 pattern calls renumbered\n",
       library_copy(demo_bytes_, {}, {{&jam_bytes_, 0}})},
      {"over song 0, renamed, the name cut",
       {"-b", demo_, "-s", "0", "-n", "Shuffle in E", jam0},
       "sngcp: " + jam_ +
           ": song 0 -> song 0: replaces \"Night Walk\", name cut to 10 characters, 1 pattern "
           "copied, 2 pattern calls renumbered\n",
       library_copy(demo_bytes_, at_zero, {{&jam_bytes_, 0, "Shuffle in E"}})},
      {"into song 0 cleared: nothing replaced",
       {"-b", demo_, "--clear=0", jam0},
       "sngcp: " + jam_ + ": song 0 -> song 0: 1 pattern copied, 2 pattern calls renumbered\n",
       library_copy(demo_bytes_, cleared, {{&jam_bytes_, 0}})},
      {"over song 0 with --prune: its pattern is emptied and taken again",
       {"-b", demo_, "--prune", "-s", "0", jam0},
       "sngcp: 1 pattern pruned\nsngcp: " + jam_ +
           ": song 0 -> song 0: replaces \"Night Walk\", 1 pattern copied\n",
       library_copy(demo_bytes_, pruned, {{&jam_bytes_, 0}})},
      {"two patterns, one cut short; names as a name field stores them",
       {"-b", demo_, "-n", "Caf\xC3\xA9", calls_path + ":3"},
       "sngcp: " + calls_path +
           ": song 3 -> song 1: 2 patterns copied, 4 pattern calls renumbered, 1 stream cut "
           "short by the end of the file\n",
       library_copy(demo_bytes_, {}, {{&cut, 3, "Caf\xC3\xA9"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -f lets each case write over the result of the one before.
    std::vector<std::string> args = {"-f", "-o", out_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(kProgram, args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(bytes_of(out_), c.file);
  }
  // Looks at the file the last case left, so that case must stay last. Its song went to song 1;
  // after C, a and f, the character that is not ASCII is stored as a question mark at index 3.
  EXPECT_EQ(support::read_image(bytes_of(out_)).value().directory().songs[1].name_field()[3], '?');

  // --clear alone, with --prune: song 0 blank, its pattern 0 emptied.
  const ProgramResult clear =
      run_program(kProgram, {"-f", "-o", out_, "-b", demo_, "--clear", "0,0", "--prune"});
  ASSERT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(clear.err, "sngcp: 1 pattern pruned\n");
  CopyOptions clear_prune = cleared;
  clear_prune.prune = true;
  // An empty list of songs: the library is to apply only the clearing and pruning to the base.
  EXPECT_EQ(bytes_of(out_), library_copy(demo_bytes_, clear_prune, {}));
}

TEST_F(SngcpTest, RefusalsWriteNothing) {
  // Changing the first byte is enough for the file to be refused as no song file.
  const std::string not_song = file("not.sng", SongBuilder().byte(0, 'k'));
  const std::string down = file("down.sng", SongBuilder().entry(100, 0x0100));
  SongBuilder all_used;
  std::map<StreamSlot, Bytes> every_song;
  // One tempo stream in slot 16 is enough to make a song count as in use, so this file has no
  // empty song left to copy into.
  for (int k = 0; k < SONG_COUNT; ++k) every_song[song_track_slot(k, 16)] = stream({tempo(90)});
  const std::string all = file("all.sng", all_used.streams(every_song));
  std::map<StreamSlot, Bytes> every_pattern;
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    // Each pattern gets its own note number p, so no two of the streams are alike and all the
    // pattern numbers are taken.
    every_pattern[FIRST_PATTERN_SLOT + p] = stream({note(0, p, 100, 12)});
  }
  const std::string patterns = file("patterns.sng", SongBuilder().streams(every_pattern));
  // 40,000 paragraphs of one slot: twice that is more than a blank file's
  // 60,867 (65535 - 0x123C).
  const std::string big =
      file("big.sng", SongBuilder().streams({{song_track_slot(0, 0), Bytes(16 * 40000, 0x20)}}));
  // Only a path; nothing is written there.
  const std::string none = dir_.path("none.sng");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  // Some cases have two faults, to fix which one is reported. The damaged base wins over a missing
  // source, and a source that is no song file wins over there being too few songs from 9 on. "4
  // names for 3 songs" can be known only after the demo is read. In the last case two copies of
  // 40,000 paragraphs of 16 bytes make 1,280,000, against 60,867 * 16 = 973,872.
  const std::vector<Case> cases = {
      {"a source that is not a song file",
       {demo_, not_song},
       not_song + " is not a KORG song file"},
      {"a source that is not there", {none + ":1"}, none + ": No such file or directory"},
      {"a directory", {dir_.path("") + ":1"}, dir_.path("") + ": Is a directory"},
      {"a base refused before any source",
       {"-b", down, none},
       down + ": byte 3376: stream table entry 100 is below the entry before it"},
      {"a source refused before the songs are counted",
       {"-s", "9", demo_, not_song},
       not_song + " is not a KORG song file"},
      {"not enough empty songs",
       {"-b", all, demo_ + ":0"},
       "not enough songs: 1 to write, 0 empty in " + all},
      {"not enough songs from K",
       {"-s", "9", demo_ + ":0,2"},
       "not enough songs: 2 to write from song 9, and the last is song 9"},
      {"more names than the songs of the files",
       {"-n", "a", "-n", "b", "-n", "c", "-n", "d", demo_},
       "4 names for 3 songs"},
      {"no free pattern number",
       {"-b", patterns, demo_},
       demo_ + ": song 0: no free pattern number for pattern 0"},
      {"too large",
       {big + ":0,0"},
       "the song file would need 1280000 bytes of streams, more than the 973872 it can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", out_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "sngcp: " + c.err + "\n");
    // The file must not exist at all, not even empty. This also keeps the cases apart, since an
    // output left by one would change the message of the next.
    EXPECT_FALSE(std::filesystem::exists(out_));
  }
  // From here on out_ exists, so this comes after the loop that needs it absent.
  std::ofstream(out_) << "old";
  const ProgramResult exists = run_program(kProgram, {"-o", out_, demo_});
  EXPECT_EQ(exists.status, 1);
  EXPECT_EQ(exists.err, "sngcp: " + out_ + ": exists; --force replaces it\n");
  EXPECT_EQ(read_text(out_), "old");
}

TEST_F(SngcpTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // These errors can be told from the arguments alone, which is why they have status 2 and the
  // hint. "more names (2) than songs (1)" belongs here because ":0" gives the count without
  // opening the file, while a plain FILE with too many names is refused later with status 1. "09"
  // is refused although its value is in range: a song is a single digit.
  const std::vector<Case> cases = {
      {{demo_}, "no song file to write: give -o FILE"},
      {{"-o", out_}, "no SOURCE given (without one, give --base and --clear or --prune)"},
      {{"-o", out_, "-b", demo_},
       "no SOURCE given (without one, give --base and --clear or --prune)"},
      {{"-o", out_, "--prune"},
       "no SOURCE given (without one, give --base and --clear or --prune)"},
      {{"-o", out_, "-n", "A", "-n", "B", demo_ + ":0"}, "more names (2) than songs (1)"},
      {{"-o", out_, "-s", "10", demo_}, "a song is a number 0..9, not 10"},
      {{"-o", out_, "-s", "09", demo_}, "a song is a number 0..9, not 09"},
      {{"-o", out_, "--clear=3-1", "-b", demo_},
       "a LIST is songs 0..9 and ranges K-L joined by commas, not 3-1"},
      {{"-o", out_, "--clear", "10", "-b", demo_},
       "a LIST is songs 0..9 and ranges K-L joined by commas, not 10"},
      {{"-o", out_, "-", "-:1"}, "- (standard input) given more than once"},
      {{"-o", out_, "-b", "-", "-"}, "- (standard input) given more than once"},
      {{"-o", out_, ":3"}, "a SOURCE names no file: :3"},
      {{"-o", "", demo_}, "--output needs a path"},
      {{"-o", out_, "--bogus", demo_}, "unknown option: --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "sngcp: " + c.message + "\n" + HINT);
    // Most of the cases name out_ as a valid output, so its absence shows that the arguments were
    // judged before anything was written.
    EXPECT_FALSE(std::filesystem::exists(out_));
  }
}

TEST_F(SngcpTest, ASourceThatIsTheOutputIsReadFirst) {
  // Being base and source as well gives the output no exemption: without -f an existing file is
  // refused and left as it was.
  const ProgramResult refused = run_program(kProgram, {"-b", demo_, "-o", demo_, demo_ + ":5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "sngcp: " + demo_ + ": exists; --force replaces it\n");
  EXPECT_EQ(bytes_of(demo_), demo_bytes_);

  const ProgramResult replaced =
      run_program(kProgram, {"-b", demo_, "-f", "-o", demo_, demo_ + ":5"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  // The base already has song 5's pattern, so the copy uses it and is reported as shared. Song 1
  // is the first empty song of the demo.
  EXPECT_EQ(replaced.err, "sngcp: " + demo_ + ": song 5 -> song 1: 1 pattern shared\n");
  // Built from the bytes in memory, as the file on disk is no longer the original. A match means
  // the source was read in full before it was replaced.
  EXPECT_EQ(bytes_of(demo_), library_copy(demo_bytes_, {}, {{&demo_bytes_, 5}}));
  // Also shows that no temporary file stays beside the result.
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"demo.sng", "jam.sng"}));
}

TEST_F(SngcpTest, StandardInputAndOutput) {
  // "-:5" is a SOURCE, not options; "-:x" after -n is a name.
  const ProgramResult piped = run_program(kProgram, {"-o", "-", "-:5", "-n", "-:x"},
                                          RunOptions{.stdin_pipe = read_text(demo_)});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "sngcp: -: song 5 -> song 0: 1 pattern copied\n");
  // The name "-:x" in the expected song proves that the word after -n was taken as its value and
  // not as a second source from standard input.
  const Bytes expected = library_copy(blank_song_file(), {}, {{&demo_bytes_, 5, "-:x"}});
  EXPECT_EQ(piped.out, std::string(expected.begin(), expected.end()));
  // Here standard input is the base and not a source, so the jam goes to the first empty song of
  // the demo.
  const ProgramResult base_piped =
      run_program(kProgram, {"-b", "-", "-o", out_, jam_}, RunOptions{.stdin_path = demo_});
  ASSERT_EQ(base_piped.status, 0) << base_piped.err;
  EXPECT_EQ(bytes_of(out_), library_copy(demo_bytes_, {}, {{&jam_bytes_, 0}}));
  // Standard output into a source would overwrite it as it is read.
  const ProgramResult into_source =
      run_program(kProgram, {"-o", "-", demo_}, RunOptions{.stdout_path = demo_, .append = true});
  EXPECT_EQ(into_source.status, 1);
  EXPECT_EQ(into_source.err, "sngcp: " + demo_ + ": input file is output file\n");
  // The demo must still be whole. Appending matters in the run above: output that emptied the file
  // when it was opened would have destroyed the source before the program could refuse.
  EXPECT_EQ(bytes_of(demo_), demo_bytes_);
  const ProgramResult terminal =
      run_program(kProgram, {"-o", "-", demo_}, RunOptions{.terminal = true});
  EXPECT_EQ(terminal.status, 1);
  // Only the start of the message is compared; its remaining words are free to change.
  EXPECT_EQ(terminal.err.rfind("sngcp: binary output is not written to a terminal", 0), 0u)
      << terminal.err;
}

TEST_F(SngcpTest, AFailedWriteLeavesNoPartialFile) {
  std::ofstream(out_) << "old";
  // Taken after out_ is written, so the list includes it, and one more name after the run would be
  // a partial file left behind.
  const std::set<std::string> before = files_in(dir_.path(""));
  const ProgramResult full =
      support::run_program_with_file_size_limit(kProgram, {"-f", "-o", out_, demo_}, 100);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "sngcp: " + out_ + ": File too large\n");
  EXPECT_EQ(files_in(dir_.path("")), before);
  // The old content survives even with -f, so a failed write must never have touched the file in
  // place.
  EXPECT_EQ(read_text(out_), "old");
  const ProgramResult device =
      run_program(kProgram, {"-o", "-", demo_}, RunOptions{.stdout_path = "/dev/full"});
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "sngcp: standard output: No space left on device\n");
}

TEST_F(SngcpTest, HelpAndVersion) {
  const ProgramResult help = run_program(kProgram, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: sngcp [OPTION]... SOURCE...\n", 0), 0u);
  // The spacing is part of the text searched for, so a change to the columns of the help makes
  // this fail.
  EXPECT_NE(help.out.find("      --clear=LIST    empty these songs of the base\n"),
            std::string::npos);
  EXPECT_NE(help.out.find("      --version       output version information and exit\n"),
            std::string::npos);
  const ProgramResult version = run_program(kProgram, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The std::string comes first so that + joins strings; two plain literals could not be added.
  EXPECT_EQ(version.out, std::string("sngcp (sngdump) ") + SNGDUMP_TEST_VERSION + "\n");
}

}  // namespace
}  // namespace sngdump
