// What an input of the copy fuzz target stands for: two song files and the
// songs to copy between them.
//
//   byte 0         what to do: bit 0 --prune; bit 1 the first file is the
//                  base (else a blank file is); bit 2 --song is given, the
//                  song in bits 4..7 (mod 10)
//   bytes 1, 2     the songs to clear, bits 0..9 (byte 1 bit 0 song 0)
//   byte 3         n, the number of songs to copy (mod 16)
//   n bytes        one a song: bit 7 the file it comes from (0 the first,
//                  1 the second), bits 0..3 the song (mod 10), bit 6 a new
//                  name (the song's place among those copied, as text)
//   bytes 4 + n..  the length of the first file, little-endian 32 bits (at
//                  most what follows), then the first file and the second
//
// An input too short for its header stands for no copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sngdump/songfile/layout.h>

namespace sngdump::fuzz {

inline constexpr std::uint8_t COPY_PRUNE = 1;
inline constexpr std::uint8_t COPY_INTO_FIRST = 2;
inline constexpr std::uint8_t COPY_FIRST_SONG = 4;
inline constexpr std::uint8_t COPY_FROM_SECOND = 0x80;
inline constexpr std::uint8_t COPY_NAMED = 0x40;
inline constexpr std::size_t COPY_MOST_SONGS = 16;

struct CopyInput {
  bool prune = false;
  bool into_first = false;
  std::optional<int> first_song;
  std::array<bool, SONG_COUNT> cleared{};
  struct Song {
    int file = 0;  // 0 or 1
    int song = 0;  // 0..9
    bool named = false;
  };
  std::vector<Song> songs;
  std::span<const std::uint8_t> first;
  std::span<const std::uint8_t> second;
};

// The copy an input stands for, none when it is too short.
inline std::optional<CopyInput> read_copy_input(std::span<const std::uint8_t> data) {
  constexpr std::size_t HEAD = 4;
  if (data.size() < HEAD) return std::nullopt;
  CopyInput input;
  input.prune = (data[0] & COPY_PRUNE) != 0;
  input.into_first = (data[0] & COPY_INTO_FIRST) != 0;
  if ((data[0] & COPY_FIRST_SONG) != 0) input.first_song = (data[0] >> 4) % SONG_COUNT;
  const unsigned clear = unsigned{data[1]} | (unsigned{data[2]} << 8u);
  for (int k = 0; k < SONG_COUNT; ++k)
    input.cleared[static_cast<std::size_t>(k)] = (clear >> k) & 1u;
  const std::size_t count = data[3] % COPY_MOST_SONGS;
  if (data.size() < HEAD + count + 4) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = data[HEAD + i];
    input.songs.push_back(
        {(b & COPY_FROM_SECOND) != 0 ? 1 : 0, (b & 0x0F) % SONG_COUNT, (b & COPY_NAMED) != 0});
  }
  const std::size_t at = HEAD + count;
  const std::size_t length = static_cast<std::size_t>(data[at]) | (std::size_t{data[at + 1]} << 8) |
                             (std::size_t{data[at + 2]} << 16) | (std::size_t{data[at + 3]} << 24);
  const std::span<const std::uint8_t> files = data.subspan(at + 4);
  input.first = files.first(std::min(length, files.size()));
  input.second = files.subspan(input.first.size());
  return input;
}

// The bytes of an input that stands for input, its files given whole.
inline std::vector<std::uint8_t> copy_input_bytes(const CopyInput& input) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t flags = 0;
  if (input.prune) flags |= COPY_PRUNE;
  if (input.into_first) flags |= COPY_INTO_FIRST;
  if (input.first_song)
    flags |= static_cast<std::uint8_t>(COPY_FIRST_SONG | (*input.first_song << 4));
  unsigned clear = 0;
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (input.cleared[static_cast<std::size_t>(k)]) clear |= 1u << k;
  }
  bytes.push_back(flags);
  bytes.push_back(static_cast<std::uint8_t>(clear & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(clear >> 8));
  bytes.push_back(static_cast<std::uint8_t>(input.songs.size()));
  for (const CopyInput::Song& song : input.songs) {
    bytes.push_back(static_cast<std::uint8_t>((song.file == 1 ? COPY_FROM_SECOND : 0) |
                                              (song.named ? COPY_NAMED : 0) | song.song));
  }
  const std::size_t length = input.first.size();
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>((length >> shift) & 0xFF));
  }
  bytes.insert(bytes.end(), input.first.begin(), input.first.end());
  bytes.insert(bytes.end(), input.second.begin(), input.second.end());
  return bytes;
}

// The name a song copied at place i is given when it is named: its place,
// and some bytes outside printable ASCII to cut and stand in for.
inline std::string copy_song_name(std::size_t i) {
  return "Copy " + std::to_string(i) + (i % 2 == 0 ? "\xC3\xA9 and more" : "\x01");
}

}  // namespace sngdump::fuzz
