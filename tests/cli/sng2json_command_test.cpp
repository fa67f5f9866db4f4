// sng2json as a user runs it: the document on standard output or in a file,
// options, messages, exit statuses, failed writes, a reader that goes away,
// and memory that stays small whatever the output.
#include <gtest/gtest.h>

#include <algorithm>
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
#include <sngdump/export/json_document.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::files_in;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::SANITIZED;
using support::SongBuilder;
using namespace support::build;

const std::string kProgram = support::program_path("sng2json");

constexpr const char* HINT = "Try 'sng2json --help' for more information.\n";

// The document of the file at path, as the library writes it for a file
// named name (path unless given).
std::string document_of(const std::string& path, JsonStyle style, const std::string& name = "") {
  const auto file = SongFile::open(path.c_str()).file;
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  SongImage image;
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  std::string text;
  {
    OutputSink out(text);
    write_json_document(image, name.empty() ? path : name, style, out);
  }
  return text;
}

// A stream of count notes: count * 4 bytes.
Bytes notes(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    const auto n = note(i % 384, 36 + i % 48, 100, 24);
    bytes.insert(bytes.end(), n.begin(), n.end());
  }
  return bytes;
}

class Sng2JsonTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    SongBuilder song;
    song.name(0, "First");
    song.streams({{0, stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
                  {FIRST_PATTERN_SLOT, stream({bar(1, METER_3_4), note(0, 36, 100, 12)})}});
    input_ = file("song.sng", song);
  }
  std::string input_;
};

TEST_F(Sng2JsonTest, WritesTheDocumentOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    JsonStyle style;
  };
  const std::vector<Case> cases = {
      {{input_}, JsonStyle::indented},
      {{"-c", input_}, JsonStyle::compact},
      {{"--compact", input_}, JsonStyle::compact},
      {{input_, "-c"}, JsonStyle::compact},
      {{"-co", "-", input_}, JsonStyle::compact},
      {{"--output=-", "--", input_}, JsonStyle::indented},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, document_of(input_, c.style));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Sng2JsonTest, WritesOneDocumentAFileOneAfterAnother) {
  const std::string other = file("other.sng", SongBuilder().name(2, "Other"));
  const std::string both =
      document_of(input_, JsonStyle::compact) + document_of(other, JsonStyle::compact);
  const ProgramResult result = run_program(kProgram, {"-c", input_, other});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, both);
  // Compact, they are JSON Lines: one document a line.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
  const std::string target = dir_.path("both.json");
  EXPECT_EQ(run_program(kProgram, {"-c", "-o", target, input_, other}).status, 0);
  EXPECT_EQ(read_text(target), both);

  // Standard input among them, from the file itself and from a pipe.
  const ProgramResult from_file =
      run_program(kProgram, {other, "-"}, support::RunOptions{.stdin_path = input_});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, document_of(other, JsonStyle::indented) +
                               document_of(input_, JsonStyle::indented, "-"));
  const ProgramResult from_pipe =
      run_program(kProgram, {"-c", "-"}, support::RunOptions{.stdin_pipe = read_text(input_)});
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.out, document_of(input_, JsonStyle::compact, "-"));

  // Every file is opened and checked before the first document: a file that
  // is not a song file, last, means no output at all.
  const std::string short_file = file("short.sng", SongBuilder().cut(15));
  const ProgramResult refused = run_program(kProgram, {input_, other, short_file});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "sng2json: " + short_file + " is not a KORG song file\n");
}

TEST_F(Sng2JsonTest, WritesThroughATemporaryFileThatReplacesTheTarget) {
  const std::string target = dir_.path("song.json");
  const ProgramResult created = run_program(kProgram, {"-o", target, input_});
  EXPECT_EQ(created.status, 0);
  EXPECT_EQ(created.out, "");
  EXPECT_EQ(created.err, "");
  EXPECT_EQ(read_text(target), document_of(input_, JsonStyle::indented));

  // A file that is there is refused without --force, replaced with it;
  // nothing else is left in the directory.
  const ProgramResult refused = run_program(kProgram, {"-c", "-o", target, input_});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "sng2json: " + target + ": exists; --force replaces it\n");
  EXPECT_EQ(read_text(target), document_of(input_, JsonStyle::indented));
  const ProgramResult replaced =
      run_program(kProgram, {"--compact", "--force", "--output", target, input_});
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(replaced.err, "");
  EXPECT_EQ(read_text(target), document_of(input_, JsonStyle::compact));
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"song.json", "song.sng"}));
}

TEST_F(Sng2JsonTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "no song file given"},
      {{"-c"}, "no song file given"},
      {{"-", "-"}, "- (standard input) given more than once"},
      {{"-x", input_}, "unknown option: -x"},
      {{"-cx", input_}, "unknown option: -x"},
      {{"--bogus", input_}, "unknown option: --bogus"},
      {{"--compact=yes", input_}, "an option that takes no value: --compact=yes"},
      {{input_, "-o"}, "an option needs a value: -o"},
      {{input_, "--output"}, "an option needs a value: --output"},
      {{"-o", "", input_}, "--output needs a path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sng2json: " + c.message + "\n" + HINT);
  }
}

TEST_F(Sng2JsonTest, HelpAndVersion) {
  const ProgramResult help = run_program(kProgram, {"--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "Usage: sng2json [OPTION]... FILE...");
  for (const char* option :
       {"\n  -c, --compact ", "\n  -o, --output=PATH ", "\n      --help ", "\n      --version "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProgramResult version = run_program(kProgram, {"--version", input_});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "sng2json (sngdump) " SNGDUMP_TEST_VERSION "\n");
}

TEST_F(Sng2JsonTest, FilesThatCannotBeReadAndOutputThatCannotBeWritten) {
  const std::string missing = dir_.path("missing.sng");
  const std::string short_file = file("short.sng", SongBuilder().cut(15));
  const std::string cut = file("cut.sng", SongBuilder().cut(DATA_START - 1));
  const std::string old = dir_.path("old.json");
  std::ofstream(old) << "old";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdout_path;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no such file", {missing}, "", "sng2json: " + missing + ": No such file or directory\n"},
      {"not a song file",
       {short_file},
       "",
       "sng2json: " + short_file + " is not a KORG song file\n"},
      {"directory cut short", {cut}, "", "sng2json: " + cut + ": the directory is cut short\n"},
      {"the input as the output",
       {"-o", input_, input_},
       "",
       "sng2json: " + input_ + ": is the input file; it is never written\n"},
      {"a directory that is not there",
       {"-o", dir_.path("none/x.json"), input_},
       "",
       "sng2json: " + dir_.path("none/x.json") + ": No such file or directory\n"},
      {"a full device",
       {input_},
       "/dev/full",
       "sng2json: standard output: No space left on device\n"},
      {"help on a full device",
       {"--help"},
       "/dev/full",
       "sng2json: standard output: No space left on device\n"},
      {"the version on a full device",
       {"--version"},
       "/dev/full",
       "sng2json: standard output: No space left on device\n"},
      {"a directory", {dir_.path("")}, "", "sng2json: " + dir_.path("") + ": Is a directory\n"},
  };
  const std::string input_bytes = read_text(input_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = run_program(kProgram, c.args, c.stdout_path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(read_text(input_), input_bytes);

  // A disk that fills up after 100 bytes: the file that was there stays as it
  // was and no temporary file is left.
  const ProgramResult full =
      support::run_program_with_file_size_limit(kProgram, {"-f", "-o", old, input_}, 100);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "sng2json: " + old + ": File too large\n");
  EXPECT_EQ(read_text(old), "old");
  EXPECT_EQ(files_in(dir_.path("")),
            (std::set<std::string>{"cut.sng", "old.json", "short.sng", "song.sng"}));
}

TEST_F(Sng2JsonTest, AReaderThatGoesAwayEndsItQuietly) {
  // 65536 notes: a document of megabytes, far more than a pipe holds.
  const std::string path = file("long.sng", SongBuilder().streams({{0, notes(65536)}}));
  const ProgramResult closed = support::run_program_closing_after_first_line(kProgram, {path});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "");
  EXPECT_EQ(closed.out.substr(0, 2), "{\n");
}

TEST_F(Sng2JsonTest, MemoryStaysSmallWhateverTheOutput) {
  // A song track and a pattern over the same megabyte of notes: about the
  // largest image a file gives (no extent ends past 3718 + 16 * 65535), and
  // a document of over 70 MB.
  SongBuilder song = SongBuilder().streams({{0, notes(260000)}});
  song.entry(FIRST_PATTERN_SLOT, 0x0100);
  const std::string path = file("large.sng", song);
  const std::string out = dir_.path("large.json");
  const ProgramResult result = run_program(kProgram, {"-c", path}, out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_GT(std::filesystem::file_size(out), 70'000'000u);
  std::filesystem::remove(out);
  // At most 16 MiB; AddressSanitizer's shadow memory gets more room, still
  // far less than the document.
  EXPECT_LE(result.peak_rss_kib, (SANITIZED ? 64 : 16) * 1024);
}

}  // namespace
}  // namespace sngdump
