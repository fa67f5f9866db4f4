// Checks of the fuzz targets: a failed check prints what failed and aborts, so
// libFuzzer keeps the input and a replay run fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sngdump::fuzz {

// Kept out of line and free of strings, so that a check costs its caller a
// branch and nothing more.
[[noreturn]] [[gnu::noinline, gnu::cold]] inline void check_failed(const char* condition,
                                                                   const char* file, int line,
                                                                   const char* detail = nullptr) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  if (detail != nullptr && detail[0] != '\0') std::fprintf(stderr, "  %s\n", detail);
  std::abort();
}

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line,
                                      const std::string& detail) {
  check_failed(condition, file, line, detail.c_str());
}

// Describes where two texts first differ, with a little context.
inline std::string first_difference(std::string_view got, std::string_view expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  auto excerpt = [&](std::string_view text) {
    std::string shown;
    for (const char c : text.substr(std::min(from, text.size()), 80)) {
      if (c == '\n') {
        shown += "\\n";
      } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        shown += '.';
      } else {
        shown += c;
      }
    }
    return shown;
  };
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(got.size()) +
         " (expected " + std::to_string(expected.size()) + ")\n  got:      " + excerpt(got) +
         "\n  expected: " + excerpt(expected);
}

}  // namespace sngdump::fuzz

#define FUZZ_CHECK(condition)         \
  ((condition) ? static_cast<void>(0) \
               : ::sngdump::fuzz::check_failed(#condition, __FILE__, __LINE__))

#define FUZZ_CHECK_EQ_TEXT(got, expected)                                 \
  (((got) == (expected)) ? static_cast<void>(0)                           \
                         : ::sngdump::fuzz::check_failed(                 \
                               #got " == " #expected, __FILE__, __LINE__, \
                               ::sngdump::fuzz::first_difference((got), (expected)).c_str()))
