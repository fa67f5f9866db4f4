#include <sngdump/songfile/song_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace sngdump {

namespace {

// Size of the read-ahead window of a file read by position.
constexpr std::size_t WINDOW_SIZE = 64 * 1024;

// Bytes asked of an input that cannot seek at a time.
constexpr std::size_t SPOOL_CHUNK = 64 * 1024;

// Returns how many of the requested bytes a file of the given size holds from
// position on.
std::size_t bytes_available(std::int64_t size, std::int64_t position, std::size_t wanted) {
  if (position < 0 || position >= size) return 0;
  const auto left = static_cast<std::uint64_t>(size - position);
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, wanted));
}

// position + count, or the highest position where that lies beyond it.
std::int64_t saturating_end(std::int64_t position, std::size_t count) {
  // Compares count with the distance to the maximum, because position + count itself could
  // overflow.
  const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - position);
  return count >= room ? std::numeric_limits<std::int64_t>::max()
                       : position + static_cast<std::int64_t>(count);
}

// Writes all of bytes at position of fd; cannot_write with the errno value
// when that fails.
FileResult pwrite_fully(int fd, std::int64_t position, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {FileFault::cannot_write, n < 0 ? errno : EIO};
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// A temporary file's descriptor, or why there is none.
struct TemporaryFile {
  FileFault fault = FileFault::none;  // cannot_make, with error
  int error = 0;
  int fd = -1;
};

// Opens a new temporary file that no name leads to, in $TMPDIR or /tmp.
TemporaryFile open_unlinked_temporary() {
  const char* from_environment = std::getenv("TMPDIR");
  const std::string directory =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
#ifdef O_TMPFILE
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return {.fd = fd};
  // File systems without unnamed files say so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return {FileFault::cannot_make, errno};
  }
#endif
  std::string path = directory + "/sngdump-input.XXXXXX";
  const int named = ::mkostemp(path.data(), O_CLOEXEC);
  if (named < 0) return {FileFault::cannot_make, errno};
  ::unlink(path.c_str());
  return {.fd = named};
}

}  // namespace

OpenedSongFile SongFile::open(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {FileFault::cannot_open, errno, nullptr};
  return from_descriptor(fd);
}

OpenedSongFile SongFile::from_descriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return {FileFault::cannot_open, error, nullptr};
  }
  std::unique_ptr<SongFile> file(new SongFile());
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode)) {
    file->kind_ = Kind::descriptor;
    file->fd_ = fd;
    if (S_ISREG(info.st_mode)) {
      file->size_ = static_cast<std::int64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
      const off_t end = ::lseek(fd, 0, SEEK_END);
      file->size_ = end > 0 ? static_cast<std::int64_t>(end) : 0;
    }
    // A directory opens, but every read of it fails: it holds no bytes.
    return {.file = std::move(file)};
  }
  // A pipe, a FIFO, a character device or a socket: kept as it is read.
  file->kind_ = Kind::spooled;
  file->input_fd_ = fd;
  return {.file = std::move(file)};
}

std::unique_ptr<SongFile> SongFile::from_bytes(std::vector<std::uint8_t> bytes) {
  std::unique_ptr<SongFile> file(new SongFile());
  file->kind_ = Kind::memory;
  file->size_ = static_cast<std::int64_t>(bytes.size());
  file->bytes_ = std::move(bytes);
  return file;
}

std::unique_ptr<SongFile> SongFile::from_reader(PositionReader reader, std::int64_t size) {
  std::unique_ptr<SongFile> file(new SongFile());
  file->kind_ = Kind::descriptor;
  file->reader_ = std::move(reader);
  file->size_ = std::max<std::int64_t>(size, 0);
  return file;
}

SongFile::~SongFile() {
  if (input_fd_ >= 0) ::close(input_fd_);
  if (fd_ >= 0) ::close(fd_);
}

std::size_t SongFile::read(void* buffer, std::size_t item_size, std::size_t item_count) {
  if (item_size == 0 || item_count == 0) return 0;
  if (item_count > std::numeric_limits<std::size_t>::max() / item_size) return 0;
  const std::size_t wanted = item_size * item_count;
  const std::size_t got = read_at(position_, {static_cast<std::uint8_t*>(buffer), wanted});
  // The position moves by the bytes that arrived, including those of an incomplete item: with 300
  // bytes left, two items of 296 return 1 and advance by 300.
  position_ += static_cast<std::int64_t>(got);
  return got / item_size;
}

std::optional<std::uint8_t> SongFile::read_char() {
  std::uint8_t byte = 0;
  if (read(&byte, 1, 1) != 1) return std::nullopt;
  return byte;
}

bool SongFile::seek(std::int64_t position) {
  if (position < 0) return false;
  // A position past the end is accepted; a read there returns 0.
  position_ = position;
  return true;
}

std::int32_t SongFile::tell() const {
  // The listing speaks of 32-bit positions: keep the low 32 bits.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position_ & 0xFFFFFFFF));
}

std::int64_t SongFile::size() {
  // The size of a spooled input is known only at its end, so this reads all the rest and may block
  // until then.
  if (kind_ == Kind::spooled) spool_to(std::numeric_limits<std::int64_t>::max());
  return size_;
}

std::size_t SongFile::read_at(std::int64_t position, std::span<std::uint8_t> out) {
  switch (kind_) {
    case Kind::memory: {
      const std::size_t count = bytes_available(size_, position, out.size());
      if (count > 0) {
        std::memcpy(out.data(), bytes_.data() + position, count);
      }
      return count;
    }
    case Kind::descriptor:
      if (read_failed_) return 0;
      return read_from_descriptor(position, out);
    case Kind::spooled:
      if (position < 0) return 0;
      spool_to(saturating_end(position, out.size()));
      if (fd_ >= 0) return read_from_descriptor(position, out);
      const std::size_t count = bytes_available(size_, position, out.size());
      if (count > 0) std::memcpy(out.data(), bytes_.data() + position, count);
      return count;
  }
  return 0;
}

void SongFile::spool_to(std::int64_t end) {
  while (!input_ended_ && size_ < end) {
    if (!spool_chunk()) return;
  }
}

bool SongFile::spool_chunk() {
  // In memory up to the limit, then in the temporary file.
  if (fd_ < 0 && bytes_.size() + SPOOL_CHUNK > SPOOL_MEMORY_LIMIT && !move_spool_to_file()) {
    return false;
  }
  std::size_t got = 0;
  if (fd_ >= 0) {
    std::uint8_t chunk[SPOOL_CHUNK];
    got = read_input(chunk);
    if (got == 0) return false;
    const FileResult kept = pwrite_fully(fd_, size_, {chunk, got});
    if (kept.fault != FileFault::none) {
      stop_spooling(kept.error);
      return false;
    }
  } else {
    const std::size_t held = bytes_.size();
    if (bytes_.capacity() < held + SPOOL_CHUNK) {
      // Doubling, but never past the limit.
      bytes_.reserve(std::min(SPOOL_MEMORY_LIMIT, std::max(2 * held, held + SPOOL_CHUNK)));
    }
    bytes_.resize(held + SPOOL_CHUNK);
    got = read_input({bytes_.data() + held, SPOOL_CHUNK});
    bytes_.resize(held + got);
    if (got == 0) return false;
  }
  size_ += static_cast<std::int64_t>(got);
  return true;
}

std::size_t SongFile::read_input(std::span<std::uint8_t> into) {
  ssize_t n = 0;
  do {
    n = ::read(input_fd_, into.data(), into.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    stop_spooling(n < 0 ? errno : 0);
    return 0;
  }
  return static_cast<std::size_t>(n);
}

bool SongFile::move_spool_to_file() {
  const TemporaryFile temporary = open_unlinked_temporary();
  if (temporary.fault != FileFault::none) {
    stop_spooling(temporary.error);
    return false;
  }
  const FileResult kept = pwrite_fully(temporary.fd, 0, bytes_);
  if (kept.fault != FileFault::none) {
    ::close(temporary.fd);
    stop_spooling(kept.error);
    return false;
  }
  fd_ = temporary.fd;
  bytes_.clear();
  bytes_.shrink_to_fit();
  return true;
}

void SongFile::stop_spooling(int error) {
  input_ended_ = true;
  // The first error stays; 0 stands for a plain end of input.
  if (error_ == 0) error_ = error;
}

std::size_t SongFile::read_from_descriptor(std::int64_t position, std::span<std::uint8_t> out) {
  const std::size_t count = bytes_available(size_, position, out.size());
  if (count == 0) return 0;
  if (count >= WINDOW_SIZE) return pread_fully(position, out.first(count), count);
  const bool inside =
      position >= window_start_ && position + static_cast<std::int64_t>(count) <=
                                       window_start_ + static_cast<std::int64_t>(window_length_);
  if (!inside) {
    window_.resize(WINDOW_SIZE);
    window_start_ = position;
    window_length_ = pread_fully(position, window_, count);
  }
  const auto offset = static_cast<std::size_t>(position - window_start_);
  const std::size_t served = std::min(count, window_length_ - std::min(offset, window_length_));
  if (served > 0) std::memcpy(out.data(), window_.data() + offset, served);
  return served;
}

std::size_t SongFile::pread_fully(std::int64_t position, std::span<std::uint8_t> out,
                                  std::size_t needed) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::int64_t at = position + static_cast<std::int64_t>(done);
    const std::span<std::uint8_t> rest = out.subspan(done);
    const long n =
        reader_ ? reader_(at, rest)
                : static_cast<long>(::pread(fd_, rest.data(), rest.size(), static_cast<off_t>(at)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read ahead that the disk cannot give are simply not kept.
      if (done >= needed) break;
      // A read that needs them fails: what came before the failure is not
      // served either, and every read from here on comes up short alike.
      if (error_ == 0) error_ = errno;
      if (kind_ == Kind::descriptor) read_failed_ = true;
      return 0;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace sngdump
