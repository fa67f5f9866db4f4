#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <sngdump/songfile/song_file.h>

namespace sngdump::cli {

namespace {

FileIdentity identity_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_mode, true};
}

// Says what an outcome other than read means; returns true for read.
bool image_was_read(Program& program, const std::string& name, ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::read:
      return true;
    case ImageOutcome::not_a_song_file:
      program.say(name + " is not a KORG song file");
      return false;
    case ImageOutcome::directory_cut_short:
      program.say(name, "the directory is cut short");
      return false;
  }
  return false;
}

// Reads the header and the directory alone, with the outcomes that reading
// the whole image would give.
ImageOutcome read_directory(SongFile& file, SongDirectory& directory) {
  SongFileHeader header;
  if (probe_header(&file, header) == 0) return ImageOutcome::not_a_song_file;
  if (!read_song_directory(file, directory)) return ImageOutcome::directory_cut_short;
  return ImageOutcome::read;
}

// Opens the song file name as the exports take it: "-" is standard input, a
// directory is refused. Null after saying why not.
std::unique_ptr<SongFile> open_song_file(Program& program, const std::string& name,
                                         FileIdentity& identity) {
  const int fd = open_input(program, name, InputRules{}, identity);
  if (fd < 0) return nullptr;
  int error = 0;
  std::unique_ptr<SongFile> file = SongFile::from_descriptor(fd, error);
  if (file == nullptr) program.say_error(name, error);
  return file;
}

}  // namespace

FileIdentity identity_of_descriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return identity_of(info);
}

FileIdentity identity_of_path(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return identity_of(info);
}

int open_input(Program& program, const std::string& name, const InputRules& rules,
               FileIdentity& identity) {
  const bool standard = rules.dash_is_standard_input && name == STANDARD_STREAM;
  const int fd = standard ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                          : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    program.say_error(name, errno);
    return -1;
  }
  identity = identity_of_descriptor(fd);
  if (!rules.directory_allowed && S_ISDIR(identity.mode)) {
    program.say_error(name, EISDIR);
    ::close(fd);
    return -1;
  }
  // Output into the file being read would overwrite it or grow it as it is
  // read; devices and pipes are never the same bytes twice.
  if (S_ISREG(identity.mode) && identity.same_as(identity_of_descriptor(STDOUT_FILENO))) {
    program.say(name, "input file is output file");
    ::close(fd);
    return -1;
  }
  return fd;
}

bool standard_input_once(std::span<const std::string> names) {
  return std::count(names.begin(), names.end(), STANDARD_STREAM) <= 1;
}

bool read_input_bytes(Program& program, const std::string& name, std::vector<std::uint8_t>& bytes,
                      FileIdentity& identity) {
  const int fd = open_input(program, name, InputRules{}, identity);
  if (fd < 0) return false;
  constexpr std::size_t CHUNK = 64 * 1024;
  bytes.clear();
  // A read asks for the room left, but no more than most: a chunk, or for a
  // file of known size the whole file and one byte more, for the read that
  // finds its end. So no memory is touched beyond the file and a chunk.
  std::size_t most = CHUNK;
  if (S_ISREG(identity.mode)) {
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
      return false;
    }
    break;
  }
  ::close(fd);
  return true;
}

bool SongInputs::open(Program& program, std::span<const std::string> names) {
  inputs_.clear();
  identities_.clear();
  for (const std::string& name : names) {
    Input input{name, {}, nullptr};
    FileIdentity identity;
    const std::unique_ptr<SongFile> file = open_song_file(program, name, identity);
    if (file == nullptr) return false;
    // A file by its name is there to read again; standard input and pipes
    // give their bytes once.
    const bool again =
        name != STANDARD_STREAM && (S_ISREG(identity.mode) || S_ISBLK(identity.mode));
    if (again) {
      if (!image_was_read(program, name, read_directory(*file, input.directory))) return false;
    } else {
      input.kept = std::make_shared<SongImage>();
      if (!image_was_read(program, name, SongImage::read(*file, *input.kept))) return false;
      input.directory = input.kept->directory();
    }
    inputs_.push_back(std::move(input));
    identities_.push_back(identity);
  }
  return true;
}

const SongImage* SongInputs::image(Program& program, std::size_t i) {
  const Input& input = inputs_[i];
  if (input.kept != nullptr) return input.kept.get();
  FileIdentity identity;
  const std::unique_ptr<SongFile> file = open_song_file(program, input.name, identity);
  if (file == nullptr || !image_was_read(program, input.name, SongImage::read(*file, current_))) {
    return nullptr;
  }
  return &current_;
}

std::shared_ptr<const SongImage> SongInputs::held_image(Program& program, std::size_t i) {
  const Input& input = inputs_[i];
  if (input.kept != nullptr) return input.kept;
  FileIdentity identity;
  const std::unique_ptr<SongFile> file = open_song_file(program, input.name, identity);
  if (file == nullptr) return nullptr;
  auto image = std::make_shared<SongImage>();
  if (!image_was_read(program, input.name, SongImage::read(*file, *image))) return nullptr;
  return image;
}

}  // namespace sngdump::cli
