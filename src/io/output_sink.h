// The one buffered sink that every printer and writer goes through: standard
// output or a file in the programs, a string in the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sngdump {

class OutputSink {
 public:
  // A sink that writes to a file descriptor, in blocks.
  explicit OutputSink(int fd);

  // A sink that appends everything to text, for tests.
  explicit OutputSink(std::string& text);

  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Appends text to the output.
  void write(std::string_view text);

  // Appends one character.
  void put(char c) { write(std::string_view(&c, 1)); }

  // Appends text formatted as printf does; for lines off the hot path.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Appends a large block, written straight from the caller's memory once what
  // is buffered has gone out.
  void write_block(std::string_view block);

  // Writes out what is buffered; returns false once a write has failed.
  bool flush();

  // True once a write has failed; later output is dropped.
  bool failed() const { return error_ != 0; }

  // The errno value of the first failed write, or 0.
  int error() const { return error_; }

 private:
  void write_out(std::string_view bytes);

  int fd_ = -1;
  std::string* text_ = nullptr;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace sngdump
