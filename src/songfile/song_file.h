// The open song file: reads, seeks and position queries with the results that
// C stdio gives on the same bytes in a regular file on Linux.
//
// A regular file (or block device, or directory) is read on demand by position,
// so a file larger than memory is never read whole. An input that cannot seek
// (a pipe, a FIFO, a character device) is kept as it is read, as far as the
// reads have reached: in memory up to SPOOL_MEMORY_LIMIT bytes, beyond that in
// an unlinked temporary file (in $TMPDIR, else /tmp). Every read and seek then
// gives what it gives on a regular file of the same bytes, and an input that
// never ends (/dev/zero) is read only as far as it is asked for. The same type
// can be made over bytes in memory, so tests and fuzzing need no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/io/file_fault.h>

namespace sngdump {

class SongFile;

// A song file opened for reading, or why it is not.
struct OpenedSongFile {
  FileFault fault = FileFault::none;  // cannot_open, with error
  int error = 0;
  std::unique_ptr<SongFile> file;
};

class SongFile {
 public:
  // The most bytes of an input that cannot seek kept in memory; what lies
  // beyond goes to a temporary file. Every byte that a stream offset table
  // reaches lies within the first 1 MiB and 3718 bytes of a file.
  static constexpr std::size_t SPOOL_MEMORY_LIMIT = 2u << 20;

  // Opens path for binary reading; cannot_open with the errno value when the
  // open fails.
  static OpenedSongFile open(const char* path);

  // Takes the open descriptor fd (a file, a pipe, standard input) as the song
  // file, as open does with the descriptor of a path: a file is read by
  // position from its start, a pipe from where it stands. cannot_open with
  // the errno value when that fails; the descriptor is the SongFile's from
  // then on, and closed in any case.
  static OpenedSongFile from_descriptor(int fd);

  // Makes a file whose contents are the given bytes.
  static std::unique_ptr<SongFile> from_bytes(std::vector<std::uint8_t> bytes);

  // Reads up to out.size() bytes at a position, as pread(2) does: the count
  // read, 0 at the end, or -1 with errno set.
  using PositionReader = std::function<long(std::int64_t position, std::span<std::uint8_t> out)>;

  // Makes a file of size bytes read by position through reader, as a regular
  // file is read through its descriptor: so that a read that fails (a failing
  // disk or memory card) can be met anywhere in a file without one.
  static std::unique_ptr<SongFile> from_reader(PositionReader reader, std::int64_t size);

  ~SongFile();
  SongFile(const SongFile&) = delete;
  SongFile& operator=(const SongFile&) = delete;

  // Reads up to item_count items of item_size bytes into buffer; returns how
  // many arrived whole. The position moves past every byte that arrived, also
  // the bytes of a last item that came up short.
  std::size_t read(void* buffer, std::size_t item_size, std::size_t item_count);

  // Reads one byte; nothing at the end of the file or after a read error.
  std::optional<std::uint8_t> read_char();

  // Moves to an absolute position. A negative position fails and leaves the
  // position as it was; a position past the end succeeds and later reads come
  // up short. Returns true on success.
  bool seek(std::int64_t position);

  // Returns the current position cut to 32 bits (two's complement).
  std::int32_t tell() const;

  // True when the size of the file is known without reading on: always but
  // for an input that cannot seek, which is known once read to its end.
  bool has_random_access() const { return kind_ != Kind::spooled || input_ended_; }

  // The number of bytes in the file; an input that cannot seek is read to
  // its end first.
  std::int64_t size();

  // The current position, full width.
  std::int64_t position() const { return position_; }

  // Copies up to out.size() bytes from the given position into out without
  // moving the current position; returns how many were there.
  std::size_t read_at(std::int64_t position, std::span<std::uint8_t> out);

  // 0, or the errno value of the first failure to read the file or to keep
  // what was read of an input that cannot seek. Reads then come up short:
  // of an input that cannot seek from the first byte that was not kept; of
  // a file read by position (read_failed()) every read from then on, so that
  // no reader goes on past bytes it could not have.
  int error() const { return error_; }

  // True once a read of a file read by position has failed (not of an input
  // that cannot seek): error() says why.
  bool read_failed() const { return read_failed_; }

 private:
  // memory: bytes_ holds the contents. descriptor: fd_ (or reader_) is read
  // by position.
  // spooled: input_fd_ is read on as far as reads reach, into bytes_ and,
  // once that is full, into the temporary file fd_.
  enum class Kind { memory, descriptor, spooled };

  SongFile() = default;
  std::size_t read_from_descriptor(std::int64_t position, std::span<std::uint8_t> out);
  std::size_t pread_fully(std::int64_t position, std::span<std::uint8_t> out, std::size_t needed);
  void spool_to(std::int64_t end);
  bool spool_chunk();
  std::size_t read_input(std::span<std::uint8_t> into);
  bool move_spool_to_file();
  void stop_spooling(int error);

  Kind kind_ = Kind::memory;
  std::vector<std::uint8_t> bytes_;
  int fd_ = -1;
  int input_fd_ = -1;
  bool input_ended_ = false;
  int error_ = 0;
  bool read_failed_ = false;
  PositionReader reader_;  // in place of pread on fd_, when given
  std::int64_t size_ = 0;  // spooled: the bytes read from the input so far
  std::int64_t position_ = 0;
  // Read-ahead window of a descriptor, so that small reads cost no system call.
  std::vector<std::uint8_t> window_;
  std::int64_t window_start_ = 0;
  std::size_t window_length_ = 0;
};

}  // namespace sngdump
