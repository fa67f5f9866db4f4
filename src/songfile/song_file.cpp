#include <sngdump/songfile/song_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace sngdump {

namespace {

// Size of the read-ahead window of a file read by position.
constexpr std::size_t WINDOW_SIZE = 64 * 1024;

// Returns how many of the requested bytes a file of the given size holds from
// position on.
std::size_t bytes_available(std::int64_t size, std::int64_t position, std::size_t wanted) {
  if (position < 0 || position >= size) return 0;
  const auto left = static_cast<std::uint64_t>(size - position);
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, wanted));
}

}  // namespace

std::unique_ptr<SongFile> SongFile::open(const char* path, int& error) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  return from_descriptor(fd, error);
}

std::unique_ptr<SongFile> SongFile::from_descriptor(int fd, int& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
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
    return file;
  }
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  file->kind_ = Kind::stream;
  file->stream_ = stream;
  return file;
}

std::unique_ptr<SongFile> SongFile::from_bytes(std::vector<std::uint8_t> bytes) {
  std::unique_ptr<SongFile> file(new SongFile());
  file->kind_ = Kind::memory;
  file->size_ = static_cast<std::int64_t>(bytes.size());
  file->bytes_ = std::move(bytes);
  return file;
}

SongFile::~SongFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (fd_ >= 0) ::close(fd_);
}

std::size_t SongFile::read(void* buffer, std::size_t item_size, std::size_t item_count) {
  if (item_size == 0 || item_count == 0) return 0;
  if (item_count > std::numeric_limits<std::size_t>::max() / item_size) return 0;
  if (kind_ == Kind::stream) return std::fread(buffer, item_size, item_count, stream_);
  const std::size_t wanted = item_size * item_count;
  const std::size_t got = read_at(position_, {static_cast<std::uint8_t*>(buffer), wanted});
  position_ += static_cast<std::int64_t>(got);
  return got / item_size;
}

int SongFile::read_char() {
  if (kind_ == Kind::stream) return std::fgetc(stream_);
  std::uint8_t byte = 0;
  if (read(&byte, 1, 1) != 1) return END_OF_FILE;
  return byte;
}

bool SongFile::seek(std::int64_t position) {
  if (kind_ == Kind::stream) {
    if (position < 0 || position > std::numeric_limits<off_t>::max()) return false;
    return ::fseeko(stream_, static_cast<off_t>(position), SEEK_SET) == 0;
  }
  if (position < 0) return false;
  position_ = position;
  return true;
}

std::int32_t SongFile::tell() const {
  std::int64_t position = position_;
  if (kind_ == Kind::stream) {
    position = static_cast<std::int64_t>(::ftello(stream_));
    if (position < 0) return -1;
  }
  // The listing speaks of 32-bit positions: keep the low 32 bits.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position & 0xFFFFFFFF));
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
      return read_from_descriptor(position, out);
    case Kind::stream:
      break;
  }
  return 0;
}

std::size_t SongFile::read_from_descriptor(std::int64_t position, std::span<std::uint8_t> out) {
  const std::size_t count = bytes_available(size_, position, out.size());
  if (count == 0) return 0;
  if (count >= WINDOW_SIZE) return pread_fully(position, out.first(count));
  const bool inside =
      position >= window_start_ && position + static_cast<std::int64_t>(count) <=
                                       window_start_ + static_cast<std::int64_t>(window_length_);
  if (!inside) {
    window_.resize(WINDOW_SIZE);
    window_start_ = position;
    window_length_ = pread_fully(position, window_);
  }
  const auto offset = static_cast<std::size_t>(position - window_start_);
  const std::size_t served = std::min(count, window_length_ - std::min(offset, window_length_));
  if (served > 0) std::memcpy(out.data(), window_.data() + offset, served);
  return served;
}

std::size_t SongFile::pread_fully(std::int64_t position, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                              static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace sngdump
