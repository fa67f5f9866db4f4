// sng2midi as a user runs it: options, messages, exit statuses, and what it
// leaves on the disk when it succeeds and when it fails.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::files_in;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::SongBuilder;
using namespace support::build;

const std::string kProgram = support::program_path("sng2midi");
// Usage errors end with this line; failures in reading or writing files do not. It is a bare
// pointer, so a message made only of literals must wrap it in std::string before "+" will compile.
constexpr const char* HINT = "Try 'sng2midi --help' for more information.\n";

// Songs 0 and 3 in use, pattern 5 in use; song 3 has a controller above 119.
SongBuilder two_songs() {
  // One fixture for many tests, so changed values here alter listings, warnings and file names
  // below. Song 3's controller 121 is above 119 and gets left out; its controller 7 has the value
  // 200, above MIDI's limit of 127, and gets clamped. Song 0 has no tempo, which the listing shows
  // as "-". Slot 16 of song 3 holds just the tempo and is not counted in the listing's tracks.
  SongBuilder song;
  song.name(0, "First").name(3, "Third");
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                {song_track_slot(3, 0), stream({bar(1, METER_3_4), control(0, 121, 0),
                                                control(0, 7, 200), note(0, 62, 100, BEAT)})},
                {song_track_slot(3, 16), stream({tempo(90)})},
                {FIRST_PATTERN_SLOT + 5, stream({bar(1, METER_4_4), note(0, 36, 100, 12)})}});
  return song;
}

// The usage error of a number out of range or badly written.
std::string numbers_error(const std::string& what, const std::string& range,
                          const std::string& given) {
  // The given text is repeated unaltered, blanks included: for a song given as " 2" the line ends
  // in "not  2", with two spaces.
  return "sng2midi: a " + what + " is a number " + range + ", not " + given + "\n" + HINT;
}

// The stem of two.sng is what exports are named after, as in two-song0.mid. Exports go to a
// directory of their own, so files_in(out_) sees them without the input beside them.
class Sng2MidiTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    input_ = file("two.sng", two_songs());
    out_ = dir_.path("out");
    std::filesystem::create_directory(out_);
  }
  std::string input_;
  std::string out_;
};

TEST_F(Sng2MidiTest, WritesEverySongThatIsNotEmpty) {
  // With neither -s nor -p the choice is every song in use: 0 and 3. Pattern 5 is in use too but
  // has to be asked for, so no pattern file is expected.
  const ProgramResult result = run_program(kProgram, {"-d", out_, input_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // What was left out or clamped is a warning, not a failure: the status stays 0. Song 0 has
  // nothing to report and gets no line.
  EXPECT_EQ(result.err,
            "sng2midi: " + input_ + ": song 3: 1 controller above 119 left out, 1 value clamped\n");
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.mid", "two-song3.mid"}));
  // rfind with position 0 can match just at the start, so this tests for a prefix: "MThd", the tag
  // that opens a Standard MIDI File. A match further on would not count.
  EXPECT_EQ(read_text(out_ + "/two-song0.mid").rfind("MThd", 0), 0u);
  // The word struct is needed because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat((out_ + "/two-song0.mid").c_str(), &info), 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. The export
  // must have the permissions of an ordinarily created file: a mask of 022 gives 0666 & ~022 =
  // 0644, while a file left readable by its owner alone would fail.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Sng2MidiTest, WritesWhatIsAskedFor) {
  // Four ways to give a value are mixed here: "=" after a long option, a separate word after a
  // short one, a value joined to a short one, and a separate word after a long one. Pattern 5 is
  // asked for twice and gives one file. The bytes looked for in it are the pattern's note: 0x24 is
  // note 36 and 0x64 is velocity 100.
  const ProgramResult result = run_program(
      kProgram, {"--song=0", "-p", "5", "-p5", "--channel", "3", "--directory", out_, input_});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.mid", "two-pattern5.mid"}));
  // The pattern's track is on channel 3: note-on status 0x92.
  EXPECT_NE(read_text(out_ + "/two-pattern5.mid").find("\x92\x24\x64"), std::string::npos);
}

TEST_F(Sng2MidiTest, StandardOutputAndOneNamedFile) {
  const ProgramResult to_stdout = run_program(kProgram, {"-s", "0", "-o", "-", input_});
  EXPECT_EQ(to_stdout.status, 0);
  // This run's result is not looked at; the comparison of its file with the standard output of the
  // first run is the check. Both ways out must give the same bytes.
  run_program(kProgram, {"-s", "0", "-d", out_, input_});
  EXPECT_EQ(to_stdout.out, read_text(out_ + "/two-song0.mid"));

  const std::string named = dir_.path("named.mid");
  // A pattern may be the one export that --output takes, just as a song may.
  EXPECT_EQ(run_program(kProgram, {"-p", "5", "-o", named, input_}).status, 0);
  EXPECT_EQ(read_text(named).rfind("MThd", 0), 0u);
}

TEST_F(Sng2MidiTest, ChoosesByListsAndAll) {
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> files;
  };
  // Lists, repeated options and "all" add up to one set: "-s 3 --song=3,3" names song 3 three
  // times and gives one file. "all" means those in use, so "-p all" gives pattern 5 alone, and
  // naming 5 beside it changes nothing.
  const std::vector<Case> cases = {
      {{"-s", "0,3"}, {"two-song0.mid", "two-song3.mid"}},
      {{"-s", "3", "--song=3,3"}, {"two-song3.mid"}},
      {{"-p", "all"}, {"two-pattern5.mid"}},
      {{"-s", "all", "-p", "5", "-p", "all"},
       {"two-song0.mid", "two-song3.mid", "two-pattern5.mid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-d", out_, input_});
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files_in(out_), c.files);
    // The directory is emptied after each case. Otherwise files_in would count the files of
    // earlier cases, and a case that exports song 3 again would be refused, as --force is not
    // given.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
  }
  // Repeats are merged before --output counts the exports.
  const std::string one = dir_.path("one.mid");
  // Song 0 is named three times here. Counted before merging, that would be three exports and a
  // usage error, since --output takes one.
  const ProgramResult repeated = run_program(kProgram, {"-s", "0", "-s", "0,0", "-o", one, input_});
  EXPECT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(read_text(one), run_program(kProgram, {"-s", "0", "-o", "-", input_}).out);
}

TEST_F(Sng2MidiTest, ExportsSeveralFilesEachUnderItsOwnStem) {
  std::filesystem::create_directory(dir_.path("more"));
  const std::string other = file("more/other.sng", two_songs());
  const ProgramResult result = run_program(kProgram, {"-s", "0", "-d", out_, input_, other});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.mid", "other-song0.mid"}));
  // The two inputs have the same content under different names, so equal bytes show that the
  // input's name does not get into the MIDI data.
  EXPECT_EQ(read_text(out_ + "/two-song0.mid"), read_text(out_ + "/other-song0.mid"));

  // Two files of one stem would write the same files: nothing is written.
  const std::string twin = file("more/two.sng", two_songs());
  // The twin lies in another directory, but only the stem counts once everything goes to one
  // place. -f is given so that the files already there cannot be the reason for the refusal.
  const ProgramResult twins = run_program(kProgram, {"-f", "-d", out_, input_, other, twin});
  EXPECT_EQ(twins.status, 2);
  EXPECT_EQ(twins.err, "sng2midi: " + input_ + " and " + twin +
                           " would write files of the same names\n" + HINT);
  // A file that cannot be read stops the run before anything is written.
  const ProgramResult unreadable =
      run_program(kProgram, {"-f", "-d", out_, input_, dir_.path("more")});
  // The good file comes first on the command line, so a program that exported each file as it read
  // it would have written by now.
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "sng2midi: " + dir_.path("more") + ": Is a directory\n");
  // Neither refused run had -s, so either one, had it begun to export, would have added song 3's
  // files. The unchanged set of names therefore shows that nothing was written.
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.mid", "other-song0.mid"}));
}

TEST_F(Sng2MidiTest, ReadsStandardInput) {
  // The export of the named file is the reference: the same bytes read from standard input must
  // give the same MIDI data. Song 3 is used because it also draws a warning, which shows how
  // standard input is named in messages.
  const std::string expected = run_program(kProgram, {"-s", "3", "-o", "-", input_}).out;
  // Standard input from the file itself, and from a pipe.
  const ProgramResult from_file =
      run_program(kProgram, {"-s", "3", "-o", "-", "-"}, support::RunOptions{.stdin_path = input_});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, expected);
  EXPECT_EQ(from_file.err,
            "sng2midi: -: song 3: 1 controller above 119 left out, 1 value clamped\n");
  // A pipe cannot be sought in or sized beforehand, unlike the redirected file above. --list
  // writes no files, so it needs no -o with standard input.
  const ProgramResult from_pipe =
      run_program(kProgram, {"--list", "-"}, support::RunOptions{.stdin_pipe = read_text(input_)});
  EXPECT_EQ(from_pipe.status, 0);
  // The outputs can be equal because a listing of one file has no heading with the file's name.
  EXPECT_EQ(from_pipe.out, run_program(kProgram, {"--list", input_}).out);
}

TEST_F(Sng2MidiTest, ListsSeveralFilesEachUnderItsName) {
  const std::string blank = file("blank.sng", SongBuilder());
  const ProgramResult result = run_program(kProgram, {"-l", blank, input_});
  EXPECT_EQ(result.status, 0);
  // Files are listed in the order given, with a blank line between them. A file with nothing in
  // use still gets both table headings. The listing under the second name is the same text that a
  // run on that file alone prints.
  EXPECT_EQ(result.out, blank + ":\n" +
                            "song  name        tracks  bars  tempo  length\n"
                            "pattern  bars\n"
                            "\n" +
                            input_ + ":\n" + run_program(kProgram, {"-l", input_}).out);
}

TEST_F(Sng2MidiTest, AFailedWriteOfTextIsSaid) {
  // Opening /dev/full succeeds and writing to it fails with ENOSPC. Text output must have its
  // write errors noticed too, or a listing lost on a full disk would end with status 0.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--list", input_}, {"--help"}, {"--version"}}) {
    SCOPED_TRACE(args.front());
    const ProgramResult result = run_program(kProgram, args, "/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "sng2midi: standard output: No space left on device\n");
  }
}

TEST_F(Sng2MidiTest, ListsSongsAndPatternsAndWritesNothing) {
  // -d is accepted along with --list but has no effect: the directory stays empty.
  const ProgramResult result = run_program(kProgram, {"--list", "-d", out_, input_});
  EXPECT_EQ(result.status, 0);
  // Both lengths come to two seconds by different ways. Song 0 has one 4/4 bar and no tempo, so
  // MIDI's default of 120 applies: 4 beats * 60 / 120 = 2. Song 3 has one 3/4 bar at 90: 3 * 60 /
  // 90 = 2.
  EXPECT_EQ(result.out,
            "song  name        tracks  bars  tempo  length\n"
            "   0  First            1     1      -    0:02\n"
            "   3  Third            1     1     90    0:02\n"
            "pattern  bars\n"
            "      5     1\n");
  EXPECT_TRUE(files_in(out_).empty());
}

TEST_F(Sng2MidiTest, SaysWhichStreamsTheEndOfTheFileCutsShort) {
  // Song 0's track 2 is cut inside its events; pattern 2, which track 1
  // calls, lies wholly past the end; track 1 is whole.
  SongBuilder song;
  // The order of the streams matters, as the cut below is worked out from it: track 1 comes first,
  // then track 2, then the pattern, which is last and so lies wholly beyond the cut. With events
  // of 4 bytes, the 10 bytes kept of track 2 are 2 * 4 + 2.
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4, PATTERN, 2)})},
                {song_track_slot(0, 1), stream({note(0, 60, 100, BEAT), note(at(2), 62, 100, BEAT),
                                                note(at(3), 64, 100, BEAT)})},
                {FIRST_PATTERN_SLOT + 2, stream({note(0, 36, 100, 12)})}});
  // Track 1 takes one unit of 16 bytes; track 2 keeps two events and two bytes.
  const std::string cut = file("cut.sng", song.cut(DATA_START + 16 + 10));
  const ProgramResult list = run_program(kProgram, {"--list", cut});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "song  name        tracks  bars  tempo  length\n"
            "   0  New Song         2     1      -    0:02\n"
            "pattern  bars\n"
            "      2     1\n");
  // Song 0 counts two streams: its own track 2, and pattern 2, which its track 1 calls. The
  // pattern is then reported again in its own right. These are warnings, so the status is 0 and
  // the listing is still printed.
  EXPECT_EQ(list.err,
            "sng2midi: " + cut + ": song 0: 2 streams cut short by the end of the file\n" +
                "sng2midi: " + cut + ": pattern 2: 1 stream cut short by the end of the file\n");
  // The options name the pattern before the song, yet the song is reported first: the order of
  // messages does not follow the order of options.
  const ProgramResult exported = run_program(kProgram, {"-d", out_, "-p", "2", "-s", "0", cut});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err,
            "sng2midi: " + cut + ": song 0: 2 streams cut short by the end of the file\n" +
                "sng2midi: " + cut + ": pattern 2: 1 stream cut short by the end of the file\n");
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"cut-song0.mid", "cut-pattern2.mid"}));
}

TEST_F(Sng2MidiTest, RefusesToReplaceAFileWithoutForce) {
  const std::string target = out_ + "/two-song3.mid";
  // The file in the way is that of song 3, the second of the two exports. A program that checked
  // each target just before writing it would already have written song 0.
  std::ofstream(target) << "keep me";
  const ProgramResult refused = run_program(kProgram, {"-d", out_, input_});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "sng2midi: " + target + ": exists; --force replaces it\n");
  // Every target is checked first: song 0 was not written either.
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song3.mid"}));
  EXPECT_EQ(read_text(target), "keep me");

  EXPECT_EQ(run_program(kProgram, {"-f", "-d", out_, input_}).status, 0);
  EXPECT_EQ(read_text(target).rfind("MThd", 0), 0u);
}

TEST_F(Sng2MidiTest, NeverWritesTheInputFile) {
  const std::string before = read_text(input_);
  // --force gives leave to replace existing files, but not the input itself. The refusal has
  // status 1, not 2, and carries no hint: it concerns the file, not the form of the command line.
  const ProgramResult result = run_program(kProgram, {"-f", "-s", "0", "-o", input_, input_});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "sng2midi: " + input_ + ": is the input file; it is never written\n");
  EXPECT_EQ(read_text(input_), before);
}

TEST_F(Sng2MidiTest, AFailedWriteLeavesNoPartialFile) {
  const std::string target = out_ + "/two-song0.mid";
  std::ofstream(target) << "old";
  // A disk that fills up after 50 bytes: the file being written is too big.
  const ProgramResult full = support::run_program_with_file_size_limit(
      kProgram, {"-f", "-s", "0", "-d", out_, input_}, 50);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "sng2midi: " + target + ": File too large\n");
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song0.mid"}));
  EXPECT_EQ(read_text(target), "old");

  // Standard output on a full device.
  const ProgramResult device = run_program(kProgram, {"-s", "0", "-o", "-", input_}, "/dev/full");
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "sng2midi: standard output: No space left on device\n");

  // A directory that cannot be written to: /proc for root, whom permission
  // bits do not stop.
  std::string read_only = "/proc";
  // Mode 0555 takes away write permission, which stops an ordinary user but not root. /proc
  // refuses new files even from root, so the test holds under either account.
  if (::geteuid() != 0) {
    read_only = dir_.path("read-only");
    std::filesystem::create_directory(read_only);
    ::chmod(read_only.c_str(), 0555);
  }
  const ProgramResult denied = run_program(kProgram, {"-s", "0", "-d", read_only, input_});
  EXPECT_EQ(denied.status, 1);
  // Only the start of the message is compared, because the reason after the path depends on which
  // of the two directories was used.
  EXPECT_EQ(denied.err.rfind("sng2midi: " + read_only + "/two-song0.mid: ", 0), 0u) << denied.err;
  // /proc is full of entries of its own, so an empty listing can be expected only of the directory
  // made here.
  if (read_only != "/proc") {
    EXPECT_TRUE(files_in(read_only).empty());
  }
}

TEST_F(Sng2MidiTest, WritesIntoADeviceInsteadOfReplacingIt) {
  // Putting a finished file in the place of the target would, for a user allowed to do it, turn
  // the device into a regular file. A device has to be opened and written into, and the S_ISCHR
  // checks after both runs make sure that it is still a character device.
  const ProgramResult null_device =
      run_program(kProgram, {"-f", "-s", "0", "-o", "/dev/null", input_});
  EXPECT_EQ(null_device.status, 0);
  EXPECT_EQ(null_device.err, "");
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  // Here the message names the path, unlike a failure on standard output, even when that leads to
  // the same device.
  const ProgramResult full_device =
      run_program(kProgram, {"-f", "-s", "0", "-o", "/dev/full", input_});
  EXPECT_EQ(full_device.status, 1);
  EXPECT_EQ(full_device.err, "sng2midi: /dev/full: No space left on device\n");
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(Sng2MidiTest, FailuresAndUsageErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string missing = dir_.path("missing.sng");
  // 3717 bytes is one short of the 3718 at which stream data begins, so the directory lacks just
  // its end. The file of 15 bytes is too short to be taken for a song file at all and gets a
  // different message.
  const std::string cut = file("cut.sng", SongBuilder().cut(3717));
  const std::string short_file = file("short.sng", SongBuilder().cut(15));
  // Status 2 is for a command line that cannot be carried out as given and brings the hint; status
  // 1 is for trouble with a file or its content. Some usage errors show only after reading: "has 2
  // to export" counts songs 0 and 3, or song 0 and pattern 5 for "-p all -s 0". With two input
  // files --output is refused before they are opened, so the missing one is not mentioned. Numbers
  // are digits only: " 2" and "+3", which strtol would take, are refused.
  const std::vector<Case> cases = {
      {"no file", {}, 2, "sng2midi: no song file given\n" + std::string(HINT)},
      {"two files of one stem",
       {input_, input_},
       2,
       "sng2midi: " + input_ + " and " + input_ + " would write files of the same names\n" + HINT},
      {"unknown option", {"-x", input_}, 2, "sng2midi: unknown option: -x\n" + std::string(HINT)},
      {"unknown option in a cluster",
       {"-fx", input_},
       2,
       "sng2midi: unknown option: -x\n" + std::string(HINT)},
      {"unknown long option",
       {"--bogus", input_},
       2,
       "sng2midi: unknown option: --bogus\n" + std::string(HINT)},
      {"missing value",
       {input_, "-s"},
       2,
       "sng2midi: an option needs a value: -s\n" + std::string(HINT)},
      {"song out of range",
       {"-s", "10", input_},
       2,
       "sng2midi: a song is a number 0..9 or all, not 10\n" + std::string(HINT)},
      {"song not a number",
       {"-s", "1x", input_},
       2,
       "sng2midi: a song is a number 0..9 or all, not 1x\n" + std::string(HINT)},
      {"pattern out of range",
       {"-p", "100", input_},
       2,
       "sng2midi: a pattern is a number 0..99 or all, not 100\n" + std::string(HINT)},
      {"channel out of range",
       {"-p", "5", "-c", "0", input_},
       2,
       "sng2midi: a channel is a number 1..16, not 0\n" + std::string(HINT)},
      {"-o with two exports",
       {"-s", "0", "-p", "5", "-o", "x.mid", input_},
       2,
       "sng2midi: --output takes one song or pattern\n" + std::string(HINT)},
      {"-o with every song",
       {"-o", "x.mid", input_},
       2,
       "sng2midi: --output takes one song or pattern; " + input_ + " has 2 to export\n" + HINT},
      {"-o with -d",
       {"-s", "0", "-o", "x.mid", "-d", out_, input_},
       2,
       "sng2midi: --output and --directory exclude each other\n" + std::string(HINT)},
      {"empty song",
       {"-s", "1", "-d", out_, input_},
       1,
       "sng2midi: " + input_ + ": song 1 is empty\n"},
      {"empty pattern",
       {"-p", "6", "-d", out_, input_},
       1,
       "sng2midi: " + input_ + ": pattern 6 is empty\n"},
      {"missing file", {missing}, 1, "sng2midi: " + missing + ": No such file or directory\n"},
      {"not a song file",
       {short_file},
       1,
       "sng2midi: " + short_file + " is not a KORG song file\n"},
      {"directory cut short", {cut}, 1, "sng2midi: " + cut + ": the directory is cut short\n"},
      {"a directory", {out_}, 1, "sng2midi: " + out_ + ": Is a directory\n"},
      {"a file that is not there among others",
       {"-d", out_, input_, missing},
       1,
       "sng2midi: " + missing + ": No such file or directory\n"},
      {"a song with a blank", {"-s", " 2", input_}, 2, numbers_error("song", "0..9 or all", " 2")},
      {"a song with a sign", {"-s", "+3", input_}, 2, numbers_error("song", "0..9 or all", "+3")},
      {"a list with a gap",
       {"-s", "0,,3", input_},
       2,
       numbers_error("song", "0..9 or all", "0,,3")},
      {"a channel with a blank",
       {"-p", "5", "-c", " 3", input_},
       2,
       numbers_error("channel", "1..16", " 3")},
      {"--list with a value",
       {"--list=x", input_},
       2,
       "sng2midi: an option that takes no value: --list=x\n" + std::string(HINT)},
      {"an abbreviation that is not one",
       {"--lists", input_},
       2,
       "sng2midi: unknown option: --lists\n" + std::string(HINT)},
      {"standard input twice",
       {"-s", "0", "-o", "-", "-", "-"},
       2,
       "sng2midi: - (standard input) given more than once\n" + std::string(HINT)},
      {"standard input without -o",
       {"-d", out_, "-"},
       2,
       "sng2midi: standard input has no name to name files after; give -o FILE\n" +
           std::string(HINT)},
      {"-o with two files",
       {"-s", "0", "-o", "x.mid", input_, missing},
       2,
       "sng2midi: --output takes one song or pattern, of one song file\n" + std::string(HINT)},
      {"-o with every pattern",
       {"-p", "all", "-s", "0", "-o", "x.mid", input_},
       2,
       "sng2midi: --output takes one song or pattern; " + input_ + " has 2 to export\n" + HINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, c.status);
    // Messages belong on standard error alone, so that a caller who redirects standard output
    // never finds one among the data.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // Checked once for all cases together: a file found here does not tell which case wrote it.
  EXPECT_TRUE(files_in(out_).empty());
}

TEST_F(Sng2MidiTest, HelpAndVersion) {
  const ProgramResult help = run_program(kProgram, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the usage line and one option are looked for, so the rest of the help can be reworded
  // without touching this test.
  EXPECT_EQ(help.out.rfind("Usage: sng2midi [OPTION]... FILE...\n", 0), 0u);
  EXPECT_NE(help.out.find("  -l, --list "), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ProgramResult version = run_program(kProgram, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The version macro stands between two literals and is joined to them by the compiler, so it
  // must expand to a string literal.
  EXPECT_EQ(version.out, "sng2midi (sngdump) " SNGDUMP_TEST_VERSION "\n");
}

TEST_F(Sng2MidiTest, AFileWithNothingToExportWritesNothing) {
  const std::string blank = file("blank.sng", SongBuilder());
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // Asking for everything and finding nothing is no failure: the status is 0, with a message.
  // Naming one empty song, as "-s 1" does in the cases of FailuresAndUsageErrors, is status 1. In
  // the last case the patterns are asked for first, but the message still puts songs before
  // patterns.
  const std::vector<Case> cases = {
      {{}, "every song is empty"},
      {{"-s", "all"}, "every song is empty"},
      {{"-p", "all"}, "every pattern is empty"},
      {{"-p", "all", "-s", "all"}, "every song and every pattern is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-d", out_, blank});
    const ProgramResult result = run_program(kProgram, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "sng2midi: " + blank + ": " + c.said + "; nothing written\n");
  }
  EXPECT_TRUE(files_in(out_).empty());
}

}  // namespace
}  // namespace sngdump
