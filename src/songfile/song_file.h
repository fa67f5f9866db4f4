// The open song file: reads, seeks and position queries with the results that
// C stdio gives on the same file on Linux.
//
// A regular file (or block device, or directory) is read on demand by position,
// so a file larger than memory is never read whole; pipes and character devices
// go through stdio itself. The same type can be made over bytes in memory, so
// tests and fuzzing need no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace sngdump {

class SongFile {
 public:
  // The result of read_char at the end of the file or after a read error.
  static constexpr int END_OF_FILE = EOF;

  // Opens path for binary reading; returns null and sets error to the errno
  // value when the open fails.
  static std::unique_ptr<SongFile> open(const char* path, int& error);

  // Takes the open descriptor fd (a file, a pipe, standard input) as the song
  // file, as open does with the descriptor of a path: a file is read by
  // position from its start, a pipe from where it stands. Returns null and
  // sets error to the errno value when that fails; the descriptor is the
  // SongFile's from then on, and closed in any case.
  static std::unique_ptr<SongFile> from_descriptor(int fd, int& error);

  // Makes a file whose contents are the given bytes.
  static std::unique_ptr<SongFile> from_bytes(std::vector<std::uint8_t> bytes);

  ~SongFile();
  SongFile(const SongFile&) = delete;
  SongFile& operator=(const SongFile&) = delete;

  // Reads up to item_count items of item_size bytes into buffer; returns how
  // many arrived whole. The position moves past every byte that arrived, also
  // the bytes of a last item that came up short.
  std::size_t read(void* buffer, std::size_t item_size, std::size_t item_count);

  // Reads one byte and returns it as 0..255, or END_OF_FILE.
  int read_char();

  // Moves to an absolute position. A negative position fails and leaves the
  // position as it was; a position past the end succeeds and later reads come
  // up short. Returns true on success.
  bool seek(std::int64_t position);

  // Returns the current position cut to 32 bits (two's complement), or -1
  // where the file has no position (a pipe).
  std::int32_t tell() const;

  // True when the file is read by position, so read_at, size and position
  // below are available; false for pipes and character devices.
  bool has_random_access() const { return kind_ != Kind::stream; }

  // The number of bytes in the file (random access only).
  std::int64_t size() const { return size_; }

  // The current position, full width (random access only).
  std::int64_t position() const { return position_; }

  // Copies up to out.size() bytes from the given position into out without
  // moving the current position; returns how many were there (random access
  // only).
  std::size_t read_at(std::int64_t position, std::span<std::uint8_t> out);

 private:
  enum class Kind { memory, descriptor, stream };

  SongFile() = default;
  std::size_t read_from_descriptor(std::int64_t position, std::span<std::uint8_t> out);
  std::size_t pread_fully(std::int64_t position, std::span<std::uint8_t> out) const;

  Kind kind_ = Kind::memory;
  std::vector<std::uint8_t> bytes_;  // memory: the contents
  int fd_ = -1;                      // descriptor
  std::FILE* stream_ = nullptr;      // stream
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  // Read-ahead window of a descriptor, so that small reads cost no system call.
  std::vector<std::uint8_t> window_;
  std::int64_t window_start_ = 0;
  std::size_t window_length_ = 0;
};

}  // namespace sngdump
