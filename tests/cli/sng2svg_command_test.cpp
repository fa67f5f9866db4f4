// sng2svg as a user runs it: the files it writes and their names, what it
// takes of sng2midi's options and refusals, and what it does not say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/export/svg_picture.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {
namespace {

using support::files_in;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::RunOptions;
using support::SongBuilder;
using namespace support::build;

// Runs the built sng2svg as a separate program on song files made in a temporary directory, and
// compares its exit status, both output streams and the files it leaves with what is expected.
// Expected pictures come from picture(), which draws the same builder's song through the library,
// so these tests cover choice, naming and refusals rather than the drawing itself. The fixture
// writes two_songs() as two.sng and makes an empty out_ before each test, which is why file names
// begin with "two". sng2midi is run only to supply the listing that --list must match.
const std::string kProgram = support::program_path("sng2svg");
const std::string kSng2Midi = support::program_path("sng2midi");
constexpr const char* HINT = "Try 'sng2svg --help' for more information.\n";

// Songs 0 and 3 in use, pattern 5 in use; song 3 has a controller above 119,
// which sng2midi counts on standard error.
SongBuilder two_songs() {
  SongBuilder song;
  song.name(0, "First").name(3, "Third");
  // No bar here calls a pattern, so pattern 5 is in use only by having a stream of its own. A run
  // without -p must leave it out, and one with -p 5 must find it.
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                {song_track_slot(3, 0), stream({bar(1, METER_3_4), control(0, 121, 0),
                                                control(0, 7, 200), note(0, 62, 100, BEAT)})},
                {song_track_slot(3, 16), stream({tempo(90)})},
                {FIRST_PATTERN_SLOT + 5, stream({bar(1, METER_4_4), note(0, 36, 100, 12)})}});
  return song;
}

// The picture the library draws of song k or pattern p (k < 0) of a file
// given as name.
std::string picture(const SongBuilder& builder, int k, int p, const std::string& name) {
  const std::unique_ptr<SongFile> file = builder.open();
  SongImage image;
  // EXPECT, not ASSERT: gtest's ASSERT macros need a function that returns void. A fault is
  // recorded and the drawing still goes on.
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  PatternBank bank(image);
  std::string svg;
  {
    // The sink lives in its own block so that it is destroyed before svg is returned, and whatever
    // it hands over at its end is in the string.
    OutputSink out(svg);
    // When k is 0 or more, p is not looked at; callers pass 0 for it. A pattern is asked for with
    // k = -1.
    if (k >= 0) {
      write_song_svg(image, bank, k, name, out);
    } else {
      write_pattern_svg(image, p, name, out);
    }
  }
  return svg;
}

// gtest builds a new fixture for each test, so files left by one test are not seen by the next.
// Only input_ and out_ are set here; the temporary directory dir_ and file(), which returns the
// path it wrote, come from ProgramTest.
class Sng2SvgTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    input_ = file("two.sng", two_songs());
    out_ = dir_.path("out");
    // Made empty beforehand, so that files_in(out_) lists just what the program wrote.
    std::filesystem::create_directory(out_);
  }
  std::string input_;
  std::string out_;
};

TEST_F(Sng2SvgTest, DrawsEverySongThatIsNotEmptyAndSaysNothing) {
  const ProgramResult result = run_program(kProgram, {"-d", out_, input_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Song 3 holds controller 121, so this also proves that the count sng2midi would print is absent
  // here.
  EXPECT_EQ(result.err, "");
  // Pattern 5 is in use but not drawn: without -s and -p only songs are taken.
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.svg", "two-song3.svg"}));
  // The name given to picture() is the whole input path as typed, while the file name uses only
  // its stem.
  EXPECT_EQ(read_text(out_ + "/two-song0.svg"), picture(two_songs(), 0, 0, input_));
  EXPECT_EQ(read_text(out_ + "/two-song3.svg"), picture(two_songs(), 3, 0, input_));
}

TEST_F(Sng2SvgTest, DrawsWhatIsAskedForWhereItIsAskedFor) {
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> files;
  };
  // The cases mix short and long options, with values joined by = or given apart. "all" means all
  // that are in use: songs 0 and 3 and pattern 5, with no file or complaint for the empty ones.
  const std::vector<Case> cases = {
      {{"-s", "3"}, {"two-song3.svg"}},
      {{"--pattern=5", "--song", "0,3"}, {"two-song0.svg", "two-song3.svg", "two-pattern5.svg"}},
      {{"-s", "all", "-p", "all"}, {"two-song0.svg", "two-song3.svg", "two-pattern5.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--directory", out_, input_});
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files_in(out_), c.files);
    // Emptied after each case: a leftover two-song3.svg would make the next case fail, since an
    // existing file is refused without --force, and would also show up in its listing.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
  }
  // With -o the path is used as it stands, outside out_ and with no stem or number added.
  const std::string named = dir_.path("drums.svg");
  EXPECT_EQ(run_program(kProgram, {"-p", "5", "-o", named, input_}).status, 0);
  EXPECT_EQ(read_text(named), picture(two_songs(), -1, 5, input_));
}

TEST_F(Sng2SvgTest, DrawsSeveralFilesEachUnderItsOwnName) {
  SongBuilder other;
  other.name(0, "Other");
  other.streams({{song_track_slot(0, 1), stream({bar(1, METER_6_8), note(0, 67, 90, BEAT)})}});
  const std::string second = file("other.sng", other);
  // One -s applies to each input file; song 0 of both is drawn, and only the stem keeps the two
  // results apart.
  const ProgramResult result = run_program(kProgram, {"-s", "0", "-d", out_, input_, second});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.svg", "other-song0.svg"}));
  EXPECT_EQ(read_text(out_ + "/two-song0.svg"), picture(two_songs(), 0, 0, input_));
  EXPECT_EQ(read_text(out_ + "/other-song0.svg"), picture(other, 0, 0, second));
}

TEST_F(Sng2SvgTest, StandardOutputAlsoOnATerminalAndStandardInput) {
  const ProgramResult to_stdout = run_program(kProgram, {"-s", "0", "-o", "-", input_});
  EXPECT_EQ(to_stdout.status, 0);
  // The whole picture and nothing else goes to standard output, so it can be compared byte for
  // byte with the library's.
  EXPECT_EQ(to_stdout.out, picture(two_songs(), 0, 0, input_));
  // A picture is text.
  const ProgramResult terminal =
      run_program(kProgram, {"-s", "0", "-o", "-", input_}, RunOptions{.terminal = true});
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(terminal.err, "");
  // rfind with position 0 can match only at the start, so this checks how the output begins.
  EXPECT_EQ(terminal.out.rfind("<svg xmlns=", 0), 0u);
  // Standard input is named "-" in the title.
  const ProgramResult from_pipe = run_program(kProgram, {"-s", "3", "-o", "-", "-"},
                                              RunOptions{.stdin_pipe = read_text(input_)});
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.err, "");
  EXPECT_EQ(from_pipe.out, picture(two_songs(), 3, 0, "-"));
}

TEST_F(Sng2SvgTest, ListsAsSng2MidiDoesWithoutCountLines) {
  // Song 0's track 2 is cut short by the end of the file.
  SongBuilder song;
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4)})},
                {song_track_slot(0, 1), stream({note(0, 60, 100, BEAT), note(at(2), 62, 100, BEAT),
                                                note(at(3), 64, 100, BEAT)})}});
  // Keeps 26 bytes from DATA_START: 16 for the first track's stream and 10 of the second's, which
  // therefore ends early.
  const std::string cut = file("cut.sng", song.cut(DATA_START + 16 + 10));
  for (const std::string& input : {input_, cut}) {
    SCOPED_TRACE(input);
    const ProgramResult list = run_program(kProgram, {"--list", input});
    EXPECT_EQ(list.status, 0);
    // Only sng2midi's standard output serves as the model; what it may say on standard error is
    // not compared, and sng2svg itself must say nothing there.
    EXPECT_EQ(list.out, run_program(kSng2Midi, {"--list", input}).out);
    EXPECT_EQ(list.err, "");
  }
  const ProgramResult drawn = run_program(kProgram, {"-d", out_, cut});
  // A stream cut short is no failure: the song is drawn, the status is 0 and no message tells of
  // it.
  EXPECT_EQ(drawn.status, 0);
  EXPECT_EQ(drawn.err, "");
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"cut-song0.svg"}));
}

TEST_F(Sng2SvgTest, RefusesAsSng2MidiDoes) {
  const std::string target = out_ + "/two-song3.svg";
  std::filesystem::create_directory(dir_.path("more"));
  // The same file name in another directory: both stems are "two", so their pictures would collide
  // in out_.
  const std::string twin = file("more/two.sng", two_songs());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 goes with a usage message and the hint, status 1 with a refusal that has no hint. The
  // -o case reports 2 to export because songs 0 and 3 are in use. The last case shows that -f does
  // not permit writing over the input.
  const std::vector<Case> cases = {
      {"no file", {}, 2, "sng2svg: no song file given\n" + std::string(HINT)},
      {"a channel is no option of a picture",
       {"-p", "5", "-c", "3", input_},
       2,
       "sng2svg: unknown option: -c\n" + std::string(HINT)},
      {"song out of range",
       {"-s", "10", input_},
       2,
       "sng2svg: a song is a number 0..9 or all, not 10\n" + std::string(HINT)},
      {"-o with every song",
       {"-o", "x.svg", input_},
       2,
       "sng2svg: --output takes one song or pattern; " + input_ + " has 2 to export\n" + HINT},
      {"two files of one stem",
       {"-d", out_, input_, twin},
       2,
       "sng2svg: " + input_ + " and " + twin + " would write files of the same names\n" + HINT},
      {"standard input without -o",
       {"-d", out_, "-"},
       2,
       "sng2svg: standard input has no name to name files after; give -o FILE\n" +
           std::string(HINT)},
      {"empty pattern",
       {"-p", "6", "-d", out_, input_},
       1,
       "sng2svg: " + input_ + ": pattern 6 is empty\n"},
      {"a file that is there, without --force",
       {"-d", out_, input_},
       1,
       "sng2svg: " + target + ": exists; --force replaces it\n"},
      {"the input itself",
       {"-f", "-s", "0", "-o", input_, input_},
       1,
       "sng2svg: " + input_ + ": is the input file; it is never written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the program starts.
    std::ofstream(target) << "keep me";
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // In the case without --force, song 0's file is free and only song 3's exists. Neither may be
    // written, so one existing file must stop the whole run before its first output.
    EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song3.svg"}));
    EXPECT_EQ(read_text(target), "keep me");
  }
  // out_ still holds the "keep me" file of the last case, so -f has something to replace. This run
  // also reads input_ again after the case that aimed output at it.
  EXPECT_EQ(run_program(kProgram, {"-f", "-d", out_, input_}).status, 0);
  EXPECT_EQ(read_text(target), picture(two_songs(), 3, 0, input_));
}

TEST_F(Sng2SvgTest, HelpAndVersion) {
  const ProgramResult help = run_program(kProgram, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: sng2svg [OPTION]... FILE...\n", 0), 0u);
  EXPECT_NE(help.out.find("\n      --version "), std::string::npos);
  // Agrees with the refusal of -c above: an option that is not taken must not be offered in the
  // help.
  EXPECT_EQ(help.out.find("--channel"), std::string::npos);
  const ProgramResult version = run_program(kProgram, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The literals join at compile time, so SNGDUMP_TEST_VERSION must be a string literal.
  EXPECT_EQ(version.out, "sng2svg (sngdump) " SNGDUMP_TEST_VERSION "\n");
}

}  // namespace
}  // namespace sngdump
