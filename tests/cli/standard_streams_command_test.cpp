// What the programs do with standard output when it is more than a pipe, as
// a user's shell redirections set it: the block device the song file is read
// from (a loop device over a song file, as a memory card would hold one), by
// its own name or another; a name of standard output that is a block device;
// standard output on an input in a run that never writes it; and standard
// streams closed when the program starts.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::files_in;
using support::MidiFileBuilder;
using support::MidiTrackBuilder;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::SongBuilder;
using namespace support::build;

const std::string kSngdump = support::program_path("sngdump");
const std::string kSng2Midi = support::program_path("sng2midi");
const std::string kSng2Json = support::program_path("sng2json");
const std::string kSng2Svg = support::program_path("sng2svg");
const std::string kSngcp = support::program_path("sngcp");
const std::string kMidi2Sng = support::program_path("midi2sng");

// Runs program with args, its standard streams redirected as a shell's
// redirect says it (">&-", "1<>FILE"); what is left of standard output and
// standard error is captured.
ProgramResult run_redirected(const std::string& program, const std::vector<std::string>& args,
                             const std::string& redirect) {
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" " + redirect, program};
  shell.insert(shell.end(), args.begin(), args.end());
  return run_program("/bin/sh", shell);
}

// The name of a program, from its path.
std::string name_of(const std::string& program) {
  return std::filesystem::path(program).filename().string();
}

// Songs 0 and 3 in use, padded with zeros to whole sectors of 512 bytes, so
// that a loop device over the file holds all of it.
Bytes song_file_in_sectors() {
  SongBuilder song;
  song.name(0, "First").name(3, "Third");
  song.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                {song_track_slot(3, 0), stream({bar(1, METER_3_4), note(0, 62, 100, BEAT)})}});
  Bytes bytes = song.bytes();
  bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  return bytes;
}

// A MIDI file of one bar of one note.
Bytes one_note_midi() {
  MidiTrackBuilder conductor;
  conductor.tempo(0, 500000).time_signature(0, 4, 2);
  MidiTrackBuilder track;
  track.note(0, 90, 0, 60, 100);
  return MidiFileBuilder(1, 96).track(conductor).track(track).bytes();
}

// A loop device over a file, detached when it goes. Only root can attach
// one, and only where losetup is installed and the machine has one free.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& backing) {
    if (::geteuid() != 0) {
      why_not_ = "attaching a loop device needs root";
      return;
    }
    const ProgramResult attached = run_program(
        "/bin/sh", {"-c", "PATH=$PATH:/usr/sbin:/sbin exec losetup -f --show \"$0\"", backing});
    if (attached.status != 0 || attached.out.empty() || attached.out.back() != '\n') {
      why_not_ = "losetup attached no loop device: " + attached.err;
      return;
    }
    path_ = attached.out.substr(0, attached.out.size() - 1);
  }
  ~LoopDevice() {
    if (path_.empty()) return;
    run_program("/bin/sh", {"-c", "PATH=$PATH:/usr/sbin:/sbin exec losetup -d \"$0\"", path_});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  // The device, empty when there is none.
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string why_not_;
};

class StandardStreamsTest : public support::ProgramTest {};

TEST_F(StandardStreamsTest, StandardOutputOnTheInputBlockDeviceIsRefusedBeforeReading) {
  const std::string image = dir_.path("card.img");
  ASSERT_TRUE(support::write_file(image, song_file_in_sectors()));
  const LoopDevice loop(image);
  if (loop.path().empty()) GTEST_SKIP() << loop.why_not();
  const std::string device = loop.path();
  const std::string before = read_text(device);
  ASSERT_EQ(before.size(), song_file_in_sectors().size());
  // The song file is read from the device like any other.
  const std::string json = run_program(kSng2Json, {device}).out;
  ASSERT_NE(json.find("\"First\""), std::string::npos);

  // The same device by a name of its own.
  const std::string other_name = dir_.path("card");
  struct stat device_info {};
  ASSERT_EQ(::stat(device.c_str(), &device_info), 0);
  ASSERT_EQ(::mknod(other_name.c_str(), S_IFBLK | 0600, device_info.st_rdev), 0);
  const std::string midi = dir_.path("tune.mid");
  ASSERT_TRUE(support::write_file(midi, one_note_midi()));
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string output;  // what standard output is opened on, read and written
  };
  const std::vector<Case> cases = {
      {kSngdump, {device}, device},
      {kSng2Json, {device}, device},
      {kSng2Json, {device}, other_name},
      {kSng2Json, {"-o", "/dev/stdout", device}, device},
      {kSng2Midi, {"-s", "0", "-o", "-", device}, device},
      {kSng2Midi, {"--list", device}, device},
      {kSng2Svg, {"-s", "0", "-o", "-", device}, device},
      {kSngcp, {"-o", "-", device}, device},
      {kMidi2Sng, {"-b", device, "-o", "-", midi}, device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.program) + " " + c.args.front() + " 1<>" + c.output);
    const ProgramResult result = run_redirected(c.program, c.args, "1<>" + c.output);
    EXPECT_EQ(result.status, 1);
    const std::string said = device + ": input file is output file\n";
    EXPECT_EQ(result.err, c.program == kSngdump ? said : name_of(c.program) + ": " + said);
    EXPECT_EQ(read_text(device), before);
  }
  // Standard output on a block device that is not an input is the user's
  // own choice, and is written.
  const std::string song_file = dir_.path("song.sng");
  ASSERT_TRUE(support::write_file(song_file, song_file_in_sectors()));
  const std::vector<std::string> export_args = {"-s", "0", "-o", "-", song_file};
  const std::string midi_export = run_program(kSng2Midi, export_args).out;
  ASSERT_EQ(midi_export.rfind("MThd", 0), 0u);
  const ProgramResult written = run_redirected(kSng2Midi, export_args, "1<>" + device);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(read_text(device).substr(0, midi_export.size()), midi_export);
}

TEST_F(StandardStreamsTest, ANameOfStandardOutputThatIsABlockDeviceIsNeverWritten) {
  // An unbound loop device of a name made here: it holds no bytes to lose.
  const std::string block = dir_.path("block");
  if (::mknod(block.c_str(), S_IFBLK | 0600, ::makedev(7, 255)) != 0) {
    GTEST_SKIP() << "making a block device needs root";
  }
  const std::string input = dir_.path("song.sng");
  ASSERT_TRUE(support::write_file(input, song_file_in_sectors()));
  for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
    for (const auto& [program, args] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {kSng2Json, {"-o", name, input}},
             {kSng2Midi, {"-s", "0", "-o", name, input}},
             {kSngcp, {"-f", "-o", name, input}}}) {
      SCOPED_TRACE(name_of(program) + " -o " + name);
      const ProgramResult result = run_redirected(program, args, "1<>" + block);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err,
                name_of(program) + ": " + name + ": is a block device; it is never written\n");
    }
  }
}

TEST_F(StandardStreamsTest, ARunThatNeverWritesStandardOutputLeavesItAlone) {
  const std::string input = dir_.path("in.sng");
  ASSERT_TRUE(support::write_file(input, song_file_in_sectors()));
  const std::string before = read_text(input);
  const std::string midi = dir_.path("tune.mid");
  ASSERT_TRUE(support::write_file(midi, one_note_midi()));
  const std::string out = dir_.path("out");
  std::filesystem::create_directory(out);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string redirect;
    std::string written;   // the file the run writes, in out
    std::string expected;  // its bytes: what the run writes on standard output
  };
  const std::vector<Case> cases = {
      {kSng2Midi,
       {"-d", out, input},
       "1<>" + input,
       "in-song0.mid",
       run_program(kSng2Midi, {"-s", "0", "-o", "-", input}).out},
      {kSng2Svg,
       {"-d", out, input},
       "1<>" + input,
       "in-song3.svg",
       run_program(kSng2Svg, {"-s", "3", "-o", "-", input}).out},
      {kSng2Json,
       {"-o", out + "/in.json", input},
       ">&-",
       "in.json",
       run_program(kSng2Json, {input}).out},
      {kMidi2Sng,
       {"-o", out + "/tune.sng", midi},
       ">&-",
       "tune.sng",
       run_program(kMidi2Sng, {"-o", "-", midi}).out},
      {kSngcp,
       {"-o", out + "/copy.sng", input},
       ">&-",
       "copy.sng",
       run_program(kSngcp, {"-o", "-", input}).out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.program) + " " + c.args.front() + " " + c.redirect);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    ASSERT_FALSE(c.expected.empty());
    const ProgramResult result = run_redirected(c.program, c.args, c.redirect);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(out + "/" + c.written), c.expected);
    EXPECT_EQ(read_text(input), before);
  }
}

TEST_F(StandardStreamsTest, AClosedStandardStreamFailsWhereItIsUsed) {
  const std::string input = dir_.path("in.sng");
  ASSERT_TRUE(support::write_file(input, song_file_in_sectors()));
  const std::string out = dir_.path("out");
  std::filesystem::create_directory(out);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string redirect;
    std::string err;
  };
  const std::vector<Case> cases = {
      {kSngdump, {input}, ">&-", "sngdump: write error: Bad file descriptor\n"},
      {kSng2Json, {input}, ">&-", "sng2json: standard output: Bad file descriptor\n"},
      // By a name of its own, too, and not taken for the file it was made.
      {kSng2Json,
       {"-f", "-o", "/dev/stdout", input},
       ">&-",
       "sng2json: standard output: Bad file descriptor\n"},
      {kSng2Midi,
       {"-s", "0", "-o", "-", input},
       ">&-",
       "sng2midi: standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.program) + " " + c.args.front() + " " + c.redirect);
    const ProgramResult result = run_redirected(c.program, c.args, c.redirect);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
  // Where standard output is closed, /dev/null is still only /dev/null.
  const ProgramResult into_null =
      run_redirected(kSng2Json, {"-f", "-o", "/dev/null", input}, ">&-");
  EXPECT_EQ(into_null.status, 0) << into_null.err;
  EXPECT_EQ(into_null.err, "");
  EXPECT_TRUE(files_in(out).empty());
}

}  // namespace
}  // namespace sngdump
