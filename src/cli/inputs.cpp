#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/messages.h"
#include <sngdump/songfile/song_file.h>

namespace sngdump::cli {

namespace {

// Says why the front part of a file is not a song file's, or why it could
// not be read; true for none.
bool image_was_read(Program& program, const std::string& name, const SongFile& file,
                    SongFileFault fault) {
  say_song_file_fault(program, name, fault, file.error());
  return fault == SongFileFault::none;
}

// Reads the header and the directory alone, with the faults that reading the
// whole image would give.
SongFileFault read_directory(SongFile& file, SongDirectory& directory) {
  SongFileHeader header;
  if (const SongFileFault probed = probe_header(&file, header); probed != SongFileFault::none) {
    return probed;
  }
  return read_song_directory(file, directory);
}

// A song file opened as an input, and the file it is.
struct SongInput {
  std::unique_ptr<SongFile> file;
  FileIdentity identity;
};

// Opens the song file name as the exports take it: "-" is standard input, a
// directory is refused. Nothing after saying why not.
std::optional<SongInput> open_song_file(Program& program, const std::string& name) {
  const std::optional<OpenedInput> input = open_input(program, name, InputRules{});
  if (!input) return std::nullopt;
  OpenedSongFile opened = SongFile::from_descriptor(input->fd);
  if (opened.fault != FileFault::none) {
    program.say_error(name, opened.error);
    return std::nullopt;
  }
  return SongInput{std::move(opened.file), input->identity};
}

}  // namespace

std::optional<OpenedInput> open_input(Program& program, const std::string& name,
                                      const InputRules& rules) {
  const bool standard = rules.dash_is_standard_input && name == STANDARD_STREAM;
  const int fd = standard ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                          : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    program.say_error(name, errno);
    return std::nullopt;
  }
  const FileIdentity identity = identity_of_descriptor(fd);
  if (!rules.directory_allowed && S_ISDIR(identity.mode)) {
    program.say_error(name, EISDIR);
    ::close(fd);
    return std::nullopt;
  }
  if (input_is_output(identity, identity_of_descriptor(STDOUT_FILENO),
                      program.writes_standard_output())) {
    program.say(name, "input file is output file");
    ::close(fd);
    return std::nullopt;
  }
  return OpenedInput{fd, identity};
}

bool standard_input_once(std::span<const std::string> names) {
  return std::count(names.begin(), names.end(), STANDARD_STREAM) <= 1;
}

std::optional<int> check_song_file_names(Program& program, std::span<const std::string> names) {
  if (names.empty()) return program.usage_error(NO_SONG_FILE);
  if (!standard_input_once(names)) return program.usage_error(STANDARD_INPUT_TWICE);
  return std::nullopt;
}

std::optional<InputBytes> read_input_bytes(Program& program, const std::string& name) {
  const std::optional<OpenedInput> input = open_input(program, name, InputRules{});
  if (!input) return std::nullopt;
  const int fd = input->fd;
  constexpr std::size_t CHUNK = 64 * 1024;
  InputBytes read{{}, input->identity};
  std::vector<std::uint8_t>& bytes = read.bytes;
  // A read asks for the room left, but no more than most: a chunk, or for a
  // file of known size the whole file and one byte more, for the read that
  // finds its end. So no memory is touched beyond the file and a chunk.
  std::size_t most = CHUNK;
  if (S_ISREG(read.identity.mode)) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      most = static_cast<std::size_t>(info.st_size) + 1;
      bytes.reserve(most);
    }
  }
  for (;;) {
    const std::size_t at = bytes.size();
    const std::size_t left = bytes.capacity() - at;
    const std::size_t ask = left > 0 ? std::min(left, most) : most;
    bytes.resize(at + ask);
    const ssize_t n = ::read(fd, bytes.data() + at, ask);
    const int error = errno;
    bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) continue;
    if (n < 0 && error == EINTR) continue;
    if (n < 0) {
      program.say_error(name, error);
      ::close(fd);
      return std::nullopt;
    }
    break;
  }
  ::close(fd);
  return read;
}

bool SongInputs::open(Program& program, std::span<const std::string> names) {
  inputs_.clear();
  identities_.clear();
  for (const std::string& name : names) {
    Input input{name, {}, nullptr};
    const std::optional<SongInput> opened = open_song_file(program, name);
    if (!opened) return false;
    SongFile& file = *opened->file;
    const mode_t mode = opened->identity.mode;
    // A file by its name is there to read again; standard input and pipes
    // give their bytes once.
    const bool again = name != STANDARD_STREAM && (S_ISREG(mode) || S_ISBLK(mode));
    if (again) {
      if (!image_was_read(program, name, file, read_directory(file, input.directory))) return false;
    } else {
      input.kept = std::make_shared<SongImage>();
      if (!image_was_read(program, name, file, SongImage::read(file, *input.kept))) return false;
      input.directory = input.kept->directory();
    }
    inputs_.push_back(std::move(input));
    identities_.push_back(opened->identity);
  }
  return true;
}

const SongImage* SongInputs::image(Program& program, std::size_t input) {
  const Input& read = inputs_[input];
  if (read.kept != nullptr) return read.kept.get();
  const std::optional<SongInput> opened = open_song_file(program, read.name);
  if (!opened || !image_was_read(program, read.name, *opened->file,
                                 SongImage::read(*opened->file, current_))) {
    return nullptr;
  }
  return &current_;
}

std::shared_ptr<const SongImage> SongInputs::held_image(Program& program, std::size_t input) {
  const Input& read = inputs_[input];
  if (read.kept != nullptr) return read.kept;
  const std::optional<SongInput> opened = open_song_file(program, read.name);
  if (!opened) return nullptr;
  auto image = std::make_shared<SongImage>();
  if (!image_was_read(program, read.name, *opened->file, SongImage::read(*opened->file, *image))) {
    return nullptr;
  }
  return image;
}

}  // namespace sngdump::cli
