/*
 * Builds the bytes of a blank song file's front part in buffers the caller supplies, and
 * separately reads a name field from a song file. The directory initialiser drives the work: it
 * cuts its buffer into records, pattern entries and offset table, and hands the first two to their
 * own initialisers, which can also be called alone. The header lies outside the directory and is
 * filled by its own call. The initialisers share only constants, so they can run in any order.
 */
#include <sngdump/songfile/blank_image.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump {

namespace {

// Ten characters, the last two of them spaces; the extra element holds the literal's NUL, which is
// not copied into a record.
constexpr char BLANK_SONG_NAME[SONG_NAME_SIZE + 1] = "New Song  ";

// Record bytes 64..91 of a blank record.
constexpr std::array<std::uint8_t, RECORD_DEFAULTS_SIZE> RECORD_DEFAULTS = {
    0x01, 0x13, 0x64, 0x64, 0x64, 0x64, 0x44, 0x44,  // 64..71
    0x3F, 0x12, 0x00, 0x1F, 0x3C, 0x3E, 0x00, 0xFF,  // 72..79
    0xFD, 0x00, 0x00, 0x63, 0x0A, 0x03, 0x00, 0x04,  // 80..87
    0x04, 0x00, 0x00, 0x00,                          // 88..91
};

// Blank values of the other record bytes.
constexpr std::uint8_t BLANK_FLAG_FIELD_MASK = 0x07;   // bits 0-1 and bit 2
constexpr std::uint8_t BLANK_FLAG_FIELD_VALUE = 0x03;  // two-bit field 3, one-bit field 0
constexpr std::uint8_t BLANK_LEVEL = 13;
constexpr std::uint8_t BLANK_BYTE_48 = 19;
constexpr std::uint8_t BLANK_BYTE_49 = 90;
constexpr std::uint8_t BLANK_BYTE_52 = 255;
constexpr std::uint8_t BLANK_BYTE_92 = 0;
constexpr std::uint8_t BLANK_BYTE_291 = 99;
constexpr std::uint8_t BLANK_BYTE_292 = 1;
constexpr std::uint8_t BLANK_BYTE_293 = 2;

// Blank values of a track setup; program and channel hold the track number + 1.
constexpr std::uint8_t BLANK_VOLUME = 127;
constexpr std::uint8_t BLANK_PAN = 15;
constexpr std::uint8_t BLANK_SEND_LEVELS = 0x22;
constexpr std::uint8_t BLANK_TOP_KEY = 127;
constexpr std::uint8_t BLANK_BOTTOM_KEY = 0;
constexpr std::uint8_t BLANK_TOP_VELOCITY = 127;
constexpr std::uint8_t BLANK_BOTTOM_VELOCITY = 1;
constexpr std::uint8_t BLANK_CTRLFILTER = 0x8F;

constexpr std::uint8_t BLANK_PATTERN_BYTE_0 = 19;
constexpr std::uint8_t BLANK_PATTERN_BYTE_1 = 1;

// Fills setup j of a blank record; transpose and detune stay 0.
void init_blank_setup(std::span<std::uint8_t, SETUP_SIZE> setup, int j) {
  // Counts from 1 while j counts from 0, so setup 0 gets 1 and setup 15 gets 16.
  const auto number = static_cast<std::uint8_t>(j + 1);
  setup[TrackSetup::PROGRAM] = number;
  setup[TrackSetup::VOLUME] = BLANK_VOLUME;
  setup[TrackSetup::PAN] = BLANK_PAN;
  setup[TrackSetup::SEND_LEVELS] = BLANK_SEND_LEVELS;
  setup[TrackSetup::TOP_KEY] = BLANK_TOP_KEY;
  setup[TrackSetup::BOTTOM_KEY] = BLANK_BOTTOM_KEY;
  setup[TrackSetup::TOP_VELOCITY] = BLANK_TOP_VELOCITY;
  setup[TrackSetup::BOTTOM_VELOCITY] = BLANK_BOTTOM_VELOCITY;
  setup[TrackSetup::CTRLFILTER] = BLANK_CTRLFILTER;
  setup[TrackSetup::CHANNEL] = number;
}

}  // namespace

void init_song_file_header(std::span<std::uint8_t, HEADER_SIZE> header) {
  std::memcpy(header.data(), MAGIC, MAGIC_SIZE);
  // Has to precede the two stores below, since it clears bytes 4..15, theirs included.
  std::fill(header.begin() + MAGIC_SIZE, header.end(), std::uint8_t{0});
  header[HEADER_VERSION_OFFSET] = HEADER_VERSION_BLANK;
  header[HEADER_FLAG_OFFSET] = HEADER_FLAG_BLANK;
}

void init_song_record(std::span<std::uint8_t, SONG_RECORD_SIZE> record) {
  // The setup initialiser and the steps below write only the nonzero fields and rely on this
  // clearing: bytes 50, 51, 63, 285..290, 294 and 295 get their value from here alone.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  for (int i = 0; i < RECORD_ARRAY_LENGTH; ++i) {
    const auto index = static_cast<std::size_t>(i);
    record[RECORD_INDEX_OFFSET + index] = static_cast<std::uint8_t>(i);
    std::uint8_t& flags = record[RECORD_FLAGS_OFFSET + index];
    // Replaces bits 0..2 and keeps bits 3..7; on the byte just cleared, (0 & ~7) | 3 gives 3.
    flags = static_cast<std::uint8_t>((flags & ~BLANK_FLAG_FIELD_MASK) | BLANK_FLAG_FIELD_VALUE);
    record[RECORD_LEVELS_OFFSET + index] = BLANK_LEVEL;
  }
  record[RECORD_BYTE_48] = BLANK_BYTE_48;
  record[RECORD_BYTE_49] = BLANK_BYTE_49;
  record[RECORD_BYTE_52] = BLANK_BYTE_52;
  std::memcpy(record.data() + SONG_NAME_OFFSET, BLANK_SONG_NAME, SONG_NAME_SIZE);
  std::copy(RECORD_DEFAULTS.begin(), RECORD_DEFAULTS.end(),
            record.begin() + RECORD_DEFAULTS_OFFSET);
  record[RECORD_BYTE_92] = BLANK_BYTE_92;
  for (int j = 0; j < SETUPS_PER_SONG; ++j) {
    // Setup j begins at 93 + 12 * j, so setup 15 takes bytes 273..284.
    const std::size_t offset = SONG_SETUPS_OFFSET + static_cast<std::size_t>(j) * SETUP_SIZE;
    init_blank_setup(record.subspan(offset).first<SETUP_SIZE>(), j);
  }
  record[RECORD_BYTE_291] = BLANK_BYTE_291;
  record[RECORD_BYTE_292] = BLANK_BYTE_292;
  record[RECORD_BYTE_293] = BLANK_BYTE_293;
}

void init_pattern_entry(std::span<std::uint8_t, PATTERN_ENTRY_SIZE> entry) {
  entry[0] = BLANK_PATTERN_BYTE_0;
  entry[1] = BLANK_PATTERN_BYTE_1;
}

// Offsets count from the start of the directory, 16 less than the file position. Records take
// bytes 0..2959, pattern entries 2960..3159 and the table 3160..3701; with no gap between them,
// the buffer's earlier contents don't matter.
void init_song_directory(std::span<std::uint8_t, DIRECTORY_SIZE> directory) {
  for (int k = 0; k < SONG_COUNT; ++k) {
    const std::size_t offset = static_cast<std::size_t>(k) * SONG_RECORD_SIZE;
    // subspan with a run-time offset loses the fixed extent, and first restores the one the
    // parameter type demands.
    init_song_record(directory.subspan(offset).first<SONG_RECORD_SIZE>());
  }
  for (int e = 0; e < PATTERN_COUNT; ++e) {
    const std::size_t offset =
        DIRECTORY_PATTERNS_OFFSET + static_cast<std::size_t>(e) * PATTERN_ENTRY_SIZE;
    init_pattern_entry(directory.subspan(offset).first<PATTERN_ENTRY_SIZE>());
  }
  for (int s = 0; s < STREAM_ENTRY_COUNT; ++s) {
    const std::size_t offset =
        DIRECTORY_TABLE_OFFSET + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE;
    // Low byte first: each entry is stored as 0x3C, 0x12. The loop includes entry 270, the end
    // mark after the last pattern slot.
    write_le16(directory, offset, BLANK_STREAM_ENTRY);
  }
}

NameFieldFault read_name_field(SongFile& file, std::span<char, NAME_BUFFER_SIZE> name) {
  // Read as ten one-byte items: the count says how many bytes of a short
  // field arrived, and the position moves exactly as for one 10-byte item.
  std::array<std::uint8_t, SONG_NAME_SIZE> field{};
  const std::size_t arrived = file.read(field.data(), 1, SONG_NAME_SIZE);
  // Only the bytes that arrived are copied, so the rest of name keeps what the caller had there,
  // beyond the NUL.
  std::memcpy(name.data(), field.data(), arrived);
  // arrived is at most 10, the last index of the 11-byte buffer. If 4 bytes arrive, the NUL goes
  // to name[4] and the result is cut_short; if none do, name is the empty string.
  name[arrived] = '\0';
  return arrived == SONG_NAME_SIZE ? NameFieldFault::none : NameFieldFault::cut_short;
}

}  // namespace sngdump
