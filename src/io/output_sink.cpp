#include <sngdump/io/output_sink.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sngdump {

namespace {

// Size of the output buffer; blocks at least this large bypass it.
constexpr std::size_t BUFFER_SIZE = 64 * 1024;

// Capacity asked of a pipe on standard output.
constexpr std::size_t PIPE_SIZE = 1024 * 1024;

// Longest line that print formats in place; longer ones are formatted again.
constexpr std::size_t PRINT_LINE_SIZE = 512;

}  // namespace

OutputSink::OutputSink(int fd) : fd_(fd), buffer_(BUFFER_SIZE) {
  // A larger pipe lets long listings go out in fewer, larger steps.
  ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PIPE_SIZE));
}

OutputSink::OutputSink(std::string& text) : text_(&text) {}

OutputSink::~OutputSink() {
  flush();
}

void OutputSink::write(std::string_view text) {
  if (text_ != nullptr) {
    text_->append(text);
    return;
  }
  if (error_ != 0) return;
  if (text.size() > buffer_.size() - used_) {
    flush();
    if (text.size() >= buffer_.size()) {
      write_out(text);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void OutputSink::print(const char* format, ...) {
  char line[PRINT_LINE_SIZE];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof line) {
    write(std::string_view(line, static_cast<std::size_t>(length)));
    return;
  }
  std::string longer(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  write(std::string_view(longer.data(), static_cast<std::size_t>(length)));
}

void OutputSink::write_block(std::string_view block) {
  if (text_ != nullptr || block.size() < buffer_.size() - used_) {
    write(block);
    return;
  }
  flush();
  write_out(block);
}

bool OutputSink::flush() {
  if (text_ == nullptr && used_ > 0) {
    write_out(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }
  return error_ == 0;
}

void OutputSink::write_out(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard output left non-blocking by the caller: wait until it drains.
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      error_ = n < 0 ? errno : EIO;
    }
  }
}

}  // namespace sngdump
