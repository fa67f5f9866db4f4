// Byte layout of a song file: every position and size the model uses.
//
// A song file is a fixed-size front part (header and directory) followed by
// the stream data in which every song track and pattern is a run of 4-byte
// sequence events. All multi-byte values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sngdump {

// Header: the magic and twelve bytes the reader does not examine.
inline constexpr std::size_t HEADER_SIZE = 16;
inline constexpr char MAGIC[] = "KORG";
inline constexpr std::size_t MAGIC_SIZE = sizeof(MAGIC) - 1;
inline constexpr std::size_t HEADER_VERSION_OFFSET = 4;  // 0x39 in a blank header
inline constexpr std::uint8_t HEADER_VERSION_BLANK = 0x39;
inline constexpr std::size_t HEADER_FLAG_OFFSET = 6;  // 1 in a blank header
inline constexpr std::uint8_t HEADER_FLAG_BLANK = 1;

// Song records: ten of them right after the header.
inline constexpr int SONG_COUNT = 10;
inline constexpr std::size_t SONG_RECORD_SIZE = 296;
inline constexpr std::size_t SONG_NAME_OFFSET = 53;
inline constexpr std::size_t SONG_NAME_SIZE = 10;
inline constexpr std::size_t SONG_SETUPS_OFFSET = 93;
inline constexpr int SETUPS_PER_SONG = 16;
inline constexpr std::size_t SETUP_SIZE = 12;

// Record bytes the listing carries as they are; a blank record gives them the
// values of the blank image.
inline constexpr std::size_t RECORD_INDEX_OFFSET = 0;    // 16 bytes, byte i holds i
inline constexpr std::size_t RECORD_FLAGS_OFFSET = 16;   // 16 flag bytes
inline constexpr std::size_t RECORD_LEVELS_OFFSET = 32;  // 16 bytes of 13
inline constexpr int RECORD_ARRAY_LENGTH = 16;
inline constexpr std::size_t RECORD_BYTE_48 = 48;
inline constexpr std::size_t RECORD_BYTE_49 = 49;
inline constexpr std::size_t RECORD_BYTE_52 = 52;
inline constexpr std::size_t RECORD_DEFAULTS_OFFSET = 64;  // 28-byte default block
inline constexpr std::size_t RECORD_DEFAULTS_SIZE = 28;
inline constexpr std::size_t RECORD_BYTE_92 = 92;
inline constexpr std::size_t RECORD_BYTE_291 = 291;
inline constexpr std::size_t RECORD_BYTE_292 = 292;
inline constexpr std::size_t RECORD_BYTE_293 = 293;

// Pattern entries: one hundred 2-byte entries after the records.
inline constexpr int PATTERN_COUNT = 100;
inline constexpr std::size_t PATTERN_ENTRY_SIZE = 2;

// Stream offset table: 271 unsigned 16-bit entries counting 16-byte units.
inline constexpr int STREAM_ENTRY_COUNT = 271;
inline constexpr std::size_t STREAM_ENTRY_SIZE = 2;
inline constexpr std::size_t STREAM_TABLE_SIZE = STREAM_ENTRY_COUNT * STREAM_ENTRY_SIZE;
inline constexpr std::int32_t STREAM_UNIT = 16;
// The largest entry: a song file holds at most 65535 paragraphs of streams
// past entry 0's.
inline constexpr std::uint32_t MAX_STREAM_ENTRY = 0xFFFF;

// Stream slots: 17 track slots per song, then the patterns, then the end mark.
inline constexpr int TRACK_SLOTS_PER_SONG = 17;
// A song's track slot 16, its tempo track: bars and tempos, no setup.
inline constexpr int TEMPO_TRACK_SLOT = TRACK_SLOTS_PER_SONG - 1;
inline constexpr int FIRST_PATTERN_SLOT = SONG_COUNT * TRACK_SLOTS_PER_SONG;  // 170
inline constexpr int STREAM_SLOT_COUNT = FIRST_PATTERN_SLOT + PATTERN_COUNT;  // 270
inline constexpr int END_MARK_SLOT = STREAM_SLOT_COUNT;                       // 270

// Regions of the file, by absolute position.
inline constexpr std::size_t SONG_RECORDS_POSITION = HEADER_SIZE;  // 16
inline constexpr std::size_t PATTERN_ENTRIES_POSITION =
    SONG_RECORDS_POSITION + SONG_COUNT * SONG_RECORD_SIZE;  // 2976
inline constexpr std::size_t STREAM_TABLE_POSITION =
    PATTERN_ENTRIES_POSITION + PATTERN_COUNT * PATTERN_ENTRY_SIZE;                    // 3176
inline constexpr std::size_t DATA_START = STREAM_TABLE_POSITION + STREAM_TABLE_SIZE;  // 3718

// The directory: records, pattern entries and table, positions 16..3717.
inline constexpr std::size_t DIRECTORY_SIZE = DATA_START - HEADER_SIZE;  // 3702
inline constexpr std::size_t DIRECTORY_PATTERNS_OFFSET = PATTERN_ENTRIES_POSITION - HEADER_SIZE;
inline constexpr std::size_t DIRECTORY_TABLE_OFFSET = STREAM_TABLE_POSITION - HEADER_SIZE;

// One sequence event.
inline constexpr std::size_t EVENT_SIZE = 4;

static_assert(PATTERN_ENTRIES_POSITION == 2976);
static_assert(STREAM_TABLE_POSITION == 3176);
static_assert(DATA_START == 3718);
static_assert(DIRECTORY_SIZE == 3702);
static_assert(SONG_SETUPS_OFFSET + SETUPS_PER_SONG * SETUP_SIZE == 285);

}  // namespace sngdump
