// A library that the command tests preload into a program to make the disk
// fail under one file: every read of the file named by SNGDUMP_FAILING_FILE
// (as the program opens it) from byte SNGDUMP_FAILING_AT on fails with EIO,
// and a read that starts before it gets the bytes up to it, as a failing
// disk or memory card gives them. Only pread and read of a descriptor that
// open or openat gave for that name are touched.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MOST_DESCRIPTORS = 4096;

bool failing[MOST_DESCRIPTORS] = {};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool is_failing_file(const char* path) {
  const char* failing_file = std::getenv("SNGDUMP_FAILING_FILE");
  return failing_file != nullptr && path != nullptr && std::strcmp(path, failing_file) == 0;
}

long long failing_at() {
  const char* at = std::getenv("SNGDUMP_FAILING_AT");
  return at != nullptr ? std::atoll(at) : 0;
}

int opened(int fd, const char* path) {
  if (fd >= 0 && fd < MOST_DESCRIPTORS) failing[fd] = is_failing_file(path);
  return fd;
}

bool fails(int fd) {
  return fd >= 0 && fd < MOST_DESCRIPTORS && failing[fd];
}

// How much of count bytes at position may be read; -1 when none.
long long readable(long long position, std::size_t count) {
  const long long at = failing_at();
  if (position >= at) return -1;
  const long long left = at - position;
  return static_cast<long long>(count) < left ? static_cast<long long>(count) : left;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  using Open = int (*)(const char*, int, ...);
  static const Open real = next<Open>("open");
  return opened(real(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  using Open = int (*)(const char*, int, ...);
  static const Open real = next<Open>("open64");
  return opened(real(path, flags, mode), path);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt real = next<OpenAt>("openat");
  return opened(real(directory, path, flags, mode), path);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt real = next<OpenAt>("openat64");
  return opened(real(directory, path, flags, mode), path);
}

int close(int fd) {
  using Close = int (*)(int);
  static const Close real = next<Close>("close");
  if (fd >= 0 && fd < MOST_DESCRIPTORS) failing[fd] = false;
  return real(fd);
}

ssize_t pread(int fd, void* buffer, std::size_t count, off_t position) {
  using Pread = ssize_t (*)(int, void*, std::size_t, off_t);
  static const Pread real = next<Pread>("pread");
  if (!fails(fd)) return real(fd, buffer, count, position);
  const long long allowed = readable(position, count);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, static_cast<std::size_t>(allowed), position);
}

ssize_t pread64(int fd, void* buffer, std::size_t count, off_t position) {
  return pread(fd, buffer, count, position);
}

ssize_t read(int fd, void* buffer, std::size_t count) {
  using Read = ssize_t (*)(int, void*, std::size_t);
  static const Read real = next<Read>("read");
  if (!fails(fd)) return real(fd, buffer, count);
  const long long allowed = readable(::lseek(fd, 0, SEEK_CUR), count);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, static_cast<std::size_t>(allowed));
}

}  // extern "C"
