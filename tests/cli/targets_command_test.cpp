// What the writing programs do with what is already where they write, and
// with standard output, as a user meets it: planted links, devices and pipes,
// standard output by another name or on the input, a replaced file's mode and
// owner, a run ended by a signal or by the end of memory, a long name, and a
// terminal. Run as root, the cases that depend on it also run as nobody.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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
using support::RunOptions;
using support::SANITIZED;
using support::SongBuilder;
using namespace support::build;

const std::string kSngdump = support::program_path("sngdump");
const std::string kSng2Midi = support::program_path("sng2midi");
const std::string kSng2Json = support::program_path("sng2json");
const std::string kSng2Svg = support::program_path("sng2svg");
const std::string kSngcp = support::program_path("sngcp");
const std::string kMidi2Sng = support::program_path("midi2sng");
using support::NOBODY;

// Tests the effective user id, which is the one that permission checks go by. The owner test uses
// it to decide whether it may give files away and run a program as nobody.
bool is_root() {
  return ::geteuid() == 0;
}

// Songs 0 and 3 in use.
SongBuilder two_songs() {
  // Songs 1 and 2 stay unused, so a run with -d names its files after songs 0 and 3, such as
  // two-song0.mid and two-song3.mid.
  SongBuilder song;
  song.name(0, "First").name(3, "Third");
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                {song_track_slot(3, 0), stream({bar(1, METER_3_4), note(0, 62, 100, BEAT)})}});
  return song;
}

// Notes enough for a JSON document of some 70 MB, which takes a while to write.
SongBuilder large_song() {
  Bytes bytes;
  // The first argument cycles through 0 to 383 and the second through 36 to 83. For i = 400 they
  // are 400 % 384 = 16 and 36 + 400 % 48 = 52. Both stay in a small range however many notes are
  // added, so the size can grow through the loop count alone.
  for (int i = 0; i < 260000; ++i) {
    const auto n = note(i % 384, 36 + i % 48, 100, 24);
    bytes.insert(bytes.end(), n.begin(), n.end());
  }
  SongBuilder song = SongBuilder().streams({{0, bytes}});
  song.entry(FIRST_PATTERN_SLOT, 0x0100);
  return song;
}

// Gives each test a song file with two songs, an empty directory to write into, and the bytes to
// expect. Those bytes come from the programs' own standard output, so the tests check that a
// target receives the same bytes as a captured run; they do not check the conversion itself.
class TargetsTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    input_ = file("two.sng", two_songs());
    out_ = dir_.path("out");
    std::filesystem::create_directory(out_);
    midi_ = run_program(kSng2Midi, {"-s", "0", "-o", "-", input_}).out;
    json_ = run_program(kSng2Json, {input_}).out;
    // Matches at offset 0 alone, where a MIDI file has its header's name. Without this check a
    // failed export would leave midi_ empty, and later comparisons with it would mean little.
    ASSERT_EQ(midi_.rfind("MThd", 0), 0u);
  }

  // A block device that no test could harm: an unbound loop device made here
  // by root, else one of the system's, which others may not open.
  std::string block_device() {
    // The name is fixed, so a second call within one test finds it taken, mknod fails, and the
    // fallback below is used instead.
    const std::string made = dir_.path("block");
    if (::mknod(made.c_str(), S_IFBLK | 0600, ::makedev(7, 255)) == 0) return made;
    // An empty result means that there is no block device to test with.
    return std::filesystem::exists("/dev/loop0") ? "/dev/loop0" : "";
  }

  std::string input_;
  std::string out_;
  std::string midi_;  // song 0 of the input as MIDI
  std::string json_;  // the input's document
};

// With -d the program makes up the file names itself, so whatever is found under such a name was
// not chosen by the user. Each case plants one obstacle, runs the export, and expects a refusal
// that names the obstacle and leaves the directory as it was.
TEST_F(TargetsTest, NamesTheProgramMakesAreOnlyEverRegularFiles) {
  const std::string regular = dir_.path("regular.mid");
  std::ofstream(regular) << "keep me";
  const std::string block = block_device();
  // plant creates the obstacle at the path it is given. Except in the first case the run has
  // --force, which shows that force covers regular files and not links, pipes or directories.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool force;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a regular file, without --force",
       [&](const std::string& at) { std::ofstream(at) << "keep me"; }, false,
       "exists; --force replaces it"},
      {"a link to a regular file",
       [&](const std::string& at) { std::filesystem::create_symlink(regular, at); }, true,
       "is a symbolic link, not a regular file; it is left alone"},
      {"a dangling link",
       [&](const std::string& at) { std::filesystem::create_symlink(dir_.path("none"), at); }, true,
       "is a symbolic link, not a regular file; it is left alone"},
      {"a link to a block device",
       [&](const std::string& at) { std::filesystem::create_symlink(block, at); }, true,
       "is a symbolic link, not a regular file; it is left alone"},
      {"a named pipe", [&](const std::string& at) { ::mkfifo(at.c_str(), 0644); }, true,
       "is a named pipe, not a regular file; it is left alone"},
      {"a directory", [&](const std::string& at) { std::filesystem::create_directory(at); }, true,
       "is a directory, not a regular file; it is left alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Song 3's file is planted: song 0's, checked first, is not written either.
    const std::string planted = out_ + "/two-song3.mid";
    c.plant(planted);
    std::vector<std::string> args = {"-d", out_, input_};
    // Options go in front of the input file.
    if (c.force) args.insert(args.begin(), "-f");
    const ProgramResult result = run_program(kSng2Midi, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "sng2midi: " + planted + ": " + c.reason + "\n");
    // The planted name alone is there: neither song 0's file nor a temporary one was left behind.
    EXPECT_EQ(files_in(out_), (std::set<std::string>{"two-song3.mid"}));
    // Clears the name for the next case. remove_all takes a directory as well as a file, and
    // removes a link without touching what it points to.
    std::filesystem::remove_all(planted);
  }
  // Two cases could have changed a file's content through the planted name; this is the one that
  // the link pointed to.
  EXPECT_EQ(read_text(regular), "keep me");
}

// A name given with -o is the user's own choice, so links are followed and devices and pipes may
// be written into, unlike the names made under -d. The refusals that remain, even with --force,
// are for targets that cannot be written or would do harm: a dangling link, the input itself, a
// directory, a block device.
TEST_F(TargetsTest, ANameGivenWithOutputFollowsTheUser) {
  const std::string elsewhere = dir_.path("elsewhere");
  std::filesystem::create_directory(elsewhere);
  const std::string pointed_to = elsewhere + "/real.mid";
  const std::string link = out_ + "/link.mid";
  // The file it points to does not exist yet; the loop below writes it before each run, so this
  // link is not dangling when a program sees it.
  std::filesystem::create_symlink(pointed_to, link);
  const std::string dangling = out_ + "/dangling.mid";
  std::filesystem::create_symlink(dir_.path("none"), dangling);
  const std::string input_link = out_ + "/input.mid";
  std::filesystem::create_symlink(input_, input_link);
  const std::string pipe = out_ + "/pipe.mid";
  // Nothing reads from this pipe, and a plain open for writing would wait for a reader. The case
  // for it therefore runs without --force, where the program has to refuse before it opens the
  // pipe.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  struct Case {
    std::string target;
    bool force;
    int status;
    std::string reason;  // after "PROGRAM: TARGET: "; empty when written
  };
  std::vector<Case> cases = {
      {"/dev/null", false, 1, "exists; --force writes into it"},
      {"/dev/null", true, 0, ""},
      {pipe, false, 1, "exists; --force writes into it"},
      {link, false, 1, "exists; --force replaces it"},
      {dangling, true, 1, "is a dangling symbolic link"},
      {input_link, true, 1, "is the input file; it is never written"},
      {out_, true, 1, "Is a directory"},
      {out_ + "/none/x.mid", true, 1, "No such file or directory"},
  };
  const std::string block = block_device();
  if (!block.empty()) cases.push_back({block, true, 1, "is a block device; it is never written"});
  // The same table runs through two programs, one with binary and one with text output, to show
  // that they treat a target alike.
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {kSng2Midi, {"-s", "0", input_}}, {kSng2Json, {input_}}}) {
    const std::string name = program == kSng2Midi ? "sng2midi" : "sng2json";
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " -o " + c.target + (c.force ? " -f" : ""));
      // Written afresh for each run, so that damage done by one case cannot carry over into the
      // check of the next.
      std::ofstream(pointed_to) << "old";
      std::vector<std::string> run = args;
      run.insert(run.begin(), {"-o", c.target});
      if (c.force) run.insert(run.begin(), "-f");
      const ProgramResult result = run_program(program, run);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err,
                c.reason.empty() ? "" : name + ": " + c.target + ": " + c.reason + "\n");
      // Checked after each case, though just the one that goes through link.mid aims at this file.
      EXPECT_EQ(read_text(pointed_to), "old");
    }
  }
  EXPECT_TRUE(std::filesystem::is_block_file(block) || block.empty());
  // A program that replaced its target by renaming a new file over it would, when run as root,
  // turn /dev/null into a regular file for the whole machine.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // The links and the pipe are still there, with no temporary file beside them.
  EXPECT_EQ(files_in(out_),
            (std::set<std::string>{"dangling.mid", "input.mid", "link.mid", "pipe.mid"}));
}

// The accepted counterpart of the refusals above. A regular file reached through a link gets new
// content and keeps its mode, while a pipe cannot be replaced in any useful way and so receives
// the bytes.
TEST_F(TargetsTest, WithForceALinkedFileIsReplacedAndAPipeWrittenInto) {
  const std::string elsewhere = dir_.path("elsewhere");
  std::filesystem::create_directory(elsewhere);
  const std::string pointed_to = elsewhere + "/real.json";
  const std::string link = out_ + "/link.json";
  std::filesystem::create_symlink(pointed_to, link);
  std::ofstream(pointed_to) << "old";
  ::chmod(pointed_to.c_str(), 0600);
  const ProgramResult replaced = run_program(kSng2Json, {"-f", "-o", link, input_});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  // The link has to survive: replacing the name that was given, instead of the file it leads to,
  // would leave a regular file here and the old content in place.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_text(pointed_to), json_);
  EXPECT_EQ(std::filesystem::status(pointed_to).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Both directories are checked, as an unfinished file could have been left beside the link or
  // beside the file it points to.
  EXPECT_EQ(files_in(elsewhere), (std::set<std::string>{"real.json"}));
  EXPECT_EQ(files_in(out_), (std::set<std::string>{"link.json"}));

  // A pipe with a reader: the file goes into it as it is, and the pipe stays.
  const std::string pipe = out_ + "/pipe.mid";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // O_NONBLOCK lets this open return although no writer exists yet. With a reader in place, the
  // program's own open for writing does not have to wait.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProgramResult piped = run_program(kSng2Midi, {"-f", "-s", "0", "-o", pipe, input_});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // One byte more than expected, so that surplus output would show up as a difference.
  std::string through(midi_.size() + 1, '\0');
  // The read comes after the program has ended, so the whole file has to fit in the pipe's buffer;
  // a larger one would block the program for good.
  const ssize_t got = ::read(reader, through.data(), through.size());
  ::close(reader);
  // A failed read returns -1, which as a size would take the whole zero-filled string. Raised to
  // 0, it gives an empty string and a clear mismatch.
  EXPECT_EQ(through.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), midi_);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// The names lead to the regular file that standard output is opened on. Taken as ordinary targets
// they would be refused, since that file exists and --force is not given; the runs succeed because
// the programs recognise their own standard output.
TEST_F(TargetsTest, AnyNameOfStandardOutputIsStandardOutput) {
  const std::string captured = dir_.path("captured");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    for (const auto& [program, args, expected] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {kSng2Midi, {"-s", "0", "-o", name, input_}, midi_},
             {kSng2Json, {"-o", name, input_}, json_}}) {
      const ProgramResult result = run_program(program, args, RunOptions{.stdout_path = captured});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(read_text(captured), expected);
    }
  }
  // The name itself was not replaced by a file, which a run as root could have done.
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"captured", "out", "two.sng"}));
}

// Reading a file while appending to it could feed a program its own output or ruin the song file.
// Each program is run with standard output on its input and has to stop with the file unchanged.
TEST_F(TargetsTest, StandardOutputOnTheInputIsRefusedBeforeReading) {
  const std::string before = read_text(input_);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {kSngdump, {input_}, input_ + ": input file is output file\n"},
      {kSng2Json, {input_}, "sng2json: " + input_ + ": input file is output file\n"},
      {kSng2Json, {"-"}, "sng2json: -: input file is output file\n"},
      {kSng2Midi,
       {"-s", "0", "-o", "-", input_},
       "sng2midi: " + input_ + ": input file is output file\n"},
      {kSng2Midi, {"--list", input_}, "sng2midi: " + input_ + ": input file is output file\n"},
      {kSng2Svg,
       {"-s", "0", "-o", "-", input_},
       "sng2svg: " + input_ + ": input file is output file\n"},
      {kSngcp, {"-o", "-", input_}, "sngcp: " + input_ + ": input file is output file\n"},
      {kMidi2Sng,
       {"-b", input_, "-o", "-", input_},
       "midi2sng: " + input_ + ": input file is output file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.front());
    // Opened for appending, as the shell's >> does, because truncating the input would empty it
    // before the program could refuse. Standard input is the same file, which is what the case
    // with "-" reads.
    const ProgramResult result = run_program(
        c.program, c.args, RunOptions{.stdin_path = input_, .stdout_path = input_, .append = true});
    EXPECT_EQ(result.status, 1);
    // The message uses the name as the user gave it, so it says "-" for standard input. sngdump's
    // message has no program name in front.
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_text(input_), before);
  }
  EXPECT_TRUE(files_in(out_).empty());
}

// Overlapping runs must not mix their bytes in the shared target. With --force each run succeeds
// and one whole document remains; without it exactly one run wins and the others report that the
// target exists.
TEST_F(TargetsTest, RunsAtOnceOnOneNewTargetEachWriteItWhole) {
  // Eight song files whose documents differ in a song's name, each some
  // megabytes, which take long enough to write that every run has checked
  // the target before the first of them puts its file in place.
  constexpr int RUNS = 8;
  std::vector<std::string> inputs;
  std::vector<std::string> documents;
  for (int k = 0; k < RUNS; ++k) {
    Bytes notes;
    for (int i = 0; i < 20000; ++i) {
      const auto n = note(i % 384, 36 + i % 48, 100, 24);
      notes.insert(notes.end(), n.begin(), n.end());
    }
    SongBuilder song = SongBuilder().streams({{0, notes}});
    song.name(0, "Run " + std::to_string(k));
    inputs.push_back(file("run" + std::to_string(k) + ".sng", song));
    // Made with -c, like the runs below, so that the documents can be compared byte for byte.
    documents.push_back(run_program(kSng2Json, {"-c", inputs.back()}).out);
    ASSERT_GT(documents.back().size(), 1000000u);
  }
  const std::string target = out_ + "/shared.json";
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force ? "with --force" : "without --force");
    // Each round starts without the target. In the first round there is nothing to remove, which
    // is no error.
    std::filesystem::remove(target);
    // Each run is started while the ones before it still run.
    std::vector<ProgramResult> results(RUNS);
    // Starts run k and, from the hook called while it runs, run k + 1, so the calls nest until all
    // eight overlap and run 0 is the last to return. The lambda is held in a std::function so that
    // it can call itself. The results are sized beforehand, which keeps their places fixed while
    // inner calls fill them in.
    std::function<void(int)> start_from = [&](int k) {
      if (k == RUNS) return;
      std::vector<std::string> args = {"-c", "-o", target, inputs[static_cast<std::size_t>(k)]};
      if (force) args.insert(args.begin(), "-f");
      results[static_cast<std::size_t>(k)] = run_program(
          kSng2Json, args, RunOptions{.while_running = [&](int) { start_from(k + 1); }});
    };
    start_from(0);
    std::vector<std::string> written;
    for (int k = 0; k < RUNS; ++k) {
      const ProgramResult& result = results[static_cast<std::size_t>(k)];
      if (result.status == 0) {
        EXPECT_EQ(result.err, "");
        // Only a run that reported success may have its document in the target.
        written.push_back(documents[static_cast<std::size_t>(k)]);
        continue;
      }
      // Without --force, the runs that find the target there leave it alone.
      EXPECT_FALSE(force) << result.err;
      EXPECT_EQ(result.status, 1);
      // A losing run may notice the target at two moments: in the check at its start, which gives
      // the first message, or when it puts its finished file in place, which gives the system's
      // text for EEXIST.
      EXPECT_TRUE(result.err == "sng2json: " + target + ": exists; --force replaces it\n" ||
                  result.err == "sng2json: " + target + ": File exists\n")
          << result.err;
    }
    EXPECT_EQ(written.size(), force ? RUNS : 1u);
    const std::string whole = read_text(target);
    // Which run comes last is a matter of timing, so any successful run's document will do, as
    // long as it is whole.
    EXPECT_NE(std::find(written.begin(), written.end(), whole), written.end());
    EXPECT_EQ(files_in(out_), (std::set<std::string>{"shared.json"}));
  }
}

TEST_F(TargetsTest, AReplacedFileKeepsItsModeAndItsOwner) {
  // As root, a file of nobody's stays nobody's; as nobody (or the user the
  // tests run as), the user's own file in a directory of theirs.
  std::vector<std::optional<uid_t>> users = {std::nullopt};
  ::chmod(dir_.path("").c_str(), 0755);
  ::chmod(input_.c_str(), 0644);
  // A reason in words why nobody could not read the input or run the program, for instance because
  // a directory above them is closed to others. It is empty when nothing stands in the way.
  const std::string skipped =
      is_root() ? support::missing_for_user(NOBODY, {input_}, R_OK, kSng2Json) : "";
  if (is_root() && skipped.empty()) users.push_back(NOBODY);
  // nullopt runs the program as the tests' own user. Run as root, the tests add a second round as
  // nobody if that user can reach the files.
  for (const std::optional<uid_t> user : users) {
    SCOPED_TRACE(user ? "as nobody" : "as the tests' user");
    const std::string target = out_ + "/private.json";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0600);
    // As root the target belongs to nobody in both rounds. The first round thus has root replace
    // another user's file, where a newly made file would belong to root unless its owner were set.
    const uid_t owner = is_root() ? NOBODY : ::geteuid();
    if (is_root()) {
      ASSERT_EQ(::chown(target.c_str(), owner, owner), 0);
      // The directory belongs to the user who runs the program, who needs write permission there
      // to put a new file in place. NOBODY serves as both user and group number.
      ASSERT_EQ(::chown(out_.c_str(), user ? owner : 0, user ? owner : 0), 0);
    }
    const ProgramResult result =
        run_program(kSng2Json, {"-f", "-o", target, input_}, RunOptions{.user = user});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(target), json_);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, and
    // drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, is_root() ? owner : ::getegid());
    EXPECT_EQ(files_in(out_), (std::set<std::string>{"private.json"}));
  }
  // Said at the end, so that the round as the tests' own user is still checked before the test
  // counts as skipped.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The descriptors of process pid that are open on something in dir.
bool writes_into(int pid, const std::string& dir) {
  // The process may end or close a descriptor during the scan. Errors are dropped, and an
  // unreadable link gives an empty path, which does not match.
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    // The added slash keeps a sibling such as "out2" from matching "out", and leaves out a
    // descriptor open on the directory itself.
    if (target.rfind(dir + "/", 0) == 0) return true;
  }
  return false;
}

// Interrupts a long write at a moment known to be in its middle, for three signals, then has a
// file outgrow its size limit. Each time the program must end with the signal's status and clear
// away its unfinished file.
TEST_F(TargetsTest, ASignalWhileWritingLeavesNothingBehind) {
  const std::string large = file("large.sng", large_song());
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string target = out_ + "/large.json";
    bool caught_writing = false;
    // Stopped while it holds the unfinished file open, before it is in place,
    // the program gets the signal as it goes on.
    const auto interrupt = [&](int pid) {
      // Tries about once a millisecond, so the wait is bounded at some ten seconds of sleep if the
      // right moment never comes.
      for (int attempt = 0; attempt < 10000 && !caught_writing; ++attempt) {
        ::usleep(1000);
        ::kill(pid, SIGSTOP);
        // WNOWAIT looks at the change of state without consuming it. If the program has already
        // ended, its exit status is still there to be collected by the code that started it. A
        // stop is consumed by the second waitid, so the next attempt does not see it again.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
        if (info.si_code != CLD_STOPPED) return;
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED);
        // While the process is stopped neither condition can change, so the signal is certain to
        // arrive before the file is in place. It stays pending until SIGCONT lets the process run.
        if (writes_into(pid, out_) && !std::filesystem::exists(target)) {
          ::kill(pid, signal_number);
          caught_writing = true;
        }
        ::kill(pid, SIGCONT);
      }
    };
    const ProgramResult result =
        run_program(kSng2Json, {"-o", target, large}, RunOptions{.while_running = interrupt});
    // If the moment was missed, the run simply finished, and the checks below would say nothing
    // about signals.
    ASSERT_TRUE(caught_writing);
    // 128 plus the signal's number, as a shell reports it: 130 for SIGINT, 143 for SIGTERM, 129
    // for SIGHUP.
    EXPECT_EQ(result.status, 128 + signal_number);
    EXPECT_TRUE(files_in(out_).empty());
  }
  // A file that grows past the limit of file sizes: SIGXFSZ.
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {kSng2Midi, {"-d", out_, input_}}, {kSng2Json, {"-o", out_ + "/two.json", input_}}}) {
    SCOPED_TRACE(program);
    // Both outputs are longer than this limit, so the signal arrives during the write.
    const ProgramResult result =
        run_program(program, args, RunOptions{.file_size_limit = 50, .file_size_signal = true});
    EXPECT_EQ(result.status, 128 + SIGXFSZ);
    EXPECT_TRUE(files_in(out_).empty());
  }
}

TEST_F(TargetsTest, MemoryThatRunsOutIsSaid) {
  if (SANITIZED) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  // The least address space in which a program starts and says its version,
  // then a little more: not enough for the megabyte of a large file's image.
  const auto least_to_start = [](const std::string& program) {
    // A binary search, in bytes, between 256 KiB, taken to be too little, and 64 GiB, taken to be
    // enough. Halving the gap down to 16 KiB takes 22 runs. The upper bound needs a long of 64
    // bits.
    long low = 256 * 1024;
    long high = 64L * 1024 * 1024;
    while (high - low > 16 * 1024) {
      const long middle = (low + high) / 2;
      const bool starts =
          run_program(program, {"--version"}, RunOptions{.address_space_limit = middle}).status ==
          0;
      (starts ? high : low) = middle;
    }
    // high moves only to sizes at which the program did start, so the result errs on the side of
    // enough, by at most 16 KiB.
    return high;
  };
  const std::string large = file("large.sng", large_song());
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {kSng2Json, {"-o", out_ + "/large.json", large}, "sng2json: out of memory\n"},
      {kSng2Midi, {"-d", out_, large}, "sng2midi: out of memory\n"},
      {kSngdump, {large}, "sngdump: out of memory\n"},
  };
  // sngdump has no --version: sng2json's need stands for it.
  const long sng2json_needs = least_to_start(kSng2Json);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The 256 KiB on top let the program get through its start and its arguments, so that it runs
    // out while handling the song file and can still report it.
    const long limit =
        (c.program == kSng2Midi ? least_to_start(kSng2Midi) : sng2json_needs) + 256 * 1024;
    const ProgramResult result = run_program(
        c.program, c.args, RunOptions{.stdout_path = "/dev/null", .address_space_limit = limit});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    // The failure also leaves no part of an output file.
    EXPECT_TRUE(files_in(out_).empty());
  }
}

// 250 letters and ".json" make 255 characters, the longest name that common Linux file systems
// allow. A temporary name made by adding to the target's would be too long, so this covers both
// creating and replacing a file under such a name.
TEST_F(TargetsTest, ANameNearTheLimitOfNamesIsWrittenAndReplaced) {
  const std::string target = out_ + "/" + std::string(250, 'a') + ".json";
  EXPECT_EQ(run_program(kSng2Json, {"-o", target, input_}).status, 0);
  // Uses -c, which the first run did not, so the comparison below tells the new content from the
  // old.
  const ProgramResult replaced = run_program(kSng2Json, {"-c", "-f", "-o", target, input_});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(read_text(target), run_program(kSng2Json, {"-c", input_}).out);
  EXPECT_EQ(files_in(out_).size(), 1u);
}

// Raw MIDI bytes could upset a terminal, so the program refuses and writes nothing there. The song
// list and the JSON document are text and go through.
TEST_F(TargetsTest, BinaryOutputIsNotWrittenToATerminal) {
  const ProgramResult midi =
      run_program(kSng2Midi, {"-s", "0", "-o", "-", input_}, RunOptions{.terminal = true});
  EXPECT_EQ(midi.status, 1);
  EXPECT_EQ(midi.err,
            "sng2midi: binary output is not written to a terminal; redirect standard output or "
            "give -o FILE\n");
  EXPECT_EQ(midi.out, "");
  // Text is.
  const ProgramResult list =
      run_program(kSng2Midi, {"--list", input_}, RunOptions{.terminal = true});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("First"), std::string::npos);
  const ProgramResult json = run_program(kSng2Json, {input_}, RunOptions{.terminal = true});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
}

}  // namespace
}  // namespace sngdump
