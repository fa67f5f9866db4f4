#include <sngdump/io/output_sink.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace sngdump {

namespace {

// Capacity asked of a pipe on standard output.
constexpr std::size_t PIPE_SIZE = 1024 * 1024;

// Longest line that print formats in place; longer ones are formatted again.
constexpr std::size_t PRINT_LINE_SIZE = 512;

}  // namespace

OutputSink::OutputSink(int fd)
    : fd_(fd),
      buffer_(std::make_unique_for_overwrite<char[]>(BUFFER_SIZE)),
      capacity_(BUFFER_SIZE),
      next_(buffer_.get()),
      end_(buffer_.get() + BUFFER_SIZE) {
  // A larger pipe lets long listings go out in fewer, larger steps.
  ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PIPE_SIZE));
}

// A string sink's buffer only holds what reserve() hands out, until the next
// call takes it to the text.
OutputSink::OutputSink(std::string& text)
    : text_(&text),
      buffer_(std::make_unique_for_overwrite<char[]>(MAX_RESERVE)),
      capacity_(MAX_RESERVE),
      next_(buffer_.get()),
      end_(buffer_.get()) {}

OutputSink::~OutputSink() {
  flush();
}

void OutputSink::write_slowly(std::string_view bytes) {
  if (text_ != nullptr) {
    append_committed();
    text_->append(bytes);
    return;
  }
  if (holding_) {
    make_room_holding();
    if (bytes.size() > static_cast<std::size_t>(room())) return;  // dropped with the rest
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
    return;
  }
  flush();
  if (bytes.size() >= capacity_) {
    write_out(bytes);
    return;
  }
  std::memcpy(next_, bytes.data(), bytes.size());
  next_ += bytes.size();
}

char* OutputSink::make_room([[maybe_unused]] std::size_t n) {
  // A string sink holds in its text, which grows.
  if (holding_ && text_ == nullptr) {
    make_room_holding();
    return next_;
  }
  // n is at most MAX_RESERVE: the whole buffer has room for it.
  flush();
  return next_;
}

void OutputSink::make_room_holding() {
  // What is held cannot go out before its head is written: it is dropped,
  // and so is whatever follows until release(), each time room runs out.
  dropped_ = true;
  next_ = hold_ + hold_head_;
}

void OutputSink::hold(std::size_t head_size) {
  holding_ = true;
  dropped_ = false;
  hold_head_ = head_size;
  if (text_ != nullptr) {
    append_committed();
    hold_at_ = text_->size();
    text_->append(head_size, '\0');
    return;
  }
  if (static_cast<std::size_t>(room()) < HOLD_ROOM) flush();
  hold_ = next_;
  next_ += head_size;
}

char* OutputSink::release(std::size_t& held) {
  holding_ = false;
  if (text_ != nullptr) {
    append_committed();
    held = text_->size() - hold_at_ - hold_head_;
    return text_->data() + hold_at_;
  }
  if (dropped_) {
    next_ = hold_;
    held = 0;
    return nullptr;
  }
  held = static_cast<std::size_t>(next_ - hold_) - hold_head_;
  return hold_;
}

void OutputSink::append_committed() {
  text_->append(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
  next_ = buffer_.get();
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

bool OutputSink::flush() {
  if (text_ != nullptr) {
    append_committed();
  } else {
    const auto used = static_cast<std::size_t>(next_ - buffer_.get());
    if (used > 0) write_out(std::string_view(buffer_.get(), used));
    next_ = buffer_.get();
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
