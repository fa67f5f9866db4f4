// The output sink: what reaches the file and in which writes, a failed write
// that sticks, and a file that takes its bytes slowly or in pieces.
#include <sngdump/io/output_sink.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sngdump {
namespace {

constexpr std::size_t BUFFER = OutputSink::BUFFER_SIZE;

// Text of n bytes that differs from any shifted copy of itself.
std::string text_of(std::size_t n, unsigned seed) {
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + seed + i / 251) % 26);
  return text;
}

// Writes through a sink into a socket that keeps the bounds of each write,
// so that a test sees every write the sink made.
class WriteBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
    const int room = 8 << 20;
    ::setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  int writer() const { return fds_[0]; }

  // The sizes of the writes made so far, and their bytes one after another.
  std::vector<std::size_t> writes(std::string* bytes) {
    std::vector<std::size_t> sizes;
    std::vector<char> message(4 * BUFFER);
    while (true) {
      const ssize_t n = ::recv(fds_[1], message.data(), message.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      sizes.push_back(static_cast<std::size_t>(n));
      bytes->append(message.data(), static_cast<std::size_t>(n));
    }
    return sizes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(WriteBounds, SmallPiecesGoOutAsFullBuffersAndLargeBlocksStraight) {
  const std::string block = text_of(BUFFER + 1000, 1);
  std::string expected;
  {
    OutputSink out(writer());
    // 70,000 bytes of lines, characters and reserved pieces fill the buffer
    // once; the rest waits.
    for (int i = 0; i < 1000; ++i) {
      const std::string line = text_of(60, static_cast<unsigned>(i)) + "\n";
      out.write(line);
      out.put('#');
      char* at = out.reserve(100);
      std::memcpy(at, "0123456789", 10);
      out.commit(9);
      expected += line + "#012345678";
    }
    // A block larger than the buffer: what is buffered goes first, then the
    // block from where it lies.
    out.write(block);
    expected += block;
    out.write("tail");
    expected += "tail";
  }
  std::string got;
  const std::vector<std::size_t> sizes = writes(&got);
  EXPECT_TRUE(got == expected);
  // The buffer went out when the next piece did not fit in what was left.
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_GT(sizes[0], BUFFER - 100);
  EXPECT_LE(sizes[0], BUFFER);
  EXPECT_EQ(sizes[0] + sizes[1], 1000u * 71);
  EXPECT_EQ(sizes[2], block.size());
  EXPECT_EQ(sizes[3], 4u);
}

TEST_F(WriteBounds, AHoldKeepsWhatFollowsItsHeadUntilTheHeadIsWritten) {
  {
    OutputSink out(writer());
    out.write("before ");
    // What fits: the head is filled in after the bytes it counts.
    out.hold(4);
    out.write("0123456789");
    out.put('!');
    std::size_t held = 0;
    char* head = out.release(held);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(held, 11u);
    std::memcpy(head, "<11>", 4);
    // What does not fit in the buffer is dropped, and the sink is as it was.
    out.hold(4);
    for (int i = 0; i < 5000; ++i) out.write(text_of(20, static_cast<unsigned>(i)));
    EXPECT_EQ(out.release(held), nullptr);
    out.write(" after");
  }
  std::string got;
  const std::vector<std::size_t> sizes = writes(&got);
  EXPECT_EQ(got, "before <11>0123456789! after");
  EXPECT_EQ(sizes.size(), 1u);
}

TEST(OutputSink, AStringSinkHoldsEverythingAtOnce) {
  std::string text;
  OutputSink out(text);
  out.write("ab");
  out.put('c');
  EXPECT_EQ(text, "abc");
  char* at = out.reserve(8);
  std::memcpy(at, "defgh", 5);
  out.commit(3);
  // What is committed reaches the text with the next call.
  out.print("%s %05d|", "long", 42);
  EXPECT_EQ(text, "abcdeflong 00042|");
  at = out.reserve(2);
  at[0] = '!';
  out.commit(1);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(text, "abcdeflong 00042|!");
  out.print("%600d|", 7);
  EXPECT_EQ(text, "abcdeflong 00042|!" + std::string(599, ' ') + "7|");

  // A hold in a string sink always fits.
  text.clear();
  out.hold(2);
  out.write(std::string(100000, 'z'));
  std::size_t held = 0;
  char* const head = out.release(held);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(held, 100000u);
  std::memcpy(head, "<>", 2);
  EXPECT_EQ(text, "<>" + std::string(100000, 'z'));
}

TEST(OutputSink, AFailedWriteSticksAndLaterOutputIsDropped) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    OutputSink out(full);
    out.write("held in the buffer");
    EXPECT_FALSE(out.failed());
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    out.write(text_of(3 * BUFFER, 2));
    for (int i = 0; i < 100000; ++i) out.put('x');
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
  }
  ::close(full);

  // A reader that goes away: EPIPE, with SIGPIPE ignored as the programs do.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  {
    OutputSink out(pipe_fds[1]);
    out.write(text_of(2 * BUFFER, 3));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), EPIPE);
  }
  ::sigaction(SIGPIPE, &before, nullptr);
  ::close(pipe_fds[1]);
}

// Reads everything from fd after a pause, a little at a time.
std::string read_slowly(int fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::string bytes;
  char piece[1000];
  while (true) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(piece, static_cast<std::size_t>(n));
  }
  return bytes;
}

void on_alarm(int) {}

TEST(OutputSink, AFileThatTakesItsBytesSlowlyGetsThemAll) {
  // Standard output left non-blocking (EAGAIN), and a blocking pipe whose
  // writes a timer interrupts (short writes and EINTR): every byte arrives,
  // in order, whatever each write took.
  struct sigaction alarm {
  }, before{};
  alarm.sa_handler = on_alarm;  // no SA_RESTART: the signal cuts writes short
  ::sigaction(SIGALRM, &alarm, &before);
  for (const bool non_blocking : {true, false}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "interrupted");
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    if (non_blocking) ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const itimerval every_millisecond{{0, 1000}, {0, 1000}};
    if (!non_blocking) ::setitimer(ITIMER_REAL, &every_millisecond, nullptr);
    std::string got;
    std::thread reader([&] { got = read_slowly(pipe_fds[0]); });
    std::string expected;
    {
      OutputSink out(pipe_fds[1]);
      for (unsigned i = 0; i < 40; ++i) {
        const std::string piece = text_of(i % 3 == 0 ? 3 * BUFFER : 5000, i);
        out.write(piece);
        expected += piece;
      }
      EXPECT_TRUE(out.flush());
    }
    const itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::close(pipe_fds[1]);
    reader.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
  ::sigaction(SIGALRM, &before, nullptr);
}

}  // namespace
}  // namespace sngdump
