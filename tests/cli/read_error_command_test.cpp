// Every program says a read error of an input or a base as the errno's text
// and exits 1, having written nothing: the disk fails under one file from a
// chosen byte on, through a library preloaded into copies of the programs
// linked dynamically (tests/support/failing_reads.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/songfile/layout.h>

namespace sngdump {
namespace {

using support::files_in;
using support::ProgramResult;
using support::run_program;

// Runs program (a name of src/cli/programs.txt) with args on a disk that
// cannot read failing from byte at on.
ProgramResult run_failing(const std::string& program, const std::vector<std::string>& args,
                          const std::string& failing, std::int64_t at) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizer's run-time library.
  const std::string asan_options =
      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  std::vector<std::string> command = {
      std::string("LD_PRELOAD=") + SNGDUMP_FAILING_READS, "SNGDUMP_FAILING_FILE=" + failing,
      "SNGDUMP_FAILING_AT=" + std::to_string(at), "ASAN_OPTIONS=" + asan_options,
      std::string(SNGDUMP_DYNAMIC_PROGRAMS) + "/" + program};
  command.insert(command.end(), args.begin(), args.end());
  return run_program("/usr/bin/env", command);
}

class ReadErrorTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    song_ = dir_.path("demo.sng");
    ASSERT_TRUE(support::write_file(song_, support::demo_song_file()));
    other_ = dir_.path("jam.sng");
    ASSERT_TRUE(support::write_file(other_, support::jam_song_file()));
    midi_ = dir_.path("tune.mid");
    support::MidiTrackBuilder track;
    track.tempo(0, 500000).note(0, 90, 0, 60, 100).note(96, 180, 0, 62, 100);
    ASSERT_TRUE(support::write_file(midi_, support::MidiFileBuilder(1, 96).track(track).bytes()));
    out_ = dir_.path("out");
    std::filesystem::create_directory(out_);
  }

  std::string song_, other_, midi_, out_;
};

// Bytes where a disk may fail under a song file: its header, its directory,
// a stream's bytes.
const struct {
  const char* where;
  std::int64_t at;
} kSongFilePlaces[] = {
    {"in the header", 8},
    {"in the directory", 3000},
    {"in a stream's bytes", static_cast<std::int64_t>(DATA_START) + 8},
};

TEST_F(ReadErrorTest, EveryProgramSaysItAndWritesNothing) {
  const std::string target = out_ + "/written";
  const struct {
    const char* program;
    std::vector<std::string> args;
    const std::string& failing;
    const char* message_form;  // how the program says a file's error
  } runs[] = {
      {"sngdump", {song_}, song_, "FILE: Input/output error\n"},
      {"sng2json", {song_}, song_, "sng2json: FILE: Input/output error\n"},
      {"sng2json", {"-o", target, song_}, song_, "sng2json: FILE: Input/output error\n"},
      // The document of the file before it is not written either.
      {"sng2json", {other_, song_}, song_, "sng2json: FILE: Input/output error\n"},
      {"sng2midi", {"-d", out_, song_}, song_, "sng2midi: FILE: Input/output error\n"},
      {"sng2midi", {"-s", "0", "-o", "-", song_}, song_, "sng2midi: FILE: Input/output error\n"},
      {"sng2svg", {"-d", out_, song_}, song_, "sng2svg: FILE: Input/output error\n"},
      {"sngcp", {"-o", target, song_}, song_, "sngcp: FILE: Input/output error\n"},
      {"sngcp", {"-b", song_, "-o", target, other_}, song_, "sngcp: FILE: Input/output error\n"},
      {"midi2sng",
       {"-b", song_, "-o", target, midi_},
       song_,
       "midi2sng: FILE: Input/output error\n"},
  };
  for (const auto& run : runs) {
    for (const auto& place : kSongFilePlaces) {
      SCOPED_TRACE(std::string(run.program) + " " + run.args.front() + ", " + place.where);
      const ProgramResult result = run_failing(run.program, run.args, run.failing, place.at);
      std::string message = run.message_form;
      message.replace(message.find("FILE"), 4, run.failing);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, message);
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(files_in(out_).empty());
    }
  }
}

// The bytes of a base after its last stream are read as the file is
// written: a read that fails there leaves no file either.
TEST_F(ReadErrorTest, ABaseThatFailsAfterItsLastStreamWritesNothing) {
  support::Bytes base = support::demo_song_file();
  const auto streams_end = static_cast<std::int64_t>(base.size());
  base.resize(base.size() + (1u << 20), 0x55);
  ASSERT_TRUE(support::write_file(song_, base));
  const std::string target = out_ + "/written.sng";
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"midi2sng", {"-b", song_, "-o", target, midi_}},
      {"sngcp", {"-b", song_, "-o", target, other_}},
      {"sngcp", {"-b", song_, "-o", "-", other_}},
  };
  for (const auto& [program, args] : runs) {
    for (const std::int64_t at : {streams_end, streams_end + 700000}) {
      SCOPED_TRACE(program + " " + args[3] + ", " + std::to_string(at));
      const ProgramResult result = run_failing(program, args, song_, at);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, program + ": " + song_ + ": Input/output error\n");
      EXPECT_TRUE(files_in(out_).empty());
      if (args[3] == "-") {
        // Standard output has what went out before the failure, in pieces
        // of the bytes after the last stream: nothing when the first fails.
        if (at == streams_end) {
          EXPECT_EQ(result.out, "");
        } else {
          EXPECT_LT(result.out.size(), base.size());
        }
      }
    }
  }
}

TEST_F(ReadErrorTest, Midi2sngSaysItOfAMidiFile) {
  const std::string target = out_ + "/written.sng";
  // In the header chunk, and in the track chunk after it.
  for (const std::int64_t at : {6, 30}) {
    SCOPED_TRACE(at);
    const ProgramResult result = run_failing("midi2sng", {"-o", target, midi_}, midi_, at);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "midi2sng: " + midi_ + ": Input/output error\n");
    EXPECT_TRUE(files_in(out_).empty());
  }
}

// The seam itself: past the end of the file no read fails, and the programs
// run as they always do.
TEST_F(ReadErrorTest, ADiskThatFailsPastTheEndChangesNothing) {
  const ProgramResult failing = run_failing("sngdump", {song_}, song_, 1 << 30);
  const ProgramResult plain = run_program(support::program_path("sngdump"), {song_});
  EXPECT_EQ(failing.status, 0);
  EXPECT_EQ(failing.err, "");
  EXPECT_EQ(failing.out, plain.out);
}

}  // namespace
}  // namespace sngdump
