// The inputs of a program: files named on the command line, "-" standing for
// standard input where the program takes it so. Each is opened once and
// checked before it is read: a directory is refused where the program reads
// bytes ("Is a directory"), and so is an input that is the very file standard
// output goes to, in a run that writes standard output ("input file is output
// file", by the rule of file_identity.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/file_identity.h"
#include "cli/program.h"
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump::cli {

// How standard input and standard output are named on a command line.
inline constexpr const char* STANDARD_STREAM = "-";

// How a program takes an input name.
struct InputRules {
  bool dash_is_standard_input = true;  // "-" is standard input, else a file named "-"
  bool directory_allowed = false;      // a directory is opened, else refused
};

// An input opened for reading and checked.
struct OpenedInput {
  int fd = -1;            // the caller's to close (a copy of standard input for "-")
  FileIdentity identity;  // the file it is
};

// Opens the input named name for reading and checks it; nothing after saying
// why not.
std::optional<OpenedInput> open_input(Program& program, const std::string& name,
                                      const InputRules& rules);

// True when "-" is among names at most once: standard input is read once.
bool standard_input_once(std::span<const std::string> names);

// The usage errors of the song files a program is given: none at all, or
// standard input more than once. The status to end with, or nothing.
std::optional<int> check_song_file_names(Program& program, std::span<const std::string> names);

// The whole of an input and the file it is.
struct InputBytes {
  std::vector<std::uint8_t> bytes;
  FileIdentity identity;
};

// Reads the whole of the input name ("-": standard input), as midi2sng reads
// its MIDI files; nothing after saying why not.
std::optional<InputBytes> read_input_bytes(Program& program, const std::string& name);

// The song files of an export, read in two steps so that every input is
// checked, and every target named, before anything is written, while one
// image at a time is held: open reads each file's directory; image reads a
// file's whole image when its turn comes. An input that cannot be read twice
// (standard input, a pipe) keeps the image it gave the first time.
class SongInputs {
 public:
  // Opens and checks every file of names, in order, and reads its directory;
  // says what failed and returns false at the first file that fails.
  bool open(Program& program, std::span<const std::string> names);

  std::size_t size() const { return inputs_.size(); }

  // The name of an input (0 .. size() - 1) as given.
  const std::string& name(std::size_t input) const { return inputs_[input].name; }

  // The stream offset table of an input.
  const StreamOffsetTable& table(std::size_t input) const { return inputs_[input].directory.table; }

  // The files every input is, which no output may be.
  std::span<const FileIdentity> identities() const { return identities_; }

  // The image of an input, valid until the next call; null after saying why
  // it could not be read.
  const SongImage* image(Program& program, std::size_t input);

  // The image of an input as image() reads it, for the caller to hold beside
  // others; null after saying why it could not be read.
  std::shared_ptr<const SongImage> held_image(Program& program, std::size_t input);

 private:
  struct Input {
    std::string name;
    SongDirectory directory;
    std::shared_ptr<SongImage> kept;  // for an input that cannot be read again
  };
  std::vector<Input> inputs_;
  std::vector<FileIdentity> identities_;
  SongImage current_;
};

}  // namespace sngdump::cli
