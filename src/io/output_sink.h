// The one buffered sink that every printer and writer goes through: standard
// output or a file in the programs, a string in the tests.
//
// Writers write into the sink's buffer themselves: a small write is a copy
// and a pointer moved, inline; reserve() hands out room for a piece whose
// length is known only once it is written. Only when the buffer is full does
// a call go out of line, to write what is buffered to the file. A block
// larger than the buffer goes to the file straight from the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sngdump {

class OutputSink {
 public:
  // Size of the buffer of a sink that writes to a file descriptor.
  static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

  // Most room that one reserve() may ask for.
  static constexpr std::size_t MAX_RESERVE = BUFFER_SIZE;

  // A sink that writes to a file descriptor, in blocks.
  explicit OutputSink(int fd);

  // A sink that appends everything to text at once, for tests: text is
  // complete after every call but commit().
  explicit OutputSink(std::string& text);

  // Writes out what is buffered.
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Appends bytes: copied into the buffer when they fit in the room left,
  // else written once what is buffered has gone out (straight from bytes
  // when they are at least as large as the buffer).
  void write(std::string_view bytes) {
    if (static_cast<std::ptrdiff_t>(bytes.size()) < room()) {
      std::memcpy(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
      return;
    }
    write_slowly(bytes);
  }
  void write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Appends one character.
  void put(char c) {
    if (next_ < end_) {
      *next_++ = c;
      return;
    }
    write_slowly(std::string_view(&c, 1));
  }

  // Room for n bytes (n at most MAX_RESERVE) at the place returned, for a
  // piece whose length is known once it is written there; commit(k) then
  // appends the first k of them (k at most n). Nothing else may be written
  // to the sink between the two. A string sink's text has them from the
  // next call on the sink (or its end) on.
  char* reserve(std::size_t n) {
    return static_cast<std::ptrdiff_t>(n) <= room() ? next_ : make_room(n);
  }
  void commit(std::size_t k) { next_ += k; }

  // Holds what is written from here on in the buffer, after room for a head
  // of head_size bytes (at most MAX_HOLD_HEAD), until release(): for a head
  // that counts what follows it, such as a length, to be written last. While
  // holding, reserve() may ask for at most HOLD_ROOM - head_size bytes.
  static constexpr std::size_t HOLD_ROOM = BUFFER_SIZE / 2;
  static constexpr std::size_t MAX_HOLD_HEAD = 64;
  void hold(std::size_t head_size);

  // Ends the hold: returns the room for the head, which is to be written
  // there before anything else is written, and sets held to the bytes
  // written after it. Returns nullptr when they did not all fit in the
  // buffer: they are dropped, and the sink is as it was before hold().
  char* release(std::size_t& held);

  // Appends text formatted as printf does; for lines off the hot path.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out what is buffered; returns false once a write has failed.
  // Not while holding.
  bool flush();

  // Forgets what is buffered and not yet written, as if it had never been
  // written: for output that an input's read error takes back. A string
  // sink has written everything already. Not while holding.
  void discard() {
    if (text_ == nullptr && !holding_) next_ = buffer_.get();
  }

  // True once a write has failed; later output is dropped.
  bool failed() const { return error_ != 0; }

  // The errno value of the first failed write, or 0.
  int error() const { return error_; }

 private:
  // Negative in a string sink after a commit(): nothing fits until its
  // bytes have gone to the text.
  std::ptrdiff_t room() const { return end_ - next_; }
  void write_slowly(std::string_view bytes);
  char* make_room(std::size_t n);
  void append_committed();
  void write_out(std::string_view bytes);

  // Room, while holding, when the buffer has none left: what is held is
  // dropped.
  void make_room_holding();

  int fd_ = -1;
  std::string* text_ = nullptr;
  // A hold: where its head starts (in the buffer, or in text), how long the
  // head is, and whether it dropped what it held.
  bool holding_ = false;
  char* hold_ = nullptr;
  std::size_t hold_at_ = 0;
  std::size_t hold_head_ = 0;
  bool dropped_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  // The free part of the buffer: [next_, end_). A string sink has none, so
  // that every write goes to the text at once; the room it hands out for a
  // reserve() lies in the buffer before end_, and its commit() moves next_
  // past end_.
  char* next_ = nullptr;
  char* end_ = nullptr;
  int error_ = 0;
};

}  // namespace sngdump
